// Lantern card page script.
//
// Runs in every card page. It turns the mouse and the keyboard on the card
// into command texts for the program ("CommandThinket" + word + arguments),
// sent through the channel's window.navigate, and it carries out what the
// program writes into the document title: fast messages ("<FM>", processed
// when the program clicks FastMessageForProcess) and title commands
// ("<APP>", polled by the page timer). It changes no card data itself.
//
// Positions sent to the program are in points: (client + scroll) * 3/4.
// Time is counted in ticks of the page timer (pagetime, one every 100 ms).
// The drawing program lives in card_drawing.js and shares these globals.

var pElementID;  var navto; var navto2;
var PresentFunction = 'nil', ThinketPresentFunction = 0, NegativePositiveScrollTextVector = -10;
var Xpos = 0, Ypos = 0, tLastFocussedonTextbox = -100, IDTextElementLastClicked = '', StrVar;
var EditingTF = false, OnscreenDlgActivatedTF = false;
var LastAppKnownChildTextHeightinPx = -100, LastAppKnownChildTextWidthinPx = -100;
var LastAppKnownShapeHeightinPt = -100, LastAppKnownShapeWidthinPt = -100;
var ChildTextEditing, pagetime = 0, tDragFinished = -100, tContextShown = -100, DictateTF = false;
var MultiConnectTF = false, tLastClickConnect = -1, LastClickedConnectElement;
var MarkConnectorFROM = 'nil', MarkConnectorTO = 'nil', timelastdown = 0, XClick = -1, YClick = -1;
var timelastclick = 0, dragging = false, CornerofInterestforImageResize, ReturnFunctionIndicator = 0;
var dragElement, lenstring, partnav, remaindernav, scrolltextleft = 290, dbgsizeTF = false;
var oldscrolltextstring = '', TextSubjectLastEdited, TextChildofSubjectLastEdited, ReturnValue = true;
var AutoWithinPresModeTF = false, HelpCompleteModeTF = false, PresentationModeButtonCheckedAtStartTF = false;
var tAutoEvent = 0, maxoffsetwidth, ElementTypingIn, mousemovelastx, mousemovelasty, changeposx, changeposy;
var ParentofSubjectRelativeTo;
var SubjectRelativeTo, NumberofSubjectRelativeTo = '';
var scrolltextstring = '', ScrollTextString = '';
var TotalTextObjectCount = 0;
var elX = 0, elY = 0, mouseDownX = 0, mouseDownY = 0;
var e_msg, e_file, e_line;

// State of this port that the original kept implicitly in the browser.
var PageEventX = 0, PageEventY = 0;          // last mouse position, page pixels
var DragStartLeftPx = 0, DragStartTopPx = 0;  // dragged element's start
var SelectFrame = { left: -1000, top: 0, width: 0, height: 0 };
var SelectStartX = 0, SelectStartY = 0, SwallowNextClick = false;
var tStartEditSent = -1000, StartEditInFlight = false;
var ResizeHandleDragged = null, tLastContextItemOver = -100;
var TimerHandle = null, StoppedAskingForRedraw = false, tLastTextClick = -100, tLastMouseUp = -100;
var SizeCheckAfterFastMessage = false;

var CT = 'CommandThinket';
var PlaceholderQuestion = '*Single Click here* add Question or Prompt';
var PlaceholderData = '*Click* add Data';

// ---------------------------------------------------------------- helpers

// Every command leaves the page here, so tests can record the texts.
function NavigateTo(text) {
  try {
    if (typeof window.navigate === 'function') return window.navigate(text);
  } catch (e) { /* a broken channel must not stop the timer */ }
  return undefined;
}

function El(id) { return id ? document.getElementById(id) : null; }

// VML shapes are elements such as v:rect; their kind is the name after "v:".
function ShapeKind(el) {
  if (!el || !el.localName) return '';
  var name = el.localName.toLowerCase();
  var colon = name.indexOf(':');
  return colon >= 0 ? name.substring(colon + 1) : name;
}

function IsTextShape(el) {
  return !!(el && el.id && /^text\d+$/.test(el.id));
}

function ElementNumber(el) {
  var m = el && el.id ? /(\d+)$/.exec(el.id) : null;
  return m ? m[1] : '';
}

// Kind word of an element id: "text", "connect", "circle", "polyline", ...
function ElementKind(el) {
  if (!el || !el.id) return '';
  if (el.id.indexOf('connect1_') === 0) return 'connect';
  var m = /^([A-Za-z]+)/.exec(el.id);
  return m ? m[1] : '';
}

// A style length ("12pt", "16px", "16") in pixels.
function LengthPx(value) {
  if (value === undefined || value === null || value === '') return 0;
  var n = parseFloat(value);
  if (isNaN(n)) return 0;
  return /pt\s*$/i.test(String(value)) ? n * 4 / 3 : n;
}
function StylePx(el, prop) { return el && el.style ? LengthPx(el.style[prop]) : 0; }
function StylePt(el, prop) { return Math.round(StylePx(el, prop) * 3 / 4); }
function ToPt(px) { return Math.trunc(px * 3 / 4); }

function SetAttr(el, name, value) { if (el) el.setAttribute(name, String(value)); }

// A VML sub-element (v:stroke, v:fill, v:extrusion) of a shape, created on demand.
function VmlChild(el, tag, create) {
  if (!el) return null;
  for (var i = 0; i < el.children.length; i++) {
    if (ShapeKind(el.children[i]) === tag && el.children[i].localName.indexOf('v:') === 0) return el.children[i];
  }
  if (!create) return null;
  var child = document.createElement('v:' + tag);
  el.insertBefore(child, el.firstChild);
  return child;
}

function SetStroke(el, colour, dash) {
  if (!el) return;
  SetAttr(el, 'strokecolor', colour);
  SetAttr(VmlChild(el, 'stroke', true), 'dashstyle', dash);
}

function SetExtrusion(el, on) {
  var ex = VmlChild(el, 'extrusion', on);
  if (ex) SetAttr(ex, 'on', on ? 'True' : 'False');
}

function FillIsSolid(el) {
  var fill = VmlChild(el, 'fill', false);
  var type = fill ? (fill.getAttribute('type') || 'solid') : 'solid';
  return type.toLowerCase() === 'solid';
}

// IE's "unselectable" attribute is kept and drawn by card_page.css.
// Written only when it changes: every write restyles the page.
function SetUnselectable(el, on) {
  if (!el || !el.setAttribute) return;
  var value = on ? 'on' : 'off';
  if (el.getAttribute('unselectable') !== value) el.setAttribute('unselectable', value);
}

function ShowPageMessage(text) {
  try { window.alert(text); } catch (e) { /* no dialogs in this context */ }
}

function ScrollX() { return window.pageXOffset || document.documentElement.scrollLeft || 0; }
function ScrollY() { return window.pageYOffset || document.documentElement.scrollTop || 0; }

function RecordEventPosition(evt) {
  if (!evt || evt.clientX === undefined) return;
  PageEventX = evt.clientX + ScrollX();
  PageEventY = evt.clientY + ScrollY();
}

// Chromium numbers buttons 0 left, 1 middle, 2 right; IE used 1, 4, 2.
function IsRightPress(evt) { return !!evt && evt.button === 2; }
function IsLeftPress(evt) { return !!evt && evt.button === 0; }
function LeftButtonHeld(evt) { return !!evt && (evt.buttons & 1) === 1; }
// Chromium fires a second mouse-down and click before a double click; IE did not.
function IsSecondOfDouble(evt) { return !!evt && evt.detail >= 2 && evt.button === 0; }

// ---------------------------------------------------------------- redraw guard

// A redraw that the page asks for and that fails the same way on the new page
// would loop for ever. The page remembers its recent redraw requests across
// page loads; after three loads in a row within 20 seconds that asked for the
// same kind it shows the reason and stops asking. The same fault met again on
// one page is asked for again: the program's answer is a new page.
var RedrawGuardKey = 'LanternCardRedraws';
var RedrawGuardWindowMs = 20000, RedrawGuardLimit = 3, RedrawGuardPerPage = 10;
var PageLoadMark = String(Date.now()) + ':' + String(Math.random());

function RedrawHistory() {
  try { return JSON.parse(window.sessionStorage.getItem(RedrawGuardKey) || '[]'); } catch (e) { return []; }
}
function SaveRedrawHistory(list) {
  try { window.sessionStorage.setItem(RedrawGuardKey, JSON.stringify(list)); } catch (e) { /* storage off */ }
}

function SendRedraw(suffix, reason) {
  var now = Date.now();
  var kind = suffix + '|' + (reason || '');
  var recent = RedrawHistory().filter(function (r) { return now - r.t < RedrawGuardWindowMs; });
  var same = recent.filter(function (r) { return r.k === kind && r.p !== PageLoadMark; }).length;
  var here = recent.filter(function (r) { return r.k === kind && r.p === PageLoadMark; })[0];
  // A fault that repeats on every tick of one page is asked for a few times only.
  if (here && here.n >= RedrawGuardPerPage) return false;
  if (same >= RedrawGuardLimit) {
    if (!StoppedAskingForRedraw) {
      StoppedAskingForRedraw = true;
      scrolltextstring = 'This card cannot be shown correctly: ' + (reason || suffix);
      ShowPageMessage('This card cannot be shown correctly.\n' + (reason || suffix));
    }
    return false;
  }
  recent = recent.filter(function (r) { return r !== here; });
  recent.push({ k: kind, t: now, p: PageLoadMark, n: here ? here.n + 1 : 1 });
  SaveRedrawHistory(recent);
  NavigateTo(CT + 'REDRAW' + suffix);
  return true;
}

// ---------------------------------------------------------------- title

function TitleText() { return document.title || ''; }

// The program's unprocessed fast message must never be overwritten.
function SetTitle(text) {
  if (TitleText().indexOf('<FM>') === 0) return false;
  document.title = text;
  return true;
}

function AppendTitle(text) { return SetTitle(TitleText() + text); }

// ---------------------------------------------------------------- size tracking

function CalculateNewShapeSIZEandImplement() {
  if (!EditingTF || !OnscreenDlgActivatedTF || LastAppKnownChildTextWidthinPx === -100) return;
  var shape = SubjectRelativeTo, div = ChildTextEditing;
  if (!IsTextShape(shape) || !div) return;
  var textWidth = div.clientWidth, textHeight = div.clientHeight;
  var shapeWidth = StylePt(shape, 'width'), shapeHeight = StylePt(shape, 'height');
  if (textWidth === LastAppKnownChildTextWidthinPx && textHeight === LastAppKnownChildTextHeightinPx &&
      shapeWidth === LastAppKnownShapeWidthinPt && shapeHeight === LastAppKnownShapeHeightinPt) return;
  var kind = ShapeKind(shape);
  var newHeight = textHeight * 3 / 4, newWidth = textWidth * 3 / 4;
  if (kind === 'oval') { newHeight *= 3 / 2; newWidth *= 3 / 2; }
  if (kind === 'roundrect') { newHeight += 10; newWidth += 10; }
  newHeight = Math.trunc(newHeight + 10);
  newWidth = Math.trunc(newWidth + 20);
  shape.style.width = newWidth + 'pt';
  shape.style.height = newHeight + 'pt';
  NavigateTo(CT + 'NEWSHAPESIZE<WS>' + newWidth + '</WS><HS>' + newHeight + '</HS><WT>' + textWidth +
             '</WT><HT>' + textHeight + '</HT>');
  if (DictateTF) SynchroniseTextAreaSizeandPosWithSubjectRelativeTo();
}

// The page writer gives a textbox's text block two style attributes, the
// second holding its width ("width:346px;;padding:0;border:0;z-index:-4").
// The browser keeps only the first, so the block would fill its box's inset,
// and editing, which widens the block by a pixel, would start from no width
// at all. The written width follows from the box's own: its width in whole
// points less 20 (30 for a rounded box; two thirds of that for an oval), as
// pixels. It is put back on every text block that has none, as it arrives.
function WrittenTextWidthPx(shape) {
  var given = shape.style.width, pt = parseFloat(given);
  if (isNaN(pt)) return -1;
  if (!/pt\s*$/i.test(given)) pt = pt * 3 / 4;
  var kind = ShapeKind(shape);
  var inner = Math.trunc(pt) - (kind === 'roundrect' ? 30 : 20);
  if (kind === 'oval') inner = Math.trunc(2 * inner / 3);
  return Math.trunc(4 * inner / 3);
}

function RestoreTextWidths(root) {
  var blocks = Array.prototype.slice.call(root.querySelectorAll('div[id^="textdiv"]'));
  if (root.localName === 'div') blocks.push(root);
  blocks.forEach(function (div) {
    if (!/^textdiv\d+$/.test(div.id) || div.style.width) return;
    var shape = div.parentElement;
    while (shape && !IsTextShape(shape)) shape = shape.parentElement;
    var width = shape ? WrittenTextWidthPx(shape) : -1;
    // A negative width was never valid CSS: the browser dropped it as written.
    if (width >= 0) div.style.width = width + 'px';
  });
}

function WatchTextWidths() {
  RestoreTextWidths(document);
  new MutationObserver(function (records) {
    records.forEach(function (record) {
      record.addedNodes.forEach(function (node) { if (node.nodeType === 1) RestoreTextWidths(node); });
    });
  }).observe(document.documentElement, { childList: true, subtree: true });
}
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', WatchTextWidths, { once: true });
else WatchTextWidths();

function StartOnscreenEditImage() {
  var image = SubjectRelativeTo;
  if (!image) return;
  var left = StylePx(image, 'left'), top = StylePx(image, 'top');
  var width = StylePx(image, 'width'), height = StylePx(image, 'height');
  PlaceHandle('ResizeTL', left, top);
  PlaceHandle('ResizeTR', left + width, top);
  PlaceHandle('ResizeBL', left, top + height);
  PlaceHandle('ResizeBR', left + width, top + height);
}

function PlaceHandle(id, x, y) {
  var handle = El(id);
  if (!handle) return;
  handle.style.left = Math.round(x - 5) + 'px';
  handle.style.top = Math.round(y - 5) + 'px';
}

function HideHandles() {
  ['ResizeTL', 'ResizeTR', 'ResizeBL', 'ResizeBR'].forEach(function (id) {
    var handle = El(id);
    if (handle) { handle.style.left = '-1000px'; handle.style.top = '0px'; }
  });
}

function StartEditLabel() {
  timelastclick = -100;
  Navigate(CT + 'EDITELEMENT');
}

// ---------------------------------------------------------------- title commands

function NonEditingProcessMessagesFromTitle() {
  var title = TitleText();
  if (title.indexOf('<APP>') !== 0) return;
  var command = title.substring(5);
  document.title = '';
  if (command === 'Print') { ReadyForPrint(); Navigate(CT + 'PRINT'); }
  else if (command === 'StartStopDemo') {
    if (pagetime > 2 && typeof RightClickStartStopDemo === 'function') RightClickStartStopDemo(false);
  } else if (command === 'TellAboutEdit') { scrolltextstring = 'not editing'; }
  else if (command === 'AddText') { EnterAddTextMode(); }
  else if (command === 'CheckSize' || command === 'CheckSizeWithResend') { /* nothing to size */ }
}

function EnterAddTextMode() {
  PresentFunction = 'OnscreenStartAddText';
  scrolltextstring = 'Click Background for position of Upper Left Corner of New Text';
}

function SynchroniseTextAreaSizeandPosWithSubjectRelativeTo() {
  var area = El('TA'), shape = SubjectRelativeTo;
  if (!area || !shape) return;
  area.style.width = Math.round(StylePx(shape, 'width') * 3 / 2) + 'px';
  area.style.height = Math.round(StylePx(shape, 'height') * 3 / 2) + 'px';
  area.style.left = Math.round(StylePx(shape, 'left')) + 'px';
  area.style.top = Math.round(StylePx(shape, 'top') + StylePx(shape, 'height')) + 'px';
}

function MoveFocustoDictateTextArea() {
  var area = El('TA');
  if (!area) return;
  if (ChildTextEditing) area.value = ChildTextEditing.innerText;
  SynchroniseTextAreaSizeandPosWithSubjectRelativeTo();
  area.focus();
  area.select();
}

// ---------------------------------------------------------------- fast messages

// Reads "<TAG>value</TAG>" at position p of the message; null when absent.
function ReadItem(message, p) {
  if (message.charAt(p) !== '<') return null;
  var close = message.indexOf('>', p);
  if (close < 0) return null;
  var tag = message.substring(p + 1, close);
  var end = message.indexOf('</' + tag + '>', close + 1);
  if (end < 0) return null;
  return { tag: tag, value: message.substring(close + 1, end), next: end + tag.length + 3 };
}

// The second value of a pair: the opening tag's name is not checked, only its length.
function ReadPairValue(message, p, firstTag) {
  var yTag = firstTag.indexOf('X') >= 0 ? firstTag.replace('X', 'Y') : firstTag.replace('x', 'y');
  var start = p + yTag.length + 2;
  var end = message.indexOf('</' + yTag + '>', start);
  if (end < 0) return null;
  return { value: message.substring(start, end), next: end + yTag.length + 3 };
}

function NumberOf(text) { var n = parseFloat(text); return isNaN(n) ? 0 : n; }

function ProcessFastMessagesOnClick() {
  var message = TitleText();
  if (message.indexOf('<FM>') !== 0) {
    ShowPageMessage('mess fail 3');
    SendRedraw('<FM>ABSENT', 'mess fail 3');
    return;
  }
  var selected = null, p = 4;
  try {
    while (p < message.length) {
      var itemStart = p;
      var item = ReadItem(message, p);
      if (!item) { UnrecognisedFastMessage(message.substring(itemStart)); break; }
      var tag = item.tag, value = item.value;
      p = item.next;
      if (tag === 'E') {
        selected = El(value);
        if (!selected) {
          ShowPageMessage('Did not find element\n' + value);
          SendRedraw('', 'Did not find element ' + value);
          break;
        }
      } else if (tag === 'SetReturn') { ReturnFunctionIndicator = parseInt(value, 10) || 0; }
      else if (tag === 'X' || tag === 'XPos' || tag === 'NX' || tag === 'dx') {
        var pair = ReadPairValue(message, p, tag);
        if (!pair) { UnrecognisedFastMessage(message.substring(itemStart)); break; }
        p = pair.next;
        var target = tag === 'NX' ? SubjectRelativeTo : selected;
        if (!target) continue;
        if (tag === 'dx') {
          target.style.left = (StylePx(target, 'left') * 3 / 4 + NumberOf(value)) + 'pt';
          target.style.top = (StylePx(target, 'top') * 3 / 4 + NumberOf(pair.value)) + 'pt';
        } else {
          target.style.left = NumberOf(value) + 'pt';
          target.style.top = NumberOf(pair.value) + 'pt';
        }
      } else if (tag === 'fX' || tag === 'mX' || tag === 'tX' || tag === 'lfX' || tag === 'ltX') {
        var point = ReadPairValue(message, p, tag);
        if (!point) { UnrecognisedFastMessage(message.substring(itemStart)); break; }
        p = point.next;
        var text = NumberOf(value) + 'pt,' + NumberOf(point.value) + 'pt';
        if (tag === 'fX' || tag === 'lfX') SetAttr(selected, 'from', text);
        else if (tag === 'mX') SetAttr(selected, 'control1', text);
        else if (tag === 'tX') { SetAttr(selected, 'to', text); SetAttr(selected, 'control2', text); }
        else {
          SetAttr(selected, 'to', text);
          var path = VmlChild(selected, 'textpath', false);
          if (path) SetAttr(path, 'string', path.getAttribute('string') || '');
        }
      } else if (tag === 'Pts') { SetAttr(selected, 'points', value); }
      else if (tag === 'FinishEditText') {
        FinishEditingLastTextBoxIfWasOne();
        OnscreenDlgActivatedTF = false;
        NavigateTo(CT + 'UrgentFINISHONSCREENEDIT');
      } else if (tag === 'InsertText') {
        if (ChildTextEditing) {
          ChildTextEditing.innerHTML = value;
          MakeSubObjectsSelectableandEditable();
          CalculateNewShapeSIZEandImplement();
        }
      } else if (tag === 'Resize') {
        var parts = value.split('*');
        if (!selected) { SendRedraw('ELEMENTNOTFOUNDFORRESIZE', 'resize'); break; }
        selected.style.left = NumberOf(parts[0]) + 'pt';
        selected.style.top = NumberOf(parts[1]) + 'pt';
        selected.style.width = NumberOf(parts[2]) + 'pt';
        selected.style.height = NumberOf(parts[3]) + 'pt';
      } else if (tag === 'InitUnselect') { MakeAllUnselectable(); }
      else if (tag === 'ReValidate') { /* accepted, nothing to do */ }
      else if (tag === 'StartAddGraphic') { StartAddGraphicMode(false); }
      else if (tag === 'Reass') {
        if (selected) {
          SubjectRelativeTo = selected;
          NumberofSubjectRelativeTo = ElementNumber(selected);
          ParentofSubjectRelativeTo = selected.parentElement;
          PresentFunction = 'reassociateelement';
          scrolltextstring = 'Please Click on a Textbox to own Objects (graphics etc)';
        }
        break;
      } else if (tag === 'TBxOHtml') { ReplaceEditedTextbox(value); }
      else if (tag === 'CEditTxtActive') {
        OnscreenDlgActivatedTF = value === 'true';
        StartEditInFlight = false;
      } else if (tag === 'InnerHTML' || tag === 'OuterHTML') {
        if (selected) {
          if (tag === 'InnerHTML') selected.innerHTML = value; else selected.outerHTML = value;
        }
        if (PresentFunction === 'moveelement' && !dragging) PresentFunction = 'nil';
      } else if (tag === 'Rename') { if (selected) selected.id = value + pagetime; }
      else if (tag === 'CMD') { if (value === 'FinishHighlight') FinishHighlight(selected); }
      else if (tag === 'XCursor') { XClick = NumberOf(value); }
      else if (tag === 'YCursor') { YClick = NumberOf(value); }
      else if (tag === 'ElemFocus') {
        var box = El('text' + value);
        if (box) {
          FinishEditingLastTextBoxIfWasOne();
          ChangeSubjectRelativeTo(box, -1);
          StartOnscreenEditMode();
        }
      } else if (tag === 'NotClickedOn') { IDTextElementLastClicked = ''; tLastFocussedonTextbox = -100; }
      else { UnrecognisedFastMessage(message.substring(itemStart)); break; }
    }
  } finally {
    // A size check asked for while the message was being read (the title was
    // the message, so it could not be written then) is left in its place.
    var sizeCheck = SizeCheckAfterFastMessage;
    SizeCheckAfterFastMessage = false;
    if (TitleText() === message) document.title = sizeCheck ? '<APP>CheckSize' : '';
  }
}

function UnrecognisedFastMessage(rest) {
  ShowPageMessage('unrecognised command\n' + rest);
  SendRedraw('UNRECOGNISEDCOMMAND', rest.substring(0, 40));
}

// "<TBxOHtml>": the program's new HTML of the edited textbox (after an undo or
// redo while editing). The box is found again, and the end of editing acts on
// the new box, not on the one that was replaced.
function ReplaceEditedTextbox(html) {
  var parent = ParentofSubjectRelativeTo;
  var number = NumberofSubjectRelativeTo;
  if (!parent) return;
  parent.innerHTML = html;
  SubjectRelativeTo = El('text' + number);
  ChildTextEditing = El('textdiv' + number);
  if (TextSubjectLastEdited && !TextSubjectLastEdited.isConnected) {
    TextSubjectLastEdited = SubjectRelativeTo;
    TextChildofSubjectLastEdited = ChildTextEditing;
  }
  if (ChildTextEditing) {
    ChildTextEditing.contentEditable = 'true';
    MakeSubObjectsSelectableandEditable();
  }
  AskForSizeCheck();
}

// The page asks itself for a size check through the title. While a fast
// message is in the title the request waits until the message has been read.
function AskForSizeCheck() {
  if (TitleText().indexOf('<FM>') === 0) SizeCheckAfterFastMessage = true;
  else SetTitle('<APP>CheckSize');
}

function UpdateSubjectRelativeToandChildren() {
  if (!NumberofSubjectRelativeTo) return;
  var kind = SubjectRelativeTo ? ElementKind(SubjectRelativeTo) : 'text';
  var id = kind === 'connect' ? 'connect1_' + NumberofSubjectRelativeTo : kind + NumberofSubjectRelativeTo;
  var element = El(id);
  if (!element) return;
  SubjectRelativeTo = element;
  ParentofSubjectRelativeTo = element.parentElement;
  if (IsTextShape(element)) ChildTextEditing = El('textdiv' + NumberofSubjectRelativeTo);
}

function ProcessMessagesFromTitle() {
  var title = TitleText();
  if (title.indexOf('<APP>') !== 0) return;
  var command = title.substring(5);
  document.title = '';
  var shape = SubjectRelativeTo, div = ChildTextEditing;
  if (command === 'MultiConnectStart') MultiConnectTF = true;
  else if (command === 'MultiConnectStop') MultiConnectTF = false;
  else if (command.indexOf('ConfirmingSIZERECIEVED') === 0) {
    var n = command.substring(22).trim().split(/\s+/).map(function (v) { return parseInt(v, 10); });
    if (div && shape && n.length === 4 && n[0] === div.clientWidth && n[1] === div.clientHeight &&
        n[2] === StylePt(shape, 'width') && n[3] === StylePt(shape, 'height')) {
      LastAppKnownChildTextWidthinPx = n[0]; LastAppKnownChildTextHeightinPx = n[1];
      LastAppKnownShapeWidthinPt = n[2]; LastAppKnownShapeHeightinPt = n[3];
    }
  } else if (command.indexOf('Gradient*') === 0) {
    var type = command.substring(9);
    var fill = VmlChild(shape, 'fill', true);
    var wasSolid = FillIsSolid(shape);
    SetAttr(fill, 'type', type);
    if (wasSolid && type.toLowerCase() !== 'solid') {
      var ex = VmlChild(shape, 'extrusion', true);
      SetAttr(ex, 'backdepth', '2');
      SetAttr(ex, 'skewangle', '225');
    }
  } else if (command.indexOf('RefinedHTML') === 0) {
    if (div) { div.innerHTML = command.substring(11); div.contentEditable = 'true'; CalculateNewShapeSIZEandImplement(); }
  } else if (command === 'JustifyLeft' || command === 'JustifyRight' || command === 'JustifyCenter') {
    ExecCommandinHTML(command);
  } else if (command.indexOf('Shape*') === 0) {
    ChangeShapeTag(command.substring(6));
  } else if (command === 'CheckSizeWithResend' || command === 'CheckSize') {
    CalculateNewShapeSIZEandImplement();
    MakeSubObjectsSelectableandEditable();
  } else if (command === 'Print') { ReadyForPrint(); Navigate(CT + 'PRINT'); }
  else if (command === 'AddText') { EnterAddTextMode(); }
  else if (command === 'AddConnectTO' || command === 'AddConnect') {
    var number = NumberofSubjectRelativeTo;
    if (MarkConnectorTO !== 'nil' || MarkConnectorFROM !== 'nil') { MarkConnectorTO = 'nil'; MarkConnectorFROM = 'nil'; }
    else if (command === 'AddConnectTO') MarkConnectorTO = number;
    else MarkConnectorFROM = number;
  } else if (command.indexOf('FixorFreeTableWidth') === 0) {
    var fixed = parseInt(command.substring(19), 10);
    if (div && fixed !== -1 && !isNaN(fixed)) {
      div.style.width = fixed + 'px';
      div.removeAttribute('noWrap');
      div.style.whiteSpace = 'normal';
      SetTitle('<APP>CheckSize');
    }
  } else if (command.indexOf('NewFreeShapeWidthinPt') === 0) {
    var free = parseInt(command.substring(21), 10);
    if (div && !isNaN(free)) {
      div.style.width = free + 'px';
      div.setAttribute('noWrap', 'true');
      div.style.whiteSpace = 'nowrap';
      SetTitle('<APP>CheckSize');
    }
  } else if (command.indexOf('DepthShadow') === 0) {
    SetAttr(VmlChild(shape, 'extrusion', true), 'backdepth', (NumberOf(command.substring(11)) * 3 / 4) + 'px');
  } else if (command.indexOf('AngleShadow') === 0) {
    SetAttr(VmlChild(shape, 'extrusion', true), 'skewangle', command.substring(11));
  } else if (command.indexOf('BGColor') === 0) {
    SetAttr(shape, 'fillcolor', command.substring(7));
  } else if (command === 'ForceResend') {
    LastAppKnownChildTextHeightinPx = -1;
    SetTitle('<APP>CheckSize');
  } else if (command === 'ShowWidthHeight' || command === 'ShowHTML' || command === 'ShowSubjectHTML' ||
             command === 'ShowTextRange') {
    /* diagnostics only developers used */
  } else if (command === 'StartStopDemo' || command === 'TellAboutEdit') {
    /* understood only while no textbox is edited: dropped, the editing goes on */
  } else {
    ShowPageMessage('unrecognised command\n' + command);
    SendRedraw('UNRECOGNISEDCOMMAND', command.substring(0, 40));
  }
}

// Replaces a shape's VML tag (rect, roundrect, oval) keeping its attributes and content.
function ChangeShapeTag(tag) {
  var shape = SubjectRelativeTo;
  if (!shape || !/^[a-z]+$/i.test(tag)) return;
  var replacement = document.createElement('v:' + tag.toLowerCase());
  for (var i = 0; i < shape.attributes.length; i++) {
    replacement.setAttribute(shape.attributes[i].name, shape.attributes[i].value);
  }
  Array.prototype.slice.call(shape.childNodes).forEach(function (child) {
    // the renderer's drawing belongs to the old shape; the new one gets its own
    if (child.nodeType === 1 && child.hasAttribute('data-vml-drawing')) return;
    replacement.appendChild(child);
  });
  shape.parentNode.replaceChild(replacement, shape);
  SubjectRelativeTo = replacement;
  if (TextSubjectLastEdited === shape) TextSubjectLastEdited = replacement;
  SetTitle('<APP>CheckSize');
}

// ---------------------------------------------------------------- keys

function KeyIs(evt, letter) { return (evt.key || '').toLowerCase() === letter; }

// Installed on the document's key-down (and called from the body's
// onkeydown): one event is handled once however many handlers call it.
function CheckKey(evt) {
  evt = evt || window.event;
  if (!evt) return true;
  if (evt.LanternHandled) return ReturnValue;
  evt.LanternHandled = true;
  ReturnValue = true;
  if (EditingTF) { ProcessKeyDown(evt); return ReturnValue; }
  var ctrl = evt.ctrlKey || evt.metaKey;
  var command = null;
  if ((ctrl && KeyIs(evt, 'n')) || (evt.altKey && KeyIs(evt, 'n'))) command = 'JUMPNEWCARD';
  else if (ctrl && KeyIs(evt, 'c')) { SelectCommand('Copy'); ReturnValue = false; }
  else if (ctrl && KeyIs(evt, 'x')) { SelectCommand('Cut '); ReturnValue = false; }
  else if (ctrl && KeyIs(evt, 'v')) { ShowPageMessage('Paste function: Right Click -> paste'); ReturnValue = false; }
  else if (ctrl && KeyIs(evt, 'm')) command = 'ONSCREENNEWSUBJECTTEXTBOX';
  else if (ctrl && KeyIs(evt, 'j')) command = 'JOINLASTTEXTTONEWTEXTTOGGLE';
  else if (ctrl && KeyIs(evt, 'y')) command = 'REDO';
  else if (ctrl && KeyIs(evt, 'z')) command = evt.shiftKey ? 'REDO' : 'UNDO';
  else if (evt.key === 'Delete') { SelectCommand('Del '); ReturnValue = false; }
  else if (ctrl && /^[pshdlroetga]$/.test((evt.key || '').toLowerCase())) ReturnValue = false;
  if (command) { NavigateTo(CT + command); ReturnValue = false; }
  if (!ReturnValue && evt.preventDefault) evt.preventDefault();
  return ReturnValue;
}

function ProcessKeyDown(evt) {
  evt = evt || window.event;
  if (!evt) return true;
  evt.LanternHandled = true;
  ReturnValue = true;
  if (!EditingTF) return true;
  var ctrl = evt.ctrlKey || evt.metaKey, key = evt.key || '', lower = key.toLowerCase();
  var command = null;
  if (evt.altKey && !ctrl) {
    if (key === 'ArrowLeft') command = 'ALTLEFT';
    else if (key === 'ArrowUp') command = 'ALTUP';
    else if (key === 'ArrowRight') command = 'ALTRIGHT';
    else if (key === 'ArrowDown') command = 'ALTDOWN';
    else if (lower === 'n') command = 'NEWCARD';
    else if (lower === 't') command = 'UrgentONSCREENCHANGESUBJECTELEVATEADDTEXTBOX';
  } else if (ctrl) {
    // Ctrl+Page Up would be Chromium's tab switch, which a page never gets.
    if (evt.shiftKey && key === 'ArrowUp') command = 'UrgentJTBPRIOR';
    else if (key === 'ArrowLeft') command = 'JTBLEFT';
    else if (key === 'ArrowUp') command = 'JTBUP';
    else if (key === 'ArrowRight') command = 'JTBRIGHT';
    else if (key === 'ArrowDown') command = 'JTBDOWN';
    else if (lower === 'n') command = 'NEWCARD';
    else if (lower === 'c' || lower === 'x') return true;  // the browser copies and cuts
    else if (lower === 'v') {
      setTimeout(function () { NavigateTo(CT + 'UrgentMARKPASTEDNOTCHECKED'); }, 0);
      return true;
    } else if (lower === 'm') command = 'UrgentONSCREENCHANGESUBJECTMORE';
    else if (lower === 'j') command = 'JOINLASTTEXTTONEWTEXTTOGGLE';
    else if (lower === 'y') command = 'REDO';
    else if (lower === 'z') command = evt.shiftKey ? 'REDO' : 'UNDO';
    else if (lower === 'a') { SelectAll(); ReturnValue = false; }
    else if (lower === 'r') command = 'UrgentONSCREENCHANGESUBJECTRIGHTADDTEXTBOX';
    else if (lower === 'd') command = 'UrgentONSCREENCHANGESUBJECTDOWNADDTEXTBOX';
    else if (lower === 'l') command = 'UrgentONSCREENCHANGESUBJECTLEFTADDTEXTBOX';
    else if (lower === 't') command = 'UrgentONSCREENCHANGESUBJECTELEVATEADDTEXTBOX';
    else if (lower === 'e') {
      ReturnFunctionIndicator = (ReturnFunctionIndicator + 1) % 3;
      command = 'UrgentRETURNUPDATE' + ReturnFunctionIndicator;
    } else if (lower === 's') { Navigate(CT + 'SMARTSPLIT'); ReturnValue = false; }
    else if (lower === 'o') command = 'FOCALORGANISE';
    else if (lower === 'p') ReturnValue = false;
    else if (lower === 'h') {
      var address = window.prompt('Link address', 'http://');
      if (address) ExecCommandinHTML('CreateLink', address);
      ReturnValue = false;
    }
  } else if (key === 'Enter') {
    if (ReturnFunctionIndicator > 0) command = 'UrgentRETURNFUNCTION' + ReturnFunctionIndicator;
    else { document.execCommand('insertLineBreak'); ReturnValue = false; }
  } else if (key === 'Tab') {
    document.execCommand('insertHTML', false, '&nbsp;&nbsp;&nbsp;');
    ReturnValue = false;
  }
  if (command) { NavigateTo(CT + command); ReturnValue = false; }
  if (!ReturnValue && evt.preventDefault) evt.preventDefault();
  return ReturnValue;
}

function ProcessKeyUp() {
  if (!EditingTF) return;
  ProcessMessagesFromTitle();
  CalculateNewShapeSIZEandImplement();
}

function ExecCommandinHTML(command, value) {
  try { return document.execCommand(command, false, value); } catch (e) { return false; }
}

function SelectAll() {
  var div = ChildTextEditing;
  if (!div) return;
  var range = document.createRange();
  range.selectNodeContents(div);
  var selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

function doubleclickConnect(el) {
  if (!el) return;
  NavigateTo(CT + 'DOUBLECLICKCONNECT' + el.id);
}

// Enters add-graphic mode. Called from the menu (which tells the program) and
// from the fast message "<StartAddGraphic>" (the program already knows).
function StartAddGraphicMode(tellProgram) {
  ClearContextMenus();
  FinishEditingLastTextBoxIfWasOne();
  OnscreenDlgActivatedTF = false;
  PresentFunction = 'AddGraphic';
  ScrollTextString = 'Add Graphic Mode';
  if (typeof DrawingLayerOnScreen === 'function') DrawingLayerOnScreen();
  var background = El('BlankEditBackground');
  if (background) background.style.left = '-10000px';
  if (tellProgram !== false) Navigate(CT + 'STARTINGADDGRAPHIC');
}

function SubObjects(root) { return root ? root.querySelectorAll('*') : []; }

function MakeSubObjectsSelectableandEditable() {
  var div = ChildTextEditing;
  if (!div) return;
  SetUnselectable(div, false);
  Array.prototype.forEach.call(SubObjects(div), function (el) { SetUnselectable(el, false); });
}

function MakeSubObjectsNONSelectableandNONEditable(div) {
  div = div || ChildTextEditing;
  if (!div) return;
  SetUnselectable(div, true);
  Array.prototype.forEach.call(SubObjects(div), function (el) { SetUnselectable(el, true); });
}

function MakeSubObjectsSelected() { SelectAll(); }

function MakeAllUnselectable() {
  Array.prototype.forEach.call(document.body ? document.body.querySelectorAll('*') : [], function (el) {
    if (EditingTF && ChildTextEditing && (el === ChildTextEditing || ChildTextEditing.contains(el))) return;
    SetUnselectable(el, true);
  });
}

function GetChildTextEditing() {
  var id = SubjectRelativeTo && SubjectRelativeTo.id ? SubjectRelativeTo.id.replace('text', 'textdiv') : '';
  var div = El(id);
  if (!div || div.localName !== 'div') {
    ShowPageMessage('failed to find an element');
    SendRedraw('FAILEDTOFINDELEMENTWHENGETTINGCHILDTEXT', 'text div ' + id);
    return null;
  }
  ChildTextEditing = div;
  return div;
}

// Clears the page's own furniture before the browser prints it.
function ReadyForPrint() {
  ClearContextMenus();
  var line = El('scrolltext');
  if (line) line.style.visibility = 'hidden';
  HideHandles();
  window.setTimeout(function () { if (line) line.style.visibility = 'visible'; }, 2000);
}

// The program's print operation: the page's furniture off, then the browser's print.
function PrintCard() {
  ReadyForPrint();
  window.print();
}

// The program always learns which element a command concerns: the current
// subject number is appended to every text sent through here.
function Navigate(text) {
  return NavigateTo(text + (NumberofSubjectRelativeTo || ''));
}

// ---------------------------------------------------------------- hint line

function DrawingHint() {
  var fn = typeof DrawingFunction === 'string' ? DrawingFunction : 'Nil';
  var started = typeof fromx === 'number' && fromx !== 0;
  if (fn === 'PolylineDrawing' || fn === 'MultilineDrawing') {
    return started ? 'Multi-Line Draw ...Right Click to FINISH THIS LINE  (double click to finish drawing)'
                   : 'Multi-Line Draw  (double click to finish drawing)';
  }
  if (fn === 'CircleDrawing') {
    return started ? 'Circle Draw ... Click to finish Circle, Right Click to Restart  (double click to finish drawing)'
                   : 'Circle Draw ...Left Click for Start Position. (double click to finish drawing)';
  }
  if (fn === 'RectDrawing') {
    return started ? 'Rectangle Draw ... Click to finish Rectangle, Right Click to Restart  (double click to finish drawing)'
                   : 'Rectangle Draw ...Left Click for Start Position. (double click to finish drawing)';
  }
  if (fn === 'startADDLABEL') return 'Add Label... Click on Position of CENTER of Label';
  if (fn === 'startADDIMAGE') return 'Adding Image...';
  if (fn === 'startADDSTRUCTURE') return 'Add Structure... Click on Position of CENTRE of Structure';
  return 'Add Graphic Mode - DoubleClick on background to Exit this Mode, Right click on Another Box to Change Topic';
}

function UpdateScrollText() {
  if (PresentFunction === 'nil' && !StoppedAskingForRedraw) {
    if (MultiConnectTF) scrolltextstring = 'Click on Textbox to connect TO. Right click to change subject to connect from.';
    else if (MarkConnectorFROM !== 'nil') scrolltextstring = 'Click on Textbox to connect TO.';
    else if (MarkConnectorTO !== 'nil') scrolltextstring = 'Click on Textbox to connect FROM.';
    else if (scrolltextstring !== 'Loading ....' || pagetime > 5) scrolltextstring = '';
  }
  if (pagetime % 3 === 0 && PresentFunction === 'AddGraphic') scrolltextstring = DrawingHint();
  var line = El('scrolltext');
  if (!line) return;
  if (scrolltextstring !== oldscrolltextstring) {
    line.textContent = scrolltextstring;
    oldscrolltextstring = scrolltextstring;
    scrolltextleft = 290;
  }
  if (scrolltextstring === '..') scrolltextleft = 20;
  else {
    scrolltextleft += NegativePositiveScrollTextVector;
    if (scrolltextleft <= 0) NegativePositiveScrollTextVector = 10;
    else if (scrolltextleft + line.offsetWidth > 1000) NegativePositiveScrollTextVector = -10;
  }
  // The line is fixed to the window (card_page.css): the top is in the window.
  line.style.left = scrolltextleft + 'px';
  line.style.top = (PresentFunction === 'reassociateelement' ? 300 : 10) + 'px';
}

// ---------------------------------------------------------------- subject

function IsShapeHalfDrawn() {
  return typeof fromx === 'number' && fromx !== 0 && typeof DrawingFunction === 'string' &&
         (DrawingFunction === 'CircleDrawing' || DrawingFunction === 'RectDrawing' ||
          DrawingFunction === 'MultilineDrawing' || DrawingFunction === 'PolylineDrawing');
}

function ChangeSubjectRelativeTo(el, number) {
  if (!el) return;
  var computed = ElementNumber(el);
  if (number === -1 || number === '-1' || number === undefined) number = computed;
  if (String(number) !== computed) { SendRedraw('CHANGINGSUBJECTRELATIVETOTOSAMENUMBER', el.id); return; }
  var draggedCurve = dragging && ElementKind(el) === 'connect';
  if ((EditingTF && !draggedCurve) || IsShapeHalfDrawn()) return;
  if (el.id === 'SelectOverRect' || /^Resize(TL|TR|BL|BR)$/.test(el.id)) return;
  // The program reads the subject textbox back from the title with the drawing
  // data. A title command or drawing command ("*...") that the page has not
  // read yet is left as it is.
  var title = TitleText();
  if (IsTextShape(el) && title.indexOf('<APP>') !== 0 && title.charAt(0) !== '*') {
    AppendTitle('<S>' + computed + '</S>');
  }
  if (SubjectRelativeTo && SubjectRelativeTo !== el && SubjectRelativeTo.style) {
    SubjectRelativeTo.style.visibility = 'visible';
  }
  SubjectRelativeTo = el;
  NumberofSubjectRelativeTo = computed;
  ParentofSubjectRelativeTo = el.parentElement;
  if (IsTextShape(el)) ChildTextEditing = El('textdiv' + computed);
}
