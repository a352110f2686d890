// The card in the shell's view as a person meets it, on the real program:
// a textbox being edited keeps its width and shows what is typed; a card
// opens at its top left while a redraw of the same card keeps its place; the
// card scrolls only as far as its content, and its background takes double
// clicks wherever no shape is.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cardFrame, chooseCard, openStudyWindow, saveScreenshot } from './harness.mjs';

let shell;
let page;

before(async () => {
  shell = await openStudyWindow();
  page = shell.page;
});

after(async () => {
  await shell?.close();
});

// Chooses a card of the list and returns its frame once the new page runs;
// choosing the card shown draws it again.
async function showCard(index) {
  const old = await cardFrame(page);
  await old.evaluate(() => { window.replacedByRedraw = true; });
  await chooseCard(page, index);
  const frame = await cardFrame(page);
  await frame.waitForFunction(() => !window.replacedByRedraw && typeof pagetime === 'number' && pagetime > 2);
  return frame;
}

const scroll = (frame) => frame.evaluate(() => {
  const s = document.scrollingElement;
  return { left: s.scrollLeft, top: s.scrollTop, width: s.scrollWidth, height: s.scrollHeight,
           clientWidth: s.clientWidth, clientHeight: s.clientHeight };
});

async function waitForLog(pattern) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const lines = await page.$$eval('#loglines li', (items) => items.map((item) => item.textContent));
    const found = lines.find((line) => pattern.test(line));
    if (found) return found;
    if (Date.now() > deadline) throw new Error(`no log line matching ${pattern}; log:\n${lines.join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('a textbox being edited keeps its width and place, and what is typed appears in it', async () => {
  await page.setViewportSize({ width: 1280, height: 800 });
  // The first card's question box and its wide answer box.
  for (const [number, typed] of [[1, ' and the Sun'], [0, ' today']]) {
    const frame = await showCard(0);
    const text = frame.locator(`#textdiv${number}`);
    const before = await text.boundingBox();
    await text.click({ position: { x: 20, y: 8 } });
    await frame.waitForFunction((n) => EditingTF && document.getElementById(`textdiv${n}`).isContentEditable, number);
    const editing = await text.boundingBox();
    for (const key of ['x', 'y', 'width', 'height']) {
      assert.ok(Math.abs(editing[key] - before[key]) <= 2,
        `textdiv${number} ${key}: ${before[key]} before editing, ${editing[key]} while editing`);
    }
    assert.deepEqual([(await scroll(frame)).left, (await scroll(frame)).top], [0, 0], 'the card stays where it was');

    await page.keyboard.press('Control+End');
    await page.keyboard.type(typed);
    assert.ok((await text.innerText()).trimEnd().endsWith(typed.trim()), await text.innerText());
    const typedIn = await text.boundingBox();
    assert.ok(Math.abs(typedIn.width - before.width) <= 2, `width ${before.width}, after typing ${typedIn.width}`);
    if (number === 1) await saveScreenshot(page, 'shell-textbox-editing');
  }
});

test('a card opens at its top left; a redraw of the same card keeps its place', async () => {
  // A window small enough for the last two cards to scroll both ways.
  await page.setViewportSize({ width: 780, height: 500 });
  let frame = await showCard(5);
  await frame.evaluate(() => window.scrollTo(60, 80));
  assert.deepEqual([(await scroll(frame)).left, (await scroll(frame)).top], [60, 80]);

  frame = await showCard(5);
  assert.deepEqual([(await scroll(frame)).left, (await scroll(frame)).top], [60, 80], 'redrawn in place');

  frame = await showCard(4);
  const opened = await scroll(frame);
  assert.ok(opened.height > opened.clientHeight && opened.width > opened.clientWidth, 'this card can scroll');
  assert.deepEqual([opened.left, opened.top], [0, 0]);
  assert.match(await frame.textContent('#textdiv0'), /Red Planet/);
  await saveScreenshot(page, 'shell-card-opened-after-a-scrolled-one');
});

test('a card scrolls only as far as its content, and its background takes double clicks everywhere', async () => {
  // Wide enough for the first card: nothing is out of view, so nothing scrolls.
  await page.setViewportSize({ width: 1280, height: 800 });
  let frame = await showCard(0);
  const fits = await scroll(frame);
  assert.ok(fits.width <= fits.clientWidth && fits.height <= fits.clientHeight, JSON.stringify(fits));

  // Double clicks on the background: far from the shapes in a card that fits,
  // and beyond the content of one scrolled to its end. The page sends where,
  // in points of the card.
  const doubleClickAt = async (x, y) => {
    const view = await page.locator('iframe[data-lantern-view]').boundingBox();
    await page.mouse.dblclick(view.x + x, view.y + y);
    const { left, top } = await scroll(frame);
    return waitForLog(new RegExp(
      `^command CommandThinketSINGLEADDELEMENTtext${Math.trunc((x + left) * 3 / 4)}\\*${Math.trunc((y + top) * 3 / 4)}\\*$`));
  };
  await doubleClickAt(fits.clientWidth - 15, fits.clientHeight - 15);

  await page.setViewportSize({ width: 780, height: 500 });
  frame = await showCard(5);
  await frame.evaluate(() => window.scrollTo(10000, 10000));
  const end = await scroll(frame);
  assert.ok(end.top > 0 && end.left > 0, JSON.stringify(end));
  // The card ends a margin after its furthest boxes, not at a fixed size.
  const furthest = await frame.evaluate(() => {
    const boxes = Array.from(document.querySelectorAll('[id^="text"]'))
      .filter((element) => /^text\d+$/.test(element.id)).map((element) => element.getBoundingClientRect());
    return { right: Math.max(...boxes.map((r) => r.right)) + window.scrollX,
             bottom: Math.max(...boxes.map((r) => r.bottom)) + window.scrollY };
  });
  assert.ok(Math.abs(end.width - (furthest.right + 40)) <= 2 && Math.abs(end.height - (furthest.bottom + 40)) <= 2,
    `scrolls to ${end.width} x ${end.height}; the boxes reach ${JSON.stringify(furthest)}`);
  await doubleClickAt(end.clientWidth - 10, end.clientHeight - 10);
});
