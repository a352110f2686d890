// Card commands on the real program: a textbox added from the background's
// menu and typed into, two textboxes connected, one moved with its connect
// following, a line drawn and deleted, undo and redo from the keyboard; the
// chapter is saved when the program ends and the card is the same after a
// restart on the same home.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { cardFrame, launchBrowser, saveScreenshot, startLantern } from './harness.mjs';

let lantern;
let browser;

after(async () => {
  await browser?.close();
  await lantern?.stop();
});

// Runs fn (which makes the program write the page again) and returns the new page's frame.
async function afterRedraw(page, fn) {
  const old = await cardFrame(page);
  await old.evaluate(() => { window.replacedByRedraw = true; });
  await fn(old);
  for (let i = 0; i < 200; ++i) {
    const frame = await cardFrame(page);
    const fresh = await frame.evaluate(() => !window.replacedByRedraw && typeof pagetime === 'number' && pagetime > 2)
      .catch(() => false);
    if (fresh) return frame;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('the card page was not written again');
}

// The card as the page shows it: textbox numbers and texts, connects, lines.
const cardState = (frame) => frame.evaluate(() => {
  const ids = (selector) => [...document.querySelectorAll(selector)].map((e) => e.id);
  const texts = {};
  for (const div of document.querySelectorAll('[id^="textdiv"]')) texts[div.id.slice(7)] = div.textContent.trim();
  return { texts, connects: ids('[id^="connect1_"]'), lines: ids('[id^="polyline"]') };
});

const send = (frame, command) => frame.evaluate((text) => NavigateTo(CT + text), command);

test('add, type, connect, move, draw, delete, undo and redo reach the chapter file', async () => {
  lantern = await startLantern();
  browser = await launchBrowser();
  const page = await browser.newPage();
  await page.goto(lantern.address);
  let frame = await cardFrame(page);
  const before = await cardState(frame);

  // A textbox from the background's menu, edited at once; what is typed is
  // read back when the edit ends (a click on the background).
  frame = await afterRedraw(page, async (old) => {
    await old.locator('#BlankEditBackground').click({ button: 'right', position: { x: 600, y: 500 }, force: true });
    await old.getByText('TEXT ADD', { exact: true }).click();
  });
  const next = Object.keys((await cardState(frame)).texts).find((n) => !(n in before.texts));
  assert.ok(next, 'a new textbox');
  await frame.waitForFunction((n) => EditingTF && document.getElementById(`textdiv${n}`)?.isContentEditable, next);
  await page.keyboard.press('Control+A');
  await page.keyboard.type('Chlorophyll');
  frame = await afterRedraw(page, async (old) => {
    await send(old, 'UrgentFINISHONSCREENEDIT');
    await send(old, 'REDRAW');
  });
  let state = await cardState(frame);
  assert.equal(state.texts[next], 'Chlorophyll');

  // Two textboxes connected, as the connect marks send it.
  frame = await afterRedraw(page, (old) => send(old, `ADDCONNECT0*${next}`));
  state = await cardState(frame);
  assert.equal(state.connects.length, before.connects.length + 1);
  const connect = state.connects.find((id) => !before.connects.includes(id));

  // The new textbox dragged: the page moves it and redraws the connect from
  // the program's answer, without a new page.
  const curveBefore = await frame.$eval(`#${connect}`, (c) => c.getAttribute('to'));
  const box = await frame.locator(`#text${next}`).boundingBox();
  // Bounding boxes are in the window's coordinates, the frame's offset included.
  await page.mouse.move(box.x + 5, box.y + 5);
  await page.mouse.down();
  // A drag begins once the button has been held for a few ticks of the page.
  await frame.waitForFunction(() => dragging, null, { timeout: 5000 });
  await page.mouse.move(box.x + 65, box.y + 45, { steps: 8 });
  await page.mouse.up();
  await frame.waitForFunction(([id, old]) => document.getElementById(id)?.getAttribute('to') !== old,
    [connect, curveBefore], { timeout: 10000 });
  await saveScreenshot(page, 'card-commands-moved');

  // A line drawn on the new textbox (the drawing program leaves its points in
  // the title), then deleted.
  frame = await afterRedraw(page, (old) => old.evaluate((n) => {
    document.title = `<S>${n}</S><Polyline><sX>400</sX><sY>420</sY><X>460</X><Y>440</Y><X>500</X><Y>420</Y></Polyline>`;
    NavigateTo(CT + 'FINISHEDPOLYLINE');
  }, next));
  state = await cardState(frame);
  assert.equal(state.lines.length, before.lines.length + 1);
  const line = state.lines.find((id) => !before.lines.includes(id));
  frame = await afterRedraw(page, (old) => send(old, `DELETEELEMENT${line.slice(8)}`));
  assert.equal((await cardState(frame)).lines.length, before.lines.length);

  // Undo brings the line back, redo takes it away, undo once more. The keys
  // go to the card page once it has the focus (a click on its background).
  for (const [keys, lines] of [['Control+z', 1], ['Control+Shift+Z', 0], ['Control+z', 1]]) {
    frame = await afterRedraw(page, async (old) => {
      await old.locator('#BlankEditBackground').click({ position: { x: 30, y: 560 }, force: true });
      await page.keyboard.press(keys);
    });
    assert.equal((await cardState(frame)).lines.length, before.lines.length + lines, keys);
  }
  const final = await cardState(frame);
  const position = await frame.$eval(`#text${next}`, (b) => [b.style.left, b.style.top]);
  await saveScreenshot(page, 'card-commands-final');

  // The program ends (the chapter is saved) and starts again on the same home.
  await browser.close();
  await lantern.stop({ keepHome: true });
  const home = lantern.home;
  lantern = await startLantern([], { home });
  browser = await launchBrowser();
  const again = await browser.newPage();
  await again.goto(lantern.address);
  frame = await cardFrame(again);
  assert.deepEqual(await cardState(frame), final);
  assert.deepEqual(await frame.$eval(`#text${next}`, (b) => [b.style.left, b.style.top]), position);
});

// A link's and a label's forms are dialogs of the study window: what is
// typed there reaches the card; a cancelled link leaves nothing behind.
test('a new link and a new label get what their forms say', async () => {
  const forms = await startLantern();
  const formsBrowser = await launchBrowser();
  try {
    const page = await formsBrowser.newPage({ viewport: { width: 800, height: 600 } });
    await page.goto(forms.address);
    let frame = await cardFrame(page);
    const links = () => frame.evaluate(() => [...document.querySelectorAll('[id^="link"]')].map((e) => e.id));
    const before = await links();

    // Cancelled: the empty link leaves the card again.
    frame = await afterRedraw(page, (old) => send(old, 'ADDLINK0'));
    await page.locator('.lantern-form').waitFor();
    frame = await afterRedraw(page, () => page.getByRole('button', { name: 'Cancel' }).click());
    assert.deepEqual(await links(), before);

    frame = await afterRedraw(page, (old) => send(old, 'ADDLINK0'));
    const form = page.locator('.lantern-form');
    await form.waitFor();
    await form.getByLabel(/Link to/).fill('Example_Chapter');
    await form.getByLabel(/Card number/).fill('2');
    await saveScreenshot(page, 'card-commands-link-form');
    frame = await afterRedraw(page, () => form.getByRole('button', { name: 'OK' }).click());
    const added = (await links()).filter((id) => !before.includes(id));
    assert.equal(added.length, 1, 'one link on the card');

    // A label in add-graphic mode, with the text and colour of its form.
    await send(frame, 'STARTINGADDGRAPHIC0');
    await send(frame, 'ADDLABEL120*200');
    const labelForm = page.locator('.lantern-form');
    await labelForm.waitFor();
    assert.equal(await labelForm.getByLabel('Text', { exact: true }).inputValue(), 'Please Add Label Here');
    await labelForm.getByLabel('Text', { exact: true }).fill('Stomata');
    frame = await afterRedraw(page, () => labelForm.getByRole('button', { name: 'OK' }).click());
    const labels = await frame.evaluate(() =>
      [...document.querySelectorAll('[id^="label"]')].map((e) => e.textContent.trim()));
    assert.ok(labels.includes('Stomata'), JSON.stringify(labels));
    await saveScreenshot(page, 'card-commands-label');
  } finally {
    await formsBrowser.close();
    await forms.stop();
  }
});
