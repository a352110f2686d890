// The shell page when it loses the program, on the real program: a second tab
// takes the program over and the first one says so; when the program ends or
// is killed, the page says it has stopped. Either way the page that lost the
// program asks nothing more.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { cardFrame, launchBrowser, saveScreenshot, startLantern, toolButton, waitForCard } from './harness.mjs';

const cleanup = [];
after(async () => {
  for (const step of cleanup.reverse()) await step();
});

async function openShell() {
  const lantern = await startLantern();
  cleanup.push(() => lantern.stop());
  const browser = await launchBrowser();
  cleanup.push(() => browser.close());
  return { lantern, browser, page: await openTab(browser, lantern) };
}

// A tab on the program's study window, with its requests counted.
async function openTab(browser, lantern) {
  const page = await browser.newPage();
  page.requests = [];
  page.on('request', (request) => page.requests.push(request.url()));
  await page.goto(lantern.address);
  await cardFrame(page);
  return page;
}

// The notice is on screen, says `text`, takes the keyboard with a visible
// focus ring, and the page makes no request for a while after it appeared.
async function assertNoticeAndSilence(page, text) {
  const notice = page.getByRole('alertdialog');
  await notice.waitFor({ timeout: 10000 });
  assert.equal(await notice.locator('p').textContent(), text);
  const box = await notice.boundingBox();
  const view = page.viewportSize();
  assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= view.width && box.y + box.height <= view.height,
    `notice on screen: ${JSON.stringify(box)}`);
  const focus = await page.evaluate(() => {
    const focused = document.activeElement;
    return { inNotice: Boolean(focused.closest('[role="alertdialog"]')), outline: getComputedStyle(focused).outlineStyle,
             font: getComputedStyle(focused.closest('[role="alertdialog"]')).fontFamily };
  });
  assert.deepEqual([focus.inNotice, focus.outline], [true, 'solid']);
  assert.match(focus.font, /^system-ui/);
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => Boolean(document.activeElement.closest('[role="alertdialog"]'))), true,
    'Tab keeps the focus on the notice');

  const seen = page.requests.length;
  await page.waitForTimeout(1500);
  assert.deepEqual(page.requests.slice(seen), [], 'no requests after the notice');
}

test('a second tab takes the program over; the first says so and stops asking', async () => {
  const { lantern, browser, page: first } = await openShell();
  const second = await openTab(browser, lantern);
  await assertNoticeAndSilence(first, 'Lantern was opened in another tab.');

  // The second tab is the program's window now.
  await second.click(toolButton('NextCard'));
  await waitForCard(second, 1);
  await cardFrame(second, /closest to the Sun/);
  assert.equal(await second.getByRole('alertdialog').count(), 0);
  assert.equal(await first.textContent('#status-card'), 'Card 1 (1 of 6)', 'the first tab no longer follows');
});

test('when the program ends or is killed, the page says it has stopped and asks nothing more', async () => {
  for (const [how, stop] of [
    ['killed', (lantern) => lantern.child.kill('SIGKILL')],
    ['ended', (lantern) => lantern.child.kill('SIGTERM')],
  ]) {
    const { lantern, page } = await openShell();
    stop(lantern);
    await assertNoticeAndSilence(page, 'Lantern has stopped: start it again, then reload.');
    if (how === 'killed') await saveScreenshot(page, 'shell-program-stopped');
    // What lies under the notice takes no clicks.
    await assert.rejects(page.click(toolButton('NextCard'), { timeout: 500 }));
  }
});
