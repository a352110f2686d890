// Pictures from a chapter's store on the real lantern program: the example
// chapter's picture is copied out of its store into the home's private folder
// of copies and shown from there; a chapter whose store is missing shows the
// not-found picture of the home's help files. The copies go when the program ends.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir, chooseCard, launchBrowser, saveScreenshot, sourceDir, startProcess } from './harness.mjs';

const cleanup = [];

after(async () => {
  for (const step of cleanup.reverse()) await step();
});

// lantern on a fresh home, with the shell page open in a browser.
async function openShell(args) {
  const home = await mkdtemp(path.join(tmpdir(), 'lantern-home-'));
  cleanup.push(() => rm(home, { recursive: true, force: true }));
  const lantern = startProcess(path.join(buildDir, 'lantern'), ['--home', home, '--no-browser', ...args], {
    env: { ...process.env, LANTERN_SHELL_CONSOLE: '1', LANTERN_HOME: '' },
  });
  cleanup.push(() => lantern.stop());
  const line = await lantern.waitForLine(/study window is at /);
  const browser = await launchBrowser();
  cleanup.push(() => browser.close());
  const page = await browser.newPage();
  await page.goto(line.slice(line.indexOf('http')));
  return { home, lantern, page };
}

// Shows the third card (Jupiter) and waits until its picture has loaded or failed.
async function showPictureCard(page) {
  await page.waitForSelector('#cardlist option[value="2"]', { state: 'attached' });
  await chooseCard(page, 2);
  const frame = await (await page.waitForSelector('iframe[data-lantern-view]')).contentFrame();
  await frame.waitForFunction(() => /largest planet/.test(document.getElementById('textdiv0')?.textContent || ''));
  await frame.waitForFunction(() => {
    const img = document.querySelector('#ImageBF5 img');
    return img && img.complete;
  });
  return frame.$eval('#ImageBF5 img', (img) => {
    const box = img.getBoundingClientRect();
    return { src: img.src, naturalWidth: img.naturalWidth, naturalHeight: img.naturalHeight, width: box.width };
  });
}

async function copyFolders(home) {
  const entries = await readdir(path.join(home, 'temp')).catch(() => []);
  return entries.filter((name) => name.startsWith('copies-'));
}

test('the example chapter\'s picture is shown from the folder of copies', async () => {
  const { home, lantern, page } = await openShell([]);
  const picture = await showPictureCard(page);
  assert.equal(picture.naturalWidth, 96, JSON.stringify(picture));
  assert.equal(picture.naturalHeight, 96);
  assert.ok(picture.width > 100, `drawn at 96pt: ${JSON.stringify(picture)}`);
  assert.match(picture.src, /^http:\/\/127\.0\.0\.1:\d+\/[^/]+\/copies\/store\d+\/BiFi0_\d+\.png$/);

  // The copy is the picture as it went into the store.
  const [folder] = await copyFolders(home);
  assert.ok(folder, 'a folder of copies in the home');
  const copy = path.join(home, 'temp', folder, ...new URL(picture.src).pathname.split('/').slice(3));
  assert.deepEqual(await readFile(copy), await readFile(path.join(sourceDir, 'resources/example/Jupiter.png')));
  assert.deepEqual(page.errors || [], []);
  await saveScreenshot(page, 'store-picture-example-card-3');

  await lantern.stop();
  assert.deepEqual(await copyFolders(home), [], 'the copies are removed at exit');
});

test('a picture whose store is missing shows the not-found picture', async () => {
  const folder = await mkdtemp(path.join(tmpdir(), 'lantern-chapters-'));
  cleanup.push(() => rm(folder, { recursive: true, force: true }));
  await mkdir(folder, { recursive: true });
  const chapter = path.join(folder, 'Example_Chapter.tkb');
  await copyFile(path.join(buildDir, 'resources/example/Example_Chapter.tkb'), chapter);

  const { page } = await openShell([chapter]);
  const picture = await showPictureCard(page);
  assert.match(picture.src, /\/home\/help%20files\/ImageNotFound\.gif$/);
  assert.equal(picture.naturalWidth, 48, JSON.stringify(picture));
  await saveScreenshot(page, 'store-picture-not-found');
});
