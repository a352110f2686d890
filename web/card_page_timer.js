// Lantern card page script, third part: the context menus, the page timer,
// the start-up of the page and the error handler. Loaded after
// card_page_mouse.js.

// ---------------------------------------------------------------- context menus

function MenuItem(label, action) { return { label: label, action: action }; }

// Marks the subject as one end of a new connect; while a box is edited the
// editing goes on, and a click on another box marks the other end.
function MarkFromMenu(which) {
  return function () {
    var box = El('text' + NumberofSubjectRelativeTo);
    if (which === 'TO') clickMarkTO(box); else clickMarkFROM(box);
  };
}
function SendWithSubject(word) { return function () { ClearContextMenus(); Navigate(CT + word); }; }
function EndEditThenSend(word) {
  return function () {
    ClearContextMenus();
    if (EditingTF) { FinishEditingLastTextBoxIfWasOne(); OnscreenDlgActivatedTF = false; }
    Navigate(CT + word);
  };
}
function EditCommand(name) {
  return function () {
    ClearContextMenus();
    if (ChildTextEditing) ChildTextEditing.focus();
    if (name === 'Paste') { PasteIntoEditedText(); return; }
    ExecCommandinHTML(name);
  };
}

// A page may not read the clipboard by itself; the clipboard API asks the
// person once, and Ctrl+V always works.
function PasteIntoEditedText() {
  if (!navigator.clipboard || !navigator.clipboard.readText) {
    ShowPageMessage('Paste with Ctrl+V');
    return;
  }
  navigator.clipboard.readText().then(function (text) {
    if (ChildTextEditing) ChildTextEditing.focus();
    document.execCommand('insertText', false, text);
    NavigateTo(CT + 'UrgentMARKPASTEDNOTCHECKED');
  }, function () { ShowPageMessage('Paste with Ctrl+V'); });
}

var ContextMenus = {
  contextTEXTEDITMODE: [
    MenuItem('Connect TO this', MarkFromMenu('TO')),
    MenuItem('Connect FROM', MarkFromMenu('FROM')),
    MenuItem('Add Graphic', function () { StartAddGraphicMode(true); }),
    MenuItem('Add Hyperlink', SendWithSubject('ADDLINK')),
    MenuItem('Add Sound', SendWithSubject('ADDSOUND')),
    MenuItem('Copy Textbox', SendWithSubject('COPYELEMENT')),
    MenuItem('Cut', SendWithSubject('CUTELEMENT')),
    MenuItem('Delete', SendWithSubject('DELETEELEMENT')),
    MenuItem('Search/Find', SendWithSubject('SEARCH')),
    MenuItem('Edit Connects TO', SendWithSubject('EDITPRIORCONNECT')),
    MenuItem('Put Behind', SendWithSubject('PUTBEHIND')),
    MenuItem('Move All Graphics', function () { clickMoveAllImages(); }),
    MenuItem('Chng Owner of Objects', function () { clickREASSOCIATEELEMENT(); })
  ],
  contextSELECTOVERRECT: [
    MenuItem('Cut', function () { SelectCommand('Cut '); }),
    MenuItem('Copy', function () { SelectCommand('Copy'); }),
    MenuItem('Delete', function () { SelectCommand('Del '); }),
    MenuItem('Edit Multiple Objects', function () { SelectCommand('Edit'); }),
    MenuItem('Change Owner of Objects', function () { SelectCommand('ReAs'); })
  ],
  contextTEXTONSCREENEDITMODE: [
    MenuItem('Connect TO this', MarkFromMenu('TO')),
    MenuItem('Connect FROM', MarkFromMenu('FROM')),
    MenuItem('Add Graphic', function () { StartAddGraphicMode(true); }),
    MenuItem('Add Hyperlink', EndEditThenSend('ADDLINK')),
    MenuItem('Add Sound', EndEditThenSend('ADDSOUND')),
    MenuItem('Cut Text', EditCommand('Cut')),
    MenuItem('Copy', EditCommand('Copy')),
    MenuItem('Paste', EditCommand('Paste')),
    MenuItem('Delete', EditCommand('Delete')),
    MenuItem('Select All', function () { ClearContextMenus(); SelectAll(); }),
    MenuItem('Search/Find', SendWithSubject('SEARCH'))
  ],
  contextBACKGROUNDEDITMENU: [
    MenuItem('TEXT ADD', function () { clickADDELEMENT('text'); }),
    MenuItem('Paste', function () { clickSIMPLEPASTE(); }),
    MenuItem('UNDO', function () { clickUNDO(); }),
    MenuItem('Print', function () { ClearContextMenus(); ReadyForPrint(); Navigate(CT + 'PRINT'); }),
    MenuItem('Alter Background', SendWithSubject('ALTERBACKGROUNDCOLOR')),
    MenuItem('Alter Weighting', SendWithSubject('ALTERWEIGHTINGOFENTIRECARD')),
    MenuItem('Move Relative Y/N', SendWithSubject('TOGGLEMOVERELATIVE')),
    MenuItem('Connects Visible Y/N', SendWithSubject('TOGGLEALLCONNECTVISIBILITY'))
  ],
  contextCONNECT: [
    MenuItem('Move', function () { clickMOVEELEMENT(); }),
    MenuItem('Put Behind', SendWithSubject('PUTBEHIND')),
    MenuItem('Fill On/Off', SendWithSubject('FILL')),
    MenuItem('EDIT', SendWithSubject('EDITELEMENT')),
    MenuItem('Change Owner', function () { clickREASSOCIATEELEMENT(); }),
    MenuItem('! DELETE !', SendWithSubject('DELETEELEMENT')),
    MenuItem('ALL DELETE', SendWithSubject('DELETEELEMENTALL'))
  ],
  contextIMAGE: [
    MenuItem('RESIZE', function () { clickRESIZEIMAGE(); }),
    MenuItem('Put Behind', SendWithSubject('PUTBEHIND')),
    MenuItem('EDIT', SendWithSubject('EDITELEMENT')),
    MenuItem('! DELETE !', SendWithSubject('DELETEELEMENT'))
  ],
  contextDrawingDiv: [
    MenuItem('UNDO', function () { if (typeof contextUNDO === 'function') contextUNDO(); })
  ]
};

// The multiple-choice item leads the background menu only on such a card;
// the page writer marks it by writing the item itself.
var MultipleChoiceItem = MenuItem('EDIT Multiple Choice Question', SendWithSubject('EDITMCQ'));

// Builds the menus that the page does not already hold, and wires the cells
// of the ones it does (their item order is the one above).
function BuildContextMenus() {
  Object.keys(ContextMenus).forEach(function (id) {
    var items = ContextMenus[id];
    var menu = El(id);
    if (!menu) {
      menu = document.createElement('div');
      menu.id = id;
      menu.className = 'LanternContextMenu';
      menu.style.left = '-1000px';
      menu.style.top = '0px';
      var table = document.createElement('table');
      items.forEach(function (item) {
        var cell = table.insertRow(-1).insertCell(-1);
        cell.textContent = item.label;
      });
      menu.appendChild(table);
      document.body.appendChild(menu);
    }
    menu.classList.add('LanternContextMenu');
    menu.setAttribute('unselectable', 'on');
    var cells = menu.querySelectorAll('td');
    Array.prototype.forEach.call(cells, function (cell) {
      var label = (cell.textContent || '').trim();
      var item = label === MultipleChoiceItem.label ? MultipleChoiceItem
               : items.filter(function (i) { return i.label === label; })[0];
      if (!item || cell.LanternItem) return;
      cell.LanternItem = item;
      cell.addEventListener('mouseover', function () { tdover(cell); });
      cell.addEventListener('mouseout', function () { tdout(cell); });
      cell.addEventListener('mousedown', function (e) { e.stopPropagation(); if (e.button === 0) e.preventDefault(); });
      cell.addEventListener('click', function (e) { e.stopPropagation(); item.action(); });
    });
  });
}

function ShowContextMenu(id, evt) {
  ClearContextMenus();
  var menu = El(id);
  if (!menu) return;
  RecordEventPosition(evt);
  menu.style.left = '0px'; menu.style.top = '-10000px';
  var width = menu.offsetWidth, height = menu.offsetHeight;
  var x = PageEventX, y = PageEventY;
  if (evt && evt.clientX + width > window.innerWidth) x -= width;
  if (evt && evt.clientY + height > window.innerHeight) y -= height;
  menu.style.left = Math.max(ScrollX(), x) + 'px';
  menu.style.top = Math.max(ScrollY(), y) + 'px';
  tContextShown = pagetime;
}

function ClearContextMenus() {
  Object.keys(ContextMenus).forEach(function (id) {
    var menu = El(id);
    if (menu && menu.style.left !== '-1000px') menu.style.left = '-1000px';
  });
}

// ---------------------------------------------------------------- timer

function BlinkSubject() {
  var shape = SubjectRelativeTo;
  if (!shape || !shape.setAttribute) return;
  var textDragged = dragging && IsTextShape(dragElement);
  if (!(PresentFunction === 'AddGraphic' || MarkConnectorFROM !== 'nil' || MarkConnectorTO !== 'nil' ||
        MultiConnectTF || textDragged || EditingTF)) return;
  var curveDragged = dragging && ShapeKind(shape) === 'curve';
  var editingStill = EditingTF && !dragging;
  if (pagetime % 5 === 0) {
    SetExtrusion(shape, false);
    var solid = editingStill && pagetime % 20 === 0 ? 'Dot' : 'Solid';
    if (curveDragged) SetAttr(shape, 'strokecolor', 'red'); else SetStroke(shape, 'red', solid);
  } else if (pagetime % 5 === 2) {
    SetExtrusion(shape, false);
    var dashed = editingStill && pagetime % 20 === 2 ? 'ShortDot' : 'ShortDash';
    if (curveDragged) SetAttr(shape, 'strokecolor', 'red'); else SetStroke(shape, 'red', dashed);
  }
}

function TimerTick() {
  pagetime += 1;
  if (pagetime - tContextShown > 15) ClearContextMenus();
  if (ResizeHandleDragged && dragging) {
    if (pagetime % 5 === 0) {
      NavigateTo(CT + 'RESIZING' + ResizeHandleDragged.id + StylePt(ResizeHandleDragged, 'left') + '*' +
                 StylePt(ResizeHandleDragged, 'top') + '*' + NumberofSubjectRelativeTo);
    }
    return;
  }
  // A drag starts only while the button is still down: no click and no
  // release has followed the press.
  if (!EditingTF && !dragging && timelastdown > 0 && pagetime - timelastdown > 2 && timelastclick < timelastdown &&
      tLastMouseUp < timelastdown) {
    timelastdown = -100;
    startDrag();
  }
  if (EditingTF && !dragging && dragElement && ShapeKind(dragElement) === 'curve' && timelastdown > 0 &&
      pagetime - timelastdown > 3) {
    var clicked = timelastclick >= timelastdown || tLastMouseUp >= timelastdown;
    timelastdown = -100;
    if (clicked) SendRedraw('', 'curve clicked while editing'); else startDrag();
  }
  if (!dragging && !EditingTF && timelastclick > 0 && timelastclick >= timelastdown && pagetime - timelastclick > 2 &&
      PresentFunction === 'nil' && ThinketPresentFunction !== 2 && ThinketPresentFunction !== 3) {
    timelastclick = -100;
    var kind = ElementKind(SubjectRelativeTo);
    if (IsTextShape(SubjectRelativeTo)) StartOnscreenEditMode();
    else if (kind === 'ImageBF') StartOnscreenEditImage();
    else if (kind === 'label') StartEditLabel();
  }
  if (typeof DrawingFunction === 'string' && DrawingFunction === 'ExitDraw') {
    DrawingFunction = 'Nil';
    PresentFunction = 'nil';
    var background = El('BlankEditBackground');
    if (background) background.style.left = '0px';
    NavigateTo(CT + 'FINISHEDADDGRAPHIC');
  }
  if (EditingTF) {
    if (!OnscreenDlgActivatedTF) SendStartEdit();
    else {
      ProcessMessagesFromTitle();
      if (pagetime % 3 === 0) CalculateNewShapeSIZEandImplement();
    }
  } else {
    NonEditingProcessMessagesFromTitle();
  }
  UpdateScrollText();
  BlinkSubject();
  if (AutoWithinPresModeTF || HelpCompleteModeTF) {
    if (typeof ContinueDemo === 'function') ContinueDemo();
  }
  ForgetOldRedrawsWhenSettled();
}

// A page that has run a while without trouble clears the redraw history.
function ForgetOldRedrawsWhenSettled() {
  if (pagetime === 100 && !StoppedAskingForRedraw) SaveRedrawHistory([]);
}

// One tick every 100 ms. A fault in one tick is reported and never stops
// the timer. A browser slows timers in a hidden tab; ticks then come later,
// which only slows the page while no one can work with it.
function TimerLoop() {
  if (TimerHandle !== null) { clearTimeout(TimerHandle); TimerHandle = null; }
  try {
    TimerTick();
  } catch (e) {
    ErrorSetting(e && e.message ? e.message : String(e), 'TimerLoop', e && e.lineNumber ? e.lineNumber : 0);
  } finally {
    TimerHandle = setTimeout(TimerLoop, 100);
  }
}

// Counts revealed textboxes of a testing page down; the last one ends the card.
function CheckTimeForFeedback() {
  TotalTextObjectCount -= 1;
  if (TotalTextObjectCount > 0) return;
  if (AutoWithinPresModeTF || PresentationModeButtonCheckedAtStartTF) return;
  PresentFunction = 'FinishedTestingIfNotPresentationModeGatheringFeedback';
  Navigate(CT + 'FINISHEDTESTINGMARKALLCORRECT');
}

// ---------------------------------------------------------------- start-up

function fnInit() {
  BuildContextMenus();
  document.oncontextmenu = nocontextmenu;
  if (!document.LanternKeysInstalled) {
    document.LanternKeysInstalled = true;
    document.addEventListener('keydown', CheckKey, false);
    document.addEventListener('mouseup', function () { tLastMouseUp = pagetime; }, true);
    document.addEventListener('dragstart', function (e) {
      if (!EditingTF) e.preventDefault();
    }, true);
    document.addEventListener('visibilitychange', function () {
      if (!document.hidden) TimerLoop();
    });
  }
  if (typeof MessageTimerLoop === 'function' && MessageTimerHandle === null) MessageTimerLoop();
  var background = El('BlankEditBackground');
  if (background && !background.LanternDrop) {
    background.LanternDrop = true;
    background.addEventListener('dragover', function (e) { e.preventDefault(); });
  }
}

// Script errors: remember them and ask the program to draw the card again;
// the redraw guard stops a page that fails the same way every time.
function ErrorSetting(msg, file, line) {
  e_msg = msg; e_file = file; e_line = line;
  SendRedraw('ERRORSETTING', String(msg) + ' ' + String(file) + ':' + String(line));
  return true;
}
window.onerror = function (msg, file, line) { return ErrorSetting(msg, file, line); };
