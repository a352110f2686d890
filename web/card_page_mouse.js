// Lantern card page script, second half: on-screen editing, the mouse on
// elements and on the background, dragging, area selection, connect marks,
// the context menus, and the page timer. Loaded after card_page.js.

// ---------------------------------------------------------------- dragging

function startDrag() {
  var el = dragElement;
  if (!el) return;
  var isHandle = /^Resize(TL|TR|BL|BR)$/.test(el.id);
  if (!isHandle && el.id !== 'SelectOverRect') ChangeSubjectRelativeTo(el, -1);
  if (isHandle) ResizeHandleDragged = el;
  dragging = true;
  PresentFunction = 'moveelement';
  DragStartLeftPx = StylePx(el, 'left');
  DragStartTopPx = StylePx(el, 'top');
  elX = DragStartLeftPx; elY = DragStartTopPx;
  document.body.style.cursor = 'move';
  document.addEventListener('mousemove', drag, true);
  document.addEventListener('mouseup', stopDrag, true);
}

function drag(evt) {
  evt = evt || window.event;
  if (!dragging || !dragElement || !evt) return;
  RecordEventPosition(evt);
  var dx = PageEventX - mouseDownX, dy = PageEventY - mouseDownY;
  var el = dragElement, kind = ShapeKind(el);
  if (kind === 'curve') return;
  if (kind === 'line' || kind === 'polyline') {
    el.style.left = dx + 'px';
    el.style.top = dy + 'px';
  } else {
    el.style.left = (elX + dx) + 'px';
    el.style.top = (elY + dy) + 'px';
  }
  if (ResizeHandleDragged) KeepHandlesAtCorners(ResizeHandleDragged);
  if (evt.preventDefault) evt.preventDefault();
}

// A dragged corner moves the two handles that share its sides.
function KeepHandlesAtCorners(handle) {
  var x = StylePx(handle, 'left'), y = StylePx(handle, 'top');
  var corner = handle.id.substring(6);
  var sameX = { TL: 'ResizeBL', BL: 'ResizeTL', TR: 'ResizeBR', BR: 'ResizeTR' }[corner];
  var sameY = { TL: 'ResizeTR', TR: 'ResizeTL', BL: 'ResizeBR', BR: 'ResizeBL' }[corner];
  if (El(sameX)) El(sameX).style.left = x + 'px';
  if (El(sameY)) El(sameY).style.top = y + 'px';
}

function stopDrag(evt) {
  evt = evt || window.event;
  document.removeEventListener('mousemove', drag, true);
  document.removeEventListener('mouseup', stopDrag, true);
  if (!dragging) return;
  if (evt) RecordEventPosition(evt);
  var el = dragElement;
  dragging = false;
  tDragFinished = pagetime;
  timelastdown = -100;
  PresentFunction = 'nil';
  document.body.style.cursor = '';
  if (!el) return;
  if (ResizeHandleDragged) {
    ResizeHandleDragged = null;
    HideHandles();
    SendRedraw('STOPDRAGELEMENTISRESIZEBOXEQUALSNORMAL', '');
    return;
  }
  HideHandles();
  var kind = ShapeKind(el);
  var dx = Math.round(PageEventX - mouseDownX), dy = Math.round(PageEventY - mouseDownY);
  if (el.id === 'SelectOverRect') {
    var left = StylePx(el, 'left'), top = StylePx(el, 'top');
    NavigateTo(CT + 'MOVESELECTION' + ToPt(left) + '*' + ToPt(top) + '*' + SelectFrame.left + '*' +
               SelectFrame.top + '*' + SelectFrame.width + '*' + SelectFrame.height);
    SelectFrame.left = Math.round(left); SelectFrame.top = Math.round(top);
    return;
  }
  if (kind === 'curve') { DropConnectEnd(el, evt); return; }
  if (kind === 'line' || kind === 'polyline') {
    if (dx !== 0 || dy !== 0) Navigate(CT + 'MOVEELEMENTDRAGGED' + dx + '*' + dy + '*');
    return;
  }
  Navigate(CT + 'MOVEELEMENTDRAGGED' + ToPt(StylePx(el, 'left')) + '*' + ToPt(StylePx(el, 'top')) + '*');
  if (IsTextShape(el)) SetStroke(el, el.getAttribute('fillcolor') || 'white', 'Solid');
}

// A connect curve dragged onto a textbox moves its end to that textbox.
function DropConnectEnd(curve, evt) {
  if (!evt || !document.elementsFromPoint) return;
  var hits = document.elementsFromPoint(evt.clientX, evt.clientY);
  for (var i = 0; i < hits.length; i++) {
    var box = hits[i].closest ? hits[i].closest('[id^="text"]') : null;
    if (box && IsTextShape(box)) {
      NavigateTo(CT + 'MOVEELEMENT' + ElementNumber(box) + '#' + ToPt(PageEventX) + '*' + ToPt(PageEventY) + '*' +
                 ElementNumber(curve));
      return;
    }
  }
}

// ---------------------------------------------------------------- mode clicks

function clickMOVEELEMENT() {
  ClearContextMenus();
  PresentFunction = 'moveelement';
  scrolltextstring = 'Please Click on New Location for Element';
  ShowPageMessage('Please Click on New Location for Element');
}

function clickREASSOCIATEELEMENT() {
  ClearContextMenus();
  PresentFunction = 'reassociateelement';
  scrolltextstring = 'Please Click on a NEW TextBox/Idea to OWN object';
  ShowPageMessage('Please Click on a NEW TextBox/Idea to OWN object');
}

function clickRESIZEIMAGE() {
  ClearContextMenus();
  var image = SubjectRelativeTo;
  if (!image) return;
  PresentFunction = 'resize image';
  image.style.visibility = 'hidden';
  var frame = El('SelectRect');
  if (frame) {
    frame.style.left = StylePx(image, 'left') + 'px';
    frame.style.top = StylePx(image, 'top') + 'px';
    frame.style.width = StylePx(image, 'width') + 'px';
    frame.style.height = StylePx(image, 'height') + 'px';
  }
  scrolltextstring = 'Click on the new lower right corner of the picture';
}

function clickMoveAllImages() {
  ClearContextMenus();
  PresentFunction = 'moveallimagesrelativetotextelement';
  scrolltextstring = 'Click on the new position for all graphics of this Textbox';
}

function tdover(cell) {
  if (!cell) return;
  cell.style.backgroundColor = '#000055';
  cell.style.color = '#eeeeee';
  tContextShown = pagetime + 100;
}

function tdout(cell) {
  if (!cell) return;
  cell.style.backgroundColor = '#dddddd';
  cell.style.color = 'black';
}

// ---------------------------------------------------------------- editing

function CheckEditingRedrawIf(el, evt, isClick) {
  var isText = IsTextShape(el);
  if (MultiConnectTF) {
    if (IsRightPress(evt) && !isClick) { NavigateTo(CT + 'MULTICONNECTRIGHTCLICK' + (el ? el.id : '')); return; }
    if (isText && !isClick) return;  // a textbox waits for its click
    if (!IsRightPress(evt)) NavigateTo(CT + 'MULTICONNECTLEFTCLICK' + (el ? el.id : ''));
    return;
  }
  ProcessMessagesFromTitle();
  if (PresentFunction === 'OnscreenStartAddText') { AddTextAtEvent(); return; }
  if (isText) {
    if (!isClick) return;
    if (MarkConnectorFROM !== 'nil') { clickMarkTO(el); return; }
    if (MarkConnectorTO !== 'nil') { clickMarkFROM(el); return; }
    var connectToo = pagetime - tLastFocussedonTextbox < 10 && !MultiConnectTF;
    LastAppKnownChildTextWidthinPx = -100;
    FinishEditingLastTextBoxIfWasOne();
    NavigateTo(CT + (connectToo ? 'UrgentONSCREENCHANGESUBJECTANDADDCONNECT' : 'UrgentONSCREENCHANGESUBJECT') +
               el.id + '*' + Math.round(XClick) + '*' + Math.round(YClick));
    return;
  }
  FinishEditingLastTextBoxIfWasOne();
  OnscreenDlgActivatedTF = false;
  NavigateTo(CT + 'UrgentFINISHONSCREENEDIT');
}

function AddTextAtEvent() {
  PresentFunction = 'nil';
  Xpos = ToPt(PageEventX); Ypos = ToPt(PageEventY);
  clickADDELEMENT('text');
}

function FinishHighlight(shape) {
  shape = shape || SubjectRelativeTo;
  if (!shape) return;
  SetStroke(shape, shape.getAttribute('fillcolor') || 'white', 'Solid');
  if (!FillIsSolid(shape)) SetExtrusion(shape, true);
}

function FinishEditingLastTextBoxIfWasOne() {
  ClearContextMenus();
  var wasEditing = EditingTF;
  EditingTF = false;
  timelastclick = -100; timelastdown = -100;
  LastAppKnownChildTextWidthinPx = -100;
  var shape = TextSubjectLastEdited, div = TextChildofSubjectLastEdited;
  if (shape && shape.isConnected) {
    if (wasEditing) PlaceCaret(div);
    FinishHighlight(shape);
    shape.style.zIndex = '-4';
    if (div) {
      div.style.zIndex = '-4';
      if (div.isContentEditable) div.style.width = (StylePx(div, 'width') - 1) + 'px';
      div.contentEditable = 'false';
      MakeSubObjectsNONSelectableandNONEditable(div);
    }
  }
  TextSubjectLastEdited = undefined;
  TextChildofSubjectLastEdited = undefined;
  tLastFocussedonTextbox = -100;
  // The spacing of the toolbar request holds within one editing only.
  tStartEditSent = -1000;
}

// Puts the caret at the remembered click: on the text when the click hit it,
// otherwise at the start or the end by the side of the box it fell on.
function PlaceCaret(div) {
  if (!div || !document.caretRangeFromPoint) return;
  var selection = window.getSelection();
  var clientX = XClick - ScrollX(), clientY = YClick - ScrollY();
  var range = XClick >= 0 ? document.caretRangeFromPoint(clientX, clientY) : null;
  var inside = range && div.contains(range.startContainer);
  var hitText = false;
  if (inside) {
    var word = range.cloneRange();
    if (word.startOffset > 0) word.setStart(word.startContainer, word.startOffset - 1);
    if (word.startContainer.nodeType === 3 && word.endOffset < word.endContainer.length) {
      word.setEnd(word.endContainer, word.endOffset + 1);
    }
    var rects = word.getClientRects();
    for (var i = 0; i < rects.length; i++) {
      var r = rects[i];
      if (clientX >= r.left - 2 && clientX <= r.right + 2 && clientY >= r.top - 2 && clientY <= r.bottom + 2) hitText = true;
    }
  }
  if (inside && (hitText || (div.textContent || '').length < 2)) {
    range.collapse(true);
  } else {
    range = document.createRange();
    range.selectNodeContents(div);
    var box = div.getBoundingClientRect();
    range.collapse(clientX < box.left + box.width / 2);
  }
  selection.removeAllRanges();
  selection.addRange(range);
}

function StartOnscreenEditMode() {
  ClearContextMenus();
  EditingTF = true;
  MakeAllUnselectable();
  timelastclick = -100; timelastdown = -100;
  var shape = SubjectRelativeTo;
  if (!IsTextShape(shape)) { EditingTF = false; return; }
  LastAppKnownChildTextWidthinPx = 0;
  LastAppKnownShapeWidthinPt = StylePt(shape, 'width');
  LastAppKnownShapeHeightinPt = StylePt(shape, 'height');
  var div = GetChildTextEditing();
  if (!div) { EditingTF = false; return; }
  shape.style.zIndex = '3';
  div.style.zIndex = '3';
  SetUnselectable(div, false);
  if (!div.isContentEditable) div.style.width = (StylePx(div, 'width') + 1) + 'px';
  div.contentEditable = 'true';
  MakeSubObjectsSelectableandEditable();
  var FT = PlaceholderQuestion, ST = PlaceholderData;
  var text = div.textContent || '';
  if (text.indexOf(FT) >= 0 || text.indexOf(ST) >= 0 || DictateTF) {
    if (DictateTF) MoveFocustoDictateTextArea();
    div.focus();
    SelectAll();
  } else {
    div.focus();
    PlaceCaret(div);
  }
  tLastFocussedonTextbox = pagetime;
  TextSubjectLastEdited = shape;
  TextChildofSubjectLastEdited = div;
  if (!OnscreenDlgActivatedTF) SendStartEdit();
}

// Asks the program for its text edit toolbar; not again while the request
// is still on its way (the channel's promise is pending) or just answered.
function SendStartEdit() {
  if (StartEditInFlight) return;
  if (pagetime - tStartEditSent < 20 && tStartEditSent >= 0) return;
  StartEditInFlight = true;
  tStartEditSent = pagetime;
  var sent = Navigate(CT + 'UrgentSTARTONSCREENEDITTEXT');
  if (sent && typeof sent.then === 'function') {
    sent.then(function () { StartEditInFlight = false; }, function () { StartEditInFlight = false; });
  } else {
    StartEditInFlight = false;
  }
}

// ---------------------------------------------------------------- selection frame

function downonlySELECTOVERRECT(el, evt) {
  evt = evt || window.event;
  ClearContextMenus();
  RecordEventPosition(evt);
  if (IsRightPress(evt)) { ShowContextMenu('contextSELECTOVERRECT', evt); return; }
  if (IsSecondOfDouble(evt)) return;
  dragElement = el;
  mouseDownX = PageEventX; mouseDownY = PageEventY;
  timelastdown = pagetime;
  timelastclick = -100;
}

function downonlyRESIZERECT(el, evt) {
  evt = evt || window.event;
  RecordEventPosition(evt);
  if (!IsLeftPress(evt)) return;
  dragElement = el;
  mouseDownX = PageEventX; mouseDownY = PageEventY;
  timelastdown = pagetime;
  timelastclick = -100;
  if (evt.stopPropagation) evt.stopPropagation();
}

function SelectCommand(code) {
  ClearContextMenus();
  NavigateTo(CT + 'SELECTCOMMAND' + code + SelectFrame.left + '*' + SelectFrame.top + '*' + SelectFrame.width +
             '*' + SelectFrame.height + '*');
}

function StartSelectArea() {
  PresentFunction = 'ModeSelectArea';
  SelectStartX = PageEventX; SelectStartY = PageEventY;
  var frame = El('SelectRect');
  if (frame) {
    frame.style.left = SelectStartX + 'px'; frame.style.top = SelectStartY + 'px';
    frame.style.width = '0px'; frame.style.height = '0px';
  }
  var over = El('SelectOverRect');
  if (over) over.style.left = '-1000px';
  document.addEventListener('mousemove', StretchSelectArea, true);
  document.addEventListener('mouseup', MouseUpEndsSelectArea, true);
}

function StretchSelectArea(evt) {
  if (PresentFunction !== 'ModeSelectArea') return;
  RecordEventPosition(evt);
  if (!LeftButtonHeld(evt)) { EndSelectArea(); return; }
  var frame = El('SelectRect');
  if (!frame) return;
  frame.style.left = Math.min(SelectStartX, PageEventX) + 'px';
  frame.style.top = Math.min(SelectStartY, PageEventY) + 'px';
  frame.style.width = Math.abs(PageEventX - SelectStartX) + 'px';
  frame.style.height = Math.abs(PageEventY - SelectStartY) + 'px';
}

// The release may fall on a textbox; its click must then not start editing.
function MouseUpEndsSelectArea(evt) {
  if (PresentFunction !== 'ModeSelectArea') return;
  RecordEventPosition(evt);
  StretchSelectArea({ clientX: evt.clientX, clientY: evt.clientY, buttons: 1 });
  EndSelectArea();
  SwallowNextClick = true;
}

function EndSelectArea() {
  document.removeEventListener('mousemove', StretchSelectArea, true);
  document.removeEventListener('mouseup', MouseUpEndsSelectArea, true);
  if (PresentFunction !== 'ModeSelectArea') return;
  PresentFunction = 'nil';
  var frame = El('SelectRect'), over = El('SelectOverRect');
  if (!frame) return;
  var left = Math.round(StylePx(frame, 'left')), top = Math.round(StylePx(frame, 'top'));
  var width = Math.round(StylePx(frame, 'width')), height = Math.round(StylePx(frame, 'height'));
  frame.style.left = '-1000px';
  if (width * width + height * height < 25) return;
  SelectFrame = { left: left, top: top, width: width, height: height };
  if (over) {
    over.style.left = left + 'px'; over.style.top = top + 'px';
    over.style.width = width + 'px'; over.style.height = height + 'px';
  }
}

// ---------------------------------------------------------------- background

function clickEDITMODEBACKGROUND(el, evt) {
  evt = evt || window.event;
  if (IsSecondOfDouble(evt)) return;
  if (SwallowNextClick) { SwallowNextClick = false; return; }
  if (PresentFunction === 'ModeSelectArea') EndSelectArea();
}

function mousemoveEDITMODEBACKGROUND(el, evt) {
  evt = evt || window.event;
  RecordEventPosition(evt);
  mousemovelastx = PageEventX; mousemovelasty = PageEventY;
}

function ClearConnectMarks() {
  if (MarkConnectorFROM === 'nil' && MarkConnectorTO === 'nil') return;
  MarkConnectorFROM = 'nil'; MarkConnectorTO = 'nil';
  if (IsTextShape(SubjectRelativeTo)) FinishHighlight(SubjectRelativeTo);
}

function downonlyEDITMODEBACKGROUND(el, evt) {
  evt = evt || window.event;
  RecordEventPosition(evt);
  SwallowNextClick = false;
  ClearContextMenus();
  if (IsSecondOfDouble(evt)) return;
  if (EditingTF && PresentFunction !== 'nil') { CheckEditingRedrawIf(el, evt, false); return; }
  ClearConnectMarks();
  var right = IsRightPress(evt);
  var x = ToPt(PageEventX), y = ToPt(PageEventY);
  if (PresentFunction === 'moveelement' || PresentFunction === 'resize image' ||
      PresentFunction === 'moveallimagesrelativetotextelement') {
    var mode = PresentFunction;
    PresentFunction = 'nil';
    if (right) { if (SubjectRelativeTo) SubjectRelativeTo.style.visibility = 'visible'; return; }
    if (mode === 'moveelement') Navigate(CT + 'MOVEELEMENT' + x + '*' + y + '*');
    else if (mode === 'resize image') Navigate(CT + 'RESIZEIMAGE' + x + '*' + y + '*');
    else Navigate(CT + 'MOVEALLIMAGESRELATIVETOTEXTELEMENT' + x + '*' + y + '*');
    return;
  }
  if (PresentFunction === 'nil') {
    if (right) {
      Xpos = x; Ypos = y;
      ShowContextMenu('contextBACKGROUNDEDITMENU', evt);
    } else if (EditingTF) {
      CheckEditingRedrawIf(el, evt, false);
    } else if (IsLeftPress(evt)) {
      StartSelectArea();
    }
    return;
  }
  if (PresentFunction === 'reassociateelement') {
    ShowPageMessage('You need to click on the Textbox/Idea that will OWN Objects (graphics etc)');
    if (NumberofSubjectRelativeTo !== '88888888') PresentFunction = 'nil';
    return;
  }
  if (PresentFunction === 'OnscreenStartAddText') { AddTextAtEvent(); return; }
  if (PresentFunction === 'ModeSelectArea') return;
  SendRedraw('DOWNONLYEDITMODEBACKGROUNDSTRANGEFUNCTION' + PresentFunction, PresentFunction);
}

function clickUNDO() {
  ClearContextMenus();
  if (EditingTF) { NavigateTo(CT + 'UNDO'); return; }
  NumberofSubjectRelativeTo = '';
  Navigate(CT + 'UNDO');
}

function clickADDELEMENT(kind) {
  ClearContextMenus();
  Navigate(CT + 'SINGLEADDELEMENT' + kind + Xpos + '*' + Ypos + '*');
}

function clickSIMPLEPASTE() {
  ClearContextMenus();
  NavigateTo(CT + 'SIMPLEPASTE' + Xpos + '*' + Ypos);
}

function SlowSignalDropHasOccurred(evt) {
  evt = evt || window.event;
  if (evt) { RecordEventPosition(evt); if (evt.preventDefault) evt.preventDefault(); }
  NavigateTo(CT + 'UrgentSLOWSIGNALDROPHASOCCURRED' + ToPt(PageEventX) + '*' + ToPt(PageEventY));
}

// ---------------------------------------------------------------- connect marks

function clickMarkFROM(el) {
  ClearContextMenus();
  var number = el ? ElementNumber(el) : NumberofSubjectRelativeTo;
  MarkConnectorFROM = number;
  if (el) SetStroke(el, 'red', 'Solid');
  CompleteConnectIfMarked();
}

function clickMarkTO(el) {
  ClearContextMenus();
  var number = el ? ElementNumber(el) : NumberofSubjectRelativeTo;
  MarkConnectorTO = number;
  if (el) SetStroke(el, 'red', 'Solid');
  CompleteConnectIfMarked();
}

function CompleteConnectIfMarked() {
  if (MarkConnectorFROM === 'nil' || MarkConnectorTO === 'nil') return;
  var from = MarkConnectorFROM, to = MarkConnectorTO;
  MarkConnectorFROM = 'nil'; MarkConnectorTO = 'nil';
  if (from !== to) NavigateTo(CT + 'ADDCONNECT' + from + '*' + to);
  if (IsTextShape(El('text' + from))) FinishHighlight(El('text' + from));
  if (IsTextShape(El('text' + to))) FinishHighlight(El('text' + to));
}

// ---------------------------------------------------------------- elements

function RecordPress(el, evt) {
  RecordEventPosition(evt);
  XClick = PageEventX; YClick = PageEventY;
  dragElement = el;
  mouseDownX = PageEventX; mouseDownY = PageEventY;
}

function downonlyTEXT(el, evt, number) {
  evt = evt || window.event;
  if (IsSecondOfDouble(evt)) return;
  if (PresentFunction === 'AddGraphic') { jdownonlyTEXT(el, evt, number); return; }
  RecordEventPosition(evt);
  XClick = PageEventX; YClick = PageEventY;
  if (EditingTF && TextSubjectLastEdited !== el) { CheckEditingRedrawIf(el, evt, false); return; }
  if (EditingTF && TextSubjectLastEdited === el) {
    if (IsRightPress(evt)) ShowContextMenu('contextTEXTONSCREENEDITMODE', evt);
    return;
  }
  if (PresentFunction !== 'nil' && PresentFunction !== 'FinishedTestingIfNotPresentationModeGatheringFeedback') return;
  ChangeSubjectRelativeTo(el, number);
  RecordPress(el, evt);
  if (PresentFunction === 'FinishedTestingIfNotPresentationModeGatheringFeedback') return;
  var testing = ThinketPresentFunction === 2 || ThinketPresentFunction === 3;
  if (IsRightPress(evt)) {
    if (ThinketPresentFunction !== 2) ShowContextMenu('contextTEXTEDITMODE', evt);
    return;
  }
  if (IsLeftPress(evt) && !testing) {
    if (dragging) stopDrag(evt);
    timelastdown = pagetime;
  }
}

function downonlySTRUCTURETEXT(el, evt, number) {
  evt = evt || window.event;
  if (IsRightPress(evt)) {
    ChangeSubjectRelativeTo(el, number);
    Navigate(CT + 'RTCLICKEDSTRUCTURETEXT');
    return;
  }
  downonlyTEXT(el, evt, number);
}

function downonlyIMAGE(el, evt, number) {
  evt = evt || window.event;
  if (IsSecondOfDouble(evt)) return;
  RecordEventPosition(evt);
  if (EditingTF) { CheckEditingRedrawIf(el, evt, false); return; }
  if (PresentFunction !== 'nil') return;
  ChangeSubjectRelativeTo(el, number);
  RecordPress(el, evt);
  if (IsRightPress(evt)) { ShowContextMenu('contextIMAGE', evt); return; }
  if (IsLeftPress(evt)) timelastdown = pagetime;
}

function mousemoveTEXT(el, evt) {
  evt = evt || window.event;
  RecordEventPosition(evt);
  mousemovelastx = PageEventX; mousemovelasty = PageEventY;
}

function mouseupTEXT(el, evt, number) {
  if (EditingTF && TextSubjectLastEdited === el) ProcessKeyUp();
}

function clickELEMENT(el, evt, number) {
  evt = evt || window.event;
  if (IsSecondOfDouble(evt)) return;
  RecordEventPosition(evt);
  if (SwallowNextClick) { SwallowNextClick = false; return; }
  if (pagetime - tDragFinished <= 3) return;
  if (PresentFunction === 'ModeSelectArea') { EndSelectArea(); return; }
  var isText = IsTextShape(el), kind = ElementKind(el);
  if (EditingTF && isText && TextSubjectLastEdited !== el) {
    XClick = PageEventX; YClick = PageEventY;
    CheckEditingRedrawIf(el, evt, true);
    return;
  }
  if (EditingTF && TextSubjectLastEdited === el) {
    XClick = PageEventX; YClick = PageEventY;
    PlaceCaret(ChildTextEditing);
    return;
  }
  if (EditingTF) return;
  if (PresentFunction === 'AddGraphic') return;
  if (isText && !MultiConnectTF && MarkConnectorFROM === 'nil' && MarkConnectorTO === 'nil' &&
      IDTextElementLastClicked && IDTextElementLastClicked !== el.id &&
      (pagetime - tLastFocussedonTextbox < 10 || pagetime - tLastTextClick < 10)) {
    var first = IDTextElementLastClicked;
    IDTextElementLastClicked = ''; tLastFocussedonTextbox = -100; tLastTextClick = -100; timelastclick = -100;
    NavigateTo(CT + 'QUICKADDCONNECT' + first + el.id);
    return;
  }
  if (isText) { IDTextElementLastClicked = el.id; tLastTextClick = pagetime; }
  var x = ToPt(PageEventX), y = ToPt(PageEventY);
  if (PresentFunction === 'moveelement' && !dragging) {
    PresentFunction = 'nil';
    Navigate(CT + 'MOVEELEMENT' + ElementNumber(el) + '#' + x + '*' + y + '*');
    return;
  }
  if (PresentFunction === 'reassociateelement') {
    if (isText) { PresentFunction = 'nil'; Navigate(CT + 'REASSOCIATEELEMENT' + ElementNumber(el) + '*'); }
    else ShowPageMessage('You must click on a textbox to reassociate with');
    return;
  }
  if (isText && MarkConnectorFROM !== 'nil') { clickMarkTO(el); return; }
  if (isText && MarkConnectorTO !== 'nil') { clickMarkFROM(el); return; }
  if (PresentFunction !== 'nil') return;
  ChangeSubjectRelativeTo(el, number === undefined ? -1 : number);
  if (dragging) stopDrag(evt);
  if (kind === 'link') {
    var linkLeft = StylePx(el, 'left');
    Navigate(CT + (PageEventX - linkLeft < 7 * 4 / 3 ? 'EDITELEMENT' : 'LINKNAV'));
    return;
  }
  if (kind === 'pext') {
    var fileLeft = StylePx(el, 'left');
    NavigateTo(CT + (PageEventX - fileLeft < 30 * 4 / 3 ? 'EXTPLAY' : 'EXTSTOP') + ElementNumber(el));
    return;
  }
  if (kind === 'connect') { tLastClickConnect = pagetime; LastClickedConnectElement = el; return; }
  if (isText || kind === 'label' || kind === 'ImageBF') {
    timelastclick = pagetime;
    XClick = PageEventX; YClick = PageEventY;
  }
}

function doubleclickFINISHTESTING() { NavigateTo(CT + 'UrgentDCFINISHTESTING'); }

function doubleclicktextELEMENT(el, evt, number) { doubleclicktodeleteELEMENT(el, evt, number); }

function doubleclicktodeleteELEMENT(el, evt, number) {
  if (PresentFunction !== 'nil' || dragging || EditingTF) return;
  ChangeSubjectRelativeTo(el, number === undefined ? -1 : number);
  timelastclick = -100; timelastdown = -100;
  Navigate(CT + 'DELETEELEMENT');
}

function downonlyLINK(el, evt, number) { downonlyCONNECT(el, evt, number); }

function downonlyCONNECT(el, evt, number) {
  evt = evt || window.event;
  if (IsSecondOfDouble(evt)) return;
  RecordEventPosition(evt);
  if (PresentFunction === 'AddGraphic') return;
  var curve = ShapeKind(el) === 'curve';
  if (EditingTF && !curve) { CheckEditingRedrawIf(el, evt, false); return; }
  if (PresentFunction !== 'nil') return;
  if (!EditingTF) ChangeSubjectRelativeTo(el, number);
  RecordPress(el, evt);
  if (IsRightPress(evt)) { if (!EditingTF) ShowContextMenu('contextCONNECT', evt); return; }
  if (IsLeftPress(evt)) { timelastdown = pagetime; timelastclick = -100; }
}

// The drawing program receives the textbox presses in add-graphic mode.
function jdownonlyTEXT(el, evt, number) {
  if (IsRightPress(evt) && !IsShapeHalfDrawn()) {
    ChangeSubjectRelativeTo(el, number);
    if (typeof FinishOldDrawingMode === 'function') FinishOldDrawingMode();
    return;
  }
  if (typeof drawtextmousedown === 'function') drawtextmousedown(evt);
}

function jdrawmousemove(evt) { if (typeof drawmousemove === 'function') drawmousemove(evt); }
function jdrawmouseover() { if (typeof drawmouseover === 'function' && PresentFunction === 'AddGraphic') drawmouseover(); }
function jdrawdoubleclick(evt) { if (typeof drawdoubleclick === 'function') drawdoubleclick(evt); }

function nocontextmenu(evt) {
  evt = evt || window.event;
  if (evt && evt.preventDefault) evt.preventDefault();
  return false;
}
