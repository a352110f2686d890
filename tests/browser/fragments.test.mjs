// A page made of the element fragments (tests/browser/fixtures/card_fragments.htm,
// kept current by the core test FragmentFixture) draws every kind of element
// through the VML renderer, and a chapter's hostile text runs nothing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openFixturePage, saveScreenshot } from './harness.mjs';

let fixture;
let page;

before(async () => {
  fixture = await openFixturePage('card_fragments.htm');
  ({ page } = fixture);
  await page.waitForFunction(() => window.loadedFine === true);
});

after(async () => {
  await fixture?.close();
});

test('every kind of fragment is drawn', async () => {
  const drawn = await page.evaluate(() => {
    const drawing = (id) => {
      const shape = document.getElementById(id);
      const part = shape && shape.querySelector(':scope > [data-vml-drawing]');
      if (!part) return null;
      const r = part.getBoundingClientRect();
      return { kind: part.localName, w: Math.round(r.width), h: Math.round(r.height) };
    };
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) };
    };
    const player = document.querySelector('#ImageBF9 > audio');
    return {
      ids: ['text0', 'text1', 'connect1_2', 'circle3', 'polyline4', 'label5', 'ImageBF8', 'ImageBF10']
        .map((id) => [id, drawing(id)]),
      answer: box('text1'),
      link: box('link6'),
      pext: box('pext7'),
      labelText: document.querySelector('#label5 textPath')?.textContent,
      curveArrow: document.querySelector('#connect1_2 [data-vml-part="outline"]')?.getAttribute('marker-end') !== null,
      player: player && player.getAttribute('src'),
      notFound: document.querySelector('#ImageBF10 img')?.getAttribute('src'),
      // The height fix in the body's load handler gave the first box its text's height.
      firstHeight: document.getElementById('text0').style.height,
    };
  });
  for (const [id, drawing] of drawn.ids) assert.ok(drawing, `${id} was drawn`);
  // 300pt,150pt is 400px,200px
  assert.deepEqual(drawn.answer, { x: 400, y: 200 });
  assert.deepEqual(drawn.link, { x: 560, y: 200 });
  assert.deepEqual(drawn.pext, { x: 400, y: 160 });
  assert.equal(drawn.labelText, 'A label');
  assert.equal(drawn.curveArrow, true);
  assert.equal(drawn.player, 'sound.wav');
  assert.equal(drawn.notFound, 'missing/HELP FILES/ImageNotFound.gif');
  assert.match(drawn.firstHeight, /^\d+(\.\d+)?px$/);
  await saveScreenshot(page, 'card-fragments');
});

test('hostile texts stay text', async () => {
  await page.hover('#textdiv12', { force: true });
  await page.waitForTimeout(100);
  const found = await page.evaluate(() => ({
    hacked: window.hacked,
    images: document.querySelectorAll('#textdiv11 img, #textdiv12 img').length,
    handlers: Array.from(document.querySelectorAll('#textdiv11 *, #textdiv12 *'))
      .flatMap((el) => Array.from(el.attributes).map((a) => a.name))
      .filter((name) => name.startsWith('on')),
    second: document.getElementById('textdiv12').textContent.trim(),
  }));
  assert.equal(found.hacked, undefined);
  assert.equal(found.images, 0);
  assert.deepEqual(found.handlers, []);
  assert.equal(found.second, 'x onmouseover=window.hacked=3 autofocus onfocus=window.hacked=4');
  // Handlers of the page script are missing on this page; nothing else failed.
  assert.deepEqual((page.errors ?? []).map(String).filter((e) => !/is not defined/.test(e)), []);
});
