// The card page script in Chromium, driven with real mouse and keyboard
// events. The test plays the program: it reads the commands the page sends
// (window.navigate is recorded before the page's scripts load) and answers
// through the document title, as the program does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { launchBrowser, sourceDir } from './harness.mjs';

const fixture = pathToFileURL(path.join(sourceDir, 'tests/browser/fixtures/card_editing.htm')).href;
const CT = 'CommandThinket';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function openCard() {
  const page = await browser.newPage();
  page.dialogs = [];
  page.on('dialog', async (dialog) => { page.dialogs.push(dialog.message()); await dialog.dismiss(); });
  await page.addInitScript(() => {
    window.sent = [];
    window.navigate = (text) => { window.sent.push(text); return Promise.resolve(); };
  });
  await page.goto(fixture);
  await page.waitForFunction(() => window.pagetime > 2);
  return page;
}

const sent = (page) => page.evaluate(() => window.sent.slice());
const clearSent = (page) => page.evaluate(() => { window.sent.length = 0; });
const ticks = (page, n) => page.evaluate((n) => new Promise((resolve) => {
  const until = window.pagetime + n;
  const wait = () => (window.pagetime >= until ? resolve() : setTimeout(wait, 20));
  wait();
}), n);
// The program's fast message: written into the title, then the hidden element clicked.
const fastMessage = (page, message) => page.evaluate((m) => {
  document.title = m;
  document.getElementById('FastMessageForProcess').click();
}, message);
const centre = async (page, id) => {
  const box = await page.locator(`#${id}`).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
};

test('a click on a textbox starts editing once, typing changes its text and its size is tracked', async () => {
  const page = await openCard();
  const { x, y } = await centre(page, 'text1');
  await page.mouse.click(x, y);
  await ticks(page, 8);
  // The start request is not repeated while the program has not answered.
  assert.deepEqual((await sent(page)).filter((t) => t.includes('STARTONSCREENEDITTEXT')),
                   [`${CT}UrgentSTARTONSCREENEDITTEXT1`]);
  assert.equal(await page.evaluate(() => EditingTF), true);
  assert.equal(await page.evaluate(() => document.getElementById('textdiv1').isContentEditable), true);

  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  await page.keyboard.press('End');
  await page.keyboard.type(' and its rivers');
  assert.match(await page.locator('#textdiv1').innerText(), /Capital of France and its rivers/);
  await ticks(page, 4);
  const size = (await sent(page)).filter((t) => t.startsWith(`${CT}NEWSHAPESIZE`)).pop();
  const m = /^CommandThinketNEWSHAPESIZE<WS>(\d+)<\/WS><HS>(\d+)<\/HS><WT>(\d+)<\/WT><HT>(\d+)<\/HT>$/.exec(size);
  assert.ok(m, size);
  const [ws, hs, wt, ht] = m.slice(1).map(Number);
  // A plain rectangle: text size times 3/4, plus 20 across and 10 down.
  assert.equal(ws, Math.trunc(wt * 3 / 4 + 20));
  assert.equal(hs, Math.trunc(ht * 3 / 4 + 10));
  assert.equal(await page.evaluate(() => document.getElementById('text1').style.width), `${ws}pt`);

  // Once the program confirms the size, the page stops sending it.
  await page.evaluate((v) => { document.title = `<APP>ConfirmingSIZERECIEVED${v}`; }, `${wt} ${ht} ${ws} ${hs}`);
  await ticks(page, 2);
  await clearSent(page);
  await ticks(page, 6);
  assert.deepEqual((await sent(page)).filter((t) => t.includes('NEWSHAPESIZE')), []);

  // A click on the background ends editing.
  await page.mouse.click(700, 600);
  assert.ok((await sent(page)).includes(`${CT}UrgentFINISHONSCREENEDIT`));
  assert.equal(await page.evaluate(() => document.getElementById('textdiv1').isContentEditable), false);
  await page.close();
});

test('a text block has the width of its dropped second style attribute, also when it arrives later', async () => {
  // The page writer's text blocks carry two style attributes, the second with
  // the width; the browser keeps the first. The fixture's rect, rounded box
  // and oval give the widths the writer wrote.
  const source = await readFile(new URL(fixture), 'latin1');
  const written = Object.fromEntries(Array.from(source.matchAll(/id="(textdiv\d+)" style="width:(\d+)px/g),
    ([, id, width]) => [id, `${width}px`]));
  assert.deepEqual(Object.keys(written), ['textdiv1', 'textdiv2', 'textdiv3']);
  const page = await openCard();
  const widths = () => page.evaluate((ids) => ids.map((id) => document.getElementById(id).style.width), Object.keys(written));
  assert.deepEqual(await widths(), Object.values(written));

  // The program replaces a box whole, as after an undo; its block gets its width too.
  await page.evaluate(() => {
    const box = document.getElementById('text2');
    box.outerHTML = box.outerHTML.replace(/ style="[^"]*" id="textdiv2"/, ` style="LEFT:0pt;" id="textdiv2"`);
  });
  await page.waitForFunction(() => document.getElementById('textdiv2').style.width !== '');
  assert.deepEqual(await widths(), Object.values(written));

  // Editing widens the block by one pixel, as the original page did.
  const { x, y } = await centre(page, 'text1');
  await page.mouse.click(x, y);
  await page.waitForFunction(() => EditingTF);
  assert.equal(await page.evaluate(() => document.getElementById('textdiv1').style.width),
               `${parseInt(written.textdiv1, 10) + 1}px`);

  // A free-width (noWrap) block grows with what is typed past that width, and its box follows.
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  await page.keyboard.press('End');
  await page.keyboard.type(' and all of its rivers and bridges');
  const grown = (await page.locator('#textdiv1').boundingBox()).width;
  assert.ok(grown > 250, `the block is ${grown} wide`);
  await page.waitForFunction((w) => sent.some((t) => t.includes(`<WT>${w}</WT>`)), Math.round(grown));
  await page.close();
});

test('an oval gets its size from the text by the oval rule', async () => {
  const page = await openCard();
  const result = await page.evaluate(() => {
    ChangeSubjectRelativeTo(document.getElementById('text3'), -1);
    StartOnscreenEditMode();
    OnscreenDlgActivatedTF = true;
    const div = document.getElementById('textdiv3');
    div.style.width = '200px'; div.style.height = '40px';
    sent.length = 0;
    CalculateNewShapeSIZEandImplement();
    return { sent: sent.slice(), width: div.clientWidth, height: div.clientHeight };
  });
  assert.equal(result.width, 200);
  assert.equal(result.height, 40);
  assert.deepEqual(result.sent, [`${CT}NEWSHAPESIZE<WS>245</WS><HS>55</HS><WT>200</WT><HT>40</HT>`]);
  await page.close();
});

test('a drag of a textbox sends its new position in points', async () => {
  const page = await openCard();
  // text1 stands at 75pt,75pt = 100px,100px.
  await page.mouse.move(110, 110);
  await page.mouse.down();
  await ticks(page, 4);
  await page.mouse.move(150, 130, { steps: 5 });
  await page.mouse.move(170, 150, { steps: 5 });
  await page.mouse.up();
  await ticks(page, 5);
  const commands = await sent(page);
  assert.ok(commands.includes(`${CT}MOVEELEMENTDRAGGED120*105*1`), commands.join('\n'));
  // The click that ends a drag starts no editing.
  assert.ok(!commands.some((t) => t.includes('STARTONSCREENEDITTEXT')), commands.join('\n'));
  await page.close();
});

test('a background drag selects an area that the copy key and the frame menu act on', async () => {
  const page = await openCard();
  await page.mouse.move(600, 400);
  await page.mouse.down();
  await page.mouse.move(650, 430, { steps: 4 });
  await page.mouse.move(700, 450, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await page.evaluate(() => {
    const over = document.getElementById('SelectOverRect').style;
    return [over.left, over.top, over.width, over.height];
  }), ['600px', '400px', '100px', '50px']);
  await page.keyboard.press('Control+c');
  assert.deepEqual(await sent(page), [`${CT}SELECTCOMMANDCopy600*400*100*50*`]);

  await clearSent(page);
  await page.mouse.click(650, 420, { button: 'right' });
  const items = await page.locator('#contextSELECTOVERRECT td').allInnerTexts();
  assert.deepEqual(items, ['Cut', 'Copy', 'Delete', 'Edit Multiple Objects', 'Change Owner of Objects']);
  await page.locator('#contextSELECTOVERRECT td', { hasText: 'Delete' }).click();
  assert.deepEqual(await sent(page), [`${CT}SELECTCOMMANDDel 600*400*100*50*`]);
  await page.close();
});

test('a selection frame below 25 in width squared plus height squared is dropped', async () => {
  const page = await openCard();
  for (const [w, h, kept] of [[3, 3, false], [4, 3, true]]) {
    await page.evaluate(() => { document.getElementById('SelectOverRect').style.left = '-1000px'; });
    await page.mouse.move(500, 500);
    await page.mouse.down();
    await page.mouse.move(500 + w, 500 + h);
    await page.mouse.up();
    const left = await page.evaluate(() => document.getElementById('SelectOverRect').style.left);
    assert.equal(left === '500px', kept, `${w} by ${h}`);
  }
  await page.close();
});

test('a right press on a textbox shows its menu with the items in order', async () => {
  const page = await openCard();
  const { x, y } = await centre(page, 'text2');
  await page.mouse.click(x, y, { button: 'right' });
  const menu = page.locator('#contextTEXTEDITMODE');
  assert.deepEqual(await menu.locator('td').allInnerTexts(), [
    'Connect TO this', 'Connect FROM', 'Add Graphic', 'Add Hyperlink', 'Add Sound', 'Copy Textbox', 'Cut',
    'Delete', 'Search/Find', 'Edit Connects TO', 'Put Behind', 'Move All Graphics', 'Chng Owner of Objects']);
  const box = await menu.boundingBox();
  assert.ok(Math.abs(box.x - x) < 2 && Math.abs(box.y - y) < 2, JSON.stringify(box));
  await menu.locator('td', { hasText: 'Put Behind' }).click();
  assert.ok((await sent(page)).includes(`${CT}PUTBEHIND2`));
  assert.equal(await page.evaluate(() => document.getElementById('contextTEXTEDITMODE').style.left), '-1000px');

  // A menu the page writer wrote itself works the same way.
  await clearSent(page);
  await page.evaluate(() => { ChangeSubjectRelativeTo(document.getElementById('text2'), -1); });
  await page.evaluate(() => ShowContextMenu('contextIMAGE', { clientX: 50, clientY: 50 }));
  await page.locator('#contextIMAGE td', { hasText: 'EDIT' }).click();
  assert.deepEqual(await sent(page), [`${CT}EDITELEMENT2`]);
  await page.close();
});

test('connects: quick clicks on two boxes, marked ends, and the same box at both ends', async () => {
  const page = await openCard();
  const one = await centre(page, 'text1');
  const two = await centre(page, 'text2');
  await page.mouse.click(one.x, one.y);
  await page.mouse.click(two.x, two.y);
  assert.ok((await sent(page)).includes(`${CT}QUICKADDCONNECTtext1text2`));

  await clearSent(page);
  await page.evaluate(() => { clickMarkFROM(document.getElementById('text1')); });
  await ticks(page, 3);
  await page.mouse.click(two.x, two.y);
  assert.ok((await sent(page)).includes(`${CT}ADDCONNECT1*2`));

  await clearSent(page);
  await page.evaluate(() => { clickMarkFROM(document.getElementById('text1')); clickMarkTO(document.getElementById('text1')); });
  assert.deepEqual((await sent(page)).filter((t) => t.includes('ADDCONNECT')), []);
  await page.close();
});

test('a double click on a textbox deletes it, though Chromium sends two clicks first', async () => {
  const page = await openCard();
  const { x, y } = await centre(page, 'text2');
  await page.mouse.dblclick(x, y);
  await ticks(page, 5);
  const commands = await sent(page);
  assert.deepEqual(commands.filter((t) => !t.includes('NEWSHAPESIZE')), [`${CT}DELETEELEMENT2`]);
  await page.close();
});

test('keys: the browser keeps none of the card keys, and reserved ones have a second key', async () => {
  const page = await openCard();
  for (const [key, command] of [['Control+z', 'UNDO'], ['Control+y', 'REDO'], ['Alt+n', 'JUMPNEWCARD'],
                                ['Control+m', 'ONSCREENNEWSUBJECTTEXTBOX'], ['Delete', 'SELECTCOMMANDDel -1000*0*0*0*']]) {
    await clearSent(page);
    await page.keyboard.press(key);
    assert.deepEqual(await sent(page), [CT + command], key);
  }
  const { x, y } = await centre(page, 'text1');
  await page.mouse.click(x, y);
  await page.waitForFunction(() => EditingTF);
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  const editing = [['Control+r', 'UrgentONSCREENCHANGESUBJECTRIGHTADDTEXTBOX'], ['Alt+t', 'UrgentONSCREENCHANGESUBJECTELEVATEADDTEXTBOX'],
                   ['Alt+ArrowLeft', 'ALTLEFT'], ['Control+ArrowDown', 'JTBDOWN'], ['Control+Shift+ArrowUp', 'UrgentJTBPRIOR'], ['Control+e', 'UrgentRETURNUPDATE1'],
                   ['Enter', 'UrgentRETURNFUNCTION1'], ['Alt+n', 'NEWCARD'], ['Control+s', 'SMARTSPLIT1']];
  for (const [key, command] of editing) {
    await clearSent(page);
    await page.keyboard.press(key);
    assert.deepEqual((await sent(page)).filter((t) => !t.includes('NEWSHAPESIZE')), [CT + command], key);
  }
  // With the Enter behaviour back at 0, Enter breaks the line in the text.
  await page.evaluate(() => { ReturnFunctionIndicator = 0; });
  await clearSent(page);
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#textdiv1 br').count() > 0, true);
  assert.deepEqual((await sent(page)).filter((t) => !t.includes('NEWSHAPESIZE')), []);
  await page.close();
});

test('a line drawn with the line tool leaves its points in the title', async () => {
  const page = await openCard();
  const { x, y } = await centre(page, 'text1');
  await page.mouse.click(x, y, { button: 'right' });
  await page.locator('#contextTEXTEDITMODE td', { hasText: 'Add Graphic' }).click();
  assert.ok((await sent(page)).includes(`${CT}STARTINGADDGRAPHIC1`));
  // The page is in add-graphic mode at once, its drawing layer over the card.
  assert.deepEqual(await page.evaluate(() => [PresentFunction, DrawingDiv.style.left]), ['AddGraphic', '0pt']);
  // The program answers, then picks the line tool through the title.
  await fastMessage(page, '<FM><StartAddGraphic>t</StartAddGraphic>');
  await page.evaluate(() => { document.title = '*startLINEDRAWING'; });
  await page.waitForFunction(() => DrawingFunction === 'MultilineDrawing');
  await page.evaluate(() => { document.title = ''; });
  await clearSent(page);
  await page.mouse.click(400, 400);
  await page.mouse.move(480, 440, { steps: 3 });
  await page.mouse.click(480, 440);
  await page.mouse.click(560, 400);
  await page.mouse.click(600, 300, { button: 'right' });
  assert.equal(await page.evaluate(() => document.title),
               '<Polyline><sX>300</sX><sY>300</sY><X>360</X><Y>330</Y><X>420</X><Y>300</Y></Polyline>');
  assert.deepEqual(await sent(page), [`${CT}FINISHEDPOLYLINE`]);

  // Free drawing with the pen changed by the program, then leaving the mode.
  await page.evaluate(() => { document.title = '*<C>#ff0000</C><W>3</W>'; });
  await page.waitForFunction(() => PColor === '#ff0000');
  assert.equal(await page.evaluate(() => document.title), '<C>#ff0000</C><W>3</W>');
  await page.evaluate(() => { document.title = ''; DrawingFunction = 'Nil'; });
  await clearSent(page);
  await page.mouse.move(201, 501);
  await page.mouse.down();
  await page.mouse.move(221, 522);
  await page.mouse.up();
  // The start point in whole points, every further point as it is.
  assert.equal(await page.evaluate(() => document.title),
               '<Polyline><sX>150</sX><sY>375</sY><X>165.75</X><Y>391.5</Y></Polyline>');
  assert.equal(await page.evaluate(() => document.querySelector('#DrawingDiv v\\:polyline').getAttribute('strokecolor')), '#ff0000');
  await page.mouse.dblclick(300, 600);
  await ticks(page, 2);
  assert.ok((await sent(page)).includes(`${CT}FINISHEDADDGRAPHIC`));
  await page.close();
});

test('every drawing command of the title starts its tool and clears the title', async () => {
  const page = await openCard();
  const cases = [
    // [title, DrawingFunction, WithArrowTF, WithFillTF, commands sent]
    ['*startLINEDRAWING', 'MultilineDrawing', false, false, []],
    ['*startARROWDRAWING', 'MultilineDrawing', true, false, []],
    ['*startCIRCLEDRAWING', 'CircleDrawing', false, false, []],
    ['*startFILLCIRCLEDRAW', 'CircleDrawing', false, true, []],
    ['*startRECTDRAWING', 'RectDrawing', false, false, []],
    ['*startFILLRECTDRAW', 'RectDrawing', false, true, []],
    ['*startFREEDRAWING', 'PolylineDrawing', false, false, []],
    ['*startADDLABEL', 'startADDLABEL', false, false, []],
    ['*startADDIMAGE', 'startADDIMAGE', false, false, [`${CT}ADDIMAGE1*1`]],
    ['*startADDSTRUCTURE', 'startADDSTRUCTURE', false, false, []],
  ];
  for (const [title, tool, arrow, fill, commands] of cases) {
    const result = await page.evaluate((title) => {
      DrawingFunction = 'Nil';
      sent.length = 0;
      document.title = title;
      VCheckTitleMessages();
      return [DrawingFunction, WithArrowTF, WithFillTF, sent.slice(), document.title];
    }, title);
    assert.deepEqual(result, [tool, arrow, fill, commands, ''], title);
  }
  await page.close();
});

test('circles and rectangles are sent with their corner and size in points', async () => {
  const page = await openCard();
  await page.evaluate(() => { ChangeSubjectRelativeTo(document.getElementById('text1'), -1); StartAddGraphicMode(false); document.title = '*startCIRCLEDRAWING'; });
  await page.waitForFunction(() => DrawingFunction === 'CircleDrawing');
  await page.mouse.click(400, 400);
  await page.mouse.move(440, 480, { steps: 2 });
  await page.mouse.click(440, 480);
  await page.evaluate(() => { document.title = '*startRECTDRAWING'; });
  await page.waitForFunction(() => DrawingFunction === 'RectDrawing');
  await page.mouse.click(400, 400);
  await page.mouse.click(402, 401);   // too small: nothing
  await page.mouse.click(400, 400);
  await page.mouse.click(360, 320);
  assert.deepEqual((await sent(page)).filter((t) => /FINISHED(CIRCLE|RECT)/.test(t)), [
    `${CT}FINISHEDCIRCLE<sX>300</sX><sY>300</sY><fX>30</fX><fY>60</fY>`,
    `${CT}FINISHEDRECT<sX>270</sX><sY>240</sY><fX>30</fX><fY>60</fY>`]);
  await page.close();
});

test('fast messages move, re-point and rename elements; bad ones give the page\'s own messages', async () => {
  const page = await openCard();
  await fastMessage(page, '<FM><E>text2</E><XPos>150</XPos><YPos>60</YPos><E>connect1_4</E><fX>1</fX><fY>2</fY>'
    + '<mX>3</mX><mY>4</mY><tX>5</tX><tY>6</tY><E>polyline5</E><Pts>1pt,2pt,3pt,4pt</Pts><SetReturn>2</SetReturn>');
  assert.deepEqual(await page.evaluate(() => [
    text2.style.left, text2.style.top, connect1_4.getAttribute('from'), connect1_4.getAttribute('control1'),
    connect1_4.getAttribute('to'), connect1_4.getAttribute('control2'), polyline5.getAttribute('points'),
    ReturnFunctionIndicator, document.title]),
  ['150pt', '60pt', '1pt,2pt', '3pt,4pt', '5pt,6pt', '5pt,6pt', '1pt,2pt,3pt,4pt', 2, '']);

  // Moves by a distance, and the moved box comes back by the same way.
  await page.evaluate(() => ChangeSubjectRelativeTo(text2, -1));
  await fastMessage(page, '<FM><E>text1</E><dx>15</dx><dy>-15</dy><NX>10</NX><NY>20</NY>');
  assert.deepEqual(await page.evaluate(() => [text1.style.left, text1.style.top, text2.style.left, text2.style.top,
    document.title]), ['90pt', '60pt', '10pt', '20pt', '']);

  const cases = [
    ['Lantern', 'mess fail 3', `${CT}REDRAW<FM>ABSENT`],
    // The rest of the title is shown from the item the page does not know.
    ['<FM><Bogus>1</Bogus><SetReturn>1</SetReturn>', 'unrecognised command\n<Bogus>1</Bogus><SetReturn>1</SetReturn>',
     `${CT}REDRAWUNRECOGNISEDCOMMAND`],
    ['<FM><E>text99</E><XPos>1</XPos><YPos>1</YPos>', 'Did not find element\ntext99', `${CT}REDRAW`],
    ['<FM><E>text1</E><XPos>1</XPos', 'unrecognised command\n<XPos>1</XPos', `${CT}REDRAWUNRECOGNISEDCOMMAND`],
    ['<FM><E>text1</E><XPos>1</XPos><YPos>2</Y>', 'unrecognised command\n<XPos>1</XPos><YPos>2</Y>',
     `${CT}REDRAWUNRECOGNISEDCOMMAND`],
    // The same fault again on the same page is reported again: only the same
    // fault on page after page is a redraw loop.
    ['Lantern', 'mess fail 3', `${CT}REDRAW<FM>ABSENT`],
    ['Lantern', 'mess fail 3', `${CT}REDRAW<FM>ABSENT`],
    ['Lantern', 'mess fail 3', `${CT}REDRAW<FM>ABSENT`],
  ];
  for (const [title, message, command] of cases) {
    await clearSent(page);
    page.dialogs.length = 0;
    await fastMessage(page, title);
    assert.deepEqual(page.dialogs, [message], title);
    assert.deepEqual(await sent(page), [command], title);
  }
  // A title command the page does not know, a fast message a hundred thousand
  // characters long: messages, never a stopped timer.
  await page.evaluate(() => { document.title = '<APP>Nonsense'; });
  await ticks(page, 2);
  await fastMessage(page, `<FM><E>text1</E><InnerHTML>${'x'.repeat(100000)}</InnerHTML>`);
  const before = await page.evaluate(() => pagetime);
  await ticks(page, 3);
  assert.ok(await page.evaluate(() => pagetime) >= before + 3);
  assert.deepEqual(page.errors || [], []);
  await page.close();
});

// Runs setup, writes the message and clicks as the program does, and reads the
// page in the same turn (no timer tick in between). Texts run in the page's
// global scope.
const fastMessageCase = (page, setup, message, read) => page.evaluate(([setup, message, read]) => {
  (0, eval)(setup);
  sent.length = 0;
  document.title = message;
  document.getElementById('FastMessageForProcess').click();
  return (0, eval)(read);
}, [setup, message, read]);

test('every fast-message item of the edited box and of a selected element does its part', async () => {
  const page = await openCard();
  const one = await centre(page, 'text1');
  await page.mouse.click(one.x, one.y);
  await page.waitForFunction(() => EditingTF);
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  const undone = '<v:rect id="text1" style="position:absolute;left:75pt;top:75pt;width:120pt;height:30pt">'
    + '<v:textbox><DIV id="textdiv1">Undone</DIV></v:textbox></v:rect>';
  const cases = [
    // [setup, message, read, expected]
    ['', '<FM><InsertText>Lyon <b>and</b> Paris</InsertText>',
     '[textdiv1.textContent, textdiv1.isContentEditable, sent.some((t) => t.includes("NEWSHAPESIZE")), document.title]',
     ['Lyon and Paris', true, true, '']],
    // The new box is the subject and editable, and the size check waits in the title.
    ['', `<FM><TBxOHtml>${undone}</TBxOHtml>`,
     '[textdiv1.textContent, textdiv1.isContentEditable, SubjectRelativeTo === text1, ChildTextEditing === textdiv1, document.title]',
     ['Undone', true, true, true, '<APP>CheckSize']],
    ['', '<FM><XCursor>12</XCursor><YCursor>34</YCursor>', '[XClick, YClick]', [12, 34]],
    ['IDTextElementLastClicked = "text2"', '<FM><NotClickedOn>t</NotClickedOn>', 'IDTextElementLastClicked', ''],
    // Ending the edit acts on the box that replaced the edited one.
    ['', '<FM><FinishEditText>t</FinishEditText>', '[EditingTF, textdiv1.isContentEditable, sent]',
     [false, false, [`${CT}UrgentFINISHONSCREENEDIT`]]],
    ['', '<FM><ElemFocus>2</ElemFocus>', '[EditingTF, NumberofSubjectRelativeTo, textdiv2.isContentEditable]',
     [true, '2', true]],
    ['', '<FM><FinishEditText>t</FinishEditText><E>text3</E><X>30</X><Y>40</Y>',
     '[EditingTF, text3.style.left, text3.style.top]', [false, '30pt', '40pt']],
    ['', '<FM><E>text3</E><Resize>10*20*150*60</Resize>',
     '[text3.style.left, text3.style.top, text3.style.width, text3.style.height]', ['10pt', '20pt', '150pt', '60pt']],
    ['', '<FM><Resize>1*2*3*4</Resize>', 'sent', [`${CT}REDRAWELEMENTNOTFOUNDFORRESIZE`]],
    ['var l = document.createElement("v:line"); l.id = "label6"; l.innerHTML = "<v:textpath string=\\"Lbl\\"></v:textpath>";'
     + ' document.body.appendChild(l);',
     '<FM><E>label6</E><lfX>1</lfX><lfY>2</lfY><ltX>3</ltX><ltY>4</ltY>',
     '[label6.getAttribute("from"), label6.getAttribute("to"), label6.querySelector("v\\\\:textpath").getAttribute("string")]',
     ['1pt,2pt', '3pt,4pt', 'Lbl']],
    ['', '<FM><E>polyline5</E><Rename>polyline9</Rename>', 'document.getElementById("polyline9" + pagetime) !== null', true],
    ['PresentFunction = "moveelement"', '<FM><E>text3</E><InnerHTML><DIV id="textdiv3">New</DIV></InnerHTML>',
     '[textdiv3.textContent, PresentFunction]', ['New', 'nil']],
    ['', '<FM><E>text3</E><OuterHTML><v:oval id="text3"></v:oval></OuterHTML>', 'text3.localName', 'v:oval'],
    ['text2.setAttribute("strokecolor", "red")', '<FM><E>text2</E><CMD>FinishHighlight</CMD>',
     'text2.getAttribute("strokecolor")', '#ffffcc'],
    ['text2.setAttribute("unselectable", "off")', '<FM><InitUnselect>t</InitUnselect>',
     'text2.getAttribute("unselectable")', 'on'],
    ['', '<FM><ReValidate>t</ReValidate>', '[sent, document.title]', [[], '']],
    ['', '<FM><StartAddGraphic>t</StartAddGraphic>', '[PresentFunction, sent]', ['AddGraphic', []]],
  ];
  for (const [setup, message, read, expected] of cases) {
    page.dialogs.length = 0;
    assert.deepEqual(await fastMessageCase(page, setup, message, read), expected, message);
    assert.deepEqual(page.dialogs, [], message);
  }
  await page.close();
});

test('title commands while a box is edited', async () => {
  const page = await openCard();
  const one = await centre(page, 'text1');
  await page.mouse.click(one.x, one.y);
  await page.waitForFunction(() => EditingTF);
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  // [command after "<APP>", read afterwards, expected]
  const cases = [
    ['MultiConnectStart', 'MultiConnectTF', true],
    ['MultiConnectStop', 'MultiConnectTF', false],
    ['Gradient*gradientRadial', '[text1.querySelector("v\\\\:fill").getAttribute("type"), '
     + 'text1.querySelector("v\\\\:extrusion").getAttribute("backdepth"), '
     + 'text1.querySelector("v\\\\:extrusion").getAttribute("skewangle")]', ['gradientRadial', '2', '225']],
    ['RefinedHTML<i>Rome</i>', '[textdiv1.querySelector("i").textContent, textdiv1.isContentEditable]', ['Rome', true]],
    ['FixorFreeTableWidth200', '[textdiv1.style.width, textdiv1.style.whiteSpace, document.title]',
     ['200px', 'normal', '<APP>CheckSize']],
    ['FixorFreeTableWidth-1', '[textdiv1.style.width, document.title]', ['200px', '']],
    ['NewFreeShapeWidthinPt150', '[textdiv1.style.width, textdiv1.style.whiteSpace]', ['150px', 'nowrap']],
    ['DepthShadow8', 'text1.querySelector("v\\\\:extrusion").getAttribute("backdepth")', '6px'],
    ['AngleShadow45', 'text1.querySelector("v\\\\:extrusion").getAttribute("skewangle")', '45'],
    ['BGColor#00FF00', 'text1.getAttribute("fillcolor")', '#00FF00'],
    ['ForceResend', 'document.title', '<APP>CheckSize'],
    ['AddConnectTO', '[MarkConnectorTO, MarkConnectorFROM]', ['1', 'nil']],
    ['AddConnect', '[MarkConnectorTO, MarkConnectorFROM]', ['nil', 'nil']],
    ['AddConnect', '[MarkConnectorTO, MarkConnectorFROM]', ['nil', '1']],
    // Understood only while no box is edited: the editing goes on, no redraw.
    ['StartStopDemo', '[EditingTF, sent]', [true, []]],
    ['TellAboutEdit', '[EditingTF, sent]', [true, []]],
    ['AddText', 'PresentFunction', 'OnscreenStartAddText'],
    ['Shape*oval', '[SubjectRelativeTo.localName, SubjectRelativeTo.id, document.title]', ['v:oval', 'text1', '<APP>CheckSize']],
  ];
  for (const [command, read, expected] of cases) {
    page.dialogs.length = 0;
    const result = await page.evaluate(([command, read]) => {
      sent.length = 0;
      document.title = '<APP>' + command;
      ProcessMessagesFromTitle();
      return (0, eval)(read);
    }, [command, read]);
    assert.deepEqual(result, expected, command);
    assert.deepEqual(page.dialogs, [], command);
  }
  await page.close();
});

test('a title command waits while a fast message is pending, and the page\'s own title writes obey the same rule', async () => {
  const page = await openCard();
  const result = await page.evaluate(() => {
    document.title = '<FM><ElemFocus>3</ElemFocus>';
    const written = SetTitle('<APP>CheckSize');
    return [written, document.title];
  });
  assert.deepEqual(result, [false, '<FM><ElemFocus>3</ElemFocus>']);
  await page.close();
});

test('a card that fails the same way on every load stops asking for a redraw', async () => {
  const page = await openCard();
  await page.evaluate(() => sessionStorage.clear());
  const redraws = [];
  for (let load = 0; load < 5; load++) {
    await page.reload();
    await page.waitForFunction(() => window.pagetime > 1);
    await page.evaluate(() => { setTimeout(() => { null.broken(); }, 0); });
    await ticks(page, 2);
    redraws.push((await sent(page)).filter((t) => t === `${CT}REDRAWERRORSETTING`).length);
  }
  assert.deepEqual(redraws, [1, 1, 1, 0, 0]);
  assert.ok(page.dialogs.some((m) => m.startsWith('This card cannot be shown correctly.')), page.dialogs.join('|'));
  // The timer still runs on the page that stopped asking.
  const at = await page.evaluate(() => pagetime);
  await ticks(page, 2);
  assert.ok(await page.evaluate(() => pagetime) > at);
  await page.close();
});

test('on a testing page the last revealed box finishes the card', async () => {
  const page = await openCard();
  await page.evaluate(() => {
    ThinketPresentFunction = 2; TotalTextObjectCount = 2; NumberofSubjectRelativeTo = '';
    CheckTimeForFeedback(); sent.length = 0; CheckTimeForFeedback();
  });
  assert.deepEqual(await sent(page), [`${CT}FINISHEDTESTINGMARKALLCORRECT`]);
  assert.equal(await page.evaluate(() => PresentFunction), 'FinishedTestingIfNotPresentationModeGatheringFeedback');
  await page.close();
});

test('while editing: the connect marks of the edit menu keep the editing, and print names the subject', async () => {
  const page = await openCard();
  const one = await centre(page, 'text1');
  const two = await centre(page, 'text2');
  await page.mouse.click(one.x, one.y);
  await page.waitForFunction(() => EditingTF);
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  await clearSent(page);
  await page.mouse.click(one.x, one.y, { button: 'right' });
  await page.locator('#contextTEXTONSCREENEDITMODE td', { hasText: 'Connect TO this' }).click();
  assert.equal(await page.evaluate(() => [EditingTF, MarkConnectorTO].join()), 'true,1');
  await ticks(page, 3);
  await page.mouse.click(two.x, two.y);
  assert.deepEqual((await sent(page)).filter((t) => !t.includes('NEWSHAPESIZE')), [`${CT}ADDCONNECT2*1`]);
  assert.equal(await page.evaluate(() => EditingTF), true);

  await clearSent(page);
  await page.evaluate(() => { document.title = '<APP>Print'; });
  await ticks(page, 2);
  assert.deepEqual((await sent(page)).filter((t) => !t.includes('NEWSHAPESIZE')), [`${CT}PRINT1`]);

  // The program's owner re-association: the named element is the subject, editing or not.
  await fastMessage(page, '<FM><E>polyline5</E><Reass>t</Reass>');
  assert.deepEqual(await page.evaluate(() => [NumberofSubjectRelativeTo, PresentFunction, scrolltextstring]),
                   ['5', 'reassociateelement', 'Please Click on a Textbox to own Objects (graphics etc)']);
  await page.close();
});

test('a subject change leaves the subject in the title, and a new edit asks for the toolbar at once', async () => {
  const page = await openCard();
  const one = await centre(page, 'text1');
  const two = await centre(page, 'text2');
  await page.mouse.click(one.x, one.y, { button: 'right' });
  assert.equal(await page.evaluate(() => document.title), 'Lantern - study cards<S>1</S>');
  // An unread title command or drawing command is not spoilt.
  for (const unread of ['<APP>AddText', '*startLINEDRAWING']) {
    assert.equal(await page.evaluate((unread) => {
      document.title = unread;
      ChangeSubjectRelativeTo(text2, -1);
      const title = document.title;
      document.title = '';
      ClearContextMenus();
      ChangeSubjectRelativeTo(text1, -1);
      document.title = '';
      return title;
    }, unread), unread);
  }

  await page.mouse.click(one.x, one.y);
  await page.waitForFunction(() => EditingTF);
  await fastMessage(page, '<FM><CEditTxtActive>true</CEditTxtActive>');
  await page.mouse.click(700, 600);
  await ticks(page, 10);  // no quick connect of the two boxes
  await clearSent(page);
  await page.mouse.click(two.x, two.y);
  await page.waitForFunction(() => EditingTF);
  assert.deepEqual((await sent(page)).filter((t) => t.includes('STARTONSCREENEDITTEXT')),
                   [`${CT}UrgentSTARTONSCREENEDITTEXT2`]);
  await page.close();
});
