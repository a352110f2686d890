// The VML renderer draws every kind of shape that Lantern's pages use at the
// place and size the page gives, and keeps drawing them as the page changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openFixturePage, saveScreenshot } from './harness.mjs';

let fixture;
let page;

before(async () => {
  fixture = await openFixturePage('vml_shapes.htm');
  ({ page } = fixture);
});

after(async () => {
  await fixture?.close();
});

// The page box of what was drawn for the shape with that id: the geometry of
// its outline (without the stroke), its text, or its picture.
function drawnBox(id) {
  return page.evaluate((shapeId) => {
    const shape = document.getElementById(shapeId);
    const drawing = shape && shape.querySelector(':scope > [data-vml-drawing]');
    if (!drawing) return null;
    if (drawing.localName === 'img') {
      const r = drawing.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height };
    }
    const part = drawing.querySelector('[data-vml-part="outline"], [data-vml-part="text"]');
    const origin = drawing.getBoundingClientRect();
    const box = part.getBBox();
    return { x: origin.left + box.x, y: origin.top + box.y, w: box.width, h: box.height };
  }, id);
}

function assertBox(actual, expected, what) {
  assert.ok(actual, `${what} was not drawn`);
  for (const key of ['x', 'y', 'w', 'h']) {
    assert.ok(Math.abs(actual[key] - expected[key]) <= 1,
      `${what}: ${key} is ${actual[key]}, expected ${expected[key]} (${JSON.stringify(actual)})`);
  }
}

test('every kind of VML shape is drawn at its place and size', async () => {
  // Points are 4/3 pixels: 30pt = 40px.
  const expected = {
    text1: { x: 40, y: 40, w: 200, h: 80 },            // rect with gradient and extrusion
    text2: { x: 320, y: 40, w: 160, h: 80 },           // roundrect
    text3: { x: 560, y: 40, w: 160, h: 100 },          // oval
    // curve from (240,80) over (280,160) to (320,80); its lowest point is at t = 1/3
    connect1_4: { x: 240, y: 80, w: 80, h: 80 * 4 / 9 },
    circle5: { x: 40, y: 200, w: 120, h: 80 },         // arc 0..365: the whole ellipse
    arc6: { x: 240, y: 200, w: 40, h: 40 },            // quarter from twelve to three o'clock
    polyline7: { x: 320, y: 200, w: 160, h: 80 },
    polyline8: { x: 520, y: 200, w: 120, h: 80 },
    ImageBF10: { x: 320, y: 320, w: 80, h: 60 },
    SelectOverRect: { x: 440, y: 320, w: 120, h: 60 },
    shadowed11: { x: 600, y: 320, w: 80, h: 60 },
    line12: { x: 40, y: 420, w: 240, h: 20 },          // px coordinates
  };
  for (const [id, box] of Object.entries(expected)) assertBox(await drawnBox(id), box, id);

  // The label's text is centred on its line from (40,360) to (280,360).
  const label = await drawnBox('label9');
  assert.ok(Math.abs(label.x + label.w / 2 - 160) <= 1, `label centre x ${label.x + label.w / 2}`);
  assert.ok(label.y < 360 && label.y + label.h > 360, `label spans ${label.y}..${label.y + label.h}`);

  const details = await page.evaluate(() => {
    const outline = (id) => document.getElementById(id).querySelector('[data-vml-part="outline"]');
    const gradient = document.querySelector('#text1 linearGradient');
    return {
      arrow: outline('connect1_4').getAttribute('marker-end') !== null,
      openArrow: outline('polyline7').getAttribute('marker-end') !== null,
      dashed: outline('SelectOverRect').getAttribute('stroke-dasharray'),
      gradientStops: gradient ? gradient.querySelectorAll('stop').length : 0,
      radial: document.querySelector('#text2 radialGradient') !== null,
      extrusion: document.querySelectorAll('#text1 svg > g path').length,
      shadowMoved: document.querySelector('#shadowed11 svg > path[transform]')?.getAttribute('transform'),
      labelText: document.querySelector('#label9 textPath')?.textContent,
      labelColour: document.querySelector('#label9 text')?.getAttribute('fill'),
      textStillThere: document.getElementById('textdiv1').textContent.includes('Question'),
      textHeight: document.getElementById('textdiv1').clientHeight,
      media: (() => {
        const player = document.getElementById('ActiveMovie1');
        return player && `${player.localName} ${player.getAttribute('src')}`;
      })(),
    };
  });
  assert.equal(details.arrow, true, 'connect has its end arrow');
  assert.equal(details.openArrow, true, 'polyline has its open arrow');
  assert.match(details.dashed, /^5\.33\d* 4$/, 'dash of 4 and gap of 3 stroke widths (1pt)');
  assert.equal(details.gradientStops, 2);
  assert.equal(details.radial, true);
  assert.ok(details.extrusion >= 1, 'extrusion drawn');
  assert.match(details.shadowMoved, /^translate\(5\.33\d*,5\.33\d*\)$/);
  assert.equal(details.labelText, 'Label on a line');
  assert.equal(details.labelColour, '#C00000');
  assert.equal(details.textStillThere, true);
  assert.ok(details.textHeight > 0, 'the text box is laid out, not hidden in a part');
  assert.equal(details.media, 'audio sound.wav');

  const file = await saveScreenshot(page, 'vml-shapes');
  assert.ok(file.endsWith('vml-shapes.png'));
  assert.deepEqual(page.errors ?? [], []);
});

test('shapes are drawn again when the page script or the program changes them', async () => {
  await page.evaluate(() => {
    const box = document.getElementById('text1');
    box.style.width = '300px';                     // as the page script sizes a box
    box.style.left = 20;                           // unitless, as quirks-mode pages do
    document.getElementById('line12').setAttribute('to', '340px,500px');
    document.getElementById('circle5').stroke.dashstyle = 'Dot';
  });
  await page.waitForTimeout(50);
  assertBox(await drawnBox('text1'), { x: 20, y: 40, w: 300, h: 80 }, 'resized text1');
  assertBox(await drawnBox('line12'), { x: 40, y: 420, w: 300, h: 80 }, 'moved line end');
  const dots = await page.evaluate(() =>
    document.querySelector('#circle5 [data-vml-part="outline"]').getAttribute('stroke-dasharray'));
  assert.ok(dots, 'dash style applied');

  // The program replaces a connect as a whole, the way an update does.
  const answer = await fixture.server.ask(
    'html\tconnect4\t<v:curve id="connect1_4" style="position:absolute" from="30pt,300pt" to="150pt,300pt" '
      + 'strokeweight="2px" strokecolor="#00FF00"><v:stroke endarrow="block"/><v:fill on="false"/></v:curve>',
    /^ANSWER html /);
  assert.equal(answer, 'ANSWER html true ');
  assertBox(await drawnBox('connect1_4'), { x: 40, y: 400, w: 160, h: 0 }, 'replaced connect');
  // HTML read back for the program carries no drawing.
  const html = await fixture.server.ask('gethtml\tconnect4', /^ANSWER gethtml /);
  assert.match(html, /<v:curve id="connect1_4"/);
  assert.doesNotMatch(html, /svg/);
});
