// The shell page against the real lantern program on a temporary home: the
// example chapter opens with its cards listed and its first card drawn by the
// program's card page writer; clicks on the card reach the program as their
// commands; the program's fast messages change the card in place.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, chooseCard, launchBrowser, saveScreenshot, startProcess, toolButton, waitForCard } from './harness.mjs';

let home;
let lantern;
let browser;
let page;
let address;

// The card frame once the card page in it has run its on-load step.
async function cardFrame() {
  const handle = await page.waitForSelector('iframe[data-lantern-view]');
  const frame = await handle.contentFrame();
  await frame.waitForFunction(() => typeof pagetime === 'number' && pagetime > 2 && document.getElementById('text0'));
  return frame;
}

async function logLines() {
  return page.$$eval('#loglines li', (items) => items.map((item) => item.textContent));
}

async function waitForLog(pattern) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const lines = await logLines();
    const found = lines.find((line) => pattern.test(line));
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no log line matching ${pattern}; log:\n${lines.join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

before(async () => {
  home = await mkdtemp(path.join(tmpdir(), 'lantern-home-'));
  lantern = startProcess(path.join(buildDir, 'lantern'), ['--home', home, '--no-browser'], {
    env: { ...process.env, LANTERN_SHELL_CONSOLE: '1', LANTERN_HOME: '' },
  });
  const line = await lantern.waitForLine(/study window is at /);
  address = line.slice(line.indexOf('http'));
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(address);
});

after(async () => {
  await browser?.close();
  await lantern?.stop();
  if (home) await rm(home, { recursive: true, force: true });
});

test('the example chapter opens with its cards listed and the first card shown', async () => {
  const frame = await cardFrame();
  await waitForCard(page, 0);
  const titles = await page.$$eval('#cardlist option', (items) => items.map((item) => item.textContent));
  assert.equal(titles.length, 6);
  assert.match(titles[0], /^1 {2}\| {2}The Solar System/);
  assert.equal(await page.$eval('#cardlist', (select) => select.value), '0');
  assert.equal(await page.$eval('#chapterlist', (select) => select.selectedOptions[0].textContent), 'Example_Chapter');

  // The card as the writer wrote it: question and answer boxes, the connect, the sun.
  assert.match(await frame.textContent('#textdiv0'), /The Solar System/);
  assert.match(await frame.textContent('#textdiv1'), /Eight planets/);
  const shapes = await frame.$$eval('[id]', (elements) => elements.map((element) => element.id));
  for (const id of ['text0', 'text1', 'connect1_2', 'circle3', 'label4', 'BlankEditBackground', 'FastMessageForProcess']) {
    assert.ok(shapes.includes(id), `${id} on the page`);
  }
  const box = await frame.$eval('#text0', (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  assert.ok(box.width > 300 && box.height > 20, `question box drawn: ${JSON.stringify(box)}`);
  assert.equal(await frame.evaluate(() => document.body.getAttribute('bgcolor')), '#F4F8FF');
  assert.deepEqual(page.errors || [], []);
  await saveScreenshot(page, 'shell-example-chapter-card-1');
});

test('a click on a textbox reaches the program as its command', async () => {
  const frame = await cardFrame();
  await frame.click('#textdiv1', { position: { x: 20, y: 8 } });
  const line = await waitForLog(/^command CommandThinket/);
  assert.match(line, /^command CommandThinket[A-Z]+/);
  assert.match(line, /1/);
});

test('a fast message from the program moves an element and replaces a textbox\'s HTML', async () => {
  const frame = await cardFrame();
  const answer = await lantern.ask(
    'fast\t<FM><E>text0</E><X>200</X><Y>250</Y><E>textdiv1</E><InnerHTML>Eight <B>planets</B> and the Moon</InnerHTML>',
    /^ANSWER fast/);
  assert.equal(answer, 'ANSWER fast true');
  await frame.waitForFunction(() => document.getElementById('text0').style.left === '200pt');
  assert.equal(await frame.$eval('#text0', (element) => element.style.top), '250pt');
  assert.equal(await frame.$eval('#textdiv1', (element) => element.innerHTML), 'Eight <b>planets</b> and the Moon');
  // The page has read the message: no fast message is left in the title (the
  // processor's own title commands, such as the size confirmation of the
  // textbox clicked before, may be).
  assert.doesNotMatch(await lantern.ask('title', /^ANSWER title/), /<FM>/);
});

test('an unread fast message in the title is read before the next one is written', async () => {
  const frame = await cardFrame();
  // A message the page has not read yet: the program's next one must not overwrite it.
  await frame.evaluate(() => { document.title = '<FM><E>text0</E><X>120</X><Y>130</Y>'; });
  const answer = await lantern.ask('fast\t<FM><E>text1</E><X>140</X><Y>150</Y>', /^ANSWER fast/);
  assert.equal(answer, 'ANSWER fast true');
  assert.deepEqual(await frame.evaluate(() => ['text0', 'text1'].map((id) => document.getElementById(id).style.left)),
                   ['120pt', '140pt']);
  // Both messages were read: none is left in the title (the processor's own
  // title commands, such as a late size confirmation, may be).
  assert.doesNotMatch(await lantern.ask('title', /^ANSWER title/), /<FM>/);
});

test('an answer armed on the test console is sent when its command arrives, with the command\'s fields', async () => {
  const frame = await cardFrame();
  // A command word that changes nothing on the card ("CLICKEDSCROLL"): the
  // card command processor runs every command before the armed answer goes.
  assert.equal(await lantern.ask('reply\tCommandThinketCLICKEDSCROLL\t<FM><E>text0</E><X>{2}</X><Y>{3}</Y>', /^ANSWER reply/),
               'ANSWER reply true');
  await frame.evaluate(() => window.navigate('CommandThinketCLICKEDSCROLLtext0*210*220'));
  await frame.waitForFunction(() => document.getElementById('text0').style.left === '210pt');
  assert.equal(await frame.$eval('#text0', (element) => element.style.top), '220pt');
});

test('the next and previous card buttons move through the cards; a card of the list is shown when chosen', async () => {
  await page.click(toolButton('NextCard'));
  await waitForCard(page, 1);
  let frame = await cardFrame();
  await frame.waitForFunction(() => /closest to the Sun/.test(document.getElementById('textdiv0').textContent));
  await chooseCard(page, 3);
  frame = await cardFrame();
  await frame.waitForFunction(() => /bright rings/.test(document.getElementById('textdiv0').textContent));
  await page.click(toolButton('PreviousCard'));
  await waitForCard(page, 2);
  assert.equal(await page.textContent('#status-card'), 'Card 3 (3 of 6)');
});

test('the pages and the state are the copy\'s own; of the home only the help files are served', async () => {
  const base = address.slice(0, address.indexOf('lantern/shell.htm'));
  const status = async (relative) => (await page.request.get(base + relative)).status();
  assert.equal(await status('copies/tkc.htm'), 200);
  assert.equal(await status('copies/tkshell.txt'), 200);
  assert.equal(await status('home/help%20files/ImageNotFound.gif'), 200);
  for (const hidden of ['home/mcf.ini', 'home/mul.ini', 'home/Example_Chapter.tkb', 'home/Example_Chapter.tkf',
    'home/tkc.htm', 'home/tkshell.txt', 'copies/.lock']) {
    assert.equal(await status(hidden), 404, hidden);
  }
});

test('the browser is started on a private page that forwards to the study window', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'lantern-browser-'));
  const record = path.join(folder, 'argument');
  const script = path.join(folder, 'browser.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s' "$1" > '${record}'\n`, { mode: 0o700 });
  const second = startProcess(path.join(buildDir, 'lantern'),
    ['--home', path.join(folder, 'home'), '--browser', script], { env: { ...process.env, LANTERN_HOME: '' } });
  try {
    await second.waitForLine(/to open it again, open /);
    let argument = '';
    for (let i = 0; i < 100 && !argument; ++i) {
      argument = await readFile(record, 'utf8').catch(() => '');
      if (!argument) await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.match(argument, /^file:\/\/.*\/temp\/copies-[^/]+\/open\.htm$/);
    const opened = await browser.newPage();
    await opened.goto(argument);
    await opened.waitForURL(/^http:\/\/127\.0\.0\.1:\d+\/[^/]+\/lantern\/shell\.htm$/);
    await opened.waitForSelector('#cardlist option', { state: 'attached' });
    await opened.close();
  } finally {
    await second.stop();
    await rm(folder, { recursive: true, force: true });
  }
});

test('at the end no generated page or state stays in the home', async () => {
  const generated = async () => (await readdir(home, { recursive: true }))
    .filter((name) => /(^|\/)(tkc\.htm|tkshell\.txt|open\.htm)$/.test(name));
  assert.equal((await generated()).length, 2);
  await lantern.stop();
  assert.deepEqual(await generated(), []);
});
