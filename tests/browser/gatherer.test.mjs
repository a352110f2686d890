// The gatherer beside the study window: text typed into quillstone-floater
// becomes a card of the chapter that lantern shows, and stays after a restart.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startLantern, launchBrowser, cardFrame, saveScreenshot, chooseCard,
} from './harness.mjs';

let lantern;
let browser;
after(async () => {
  await browser?.close();
  await lantern?.stop();
});

test('typed text becomes a card in lantern and survives a restart', async () => {
  lantern = await startLantern();
  browser = await launchBrowser();
  const study = await browser.newPage();
  await study.goto(lantern.address);
  await cardFrame(study);
  const cardsBefore = await study.$$eval('#cardlist option', (options) => options.length);

  // Tools, "Open 'Gatherer' for online note taking": lantern starts the
  // gatherer for its chapter; without a browser to start it prints its address.
  await study.locator('#menubar > [role="menuitem"]', { hasText: 'Tools' }).click();
  await study.getByRole('menuitem', { name: "Open 'Gatherer' for online note taking" }).click();
  const line = await lantern.waitForLine(/quillstone-floater: the gatherer is at /);
  const gatherer = await browser.newPage();
  await gatherer.setViewportSize({ width: 800, height: 300 });
  await gatherer.goto(line.slice(line.indexOf('http')));
  await gatherer.waitForFunction(() => /Gathering Data for Chapter 'Example_Chapter'/.test(
    document.getElementById('heading').textContent));

  // The question is pasted: the text and its bold stay, what could run or
  // fetch goes, and the paragraph becomes line breaks (the program's cleaning,
  // shown back in the text area).
  await gatherer.click('#PasteDiv');
  await gatherer.evaluate(() => {
    const data = new DataTransfer();
    data.setData('text/html', '<b onclick="window.bad=1">What is the capital</b> of France?' +
      '<script>window.bad=2</script><img src="x" onerror="window.bad=3"><p></p>');
    data.setData('text/plain', 'What is the capital of France?');
    document.getElementById('PasteDiv').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
  });
  await gatherer.waitForFunction(() => /<br>/i.test(document.getElementById('PasteDiv').innerHTML));
  assert.equal(await gatherer.$eval('#PasteDiv', (div) => div.innerHTML),
    '<b>What is the capital</b> of France?<br><br>');
  assert.equal(await gatherer.evaluate(() => window.bad), undefined);
  await gatherer.waitForSelector('#text0:not(.empty)');
  // Then "Serial" and the answer, typed.
  await gatherer.click('button[data-run="SERIAL"]');
  await gatherer.waitForSelector('#text1.current');
  await gatherer.click('#PasteDiv');
  await gatherer.keyboard.type('Paris');
  await gatherer.waitForFunction(() => document.getElementById('text1').textContent === 'Paris');
  // Both textboxes stand in the card area, joined by a line, the answer right of the question.
  const boxes = await gatherer.$$eval('#text0, #text1', (all) => all.map((box) => {
    const r = box.getBoundingClientRect();
    return { left: r.left, top: r.top, text: box.textContent };
  }));
  assert.equal(boxes[0].text, 'What is the capital of France?');
  assert.ok(boxes[1].left > boxes[0].left + 50, JSON.stringify(boxes));
  assert.equal(boxes[1].top, boxes[0].top);
  assert.equal(await gatherer.$$eval('#cardarea line', (lines) => lines.length), 3);
  await saveScreenshot(gatherer, 'gatherer-card');

  await gatherer.click('#addcard');
  // The gatherer starts a new card and rolls up.
  await gatherer.waitForFunction(() => document.body.classList.contains('rolled'));
  await saveScreenshot(gatherer, 'gatherer-rolled-up');

  // lantern adds the card to its chapter, shows it and saves the chapter.
  await study.waitForFunction((count) => document.querySelectorAll('#cardlist option').length === count + 1,
    cardsBefore);
  const frame = await cardFrame(study, /What is the capital of France\?/);
  assert.equal(await frame.$eval('#textdiv1', (div) => div.textContent.trim()), 'Paris');
  const question = await frame.$eval('#text0', (box) => box.getBoundingClientRect());
  const answer = await frame.$eval('#text1', (box) => box.getBoundingClientRect());
  assert.ok(answer.left > question.right, 'the answer stands right of the question');
  await saveScreenshot(study, 'gatherer-card-in-lantern');

  await gatherer.click('button[data-run="EXIT"]');
  await browser.close();
  browser = null;
  await lantern.stop({ keepHome: true });

  // Started again on the same home, the chapter still holds the card.
  lantern = await startLantern([], { home: lantern.home });
  browser = await launchBrowser();
  const again = await browser.newPage();
  await again.goto(lantern.address);
  await cardFrame(again);
  const titles = await again.$$eval('#cardlist option', (options) => options.map((option) => option.textContent));
  assert.equal(titles.length, cardsBefore + 1);
  assert.match(titles.at(-1), /What is the capital of France\?/);
  await chooseCard(again, cardsBefore);
  await cardFrame(again, /What is the capital of France\?/);
});
