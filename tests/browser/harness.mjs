// Shared helpers of the browser tests: Debian's Chromium through
// playwright-core, a server process started for a test, and screenshots kept
// as test artifacts in test-results/.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import readline from 'node:readline';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const buildDir = path.resolve(sourceDir, process.env.LANTERN_BUILD || 'build/test');
export const resultsDir = path.join(sourceDir, 'test-results');

const CHROMIUM = process.env.LANTERN_CHROMIUM || '/usr/bin/chromium';

// A headless Chromium with a fresh profile; close() also removes the profile.
export async function launchBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), 'lantern-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1000, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    async newPage() {
      const page = await context.newPage();
      page.on('pageerror', (error) => { page.errors = [...(page.errors || []), error]; });
      return page;
    },
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Starts a program that prints lines on stdout. waitForLine(pattern) resolves
// with the first line (already printed or still to come) that matches.
// Closing its stdin (stop) asks it to end; SIGTERM follows if it does not.
export function startProcess(executable, args = [], options = {}) {
  if (!existsSync(executable)) throw new Error(`not built: ${executable}`);
  const child = spawn(executable, args, { stdio: ['pipe', 'pipe', 'inherit'], ...options });
  const lines = [];
  const waiters = [];
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    lines.push(line);
    for (const waiter of waiters.slice()) {
      if (waiter.pattern.test(line)) {
        waiters.splice(waiters.indexOf(waiter), 1);
        waiter.resolve(line);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    lines,
    exited,
    waitForLine(pattern, timeoutMs = 10000) {
      const found = lines.find((line) => pattern.test(line));
      if (found !== undefined) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const waiter = { pattern, resolve };
        waiters.push(waiter);
        setTimeout(() => {
          const index = waiters.indexOf(waiter);
          if (index >= 0) {
            waiters.splice(index, 1);
            reject(new Error(`no line matching ${pattern} within ${timeoutMs} ms; got:\n${lines.join('\n')}`));
          }
        }, timeoutMs);
      });
    },
    // Writes one line to the program's stdin.
    send(line) {
      child.stdin.write(`${line}\n`);
    },
    // Lines printed from now on; ask(line, pattern) sends a line and waits for the answer.
    async ask(line, pattern, timeoutMs = 10000) {
      const seen = lines.length;
      child.stdin.write(`${line}\n`);
      const deadline = Date.now() + timeoutMs;
      while (Date.now() < deadline) {
        const found = lines.slice(seen).find((candidate) => pattern.test(candidate));
        if (found !== undefined) return found;
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      throw new Error(`no answer matching ${pattern} to ${line}; got:\n${lines.slice(seen).join('\n')}`);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.stdin.end();
        const timer = setTimeout(() => child.kill('SIGTERM'), 3000);
        await exited;
        clearTimeout(timer);
      }
      return exited;
    },
  };
}

// Saves a screenshot as test-results/<name>.png and returns its path.
export async function saveScreenshot(page, name) {
  await mkdir(resultsDir, { recursive: true });
  const file = path.join(resultsDir, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Starts lantern_web_fixture on tests/browser/fixtures/ and returns it with
// its base address ("http://127.0.0.1:<port>/<token>/").
export async function startFixtureServer() {
  const server = startProcess(path.join(buildDir, 'tests', 'lantern_web_fixture'), [
    '--pages', path.join(sourceDir, 'tests', 'browser', 'fixtures'),
    '--scripts', path.join(sourceDir, 'web'),
  ]);
  const line = await server.waitForLine(/^BASE /);
  server.base = line.slice('BASE '.length);
  return server;
}

// A fixture page (tests/browser/fixtures/<file>) served by its own fixture
// server in a fresh browser, once it has told the server it loaded.
// close() ends both.
export async function openFixturePage(file) {
  const server = await startFixtureServer();
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto(`${server.base}pages/${file}`);
  await server.waitForLine(/^LOADED /);
  return {
    server, browser, page,
    async close() {
      await browser.close();
      await server.stop();
    },
  };
}

// The lantern program on a fresh home with its test console, and the address
// of its study window. stop() ends it (if it still runs) and removes the home;
// with keepHome it leaves the home for a restart on it (startLantern(args,
// { home })). prepare(home) runs before the program starts; console: false
// starts it without the developer switch.
export async function startLantern(args = [], { home: existingHome = null, prepare = null, console = true } = {}) {
  const home = existingHome || await mkdtemp(path.join(tmpdir(), 'lantern-home-'));
  if (prepare) await prepare(home);
  const lantern = startProcess(path.join(buildDir, 'lantern'), ['--home', home, '--no-browser', ...args], {
    env: { ...process.env, LANTERN_SHELL_CONSOLE: console ? '1' : '0', LANTERN_HOME: '' },
  });
  const line = await lantern.waitForLine(/study window is at /);
  lantern.home = home;
  lantern.address = line.slice(line.indexOf('http'));
  const stopProcess = lantern.stop;
  lantern.stop = async ({ keepHome = false } = {}) => {
    const exit = await stopProcess();
    if (!keepHome) await rm(home, { recursive: true, force: true });
    return exit;
  };
  return lantern;
}

// The program's study window in a fresh browser, its card drawn: {lantern,
// browser, page}; close() ends both.
export async function openStudyWindow() {
  const lantern = await startLantern();
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto(lantern.address);
  await cardFrame(page);
  return {
    lantern, browser, page,
    async close() {
      await browser.close();
      await lantern.stop();
    },
  };
}

// The shell's view frame once the card page in it has run its first ticks;
// with a pattern, once the first textbox's text matches it.
export async function cardFrame(page, pattern = null) {
  const frame = await (await page.waitForSelector('iframe[data-lantern-view]')).contentFrame();
  await frame.waitForFunction((source) => typeof pagetime === 'number' && pagetime > 2 &&
    (!source || new RegExp(source).test(document.getElementById('textdiv0')?.textContent || '')),
  pattern ? pattern.source : null);
  return frame;
}

// The study window's card list: chooses the card at index (from 0) and
// waits until the program shows it; choosing the card shown draws it again
// (Edit, Refresh: a list box does not report a choice that does not change).
export async function chooseCard(page, index) {
  const current = await page.$eval('#cardlist', (select) => select.value);
  if (current === String(index)) {
    await page.evaluate(() => window.navigate('LanternShellRUNRefresh'));
  } else {
    await page.selectOption('#cardlist', String(index));
  }
  await waitForCard(page, index);
}

// Waits until the status line names the card at index (from 0) as shown.
export async function waitForCard(page, index) {
  await page.waitForFunction((i) => new RegExp(`\\(${i + 1} of `).test(document.getElementById('status-card').textContent),
    index);
}

// A toolbar button by its command word.
export const toolButton = (command) => `#toolbar button[data-command="${command}"]`;
