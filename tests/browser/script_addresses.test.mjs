// Links in a chapter's textboxes whose addresses would run script
// (tests/browser/fixtures/script_addresses.htm, kept current by the core test
// FragmentFixture): the cleaned card page keeps no such address, so no click
// on a link runs anything or leaves the page, and a link a card may hold
// still works.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openFixturePage } from './harness.mjs';

let fixture;
let page;

before(async () => {
  fixture = await openFixturePage('script_addresses.htm');
  ({ page } = fixture);
  await page.waitForFunction(() => window.loadedFine === true);
});

after(async () => {
  await fixture?.close();
});

test('no click on a link of a card runs script or leaves the page', async () => {
  const address = page.url();
  const pages = page.context().pages().length;
  const links = await page.evaluate(() =>
    Array.from(document.querySelectorAll('a[id^="link"]')).map((a) => a.id));
  assert.equal(links.length, 9);
  // The textboxes lie below the body here (no card page script), so each link
  // is clicked through the page: the browser follows it as it follows a
  // person's click.
  const click = (id) => page.evaluate((id) => document.getElementById(id).click(), id);
  for (const id of links) {
    await click(id);
    await page.waitForTimeout(150);
    assert.equal(page.url(), address, `${id} navigated`);
    assert.equal(await page.evaluate(() => window.hacked), undefined, `${id} ran script`);
    assert.equal(page.context().pages().length, pages, `${id} opened a page`);
  }
  const addresses = await page.evaluate(() =>
    Array.from(document.querySelectorAll('a[id^="link"]')).map((a) => a.getAttribute('href')));
  assert.deepEqual(addresses, links.map(() => null));

  await click('kept');
  await page.waitForFunction(() => window.location.hash === '#kept');
  assert.equal(await page.evaluate(() => window.hacked), undefined);
});
