// Lantern card page drawing program: lines, arrows, circles, rectangles,
// free drawing, labels, pictures and structures in add-graphic mode.
//
// The drawing layer DrawingDiv is moved over the card while add-graphic mode
// lasts. What is drawn stays on the page only as a sketch: the points go into
// the document title ("<Polyline><sX>..</sX><sY>..</sY><X>..</X><Y>..</Y>
// </Polyline>", in points) and the finished shapes are sent as commands; the
// program stores them and draws the card again. Shares the globals of
// card_page.js.

var DrawingFunction = 'Nil', PosDiv = 'offscreen', oldPosDiv = 'offscreen';
var fromx = 0, fromy = 0, tox = 0, toy = 0, Ofromx = -1, PolylinePoints = '';
var L = null, OL = null, C = null, Rect = null;
var WithArrowTF = false, WithFillTF = false, PColor = '#000000', PWidth = '6', BoxColor = 'Black';
var ResizeX = 0, ResizeY = 0, ResizeWidth = 0, ResizeHeight = 0;
var tTimecounter = 0, tContextDrawingDiv = -1000, loopspeed = 10, tLastMouseMoveDraw = 0;
var XCorr = 1, YCorr = 1, YReverseContext = 0, XReverseContext = 0;
var mousemoveX = 0, mousemoveY = 0, EventXfromJavaVBScript = 0, EventYfromJavaVBScript = 0;
var FreeHandDrawing = false, MessageTimerHandle = null;

function DrawingLayer() { return El('DrawingDiv'); }

function DrawPt(px) { return Math.trunc(px * 3 / 4); }
// Further points of a line go to the title as they are, fractions included.
function PointPt(px) { return px * 3 / 4; }

function DrawingLayerOnScreen() { PosDiv = 'onscreen'; MoveDrawingLayerIfAsked(); }

function MoveDrawingLayerIfAsked() {
  if (PosDiv === oldPosDiv) return;
  oldPosDiv = PosDiv;
  fromx = 0; fromy = 0;
  var layer = DrawingLayer();
  if (layer) layer.style.left = PosDiv === 'onscreen' ? '0pt' : '-10000pt';
}

function NewVml(tag, attributes, style) {
  var shape = document.createElement('v:' + tag);
  Object.keys(attributes).forEach(function (name) { shape.setAttribute(name, attributes[name]); });
  shape.setAttribute('style', 'position:absolute;left:0px;top:0px;' + (style || ''));
  var layer = DrawingLayer();
  if (layer) layer.appendChild(shape);
  return shape;
}

function PenAttributes() { return { strokecolor: PColor, strokeweight: PWidth + 'pt' }; }

function HideShape(shape) { if (shape && shape.style) shape.style.visibility = 'hidden'; }

// ---------------------------------------------------------------- timer

function MessageTimerLoop() {
  if (MessageTimerHandle !== null) { clearTimeout(MessageTimerHandle); MessageTimerHandle = null; }
  try {
    tTimecounter += 1;
    MoveDrawingLayerIfAsked();
    if (DrawingFunction === 'Resizing') {
      DrawRectangle(ResizeX * 3 / 4, ResizeY * 3 / 4, ResizeWidth * 3 / 4, ResizeHeight * 3 / 4);
      DrawingFunction = 'Nil';
    }
    if (tTimecounter - tContextDrawingDiv === 100) {
      var menu = El('contextDrawingDiv');
      if (menu) menu.style.left = '-10000pt';
    }
    if (tTimecounter % 4 === 0) VCheckTitleMessages();
  } catch (e) {
    ErrorSetting(e && e.message ? e.message : String(e), 'MessageTimerLoop', 0);
  } finally {
    MessageTimerHandle = setTimeout(MessageTimerLoop, loopspeed);
  }
}

// The testing frame: four 3-point lines around the given rectangle (points).
function DrawRectangle(x, y, width, height) {
  var corners = [[x, y, x + width, y], [x + width, y, x + width, y + height],
                 [x + width, y + height, x, y + height], [x, y + height, x, y]];
  corners.forEach(function (c) {
    var line = document.createElement('v:line');
    line.setAttribute('from', c[0] + 'pt,' + c[1] + 'pt');
    line.setAttribute('to', c[2] + 'pt,' + c[3] + 'pt');
    line.setAttribute('strokecolor', BoxColor);
    line.setAttribute('strokeweight', '3pt');
    line.setAttribute('style', 'position:absolute;left:0px;top:0px;z-index:5');
    document.body.appendChild(line);
  });
}

function VCheckTitleMessages() {
  var title = TitleText();
  if (title.charAt(0) !== '*') return;
  if (title.indexOf('*<C>') === 0) {
    var colourEnd = title.indexOf('</C>'), widthStart = title.indexOf('<W>'), widthEnd = title.indexOf('</W>');
    if (colourEnd > 0 && widthStart > 0 && widthEnd > widthStart) {
      PColor = title.substring(4, colourEnd);
      PWidth = title.substring(widthStart + 3, widthEnd);
      [L, C, Rect].forEach(function (shape) {
        if (shape) { shape.setAttribute('strokecolor', PColor); shape.setAttribute('strokeweight', PWidth + 'pt'); }
      });
    }
    document.title = title.substring(1);
    return;
  }
  var starts = {
    '*startLINEDRAWING': function () { startMULTILINEDRAWING(false); },
    '*startARROWDRAWING': function () { startMULTILINEDRAWING(true); },
    '*startCIRCLEDRAWING': function () { startCIRCLEDRAWING(false); },
    '*startFILLCIRCLEDRAW': function () { startCIRCLEDRAWING(true); },
    '*startRECTDRAWING': function () { startRECTDRAWING(false); },
    '*startFILLRECTDRAW': function () { startRECTDRAWING(true); },
    '*startFREEDRAWING': startFREEDRAWING,
    '*startADDLABEL': startADDLABEL,
    '*startADDIMAGE': startADDIMAGE,
    '*startADDSTRUCTURE': startADDSTRUCTURE
  };
  var start = starts[title];
  if (!start) return;
  document.title = '';
  start();
}

// ---------------------------------------------------------------- tools

// Starting a tool ends the previous one: a half-drawn shape is dropped and
// the last line of an arrow gets its head.
function FinishOldDrawingMode() {
  if (fromx !== 0) {
    HideShape(L); HideShape(C); HideShape(Rect);
    if (DrawingFunction === 'MultilineDrawing' || DrawingFunction === 'PolylineDrawing') {
      AppendTitle('</Polyline>');
    }
  }
  if (WithArrowTF && OL) SetAttr(VmlChild(OL, 'stroke', true), 'endarrow', 'open');
  fromx = 0; fromy = 0; L = null; OL = null; C = null; Rect = null;
  FreeHandDrawing = false;
}

function StartTool(name) {
  FinishOldDrawingMode();
  DrawingFunction = name;
  WithArrowTF = false; WithFillTF = false;
  DrawingLayerOnScreen();
}

function startMULTILINEDRAWING(withArrow) { StartTool('MultilineDrawing'); WithArrowTF = !!withArrow; }
function startCIRCLEDRAWING(withFill) { StartTool('CircleDrawing'); WithFillTF = !!withFill; }
function startRECTDRAWING(withFill) { StartTool('RectDrawing'); WithFillTF = !!withFill; }
function startFREEDRAWING() { StartTool('PolylineDrawing'); }
function startADDLABEL() { StartTool('startADDLABEL'); }
function startADDSTRUCTURE() { StartTool('startADDSTRUCTURE'); }
function startADDIMAGE() {
  StartTool('startADDIMAGE');
  NavigateTo(CT + 'ADDIMAGE1*1');
}

// ---------------------------------------------------------------- mouse

function DrawEvent(evt) {
  evt = evt || window.event;
  if (evt) RecordEventPosition(evt);
  EventXfromJavaVBScript = PageEventX; EventYfromJavaVBScript = PageEventY;
  return evt;
}

function drawmouseover() { /* the layer keeps its own cursor (card_page.css) */ }

function drawtextmousedown(evt) { drawmousedown(evt); }

function drawmousedown(evt) {
  evt = DrawEvent(evt);
  if (IsSecondOfDouble(evt)) return;
  var x = PageEventX, y = PageEventY;
  if (IsRightPress(evt)) {
    if (DrawingFunction === 'MultilineDrawing') RightClickDuringMultilineDrawing();
    else if (DrawingFunction === 'PolylineDrawing' || FreeHandDrawing) RightClickDuringPolylineDrawing();
    else if (DrawingFunction === 'CircleDrawing') RightClickDuringCircleDrawing();
    else if (DrawingFunction === 'RectDrawing') RightClickDuringRectDrawing();
    else ShowDrawingContextMenu(evt);
    return;
  }
  if (!IsLeftPress(evt)) return;
  if (DrawingFunction === 'Nil' || DrawingFunction === 'PolylineDrawing') { StartPolyline(x, y); return; }
  if (DrawingFunction === 'MultilineDrawing') { MultilinePoint(x, y); return; }
  if (DrawingFunction === 'CircleDrawing' || DrawingFunction === 'RectDrawing') { ShapeCorner(x, y); return; }
  if (DrawingFunction === 'startADDLABEL') { ClickAddLabel(x, y); return; }
  if (DrawingFunction === 'startADDSTRUCTURE') { ClickAddStructure(x, y); return; }
}

function ShowDrawingContextMenu(evt) {
  var menu = El('contextDrawingDiv');
  if (!menu) return;
  menu.style.left = PageEventX + 'px';
  menu.style.top = PageEventY + 'px';
  tContextDrawingDiv = tTimecounter;
}

// Free drawing: press, move with the button down, release.
function StartPolyline(x, y) {
  FreeHandDrawing = true;
  fromx = x; fromy = y;
  PolylinePoints = x + ',' + y;
  AppendTitle('<Polyline><sX>' + DrawPt(x) + '</sX><sY>' + DrawPt(y) + '</sY>');
  L = NewVml('polyline', Object.assign({ points: PolylinePoints, filled: 'false' }, PenAttributes()), 'width:900pt;height:900pt');
}

function drawmousemove(evt) {
  evt = DrawEvent(evt);
  var x = PageEventX, y = PageEventY;
  mousemoveX = x; mousemoveY = y;
  if (FreeHandDrawing) {
    if (!LeftButtonHeld(evt)) { drawmouseup(evt); return; }
    PolylinePoints += ',' + x + ',' + y;
    AppendTitle('<X>' + PointPt(x) + '</X><Y>' + PointPt(y) + '</Y>');
    if (tTimecounter - tLastMouseMoveDraw >= 3 && L) { L.setAttribute('points', PolylinePoints); tLastMouseMoveDraw = tTimecounter; }
    return;
  }
  if (fromx === 0) return;
  if (DrawingFunction === 'MultilineDrawing' && L) L.setAttribute('to', x + 'px,' + y + 'px');
  else if (DrawingFunction === 'CircleDrawing' && C) StretchShape(C, x, y);
  else if (DrawingFunction === 'RectDrawing' && Rect) StretchShape(Rect, x, y);
}

function drawmouseup(evt) {
  if (!FreeHandDrawing) return;
  DrawEvent(evt);
  FreeHandDrawing = false;
  if (L) L.setAttribute('points', PolylinePoints);
  fromx = 0; fromy = 0;
  AppendTitle('</Polyline>');
  NavigateTo(CT + 'FINISHEDPOLYLINE');
}

function RightClickDuringPolylineDrawing() { if (FreeHandDrawing) drawmouseup(null); }

// Line tool: every press fixes a point; the newest line follows the mouse.
function MultilinePoint(x, y) {
  if (fromx === 0) AppendTitle('<Polyline><sX>' + DrawPt(x) + '</sX><sY>' + DrawPt(y) + '</sY>');
  else {
    AppendTitle('<X>' + PointPt(x) + '</X><Y>' + PointPt(y) + '</Y>');
    if (L) L.setAttribute('to', x + 'px,' + y + 'px');
    OL = L;
  }
  fromx = x; fromy = y;
  L = NewVml('line', Object.assign({ from: x + 'px,' + y + 'px', to: x + 'px,' + y + 'px' }, PenAttributes()));
}

function RightClickDuringMultilineDrawing() {
  if (fromx === 0) return;
  HideShape(L);
  L = null;
  if (WithArrowTF && OL) SetAttr(VmlChild(OL, 'stroke', true), 'endarrow', 'open');
  fromx = 0; fromy = 0; OL = null;
  AppendTitle('</Polyline>');
  NavigateTo(CT + 'FINISHEDPOLYLINE');
}

// Circle and rectangle tools: first press a corner, second press the other.
function ShapeCorner(x, y) {
  var circle = DrawingFunction === 'CircleDrawing';
  if (fromx === 0) {
    fromx = x; fromy = y;
    var attributes = PenAttributes();
    if (WithFillTF) attributes.fillcolor = PColor; else attributes.filled = 'false';
    if (circle) { attributes.startangle = '0'; attributes.endangle = '360'; }
    var shape = NewVml(circle ? 'arc' : 'rect', attributes, 'width:1px;height:1px');
    shape.style.left = x + 'px'; shape.style.top = y + 'px';
    if (circle) C = shape; else Rect = shape;
    return;
  }
  var left = Math.min(fromx, x), top = Math.min(fromy, y);
  var width = Math.abs(x - fromx), height = Math.abs(y - fromy);
  HideShape(circle ? C : Rect);
  if (circle) C = null; else Rect = null;
  fromx = 0; fromy = 0;
  if (width <= 2 && height <= 2) return;
  NavigateTo(CT + (circle ? 'FINISHEDCIRCLE' : 'FINISHEDRECT') + '<sX>' + DrawPt(left) + '</sX><sY>' + DrawPt(top) +
             '</sY><fX>' + DrawPt(width) + '</fX><fY>' + DrawPt(height) + '</fY>');
}

function StretchShape(shape, x, y) {
  shape.style.left = Math.min(fromx, x) + 'px';
  shape.style.top = Math.min(fromy, y) + 'px';
  shape.style.width = Math.max(1, Math.abs(x - fromx)) + 'px';
  shape.style.height = Math.max(1, Math.abs(y - fromy)) + 'px';
}

function RightClickDuringCircleDrawing() { HideShape(C); C = null; fromx = 0; fromy = 0; }
function RightClickDuringRectDrawing() { HideShape(Rect); Rect = null; fromx = 0; fromy = 0; }

function ClickAddLabel(x, y) { NavigateTo(CT + 'ADDLABEL' + DrawPt(x) + '*' + DrawPt(y)); }
function ClickAddStructure(x, y) { Navigate(CT + 'ADDELEMENTstructure' + DrawPt(x) + '*' + DrawPt(y) + '*'); }

function drawdoubleclick() {
  FinishOldDrawingMode();
  DrawingFunction = 'ExitDraw';
  PosDiv = 'offscreen';
}

function redrawafterdrop(evt) {
  evt = evt || window.event;
  if (evt && evt.preventDefault) evt.preventDefault();
  ShowPageMessage('Quitting AddGraphic Mode. Please try drag and Drop Again.');
  DrawingFunction = 'ExitDraw';
  PosDiv = 'offscreen';
  SendRedraw('', 'drop on the drawing layer');
}

function makedrawingdiveditableandselectable() {
  var layer = DrawingLayer();
  if (layer) { layer.contentEditable = 'true'; SetUnselectable(layer, false); }
}

function contextUNDO() {
  var menu = El('contextDrawingDiv');
  if (menu) menu.style.left = '-10000pt';
  NavigateTo(CT + 'UNDO');
}
