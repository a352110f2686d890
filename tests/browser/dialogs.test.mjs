// The program's dialogs in the shell page, on the real program: the test
// console asks for each kind, the test answers as a person would (mouse and
// keyboard), and the program prints the answer it got. Screenshots of every
// dialog are kept in test-results/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { openStudyWindow, saveScreenshot, startLantern } from './harness.mjs';

let shell;
let lantern;
let page;
let tree;

before(async () => {
  tree = await mkdtemp(path.join(tmpdir(), 'lantern-chooser-'));
  await mkdir(path.join(tree, 'Chapters', 'Old'), { recursive: true });
  await mkdir(path.join(tree, 'Other'));
  await writeFile(path.join(tree, 'Chapters', 'Botany.tkb'), 'a chapter');
  await writeFile(path.join(tree, 'Chapters', 'notes.txt'), 'not a chapter');
  await writeFile(path.join(tree, '.hidden.tkb'), '');
  await symlink(path.join(tree, 'Chapters'), path.join(tree, 'linked'));
  shell = await openStudyWindow();
  ({ lantern, page } = shell);
});

after(async () => {
  await shell?.close();
  if (tree) await rm(tree, { recursive: true, force: true });
});

const dialog = () => page.locator('.lantern-dialog[role="dialog"]');

async function focusedText() {
  return page.evaluate(() => document.activeElement?.textContent ?? '');
}

// Asks for a dialog on the console and waits until it is on screen.
async function ask(line) {
  const seen = lantern.lines.length;
  lantern.send(line);
  await dialog().waitFor();
  return seen;
}

async function answer(seen, word, dialogShown = true) {
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline) {
    const found = lantern.lines.slice(seen).find((line) => line.startsWith(`ANSWER ${word} `));
    if (found !== undefined) {
      // The page takes the dialog away once its answer was accepted.
      if (dialogShown) await page.locator('.lantern-dialog-backdrop').waitFor({ state: 'detached' });
      return found.slice(`ANSWER ${word} `.length);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`no answer to ${word}; got:\n${lantern.lines.slice(seen).join('\n')}`);
}

test('a message box with three buttons, answered by click and by keyboard; its texts are text', async () => {
  await page.focus('#cardlist');
  let seen = await ask('message\tCaption <script>x()</script> & "quoted"\tLine one\\n\\tindented <b>&amp;</b>\tYesNoCancel\twarning');
  assert.equal(await dialog().locator('h2').textContent(), 'Caption <script>x()</script> & "quoted"');
  assert.equal(await dialog().locator('.lantern-dialog-text').textContent(), 'Line one\n\tindented <b>&amp;</b>');
  assert.equal(await dialog().locator('b').count(), 0);
  assert.deepEqual(await dialog().locator('button').allTextContents(), ['Yes', 'No', 'Cancel']);
  assert.equal(await focusedText(), 'Yes', 'the default button has the focus');
  assert.equal(await dialog().locator('svg.warning').count(), 1);
  await saveScreenshot(page, 'dialogs-message');

  // The page behind is inert: a navigation it sends meanwhile is refused.
  const allowed = await page.evaluate(() => window.navigate('LanternShellRUNNextCard'));
  assert.equal(allowed, false);

  await dialog().getByRole('button', { name: 'No' }).click();
  assert.equal(await answer(seen, 'message'), 'No');
  await dialog().waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cardlist', 'the focus returns');
  // The page reads its state a few times a second: the refused "Next Card" has not moved it.
  await page.waitForTimeout(600);
  assert.match(await page.textContent('#status-card'), /\(1 of 6\)/);

  // Tab cycles through the buttons (and around); Enter presses the focused one.
  seen = await ask('message\tQuestion\tSave the chapter?\tYesNoCancel\tquestion');
  for (const expected of ['No', 'Cancel', 'Yes', 'No']) {
    await page.keyboard.press('Tab');
    assert.equal(await focusedText(), expected);
  }
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedText(), 'Yes');
  await page.keyboard.press('Enter');
  assert.equal(await answer(seen, 'message'), 'Yes');

  seen = await ask('message\tQuestion\tSave the chapter?\tYesNoCancel\tquestion');
  await page.keyboard.press('Escape');
  assert.equal(await answer(seen, 'message'), 'Cancel');
  seen = await ask('message\tQuestion\tDelete it?\tYesNo\tquestion');
  await page.keyboard.press('Escape');
  assert.equal(await answer(seen, 'message'), 'No', 'Escape on Yes and No answers No');
  assert.deepEqual(page.errors || [], []);
});

test('a masked question: the answer typed is hidden and comes back whole', async () => {
  const seen = await ask('ask\tPassword for "Anna":\t\t1');
  const field = dialog().locator('input');
  assert.equal(await field.getAttribute('type'), 'password');
  assert.equal(await dialog().locator('label').textContent(), 'Password for "Anna":');
  await page.keyboard.type('s3cret & more');
  await saveScreenshot(page, 'dialogs-question');
  await page.keyboard.press('Enter');
  assert.equal(await answer(seen, 'ask'), 's3cret & more');

  const cancelled = await ask('ask\tName of the user\tAnna\t0');
  assert.equal(await dialog().locator('input').inputValue(), 'Anna');
  await dialog().getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await answer(cancelled, 'ask'), '(cancelled)');
});

test('a colour chosen from the swatches; a colour that is not one is refused in the dialog', async () => {
  const seen = await ask('colour\t#ff0000');
  const field = dialog().locator('input');
  assert.equal(await field.inputValue(), '#FF0000');
  await field.fill('teal');
  await page.keyboard.press('Enter');
  await dialog().locator('.lantern-dialog-problem', { hasText: 'six hexadecimal digits' }).waitFor();
  await dialog().getByRole('button', { name: '#008080' }).click();
  assert.equal(await field.inputValue(), '#008080');
  await saveScreenshot(page, 'dialogs-colour');
  await dialog().getByRole('button', { name: 'OK' }).click();
  assert.equal(await answer(seen, 'colour'), '#008080');
});

async function listedNames() {
  return dialog().locator('tbody td.name').allTextContents();
}

async function waitForListing(folder) {
  await page.waitForFunction((expected) => document.querySelector('.lantern-chooser input.lantern-dialog-field')?.value === expected,
    folder);
}

test('a file opened from a folder tree; links, ".." and missing folders are refused and the chooser stays', async () => {
  const seen = await ask(`open\tOpen Chapter\t${tree}\tChapters=.tkb`);
  await waitForListing(tree);
  // Folders first; no link, no hidden file; the filter holds back other files.
  await page.waitForFunction(() => document.querySelectorAll('.lantern-chooser tbody tr').length === 2);
  assert.deepEqual(await listedNames(), ['Chapters', 'Other']);
  await dialog().getByLabel('Show hidden files').check();
  await page.waitForFunction(() => document.querySelectorAll('.lantern-chooser tbody tr').length === 3);
  await dialog().getByLabel('Show hidden files').uncheck();
  await page.waitForFunction(() => document.querySelectorAll('.lantern-chooser tbody tr').length === 2);

  const pathField = dialog().getByLabel('Folder:');
  for (const [typed, message] of [
    [`${tree}/Chapters/..`, 'A path with ".." is not followed'],
    [`${tree}/linked`, 'is a symbolic link, which the chooser does not follow'],
    [`${tree}/missing`, `The folder "${tree}/missing" does not exist.`],
  ]) {
    await pathField.fill(typed);
    await pathField.press('Enter');
    await dialog().locator('.lantern-dialog-problem', { hasText: message }).waitFor();
    assert.equal(await pathField.inputValue(), tree, 'the chooser stays where it was');
  }
  await pathField.fill(`${tree}/Chapters`);
  await pathField.press('Enter');
  await waitForListing(`${tree}/Chapters`);
  await page.waitForFunction(() => document.querySelectorAll('.lantern-chooser tbody tr').length === 2);
  const rows = await dialog().locator('tbody tr').evaluateAll((items) => items.map((row) =>
    [...row.cells].map((cell) => cell.textContent)));
  assert.equal(rows[1][0], 'Botany.tkb');
  assert.equal(rows[1][1], '9 bytes');
  assert.match(rows[1][2], /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  await dialog().getByRole('button', { name: 'Up' }).click();
  await waitForListing(tree);
  await dialog().locator('tbody tr', { hasText: 'Chapters' }).dblclick();
  await waitForListing(`${tree}/Chapters`);
  await dialog().getByRole('button', { name: 'Up' }).click();
  await waitForListing(tree);

  // The same walk by keyboard: Tab reaches the listing, Enter opens a folder,
  // the arrows choose, Enter opens the file.
  for (let i = 0; i < 8 && !(await page.evaluate(() => document.activeElement.tagName === 'TR')); ++i) {
    await page.keyboard.press('Tab');
  }
  assert.equal(await page.evaluate(() => document.activeElement.cells[0].textContent), 'Chapters');
  await page.keyboard.press('Enter');
  await waitForListing(`${tree}/Chapters`);
  await page.keyboard.press('ArrowDown');
  assert.equal(await dialog().getByLabel('File name:').inputValue(), 'Botany.tkb');
  await saveScreenshot(page, 'dialogs-open');
  await page.keyboard.press('Enter');
  assert.equal(await answer(seen, 'open'), `${tree}/Chapters/Botany.tkb`);
});

test('a save over an existing file asks first; the working folder and recent folders are places', async () => {
  const seen = await ask(`save\tSave Chapter As\t${tree}/Chapters/Botany.tkb\tChapters=.tkb`);
  await waitForListing(`${tree}/Chapters`);
  const places = await dialog().locator('.lantern-chooser-places button').evaluateAll((items) =>
    items.map((item) => [item.textContent, item.title]));
  assert.deepEqual(places.slice(0, 2).map(([name]) => name), ['Home', 'Working folder']);
  assert.deepEqual(places[2], ['Chapters', `${tree}/Chapters`], 'the folder opened before is offered');
  const name = dialog().getByLabel('File name:');
  assert.equal(await name.inputValue(), 'Botany.tkb');
  await dialog().getByRole('button', { name: 'Save' }).click();
  const confirm = dialog().locator('.lantern-chooser-confirm');
  await confirm.waitFor();
  assert.match(await confirm.textContent(), /"Botany.tkb" already exists in .*\nDo you want to replace it\?/);
  await saveScreenshot(page, 'dialogs-save-replace');
  // Escape leaves the question, not the chooser.
  await page.keyboard.press('Escape');
  await confirm.waitFor({ state: 'hidden' });
  await name.fill('Zoology');
  await page.keyboard.press('Enter');
  assert.equal(await answer(seen, 'save'), `${tree}/Chapters/Zoology.tkb`);

  const replaced = await ask(`save\tSave Chapter As\t${tree}/Chapters/Botany.tkb\tChapters=.tkb`);
  await waitForListing(`${tree}/Chapters`);
  await dialog().getByRole('button', { name: 'Save' }).click();
  await confirm.waitFor();
  await confirm.getByRole('button', { name: 'Replace' }).click();
  assert.equal(await answer(replaced, 'save'), `${tree}/Chapters/Botany.tkb`);
});

test('a folder chosen: the folder selected in the listing, else the folder shown', async () => {
  let seen = await ask(`folder\tWorking folder\t${tree}`);
  await waitForListing(tree);
  assert.deepEqual(await listedNames(), ['Chapters', 'Other'], 'folders only');
  await dialog().locator('tbody tr', { hasText: 'Other' }).click();
  await dialog().getByRole('button', { name: 'Choose' }).click();
  assert.equal(await answer(seen, 'folder'), `${tree}/Other`);

  seen = await ask(`folder\tWorking folder\t${tree}/Chapters`);
  await waitForListing(`${tree}/Chapters`);
  await dialog().getByRole('button', { name: 'Choose' }).click();
  assert.equal(await answer(seen, 'folder'), `${tree}/Chapters`);
});

test('a progress window runs beside the page and is cancelled', async () => {
  await lantern.ask('progress\tLoading Chapter(s)\t400', /^ANSWER progress open$/);
  const seen = lantern.lines.length;
  const window = page.locator('.lantern-progress');
  await window.waitFor();
  await page.waitForFunction(() => document.querySelector('.lantern-progress progress')?.value >= 3);
  assert.equal(await window.locator('h2').textContent(), 'Loading Chapter(s)');
  assert.match(await window.locator('.lantern-progress-text').textContent(), /^Step \d+$/);
  // Modeless: the page beside it still answers.
  assert.equal(await page.evaluate(() => document.getElementById('view').inert), false);
  await saveScreenshot(page, 'dialogs-progress');
  await window.getByRole('button', { name: 'Cancel' }).click();
  const end = await answer(seen, 'progress', false);
  const [word, steps] = end.split(' ');
  assert.equal(word, 'cancelled');
  assert.ok(Number(steps) >= 3 && Number(steps) < 400, end);
  await window.waitFor({ state: 'detached' });
});

// 200% zoom of an 800x600 window lays the page out as a 400x300 window does.
test('at 800x600 and at 200% zoom the dialogs fit the window', async () => {
  for (const [width, height, name] of [[800, 600, '800x600'], [400, 300, 'zoom200']]) {
    await page.setViewportSize({ width, height });
    for (const [line, word] of [
      ['message\tProblem\tUnable to Save Chapter !!\\n(/home/anna/Botany.tkb)\\n\\nChanges will be lost if this is not corrected.\\n\\nTry again?\tYesNo\twarning', 'message'],
      [`save\tSave Chapter As\t${tree}/Chapters/Botany.tkb\tChapters=.tkb`, 'save'],
    ]) {
      const seen = await ask(line);
      if (word === 'save') await waitForListing(`${tree}/Chapters`);
      const boxes = await dialog().locator('.lantern-dialog-buttons button, input, h2').evaluateAll((items) =>
        items.filter((item) => item.getClientRects().length).map((item) => {
          const r = item.getBoundingClientRect();
          return [item.textContent || item.type, r.left, r.top, r.right, r.bottom];
        }));
      for (const [what, left, top, right, bottom] of boxes) {
        assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height,
          `${name} ${word}: ${what} in view at ${[left, top, right, bottom]}`);
      }
      await saveScreenshot(page, `dialogs-${word}-${name}`);
      await page.keyboard.press('Escape');
      assert.equal(await answer(seen, word), word === 'save' ? '(cancelled)' : 'No');
    }
  }
  await page.setViewportSize({ width: 1000, height: 800 });
});

test('a tab closed while a dialog waits answers it as cancelled', async () => {
  const seen = await ask('ask\tName of the user\t\t0');
  await page.close({ runBeforeUnload: true });
  assert.equal(await answer(seen, 'ask', false), '(cancelled)');
});

test('before a page connects, a question goes to the terminal and is refused there', async () => {
  const alone = await startLantern();
  try {
    assert.equal(await alone.ask('message\tProblem\tSave the chapter?\tYesNo\tquestion', /^ANSWER message /),
      'ANSWER message No');
    assert.equal(await alone.ask('ask\tName of the user\tAnna\t0', /^ANSWER ask /), 'ANSWER ask (cancelled)');
  } finally {
    await alone.stop();
  }
});
