// Round trip in Chromium: a click on a textbox of the card, the page's
// command over the channel, the program's fast message applied in the page.
//
//   node bench/browser_roundtrip.mjs [--rounds 200] [--warmup 10] [--console-reply] [--json]
//
// Runs the release build of lantern (build/release, or $LANTERN_BUILD) on a
// temporary home with its example chapter, with the test console on
// (LANTERN_SHELL_CONSOLE=1), and Debian's Chromium headless.
//
// One round: the card's first textbox is being edited on the page; a real
// mouse click (press and release through the browser's input pipeline) lands
// on the other textbox. The page sends "UrgentONSCREENCHANGESUBJECT..." over
// the channel; the program takes the urgent command at once and answers it
// with the fast message that changing the edited textbox gives (the old and
// new boxes' highlight ended, the click position, "<ElemFocus>") plus one
// item that moves the sun (circle3) to a position unique to the round. It
// sends it with SendFastMessage (one channel call: the page checks the title,
// writes it and clicks FastMessageForProcess), and the page applies it. The
// next round clicks the first textbox again, and so on.
//
// The program's card command processor answers the command with its own
// fast message. The marker's move is armed on the program's console before
// each click ("reply" TAB command start TAB items) and goes with the
// processor's answer, so a round ends when the real answer is applied.
// With --console-reply this script also answers the printed command on the
// console ("fast" TAB message, marker included) after the processor's own
// answer: a pipe hop each way and this script's turn in between.
//
// Measured in the card page with performance.now() (one clock): from the
// click event's timeStamp (the browser's time of the release that made the
// click) to the MutationObserver callback that sees the sun's new left
// position ("applied"), and to the next animation frame after it ("frame":
// the change is in the next paint). Also shown: from the press (mousedown
// timeStamp), and the parts: click to the page's window.navigate call, the
// call to the program's verdict on the navigation, the call to "applied".
// Rounds are paced by a random 20-120 ms pause, so clicks fall at every phase
// of the program's and the page's timers, after the page's own second since
// the last focus (ten ticks of its timer): a click within it asks for a
// connect as well, which the processor adds, writing a new page.
import { mkdtemp, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir, loadavg, cpus } from 'node:os';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { launchBrowser, sourceDir, startProcess } from '../tests/browser/harness.mjs';

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 && at + 1 < process.argv.length ? Number(process.argv[at + 1]) : fallback;
}
const rounds = option('rounds', 200);
const warmup = option('warmup', 10);
const asJson = process.argv.includes('--json');
const consoleReply = process.argv.includes('--console-reply');
const build = path.resolve(sourceDir, process.env.LANTERN_BUILD || 'build/release');
const executable = path.join(build, 'lantern');
if (!existsSync(executable)) {
  console.error(`not built: ${executable}\nbuild it with: cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release ` +
                '-DLANTERN_TESTS=OFF -DLANTERN_BENCH=OFF && cmake --build build/release -j2 --target lantern');
  process.exit(2);
}

const MARKER = 'circle3';
const markerLeft = (round) => 300 + (round % 50);  // pt; consecutive rounds differ
const boxes = ['text0', 'text1'];

function uptime() {
  try { return execFileSync('uptime', { encoding: 'utf8' }).trim(); } catch { return `load ${loadavg().join(' ')}`; }
}

// Instrumentation installed in the card frame: records the press, the
// click, the command call and its verdict, and the marker's change.
function instrument(marker) {
  const bench = { rounds: [], current: null, expected: null };
  window.LanternBench = bench;
  // The frame hands its navigations to the shell's channel, whose navigate
  // gives a promise of the program's verdict.
  const channel = window.LanternChannel;
  const wrapped = channel.navigate;
  channel.navigate = function (text) {
    const round = bench.current;
    // The round's own command; a command of the page timer may go first.
    const own = round && round.navigate === undefined && /ONSCREENCHANGESUBJECT/.test(String(text));
    if (own) {
      round.navigate = performance.now();
      round.command = String(text);
    }
    const result = wrapped.call(this, text);
    if (own) {
      result.then(() => { if (round.verdict === undefined) round.verdict = performance.now(); });
    }
    return result;
  };
  bench.origin = performance.timeOrigin;
  document.addEventListener('mousedown', (event) => {
    if (bench.current && bench.current.down === undefined) bench.current.down = event.timeStamp;
  }, true);
  document.addEventListener('click', (event) => {
    if (bench.current && bench.current.click === undefined) {
      bench.current.click = event.timeStamp;
      bench.current.clickRun = performance.now();
    }
  }, true);
  const element = document.getElementById(marker);
  new MutationObserver(() => {
    const round = bench.current;
    if (!round || round.applied !== undefined || element.style.left !== bench.expected) return;
    round.applied = performance.now();
    requestAnimationFrame(() => {
      round.frame = performance.now();
      if (round.resolve) round.resolve();
    });
  }).observe(element, { attributes: true, attributeFilter: ['style'] });
  // Starts a round; finished() resolves once its change has been applied.
  bench.start = (index, expected) => {
    bench.expected = expected;
    const round = { index };
    round.finished = new Promise((resolve) => { round.resolve = resolve; });
    bench.current = round;
    bench.rounds.push(round);
  };
  bench.finished = (index) => bench.rounds[index].finished.then(() => ({
    editing: EditingTF, subject: SubjectRelativeTo ? SubjectRelativeTo.id : '',
  }));
  bench.results = () => bench.rounds.map(({ finished, resolve, ...times }) => times);
}

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  const rank = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[rank];
}

function summary(values) {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  const mean = sorted.reduce((a, b) => a + b, 0) / sorted.length;
  return { n: sorted.length, p50: percentile(sorted, 50), p95: percentile(sorted, 95), max: sorted[sorted.length - 1],
           min: sorted[0], mean };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  const loadBefore = uptime();
  const home = await mkdtemp(path.join(tmpdir(), 'lantern-bench-home-'));
  const lantern = startProcess(executable, ['--home', home, '--no-browser'], {
    env: { ...process.env, LANTERN_SHELL_CONSOLE: '1', LANTERN_HOME: '' },
  });
  let browser;
  let failedAnswers = 0;
  const otherCommands = [];
  const consoleTimes = [];  // per round: when the COMMAND and the ANSWER lines arrived (epoch ms)
  let round = -1;
  try {
    const line = await lantern.waitForLine(/study window is at /, 30000);
    const address = line.slice(line.indexOf('http'));

    // The program's side of the round. By default the marker is armed on the
    // console before the click ("reply") and goes with the processor's own
    // answer; with --console-reply this script answers each printed command.
    let editing = 'text0';
    const markerItems = (index) => `<E>${MARKER}</E><X>${markerLeft(index)}</X><Y>-10</Y>`;
    const changeMessage = (number, x, y) =>
      `<FM><E>${editing}</E><CMD>FinishHighlight</CMD><E>text${number}</E><CMD>FinishHighlight</CMD>` +
      `<XCursor>${x}</XCursor><YCursor>${y}</YCursor><ElemFocus>${number}</ElemFocus>` + markerItems(round);
    let armed = null;
    readline.createInterface({ input: lantern.child.stdout }).on('line', (text) => {
      const now = performance.timeOrigin + performance.now();
      if (text.startsWith('ANSWER reply')) {
        if (armed) armed();
        return;
      }
      if (text.startsWith('ANSWER fast')) {
        if (text !== 'ANSWER fast true') failedAnswers += 1;
        if (round >= 0 && consoleTimes[round] && consoleTimes[round].answer === undefined) consoleTimes[round].answer = now;
        return;
      }
      if (!text.startsWith('COMMAND\t')) return;
      const command = text.slice('COMMAND\t'.length);
      let match;
      if (command.startsWith('CommandThinketSTARTONSCREENEDITTEXT')) {
        lantern.send('fast\t<FM><CEditTxtActive>true</CEditTxtActive>');
      } else if ((match = /^CommandThinketONSCREENCHANGESUBJECT(?:ANDADDCONNECT)?text(\d+)\*(-?\d+)\*(-?\d+)/.exec(command))) {
        const [, number, x, y] = match;
        if (round >= 0 && !consoleTimes[round]) consoleTimes[round] = { command: now };
        if (consoleReply) lantern.send(`fast\t${changeMessage(number, x, y)}`);
        editing = `text${number}`;
      } else {
        otherCommands.push(command);
      }
    });
    // Arms the program's answer to the round's click on box number, with the
    // click position taken from the command ("{2}", "{3}").
    async function armReply(number) {
      const done = new Promise((resolve) => { armed = resolve; });
      lantern.send(`reply\tCommandThinketONSCREENCHANGESUBJECT\t${markerItems(round)}`);
      await done;
    }

    browser = await launchBrowser();
    const page = await browser.newPage();
    await page.goto(address);
    const handle = await page.waitForSelector('iframe[data-lantern-view]');
    const frame = await handle.contentFrame();
    await frame.waitForFunction(() => typeof pagetime === 'number' && pagetime > 2 && document.getElementById('text1'),
                                null, { timeout: 30000 });
    await frame.evaluate(instrument, MARKER);
    const frameBox = await handle.boundingBox();

    // Where to click: a point inside each textbox's text, in page coordinates.
    async function target(id) {
      const box = await frame.$eval(`#${id}`, (element) => {
        const r = element.getBoundingClientRect();
        return { x: r.left, y: r.top, width: r.width, height: r.height };
      });
      return { x: frameBox.x + box.x + Math.min(40, box.width / 2), y: frameBox.y + box.y + Math.min(12, box.height / 2) };
    }

    // Start editing the first textbox: a click, the page's own timer turns it
    // into on-screen editing and asks for the toolbar, which is confirmed.
    const first = await target('text0');
    await page.mouse.click(first.x, first.y);
    await frame.waitForFunction(() => EditingTF && OnscreenDlgActivatedTF && SubjectRelativeTo &&
                                SubjectRelativeTo.id === 'text0', null, { timeout: 10000 });

    const total = warmup + rounds;
    for (round = 0; round < total; ++round) {
      const id = boxes[(round + 1) % 2];
      await frame.waitForFunction(() => pagetime - tLastFocussedonTextbox >= 10, null, { timeout: 10000 });
      const point = await target(id);
      await frame.evaluate(([index, left]) => window.LanternBench.start(index, left), [round, `${markerLeft(round)}pt`]);
      if (!consoleReply) await armReply(id.slice(4));
      // One evaluation that waits in the page, started before the click, and
      // a page that has drawn its last change: no request of this script
      // reaches the page while the round runs.
      const finished = frame.evaluate((index) => window.LanternBench.finished(index), round);
      await frame.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
      await page.mouse.click(point.x, point.y);
      const state = await Promise.race([
        finished,
        sleep(10000).then(() => null),
      ]);
      if (!state || !state.editing || state.subject !== id) {
        throw new Error(`round ${round} (click on ${id}) did not complete: ${JSON.stringify(state)}; ` +
                        `other commands: ${otherCommands.join(' | ')}; console:\n${lantern.lines.slice(-10).join('\n')}`);
      }
      await sleep(20 + Math.random() * 100);
    }
    const origin = await frame.evaluate(() => window.LanternBench.origin);
    const measured = (await frame.evaluate(() => window.LanternBench.results())).map((r) => ({
      ...r,
      printed: consoleTimes[r.index]?.command - origin,
      answered: consoleTimes[r.index]?.answer - origin,
    })).slice(warmup);
    const loadAfter = uptime();

    const result = {
      rounds: measured.length,
      clickToApplied: summary(measured.map((r) => r.applied - r.click)),
      clickToFrame: summary(measured.map((r) => r.frame - r.click)),
      pressToApplied: summary(measured.map((r) => r.applied - r.down)),
      parts: {
        clickToHandler: summary(measured.map((r) => r.clickRun - r.click)),
        handlerToCommandSent: summary(measured.map((r) => r.navigate - r.clickRun)),
        commandSentToVerdict: summary(measured.map((r) => r.verdict - r.navigate)),
        // Armed: the COMMAND line follows the program's fast message and the
        // page's answer to it. Console: this script answers the COMMAND line.
        commandSentToPrinted: summary(measured.map((r) => r.printed - r.navigate)),
        ...(consoleReply ? {
          printedToApplied: summary(measured.map((r) => r.applied - r.printed)),
          printedToAnswered: summary(measured.map((r) => r.answered - r.printed)),
        } : {}),
      },
      reply: consoleReply ? 'console' : 'armed',
      commands: [...new Set(measured.map((r) => r.command.replace(/text\d+\*.*$/, '')))],
      failedAnswers,
      otherCommands,
      cpus: cpus().length,
      loadBefore,
      loadAfter,
    };
    if (asJson) {
      console.log(JSON.stringify(result, null, 2));
    } else {
      const row = (name, s) => console.log(`${name.padEnd(28)} p50 ${s.p50.toFixed(1).padStart(6)} ms  ` +
        `p95 ${s.p95.toFixed(1).padStart(6)} ms  max ${s.max.toFixed(1).padStart(6)} ms  ` +
        `mean ${s.mean.toFixed(1).padStart(6)} ms  (n ${s.n})`);
      console.log(`click on a textbox -> command -> program -> fast message applied, ${result.rounds} rounds ` +
                  `(after ${warmup} warm-up rounds; the program's answer ${consoleReply ? 'given on its console' : 'armed'})`);
      row('click -> applied', result.clickToApplied);
      row('click -> next frame', result.clickToFrame);
      row('press -> applied', result.pressToApplied);
      row('  click -> page handler runs', result.parts.clickToHandler);
      row('  handler -> command sent', result.parts.handlerToCommandSent);
      row('  command sent -> verdict', result.parts.commandSentToVerdict);
      if (consoleReply) {
        row('  command sent -> printed', result.parts.commandSentToPrinted);
        row('  printed -> applied', result.parts.printedToApplied);
        row('  printed -> fast answered', result.parts.printedToAnswered);
      } else {
        row('  command sent -> answered', result.parts.commandSentToPrinted);
      }
      console.log(`commands: ${result.commands.join(', ')}; failed fast messages: ${failedAnswers}; ` +
                  `other commands (logged, not answered): ${otherCommands.length} ` +
                  `(${[...new Set(otherCommands.map((c) => c.replace(/[^A-Za-z].*$/, '')))].join(', ')})`);
      console.log(`load before: ${loadBefore}`);
      console.log(`load after:  ${loadAfter}`);
      console.log(`target p95 < 30 ms: ${result.clickToApplied.p95 < 30 ? 'met' : 'MISSED'}`);
    }
  } finally {
    await browser?.close();
    await lantern.stop();
    await rm(home, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
