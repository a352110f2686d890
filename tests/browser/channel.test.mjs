// The channel between page and program, and the server's refusals, against
// the loopback server with the real channel script in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { launchBrowser, startFixtureServer } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startFixtureServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

// The NAVIGATE lines that arrive after `from` (a count of lines seen before).
async function navigationsAfter(from, count) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const found = server.lines.slice(from).filter((line) => line.startsWith('NAVIGATE-HEX '));
    if (found.length >= count || Date.now() > deadline) {
      return found.map((line) => Buffer.from(line.slice('NAVIGATE-HEX '.length), 'hex').toString('latin1'));
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function openPage(file) {
  const page = await browser.newPage();
  const seen = server.lines.length;
  await page.goto(`${server.base}pages/${file}`);
  const deadline = Date.now() + 10000;
  while (!server.lines.slice(seen).some((line) => line.startsWith('LOADED '))) {
    if (Date.now() > deadline) throw new Error(`${file} never reported its load`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return page;
}

// A raw request, so that Host and Origin can be anything.
function request(method, pathText, headers = {}, body = '') {
  const { port } = new URL(server.base);
  return new Promise((resolve, reject) => {
    const outgoing = http.request({ host: '127.0.0.1', port, method, path: pathText, headers }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    outgoing.on('error', reject);
    outgoing.end(body);
  });
}

test('clicks and navigations of the page reach the program as their exact command texts', async () => {
  const page = await openPage('channel.htm');
  const pageUrl = page.url();
  const seen = server.lines.length;
  await page.click('#text7');                 // a VML box whose handler calls Navigate()
  await page.click('#commandLink');           // an anchor whose href is a command
  await page.click('#locationCommand');       // a plain location change to a command
  const texts = await navigationsAfter(seen, 3);
  assert.equal(texts[0], 'CommandThinketSELECTCOMMAND7*f\u00fcr');   // the u umlaut as byte 0xFC
  assert.equal(texts[1], 'CommandThinketLINKNAV5');
  assert.match(texts[2], /\/pages\/CommandEditTextDlgTW120$/);
  assert.equal(page.url(), pageUrl, 'the page stays');

  // An ordinary link is asked about first and then followed.
  const before = server.lines.length;
  await page.click('#plainLink');
  await page.waitForURL(/other\.htm$/);
  const [asked] = await navigationsAfter(before, 1);
  assert.match(asked, /\/pages\/other\.htm$/);
  await page.close();
});

test('operations pushed by the program change the page', async () => {
  const page = await openPage('channel.htm');
  assert.equal(await server.ask('title\t<FM><E>text7</E>', /^ANSWER title /), 'ANSWER title true ');
  assert.equal(await page.title(), '<FM><E>text7</E>');
  assert.equal(await server.ask('gettitle', /^ANSWER gettitle /), 'ANSWER gettitle true <FM><E>text7</E>');

  assert.equal(await server.ask('html\ttarget\t<B id="fresh">new text</B>', /^ANSWER html /), 'ANSWER html true ');
  assert.equal(await page.textContent('#target'), 'new text');
  assert.equal(await server.ask('html\tmissing\tx', /^ANSWER html /), 'ANSWER html false ');

  // Clicking an element runs its handler in the page, which reads the title.
  const seen = server.lines.length;
  assert.equal(await server.ask('click\tFastMessageForProcess', /^ANSWER click /), 'ANSWER click true ');
  const [text] = await navigationsAfter(seen, 1);
  assert.equal(text, 'CommandThinketREDRAW<FM><E>text7</E>');
  await page.close();
});

test('in the shell the channel acts on the card page of the view frame', async () => {
  const page = await openPage('shell.htm');
  const frame = page.frame({ url: /channel\.htm$/ });
  assert.ok(frame, 'the view frame holds the card page');
  await server.ask('title\tin the frame', /^ANSWER title /);
  assert.equal(await frame.title(), 'in the frame');
  assert.equal(await page.title(), 'Shell');
  const seen = server.lines.length;
  await frame.click('#text7');
  const [text] = await navigationsAfter(seen, 1);
  assert.equal(text, 'CommandThinketSELECTCOMMAND7*f\u00fcr');

  // The program shows another page in the view.
  assert.equal(await server.ask(`show\t${process.cwd()}/tests/browser/fixtures/other.htm`, /^ANSWER show /),
    'ANSWER show true ');
  const shown = await page.waitForFunction(
    () => document.querySelector('iframe[data-lantern-view]').contentDocument?.getElementById('other')?.textContent);
  assert.equal(await shown.jsonValue(), 'The other page');
  assert.equal(await page.title(), 'Shell', 'the shell itself stays');
  await page.close();
});

test('a plain GET of a command address answers 204 and the page stays', async () => {
  const page = await openPage('other.htm');
  const status = await page.evaluate(async () => (await fetch('CommandThinketREDRAW')).status);
  assert.equal(status, 204);
  const pageUrl = page.url();
  await page.goto(`${server.base}pages/CommandThinketNEWCARD`).catch(() => {});
  assert.equal(page.url(), pageUrl);
  assert.equal(await page.textContent('#other'), 'The other page');
  await page.close();
});

test('requests without the token, from a foreign host or origin, or outside the folders are refused', async () => {
  const { port, pathname } = new URL(server.base);
  const own = { Host: `127.0.0.1:${port}` };
  const token = pathname.split('/')[1];
  const wrongToken = token.replace(/^./, (c) => (c === '0' ? '1' : '0'));
  const cases = [
    ['GET', `${pathname}pages/other.htm`, own, 200],
    ['GET', `/${wrongToken}/pages/other.htm`, own, 403],
    ['GET', '/pages/other.htm', own, 403],
    ['GET', `${pathname}pages/other.htm`, { Host: `localhost:${port}` }, 403],
    ['GET', `${pathname}pages/other.htm`, { Host: 'evil.example' }, 403],
    ['POST', `${pathname}channel/loaded`, { ...own, Origin: 'http://evil.example' }, 403],
    ['POST', `${pathname}channel/loaded`, own, 403],                       // no Origin at all
    ['POST', `${pathname}channel/answer`, { ...own, Origin: `http://127.0.0.1:${port}` }, 400],
    ['GET', `${pathname}pages/%2e%2e/channel.test.mjs`, own, 404],
    ['GET', `${pathname}pages/..%2fharness.mjs`, own, 404],
    ['GET', `${pathname}lantern/..%2f..%2fpackage.json`, own, 404],
    ['GET', `${pathname}nowhere/other.htm`, own, 404],
    ['GET', `${pathname}pages/`, own, 404],
  ];
  for (const [method, pathText, headers, expected] of cases) {
    assert.equal(await request(method, pathText, headers), expected, `${method} ${pathText} ${JSON.stringify(headers)}`);
  }
});

test('pages are served as Windows-1252 with the scripts linked in and never cached', async () => {
  const response = await fetch(`${server.base}pages/channel.htm`);
  assert.equal(response.headers.get('content-type'), 'text/html; charset=windows-1252');
  assert.equal(response.headers.get('cache-control'), 'no-store');
  assert.equal(response.headers.get('access-control-allow-origin'), null);
  const bytes = Buffer.from(await response.arrayBuffer());
  assert.ok(bytes.includes(Buffer.from('*f\xfcr', 'latin1')), 'the page bytes are as written');
  const text = bytes.toString('latin1');
  assert.match(text, /^<HTML><HEAD><script data-lantern-injected src="\/[0-9a-f]{32}\/lantern\/channel\.js"><\/script>/);
});

test('command texts of any bytes and length arrive exactly, and are not let through', async () => {
  const { port, pathname } = new URL(server.base);
  const all = Buffer.from(Array.from({ length: 256 }, (_, i) => i));
  const body = Buffer.concat([Buffer.from('CommandThinketEDIT'), all,
    Buffer.from('#?\\..\\..%41%zz%00/../'), Buffer.alloc(300000, 'A')]);
  const seen = server.lines.length;
  const answer = await new Promise((resolve, reject) => {
    const outgoing = http.request({
      host: '127.0.0.1', port, method: 'POST', path: `${pathname}channel/navigate`,
      headers: { Host: `127.0.0.1:${port}`, Origin: `http://127.0.0.1:${port}`, 'Content-Type': 'text/plain' },
    }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, text }));
    });
    outgoing.on('error', reject);
    outgoing.end(body);
  });
  assert.deepEqual(answer, { status: 200, text: '{"allow":false}' });
  const hex = server.lines.slice(seen).find((line) => line.startsWith('NAVIGATE-HEX '));
  assert.ok(hex === `NAVIGATE-HEX ${body.toString('hex')}`, 'the program got the exact bytes');
});

test('a page that never answers makes an operation time out as "no document"', async () => {
  const { port, pathname } = new URL(server.base);
  // An event stream that takes the operations and answers none of them.
  const silent = await new Promise((resolve, reject) => {
    const outgoing = http.request({
      host: '127.0.0.1', port, method: 'GET', path: `${pathname}channel/events`, headers: { Host: `127.0.0.1:${port}` },
    }, (response) => resolve({ outgoing, response }));
    outgoing.on('error', reject);
    outgoing.end();
  });
  const received = [];
  silent.response.on('data', (chunk) => received.push(chunk.toString()));
  try {
    const started = Date.now();
    assert.equal(await server.ask('title\tnever read', /^ANSWER title /), 'ANSWER title false ');
    assert.ok(Date.now() - started >= 2500, 'the program waited for its time-out');
    assert.match(received.join(''), /"op":"setTitle"/);
  } finally {
    silent.outgoing.destroy();
  }
});
