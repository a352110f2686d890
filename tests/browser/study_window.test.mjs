// The study window on the real program: it opens the example chapter; "Next
// Test" finds the card that is due, the card is tested by revealing its
// answers, the answers reach the progress file and the button changes colour;
// the menus work with the mouse and the keyboard, and the command guard
// refuses with its texts; the window is usable at 800 x 600 and at 200%
// zoom; closing the tab saves and ends the program, a reload does not.
// Screenshots of each mode at 1280 x 800 and 800 x 600 go to test-results/.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { cardFrame, launchBrowser, saveScreenshot, startLantern, toolButton, waitForCard } from './harness.mjs';

const PROGRESS = path.join('users', '_Anonymous_User', 'Example_Chapter.usr');

// Card 2 of the example chapter ("closest to the Sun") has connects 2 and 4,
// both due long ago.
async function cardTwoDue(home) {
  await mkdir(path.join(home, 'users', '_Anonymous_User'), { recursive: true });
  await writeFile(path.join(home, PROGRESS),
    '<CFN>Example_Chapter</CFN>\r\n\r\n<CAN>2</CAN>\r\n<C>2</C><I>10</I><T>1000000000</T>\r\n' +
    '<C>4</C><I>10</I><T>1000000000</T>');
}

let lantern;
let browser;
let page;

// The next line the program prints that matches, from now on.
async function nextLine(pattern, action, timeoutMs = 10000) {
  const seen = lantern.lines.length;
  await action();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const found = lantern.lines.slice(seen).find((line) => pattern.test(line));
    if (found !== undefined) return found;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  throw new Error(`no line matching ${pattern}; got:\n${lantern.lines.slice(seen).join('\n')}`);
}

// The message box that action brings: its "MESSAGE" line on the console,
// once the page shows it as a dialog with the same text; OK closes it.
async function shownMessage(action) {
  const line = await nextLine(/^MESSAGE/, action);
  const box = page.locator('.lantern-dialog[role="dialog"]');
  await box.waitFor();
  const text = line.split('\t')[2].replaceAll('\\n', '\n');
  assert.equal((await box.locator('.lantern-dialog-text').textContent()).trim(), text.trim());
  await box.getByRole('button', { name: 'OK' }).click();
  await box.waitFor({ state: 'detached' });
  return line;
}

const nextTest = () => page.$eval('#nexttest', (button) => ({
  state: button.dataset.state, background: getComputedStyle(button).backgroundColor, tooltip: button.title,
}));

async function shots(name) {
  for (const [width, height] of [[1280, 800], [800, 600]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(300);
    await saveScreenshot(page, `study-window-${name}-${width}x${height}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
}

before(async () => {
  lantern = await startLantern([], { prepare: cardTwoDue });
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(lantern.address);
});

after(async () => {
  await browser?.close();
  await lantern?.stop();
});

test('the window opens the example chapter with its first card, in learning mode', async () => {
  const frame = await cardFrame(page, /The Solar System/);
  await waitForCard(page, 0);
  // (The document's title collapses the blanks of the window title.)
  await page.waitForFunction(() => document.title === 'Example_Chapter QUILLSTONE -- LEARNING MODE');
  assert.equal(await page.textContent('#status-mode'), 'Learning');
  assert.equal(await page.textContent('#status-chapter'), 'Chapter: Example_Chapter');
  assert.equal(await page.$eval('#chapterlist', (select) => select.selectedOptions[0].textContent), 'Example_Chapter');
  assert.equal(await page.$$eval('#cardlist option', (options) => options.length), 6);
  assert.match(await frame.textContent('#textdiv1'), /Eight planets/);
  // Every picture button has its drawn icon and its tooltip.
  const buttons = await page.$$eval('#toolbar button.picture', (all) => all.map((button) => ({
    label: button.getAttribute('aria-label'), title: button.title, drawn: button.querySelector('svg path, svg circle') !== null,
  })));
  assert.ok(buttons.length >= 18, `${buttons.length} picture buttons`);
  for (const button of buttons) assert.ok(button.drawn && button.title && button.label, JSON.stringify(button));
  assert.equal(await page.getAttribute(toolButton('GoBack'), 'title'), 'Go Back to last card viewed');
  assert.deepEqual(await page.$$eval('#menubar > [role="menuitem"] > span', (menus) => menus.map((menu) => menu.textContent)),
    ['File', 'Edit', 'Export/Import', 'Options', 'Tools', 'Templates', 'User', 'Help']);
  assert.equal(await page.$eval('#menubar > [data-top="2"] u', (u) => u.textContent), 'x');
  // Card 2 is due: the button is red.
  await page.waitForFunction(() => document.getElementById('nexttest').dataset.state === 'due');
  const button = await nextTest();
  assert.equal(button.background, 'rgb(200, 100, 100)');
  assert.match(button.tooltip, /^Click for Next Card due for testing\.\n\nCard Title=\n'/);
  assert.deepEqual(page.errors || [], []);
  await shots('learning');
});

test('menus open with the mouse and the keyboard, and their items run', async () => {
  // Mouse: Tools, Have a break.
  await page.click('#menubar > [data-top="4"]');
  assert.equal(await page.getAttribute('#menubar > [data-top="4"]', 'aria-expanded'), 'true');
  await saveScreenshot(page, 'study-window-menu-tools');
  const breakLine = await shownMessage(() => page.getByRole('menuitem', { name: 'Have a break' }).click());
  assert.equal(breakLine, "MESSAGE\tNext Study Session Starts on 'OK'\tPlease Press OK WHEN YOU RETURN FROM YOUR " +
    'BREAK.\\n\\nAt the time you press OK, the next 30 minute study time period begins');
  assert.equal(await page.getAttribute('#menubar > [data-top="4"]', 'aria-expanded'), 'false');

  // Keyboard: Alt+H opens Help, arrows move, Escape closes and leaves the focus on the menu.
  await page.keyboard.press('Alt+h');
  assert.equal(await page.getAttribute('#menubar > [data-top="7"]', 'aria-expanded'), 'true');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Do Interactive Tutorial (Recommended)');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Help Other');
  await page.keyboard.press('ArrowLeft');  // to the menu before: User
  assert.equal(await page.getAttribute('#menubar > [data-top="6"]', 'aria-expanded'), 'true');
  await page.keyboard.press('Escape');
  assert.equal(await page.getAttribute('#menubar > [data-top="6"]', 'aria-expanded'), 'false');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.top), '6');
  // Edit, Chapter (a submenu), Right opens it, Enter on an item runs it.
  await page.keyboard.press('Alt+e');
  for (let i = 0; i < 4; ++i) await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.textContent.startsWith('Chapter')), true);
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Rename');
  const about = await shownMessage(async () => {
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Alt+h');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
  });
  assert.match(about, /^MESSAGE\tAbout Quillstone\t/);
  // The online items say they are not available: no address is set.
  const online = await shownMessage(async () => {
    await page.click('#menubar > [data-top="7"]');
    await page.getByRole('menuitem', { name: 'Online FAQs' }).click();
  });
  assert.match(online, /This online service is not available/);
});

test('"Next Test" tests the due card; its answers reach the progress file and the button turns green', async () => {
  await page.click('#nexttest');
  const frame = await cardFrame(page, /closest to the Sun/);
  await waitForCard(page, 1);
  await page.waitForFunction(() => /TESTING MODE/.test(document.title));
  assert.equal(await page.textContent('#status-mode'), 'Testing');
  assert.equal(await page.getAttribute('#forcetest', 'aria-pressed'), 'true');
  // The answers stand off the page until revealed.
  const answerLeft = () => frame.$eval('#text1', (box) => box.getBoundingClientRect().left);
  assert.ok(await answerLeft() < 0);
  await shots('testing');

  // The guard refuses commands that need learning mode, with its text.
  const refused = await shownMessage(async () => {
    await page.click('#menubar > [data-top="0"]');
    await page.getByRole('menuitem', { name: 'Save (this chapter)' }).click();
  });
  assert.equal(refused, "MESSAGE\t\tPlease Exit 'Test Mode' by Clicking on End Test Mode First");

  // Revealing every answer (clicks on the boxes shown, which reveal what
  // they lead to) marks the card known.
  const marked = await nextLine(/^COMMAND\tCommandThinketFINISHEDTESTINGMARKALLCORRECT$/, async () => {
    for (let round = 0; round < 4; ++round) {
      const shown = await frame.$$eval('[id^="textdiv"]', (boxes) => boxes
        .filter((box) => box.getBoundingClientRect().left >= 0).map((box) => box.id));
      for (const id of shown) {
        await frame.click(`#${id}`, { position: { x: 10, y: 6 } });
        await page.waitForTimeout(120);
      }
    }
  });
  assert.ok(marked);
  assert.ok(await answerLeft() >= 0);
  await saveScreenshot(page, 'study-window-testing-revealed-1280x800');
  // Card 1's connect (seen at the start) is due in ten minutes: waiting, green.
  await page.waitForFunction(() => document.getElementById('nexttest').dataset.state === 'waiting');
  assert.equal((await nextTest()).background, 'rgb(100, 200, 100)');
  assert.match((await nextTest()).tooltip, /^When turns RED, means that it is TIME to revise a card\.\n\nNext Test Due /);

  // Ending the test: the button is released, the title is learning again.
  await page.click('#forcetest');
  await page.waitForFunction(() => /LEARNING MODE/.test(document.title));
  assert.equal(await page.getAttribute('#forcetest', 'aria-pressed'), 'false');
  // Back saves the progress as it goes (to card 1, seen before the test).
  await page.click(toolButton('GoBack'));
  await waitForCard(page, 0);
  await page.waitForTimeout(300);
  const progress = await readFile(path.join(lantern.home, PROGRESS), 'latin1');
  assert.match(progress, /<CAN>2<\/CAN>\r\n<C>2<\/C><I>80<\/I><T>\d+<\/T>\r\n<C>4<\/C><I>80<\/I>/);
});

test('a presentation runs the chapter by itself; the status line follows', async () => {
  await lantern.ask('answer\tok', /^ANSWER answer true/);
  await page.click('#auto');
  await page.waitForFunction(() => document.getElementById('auto').getAttribute('aria-pressed') === 'true');
  await page.waitForFunction(() => /TESTING MODE/.test(document.title));
  await cardFrame(page);
  await page.waitForTimeout(1500);  // the presentation reveals the boxes by itself
  await shots('presentation');
  await page.click('#auto');  // released: the presentation ends
  await page.waitForFunction(() => /LEARNING MODE/.test(document.title));
});

// A window at 200% zoom lays out as one of half its size in CSS pixels.
test('the window stays usable at 800 x 600 and at 200% zoom', async () => {
  for (const [width, height, zoom] of [[800, 600, 1], [1280, 800, 2], [800, 600, 2]]) {
    await page.setViewportSize({ width: width / zoom, height: height / zoom });
    await page.waitForTimeout(300);
    const layout = await page.evaluate(() => {
      const view = document.getElementById('view').getBoundingClientRect();
      // Every control can be brought into view (a narrow toolbar scrolls sideways).
      const reachable = [...document.querySelectorAll('#toolbar button, #toolbar select')].every((tool) => {
        tool.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        const r = tool.getBoundingClientRect();
        return r.left >= -1 && r.right <= document.documentElement.clientWidth + 1 && r.height > 0;
      });
      return { view: view.height, reachable, scroll: document.documentElement.scrollWidth,
        width: document.documentElement.clientWidth, pageScroll: document.documentElement.scrollHeight,
        pageHeight: document.documentElement.clientHeight };
    });
    const where = `${width}x${height} at ${zoom * 100}%`;
    assert.ok(layout.view >= 100, `${where}: card view ${layout.view} high`);
    assert.ok(layout.reachable, `${where}: every control reachable`);
    assert.ok(layout.scroll <= layout.width + 1 && layout.pageScroll <= layout.pageHeight + 1, `${where}: the page itself does not scroll`);
    if (zoom === 2) await saveScreenshot(page, `study-window-zoom-200-${width}x${height}`);
  }
  await page.setViewportSize({ width: 1280, height: 800 });
});

test('the view without the developer switch shows no command log', async () => {
  const plain = await startLantern([], { console: false });
  try {
    const other = await browser.newPage();
    await other.goto(plain.address);
    await cardFrame(other);
    await waitForCard(other, 0);
    assert.equal(await other.isVisible('#log'), false);
    await other.close();
  } finally {
    await plain.stop();
  }
});

test('a reload is not a close; closing the tab saves and ends the program', async () => {
  await page.reload();
  await cardFrame(page);
  await page.waitForTimeout(5000);  // longer than the grace period
  assert.equal(lantern.child.exitCode, null, 'still running after a reload');

  // Card 6 seen for the first time: its entries are saved only when the window closes.
  await page.selectOption('#cardlist', '5');
  await waitForCard(page, 5);
  assert.doesNotMatch(await readFile(path.join(lantern.home, PROGRESS), 'latin1'), /<CAN>6<\/CAN>/);
  await page.close({ runBeforeUnload: true });
  const exit = await Promise.race([lantern.exited, new Promise((resolve) => setTimeout(() => resolve('timeout'), 12000))]);
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.match(await readFile(path.join(lantern.home, PROGRESS), 'latin1'), /<CAN>6<\/CAN>/);
});
