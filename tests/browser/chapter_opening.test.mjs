// Opening chapters on the real program: a chapter named on the command line
// opens, "Open All Chapters" then opens the three chapters of its folder;
// the buttons, the two lists and the keyboard move between chapters and
// cards; a card is added and the chapter saved; after the program is started
// again it reopens the chapter at the new card. The chooser of "Open
// Chapter(s)" takes several files. Screenshots go to test-results/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { buildDir, cardFrame, launchBrowser, saveScreenshot, startLantern, toolButton } from './harness.mjs';

const NAMES = ['Alpha', 'Beta', 'Gamma'];

// A chapter of three cards, each a question joined to its answer.
function chapterText(name) {
  let text = `<TMFM>1000000000</TMFM>\r\n<CHN>${name}</CHN>\r\n<ERF>f</ERF><VersionStyle>2</VersionStyle>`;
  for (let n = 1; n <= 3; ++n) {
    text += `<CN>${n}\r\n\r\n` +
      `\t<ON>0<OLx>20</OLx><OLy>20</OLy><OC>#DDEEFF</OC>\r\n\t\t<#><T>${name} question ${n}</T><TW>300</TW><FW>t</FW>\r\n\t</ON>\r\n` +
      `\t<ON>1<OLx>380</OLx><OLy>120</OLy><OC>#FFFFDD</OC>\r\n\t\t<#><T>${name} answer ${n}</T><TW>200</TW><FW>t</FW>\r\n\t</ON>\r\n` +
      '\t<ON>2<OT>connect</OT><OC>#336699</OC>\r\n\t\t<#><COT>1</COT><CW>2</CW>\r\n\t</ON>\r\n</CN>';
  }
  return text;
}

async function makeChapters(home) {
  const folder = path.join(home, 'notes');
  await mkdir(folder, { recursive: true });
  for (const name of NAMES) {
    const plain = path.join(folder, `${name}.txt`);
    await writeFile(plain, chapterText(name));
    execFileSync(path.join(buildDir, 'lantern-tool'), ['chapter', 'pack', plain, path.join(folder, `${name}.tkb`)]);
  }
}

let lantern;
let browser;
let page;
let home;

const status = async () => ({
  chapter: await page.textContent('#status-chapter'),
  card: await page.textContent('#status-card'),
});
const waitStatus = (chapter, card) => page.waitForFunction(([c, k]) =>
  document.getElementById('status-chapter').textContent === c &&
  document.getElementById('status-card').textContent.startsWith(k), [chapter, card]);
const firstText = async () => (await cardFrame(page)).textContent('#textdiv0');

// The message box that comes: its text; OK closes it.
async function answerMessage(pattern) {
  const box = page.locator('.lantern-dialog[role="dialog"]');
  await box.waitFor();
  const text = await box.locator('.lantern-dialog-text').textContent();
  assert.match(text, pattern);
  await box.getByRole('button', { name: 'OK' }).click();
  await box.waitFor({ state: 'detached' });
}

before(async () => {
  lantern = await startLantern([], { prepare: async (where) => { home = where; await makeChapters(where); } });
  await lantern.stop({ keepHome: true });
  lantern = await startLantern([path.join(home, 'notes', 'Alpha.tkb')], { home });
  // With no card shown the window reminds of the tutorial once: Cancel stops it.
  lantern.send('answer\tcancel');
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(lantern.address);
});

after(async () => {
  await browser?.close();
  await lantern?.stop();
});

test('the chapter of the command line opens, then all chapters of its folder', async () => {
  await page.waitForFunction(() => document.getElementById('status-chapter').textContent === 'Chapter: Alpha');
  assert.equal((await status()).card, 'No card');
  await page.click(toolButton('OpenAllChapters'));
  await page.waitForFunction(() => document.querySelectorAll('#chapterlist option').length === 3);
  assert.deepEqual(await page.$$eval('#chapterlist option', (options) => options.map((o) => o.textContent)), NAMES);
  await page.waitForFunction(() => document.body.dataset.loading === 'false');
  assert.equal((await status()).chapter, 'No chapter');
  await saveScreenshot(page, 'chapter-opening-three-open');
});

test('the buttons move between chapters and cards', async () => {
  await page.click(toolButton('NextChapter'));
  await waitStatus('Chapter: Alpha', 'No card');
  await page.click(toolButton('NextCard'));
  await waitStatus('Chapter: Alpha', 'Card 1 ');
  await page.click(toolButton('NextCard'));
  await waitStatus('Chapter: Alpha', 'Card 2 ');
  assert.match(await firstText(), /Alpha question 2/);
  await page.click(toolButton('PreviousCard'));
  await waitStatus('Chapter: Alpha', 'Card 1 ');
  await page.click(toolButton('NextChapter'));
  await waitStatus('Chapter: Beta', 'No card');
  await page.click(toolButton('PreviousChapter'));
  await page.click(toolButton('PreviousChapter'));
  await waitStatus('Chapter: Gamma', 'No card');  // before the first comes the last
});

test('the lists and the keyboard choose chapters and cards', async () => {
  await page.selectOption('#chapterlist', '1');
  await waitStatus('Chapter: Beta', 'No card');
  assert.match((await page.$$eval('#cardlist option', (options) => options.map((o) => o.textContent)))[2],
    /^3 {2}\| {2}Beta question 3/);
  await page.selectOption('#cardlist', '2');
  await waitStatus('Chapter: Beta', 'Card 3 ');
  assert.match(await firstText(), /Beta question 3/);
  // The keyboard: the chapter list takes the arrow keys; the toolbar's
  // buttons take Enter.
  await page.focus('#chapterlist');
  await page.keyboard.press('ArrowDown');
  await waitStatus('Chapter: Gamma', 'No card');
  await page.focus(toolButton('NextCard'));
  await page.keyboard.press('Enter');
  await waitStatus('Chapter: Gamma', 'Card 1 ');
  await page.keyboard.press('Enter');
  await waitStatus('Chapter: Gamma', 'Card 2 ');
  await page.keyboard.press('ArrowLeft');  // along the toolbar to the control before
  assert.equal(await page.evaluate(() => document.activeElement.dataset.command), 'NextChapter');
});

test('a card is added to the end and the chapter saved', async () => {
  await page.click(toolButton('AddCardEnd'));
  await waitStatus('Chapter: Gamma', 'Card 4 (4 of 4)');
  assert.match(await firstText(), /Single Click here/);
  assert.equal(await page.textContent('#status-mode'), 'Text edit');
  await saveScreenshot(page, 'chapter-opening-new-card');
  await page.click('#menubar > [data-top="0"]');
  await page.getByRole('menuitem', { name: 'Save (this chapter)' }).click();
  await answerMessage(/^Chapter Saved\./);
  // The window left on-screen editing before saving; the status line follows
  // once the command has ended.
  await page.waitForFunction(() => document.getElementById('status-mode').textContent === 'Learning');
});

test('started again, the program reopens the chapter at the new card', async () => {
  await browser.close();
  await lantern.stop({ keepHome: true });
  lantern = await startLantern([], { home });
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setViewportSize({ width: 800, height: 600 });
  await page.goto(lantern.address);
  await waitStatus('Chapter: Gamma', 'Card 4 (4 of 4)');
  assert.match(await firstText(), /Single Click here/);
  // The recent files name the chapters opened alone, the last first.
  assert.deepEqual(
    await page.$$eval('#menubar [role="menuitem"][data-command^="Recent"]', (items) => items.map((i) => i.textContent)),
    ['Gamma', 'Alpha', '(empty)', '(empty)']);
  await saveScreenshot(page, 'chapter-opening-reopened-800x600');
});

test('the open chooser takes several files at once', async () => {
  await page.click(toolButton('OpenChapters'));
  const chooser = page.locator('.lantern-chooser');
  await chooser.waitFor();
  await chooser.locator('input.lantern-dialog-field').first().fill(path.join(home, 'notes'));
  await chooser.locator('input.lantern-dialog-field').first().press('Enter');
  await chooser.locator('tr.file[data-name="Alpha.tkb"]').click();
  await chooser.locator('tr.file[data-name="Gamma.tkb"]').click({ modifiers: ['Control'] });
  assert.equal(await chooser.locator('input.lantern-dialog-field').nth(1).inputValue(), '"Alpha.tkb" "Gamma.tkb"');
  await saveScreenshot(page, 'chapter-opening-chooser-800x600');
  await chooser.getByRole('button', { name: 'Open' }).click();
  await page.waitForFunction(() => [...document.querySelectorAll('#chapterlist option')].map((o) => o.textContent)
    .join() === 'Alpha,Gamma');
  assert.deepEqual(page.errors || [], []);
});
