// Draws the VML shapes of a Lantern page in a browser that has no VML.
//
// Card and record pages keep their VML text (<v:rect>, <v:curve>, ...). The
// HTML parser turns those tags into unknown elements named "v:rect" and so on;
// this script leaves them where they are, with their ids, styles and event
// attributes, and puts a drawing inside each shape: an <svg> (or an <img> for
// v:image) marked data-vml-drawing. The shape element keeps its own CSS box
// (style left/top/width/height), so the page script moves and sizes shapes as
// before; mouse events on the drawing bubble to the shape's own handlers.
// Lines, polylines and curves are drawn in the coordinates of their box, which
// is not an area of the page: they get no box, and each drawing reaches a
// margin beyond what it draws, so the page scrolls just past its content.
//
// A MutationObserver re-draws a shape whenever the page changes it or one of
// its parts (v:fill, v:stroke, v:extrusion, v:shadow, v:textpath), and draws
// every shape that arrives later (body replaced, outerHTML set, new lines
// added while drawing). A media OBJECT becomes an <audio> or <video> element.
//
// HTML read back for the program must not carry the drawings: use
// VML.cleanHTML(element, outer) in place of innerHTML/outerHTML.
//
// Scripts may also use IE-style properties on shapes (el.strokecolor,
// el.from, el.stroke.dashstyle, el.fill.type, el.extrusion.on, ...); each is
// a plain attribute underneath.
(() => {
  'use strict';
  if (window.VML) return;

  const SVG_NS = 'http://www.w3.org/2000/svg';
  const SHAPES = new Set(['v:rect', 'v:roundrect', 'v:oval', 'v:arc', 'v:line',
                          'v:polyline', 'v:curve', 'v:image']);
  const PARTS = new Set(['v:fill', 'v:stroke', 'v:extrusion', 'v:shadow',
                         'v:textpath', 'v:path', 'v:imagedata']);
  const MARK = 'data-vml-drawing';
  // Shapes drawn in the coordinates of their box rather than filling it.
  const OPEN_SHAPES = new Set(['v:line', 'v:polyline', 'v:curve']);
  // Room left beyond a drawing: each drawing's SVG box reaches that much
  // further than what it draws (it takes no clicks there), so a page scrolls
  // to a little beyond its furthest shape and no further.
  const MARGIN = 40;
  // Attributes the pages change that never alter a drawing: a change of one
  // of these redraws nothing.
  const UNDRAWN = new Set(['unselectable', 'contenteditable', 'title', 'tabindex']);
  const AUDIO_ENDINGS = new Set(['wav', 'mp3', 'mid', 'midi', 'wma', 'ogg', 'oga',
                                 'aac', 'm4a', 'flac', 'au', 'aif', 'aiff', 'opus']);

  // ---- values -------------------------------------------------------------

  const PX_PER_UNIT = { px: 1, pt: 4 / 3, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4, em: 16 };

  // A VML length ("2pt", "5px", "0.1in", "7") in pixels; unitless counts as px.
  function lengthPx(text, fallback) {
    if (text == null) return fallback;
    const m = /^\s*([-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?)\s*([a-z]*)\s*$/i.exec(String(text));
    if (!m) return fallback;
    const factor = PX_PER_UNIT[m[2].toLowerCase()] ?? 1;
    return parseFloat(m[1]) * factor;
  }

  // A list of lengths separated by commas and/or blanks ("10pt,20pt 30pt,4pt").
  function lengthList(text, unitScale) {
    if (!text) return [];
    return String(text).trim().split(/[\s,]+/).filter(Boolean).map((token) => {
      const hasUnit = /[a-z]\s*$/i.test(token);
      const value = lengthPx(token, 0);
      return hasUnit || !unitScale ? value : value * unitScale;
    });
  }

  function pointList(text, scale) {
    const numbers = lengthList(text, scale);
    const points = [];
    for (let i = 0; i + 1 < numbers.length; i += 2) points.push([numbers[i], numbers[i + 1]]);
    return points;
  }

  // "20%", "0.2" and the 16.16 fixed form "13107f" all mean one fifth.
  function fraction(text, fallback) {
    if (text == null || text === '') return fallback;
    const s = String(text).trim();
    const n = parseFloat(s);
    if (Number.isNaN(n)) return fallback;
    if (s.endsWith('%')) return n / 100;
    if (/f$/i.test(s)) return n / 65536;
    return n;
  }

  function flag(text, fallback) {
    if (text == null || text === '') return fallback;
    const s = String(text).trim().toLowerCase();
    if (['t', 'true', 'on', '1', 'yes'].includes(s)) return true;
    if (['f', 'false', 'off', '0', 'no'].includes(s)) return false;
    return fallback;
  }

  // VML colours may carry extras ("#E0E0E0 [4]", "fill darken(50)"); keep the colour.
  function colour(text, fallback) {
    if (text == null) return fallback;
    const m = /^\s*(#[0-9a-f]{3,8}\b|rgb\([^)]*\)|[a-z]+)/i.exec(String(text));
    if (!m || /^(fill|line|none)$/i.test(m[1])) return fallback;
    return m[1];
  }

  function angleDegrees(text, fallback) {
    const n = parseFloat(text);
    return Number.isNaN(n) ? fallback : n;
  }

  // ---- reading a shape ----------------------------------------------------

  function isVml(node) {
    return node && node.nodeType === 1 && node.localName.startsWith('v:');
  }

  // The parts of a shape. The HTML parser does not close "<v:fill ... />", so
  // later parts and even the v:textbox may sit inside an earlier part; they
  // still belong to the shape. A nested shape or the textbox's content does not.
  function partsOf(shape) {
    const parts = [];
    let textbox = null;
    const walk = (parent) => {
      for (const child of parent.children) {
        const name = child.localName;
        if (child.hasAttribute(MARK) || SHAPES.has(name)) continue;
        if (name === 'v:textbox') { textbox = textbox || child; continue; }
        if (PARTS.has(name)) { parts.push(child); walk(child); }
      }
    };
    walk(shape);
    return { parts, textbox };
  }

  // Several parts of one kind add up ("<v:stroke endcap=.../><v:stroke endarrow=.../>").
  function mergedPart(parts, name) {
    const merged = {};
    let present = false;
    for (const part of parts) {
      if (part.localName !== name) continue;
      present = true;
      for (const attribute of part.attributes) merged[attribute.name] = attribute.value;
    }
    return present ? merged : null;
  }

  function ownerShape(node) {
    for (let n = node; n && n.nodeType === 1; n = n.parentElement) {
      if (n.hasAttribute && n.hasAttribute(MARK)) return null;
      if (SHAPES.has(n.localName)) return n;
      if (n.localName === 'v:textbox') return null;
    }
    return null;
  }

  // The shape's size in pixels. A size given in the shape's own style in an
  // absolute unit is taken from there: asking the browser would lay out the
  // page, each time a page change has left it to be laid out again.
  function boxSize(shape) {
    const w = givenLength(shape.style.width);
    const h = givenLength(shape.style.height);
    if (w !== null && h !== null) return { w, h };
    const style = getComputedStyle(shape);
    return { w: w ?? (parseFloat(style.width) || 0), h: h ?? (parseFloat(style.height) || 0) };
  }

  function givenLength(text) {
    const m = /^(\d+(?:\.\d*)?|\.\d+)(px|pt|pc|in|cm|mm)$/i.exec(text);
    return m ? parseFloat(m[1]) * PX_PER_UNIT[m[2].toLowerCase()] : null;
  }

  // coordsize/coordorigin turn unitless coordinates into pixels of the box.
  function coordinateMapping(shape, box) {
    const size = lengthList(shape.getAttribute('coordsize'));
    const origin = lengthList(shape.getAttribute('coordorigin'));
    if (size.length < 2 || !size[0] || !size[1]) return null;
    return { sx: box.w / size[0], sy: box.h / size[1], ox: origin[0] || 0, oy: origin[1] || 0 };
  }

  function mapPoints(points, mapping) {
    if (!mapping) return points;
    return points.map(([x, y]) => [(x - mapping.ox) * mapping.sx, (y - mapping.oy) * mapping.sy]);
  }

  // ---- building SVG -------------------------------------------------------

  let nextId = 1;
  const uid = (what) => `vmlr-${what}-${nextId++}`;

  function svgNode(name, attributes) {
    const node = document.createElementNS(SVG_NS, name);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (value != null) node.setAttribute(key, String(value));
    }
    return node;
  }

  // Dash styles as multiples of the stroke width.
  const DASHES = {
    solid: null, shortdash: [3, 1], shortdot: [1, 1], shortdashdot: [3, 1, 1, 1],
    shortdashdotdot: [3, 1, 1, 1, 1, 1], dot: [1, 3], dash: [4, 3], longdash: [8, 3],
    dashdot: [4, 3, 1, 3], longdashdot: [8, 3, 1, 3], longdashdotdot: [8, 3, 1, 3, 1, 3],
  };

  function strokeOf(shape, parts) {
    const part = mergedPart(parts, 'v:stroke') || {};
    const on = flag(part.on, flag(shape.getAttribute('stroked'), true));
    const width = Math.max(lengthPx(part.weight ?? shape.getAttribute('strokeweight'), 1), 0);
    let dash = null;
    const dashName = (part.dashstyle || '').trim().toLowerCase();
    if (dashName) {
      dash = Object.prototype.hasOwnProperty.call(DASHES, dashName)
        ? DASHES[dashName]
        : dashName.split(/[\s,]+/).map(Number).filter((n) => !Number.isNaN(n));
    }
    return {
      on,
      colour: colour(part.color ?? shape.getAttribute('strokecolor'), 'black'),
      width,
      opacity: fraction(part.opacity, 1),
      dash: dash && dash.length ? dash.map((n) => n * Math.max(width, 1)).join(' ') : null,
      cap: { flat: 'butt', square: 'square', round: 'round' }[(part.endcap || 'flat').toLowerCase()] || 'butt',
      join: { round: 'round', bevel: 'bevel', miter: 'miter' }[(part.joinstyle || 'round').toLowerCase()] || 'round',
      startArrow: (part.startarrow || 'none').toLowerCase(),
      endArrow: (part.endarrow || 'none').toLowerCase(),
      startArrowSize: [part.startarrowwidth, part.startarrowlength],
      endArrowSize: [part.endarrowwidth, part.endarrowlength],
    };
  }

  function fillOf(shape, parts, fillable) {
    const part = mergedPart(parts, 'v:fill') || {};
    const base = colour(shape.getAttribute('fillcolor'), 'white');
    return {
      on: fillable && flag(part.on, flag(shape.getAttribute('filled'), true)),
      type: (part.type || 'solid').toLowerCase(),
      colour: colour(part.color, base),
      colour2: colour(part.color2, 'white'),
      opacity: fraction(part.opacity, 1),
      opacity2: fraction(part.opacity2, fraction(part.opacity, 1)),
      angle: angleDegrees(part.angle, 0),
      focus: fraction(part.focus, 0),
      focusPosition: (part.focusposition || '0,0').split(/[\s,]+/).map((v) => fraction(v, 0)),
    };
  }

  // Gradient stops along the blend: focus 0 runs from colour2 to colour,
  // 100% reverses it, 50% puts colour2 in the middle, negative focus swaps.
  function gradientStops(fill) {
    let first = [fill.colour, fill.opacity];
    let second = [fill.colour2, fill.opacity2];
    let focus = fill.focus;
    if (focus < 0) { [first, second] = [second, first]; focus = -focus; }
    focus = Math.min(focus, 1);
    const stops = [];
    if (focus > 0) stops.push([0, first]);
    stops.push([focus, second]);
    if (focus < 1) stops.push([1, first]);
    return stops;
  }

  // Returns the SVG paint for a fill, adding a gradient to defs when needed.
  function fillPaint(fill, defs, box) {
    if (!fill.on) return { paint: 'none', opacity: 1 };
    if (fill.type !== 'gradient' && fill.type !== 'gradientradial') {
      return { paint: fill.colour, opacity: fill.opacity };
    }
    const id = uid('gradient');
    let gradient;
    if (fill.type === 'gradient') {
      // Angle 0 blends from top to bottom; positive angles turn the blend
      // counter-clockwise.
      const radians = ((fill.angle - 90) * Math.PI) / 180;
      const dx = Math.cos(radians) / 2;
      const dy = -Math.sin(radians) / 2;
      gradient = svgNode('linearGradient', {
        id, x1: 0.5 - dx, y1: 0.5 - dy, x2: 0.5 + dx, y2: 0.5 + dy,
      });
    } else {
      const [fx, fy] = [fill.focusPosition[0] ?? 0, fill.focusPosition[1] ?? 0];
      const corners = [[0, 0], [box.w, 0], [0, box.h], [box.w, box.h]];
      const radius = Math.max(...corners.map(([x, y]) => Math.hypot(x - fx * box.w, y - fy * box.h)), 1);
      gradient = svgNode('radialGradient', {
        id, gradientUnits: 'userSpaceOnUse', cx: fx * box.w, cy: fy * box.h,
        fx: fx * box.w, fy: fy * box.h, r: radius,
      });
    }
    for (const [offset, [stopColour, stopOpacity]] of gradientStops(fill)) {
      gradient.appendChild(svgNode('stop', {
        offset, 'stop-color': stopColour, 'stop-opacity': stopOpacity,
      }));
    }
    defs.appendChild(gradient);
    return { paint: `url(#${id})`, opacity: 1 };
  }

  const ARROW_WIDTH = { narrow: 2, medium: 3, wide: 5 };
  const ARROW_LENGTH = { short: 2, medium: 3, long: 5 };

  // Arrow heads as markers scaled by the stroke width; the tip sits on the end point.
  function arrowMarker(kind, size, stroke, defs) {
    if (!kind || kind === 'none') return null;
    const width = ARROW_WIDTH[(size[0] || 'medium').toLowerCase()] || 3;
    const length = ARROW_LENGTH[(size[1] || 'medium').toLowerCase()] || 3;
    const id = uid('arrow');
    const marker = svgNode('marker', {
      id, viewBox: '0 0 10 10', refX: 10, refY: 5, markerUnits: 'strokeWidth',
      markerWidth: length, markerHeight: width, orient: 'auto-start-reverse', overflow: 'visible',
    });
    const paint = { fill: stroke.colour, 'fill-opacity': stroke.opacity };
    let head;
    switch (kind) {
      case 'classic': head = svgNode('path', { d: 'M0,0 L10,5 L0,10 L3,5 Z', ...paint }); break;
      case 'oval': marker.setAttribute('refX', 5); head = svgNode('ellipse', { cx: 5, cy: 5, rx: 5, ry: 5, ...paint }); break;
      case 'diamond': marker.setAttribute('refX', 5); head = svgNode('path', { d: 'M5,0 L10,5 L5,10 L0,5 Z', ...paint }); break;
      case 'open':
        head = svgNode('path', {
          d: 'M0,0 L10,5 L0,10', fill: 'none', stroke: stroke.colour,
          'stroke-width': 10 / Math.max(width, 1), 'stroke-linejoin': 'miter',
        });
        break;
      default: head = svgNode('path', { d: 'M0,0 L10,5 L0,10 Z', ...paint }); // block
    }
    marker.appendChild(head);
    defs.appendChild(marker);
    return `url(#${id})`;
  }

  function applyStroke(node, stroke, defs, withArrows) {
    if (!stroke.on || stroke.width <= 0) { node.setAttribute('stroke', 'none'); return; }
    node.setAttribute('stroke', stroke.colour);
    node.setAttribute('stroke-width', stroke.width);
    if (stroke.opacity < 1) node.setAttribute('stroke-opacity', stroke.opacity);
    if (stroke.dash) node.setAttribute('stroke-dasharray', stroke.dash);
    node.setAttribute('stroke-linecap', stroke.cap);
    node.setAttribute('stroke-linejoin', stroke.join);
    if (withArrows) {
      const start = arrowMarker(stroke.startArrow, stroke.startArrowSize, stroke, defs);
      const end = arrowMarker(stroke.endArrow, stroke.endArrowSize, stroke, defs);
      if (start) node.setAttribute('marker-start', start);
      if (end) node.setAttribute('marker-end', end);
    }
  }

  // ---- geometry of each kind ---------------------------------------------

  const pathOf = (points, closed) =>
    points.map(([x, y], i) => `${i ? 'L' : 'M'}${x},${y}`).join(' ') + (closed ? ' Z' : '');

  function ellipseOutline(cx, cy, rx, ry, from = 0, to = 2 * Math.PI, steps = 64) {
    const points = [];
    for (let i = 0; i <= steps; i++) {
      const t = from + ((to - from) * i) / steps;
      points.push([cx + rx * Math.sin(t), cy - ry * Math.cos(t)]);
    }
    return points;
  }

  // The geometry of a shape: an SVG path text, its outline as points (for the
  // extrusion), whether it can be filled and whether its ends take arrows.
  function geometry(shape, box, parts) {
    const kind = shape.localName;
    const { w, h } = box;
    switch (kind) {
      case 'v:rect': {
        const outline = [[0, 0], [w, 0], [w, h], [0, h]];
        return { d: pathOf(outline, true), outline, fillable: true };
      }
      case 'v:roundrect': {
        const r = Math.min(fraction(shape.getAttribute('arcsize'), 0.2) * Math.min(w, h) / 2, w / 2, h / 2);
        const d = `M${r},0 H${w - r} A${r},${r} 0 0 1 ${w},${r} V${h - r} A${r},${r} 0 0 1 ${w - r},${h}`
          + ` H${r} A${r},${r} 0 0 1 0,${h - r} V${r} A${r},${r} 0 0 1 ${r},0 Z`;
        const outline = [];
        const corner = (cx, cy, start) => {
          for (let i = 0; i <= 8; i++) {
            const t = start + (Math.PI / 2) * (i / 8);
            outline.push([cx + r * Math.sin(t), cy - r * Math.cos(t)]);
          }
        };
        corner(w - r, r, 0); corner(w - r, h - r, Math.PI / 2);
        corner(r, h - r, Math.PI); corner(r, r, 1.5 * Math.PI);
        return { d, outline, fillable: true };
      }
      case 'v:oval': {
        const outline = ellipseOutline(w / 2, h / 2, w / 2, h / 2);
        const d = `M0,${h / 2} A${w / 2},${h / 2} 0 1 1 ${w},${h / 2} A${w / 2},${h / 2} 0 1 1 0,${h / 2} Z`;
        return { d, outline, fillable: true };
      }
      case 'v:arc': {
        // Angles in degrees, clockwise from twelve o'clock, on the ellipse of the box.
        const start = angleDegrees(shape.getAttribute('startangle'), 0);
        const end = angleDegrees(shape.getAttribute('endangle'), 90);
        const [cx, cy, rx, ry] = [w / 2, h / 2, w / 2, h / 2];
        if (Math.abs(end - start) >= 360) {
          const d = `M0,${cy} A${rx},${ry} 0 1 1 ${w},${cy} A${rx},${ry} 0 1 1 0,${cy} Z`;
          return { d, fillD: d, outline: ellipseOutline(cx, cy, rx, ry), fillable: true };
        }
        const arc = ellipseOutline(cx, cy, rx, ry, (start * Math.PI) / 180, (end * Math.PI) / 180, 48);
        return {
          d: pathOf(arc, false), fillD: pathOf([[cx, cy], ...arc], true),
          outline: [[cx, cy], ...arc], fillable: true, arrows: true,
        };
      }
      case 'v:line': {
        const mapping = coordinateMapping(shape, box);
        const [from] = mapPoints(pointList(shape.getAttribute('from') ?? '0,0'), mapping);
        const [to] = mapPoints(pointList(shape.getAttribute('to') ?? '10,10'), mapping);
        const points = [from || [0, 0], to || [0, 0]];
        return { d: pathOf(points, false), points, outline: points, fillable: false, arrows: true };
      }
      case 'v:polyline': {
        const mapping = coordinateMapping(shape, box);
        const points = mapPoints(pointList(shape.getAttribute('points')), mapping);
        return {
          d: points.length ? pathOf(points, false) : '', fillD: points.length > 2 ? pathOf(points, true) : '',
          outline: points, fillable: points.length > 2, arrows: true,
        };
      }
      case 'v:curve': {
        const mapping = coordinateMapping(shape, box);
        const read = (name, fallback) =>
          mapPoints(pointList(shape.getAttribute(name) ?? fallback), mapping)[0] || [0, 0];
        const from = read('from', '0,0');
        const to = read('to', '30,20');
        // A missing control point follows its end, which is how the page moves
        // connects (the second control point is kept equal to "to").
        const control1 = shape.hasAttribute('control1') ? read('control1') : from;
        const control2 = shape.hasAttribute('control2') ? read('control2') : to;
        const d = `M${from[0]},${from[1]} C${control1[0]},${control1[1]} ${control2[0]},${control2[1]} ${to[0]},${to[1]}`;
        return { d, fillD: `${d} Z`, outline: [from, control1, control2, to], fillable: true, arrows: true };
      }
      default:
        return null;
    }
  }

  function convexHull(points) {
    const sorted = points.slice().sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    if (sorted.length < 3) return sorted;
    const cross = (o, a, b) => (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    const half = (list) => {
      const out = [];
      for (const p of list) {
        while (out.length >= 2 && cross(out[out.length - 2], out[out.length - 1], p) <= 0) out.pop();
        out.push(p);
      }
      out.pop();
      return out;
    };
    return half(sorted).concat(half(sorted.slice().reverse()));
  }

  // The extrusion is drawn as the swept body of the shape towards its back
  // face: skewangle counter-clockwise from the x axis, depth times skewamt.
  function extrusionBody(shape, parts, shapeGeometry, fill) {
    const part = mergedPart(parts, 'v:extrusion');
    if (!part || !flag(part.on, false) || !shapeGeometry.outline.length) return null;
    const depth = lengthPx(part.backdepth, 48) * fraction(part.skewamt, 0.5);
    if (!depth) return null;
    const radians = (angleDegrees(part.skewangle, 45) * Math.PI) / 180;
    const dx = depth * Math.cos(radians);
    const dy = -depth * Math.sin(radians);
    const moved = shapeGeometry.outline.map(([x, y]) => [x + dx, y + dy]);
    const hull = convexHull(shapeGeometry.outline.concat(moved));
    const group = svgNode('g', {});
    const d = pathOf(hull, true);
    const faceColour = colour(part.color, fill.on ? fill.colour : 'gray');
    group.appendChild(svgNode('path', { d, fill: faceColour, stroke: 'none' }));
    if (!part.color) group.appendChild(svgNode('path', { d, fill: 'black', 'fill-opacity': 0.3, stroke: 'none' }));
    return group;
  }

  function shadowCopy(parts, shapeGeometry, fill) {
    const part = mergedPart(parts, 'v:shadow');
    if (!part || !flag(part.on, false)) return null;
    const offset = lengthList(part.offset || '2pt,2pt');
    const shadowColour = colour(part.color, 'gray');
    const node = svgNode('path', {
      d: fill.on && shapeGeometry.fillable ? (shapeGeometry.fillD || shapeGeometry.d) : shapeGeometry.d,
      transform: `translate(${offset[0] ?? 2},${offset[1] ?? offset[0] ?? 2})`,
      fill: fill.on && shapeGeometry.fillable ? shadowColour : 'none',
      stroke: shadowColour,
      'fill-opacity': fraction(part.opacity, 1),
      'stroke-opacity': fraction(part.opacity, 1),
    });
    return node;
  }

  // Text along a line (a label): the v:textpath string in the v:textpath
  // font, filled with the fill colour and outlined with the stroke.
  function textAlongPath(shape, parts, shapeGeometry, fill, stroke, defs) {
    const textpath = parts.find((p) => p.localName === 'v:textpath');
    if (!textpath || !flag(textpath.getAttribute('on'), false)) return null;
    const pathId = uid('textpath');
    const [from, to] = shapeGeometry.points || [[0, 0], [0, 0]];
    // Text reads left to right even when the line was drawn right to left.
    const forward = from[0] <= to[0];
    const [a, b] = forward ? [from, to] : [to, from];
    defs.appendChild(svgNode('path', { id: pathId, d: `M${a[0]},${a[1]} L${b[0]},${b[1]}` }));
    const text = svgNode('text', {
      'data-vml-part': 'text', 'text-anchor': 'middle', 'dominant-baseline': 'central',
      fill: fill.on ? fill.colour : 'none',
      'fill-opacity': fill.opacity,
    });
    const font = textpath.style.font;
    text.setAttribute('style', `white-space:pre;${font ? `font:${font};` : 'font:36pt Arial;'}`);
    if (stroke.on) {
      text.setAttribute('stroke', stroke.colour);
      text.setAttribute('stroke-width', Math.min(stroke.width, 1));
    }
    const along = svgNode('textPath', { href: `#${pathId}`, startOffset: '50%' });
    along.textContent = textpath.getAttribute('string') ?? '';
    text.appendChild(along);
    return text;
  }

  // ---- drawing ------------------------------------------------------------

  const lastKey = new WeakMap();

  function renderKey(shape, box, parts) {
    const attributes = (el) => Array.from(el.attributes)
      .filter((a) => (el !== shape || a.name !== 'style') && !UNDRAWN.has(a.name))
      .map((a) => `${a.name}=${a.value}`).join('\u0001');
    const textpathFont = parts.filter((p) => p.localName === 'v:textpath').map((p) => p.style.font).join();
    return [shape.localName, box.w, box.h, attributes(shape), textpathFont,
            ...parts.map((p) => `${p.localName}:${attributes(p)}`)].join('\u0002');
  }

  function removeDrawing(shape) {
    for (const child of Array.from(shape.children)) {
      if (child.hasAttribute(MARK)) child.remove();
    }
  }

  function drawImage(shape) {
    const img = document.createElement('img');
    img.setAttribute(MARK, '');
    img.src = shape.getAttribute('src') || '';
    img.alt = shape.getAttribute('alt') || '';
    img.draggable = false;
    const sized = (name) => shape.style.getPropertyValue(name) !== '';
    img.style.cssText = 'display:block;position:absolute;left:0;top:0;pointer-events:auto;'
      + `${sized('width') ? 'width:100%;' : ''}${sized('height') ? 'height:100%;' : ''}`;
    // Without a given size the shape takes the picture's natural size.
    if (!sized('width') || !sized('height')) img.style.position = 'static';
    shape.insertBefore(img, shape.firstChild);
  }

  // How far right and down a drawing reaches from its shape's corner. A box
  // shape fills its box. A line, polyline or curve is drawn in its box's
  // coordinates (Lantern's pages give them a box 900pt square, and connects
  // none), so it reaches only as far as its points, its stroke and arrow
  // heads; the stylesheet gives these shapes no box of their own.
  function reachOf(shape, box, shapeGeometry, stroke) {
    if (!OPEN_SHAPES.has(shape.localName)) return { w: box.w, h: box.h };
    let w = 0;
    let h = 0;
    for (const [x, y] of shapeGeometry.outline) {
      w = Math.max(w, x);
      h = Math.max(h, y);
    }
    const edge = stroke.on ? stroke.width * 3 : 0;
    return { w: w + edge, h: h + edge };
  }

  // box: the shape's size when the caller has read it already (reading the
  // sizes of several shapes before drawing any lays the page out once).
  function drawShape(shape, force, box = null) {
    const { parts, textbox } = partsOf(shape);
    if (textbox) insetRule(textbox);
    box = box || boxSize(shape);
    const key = renderKey(shape, box, parts);
    if (!force && lastKey.get(shape) === key && shape.querySelector(`:scope > [${MARK}]`)) return;
    lastKey.set(shape, key);
    removeDrawing(shape);
    if (shape.localName === 'v:image') { drawImage(shape); return; }

    const shapeGeometry = geometry(shape, box, parts);
    if (!shapeGeometry) return;
    const stroke = strokeOf(shape, parts);
    const fill = fillOf(shape, parts, shapeGeometry.fillable);

    const reach = reachOf(shape, box, shapeGeometry, stroke);
    const svg = svgNode('svg', {
      [MARK]: '', width: reach.w + MARGIN, height: reach.h + MARGIN, overflow: 'visible',
    });
    svg.style.cssText = 'position:absolute;left:0;top:0;overflow:visible;pointer-events:none;';
    const defs = svgNode('defs');
    svg.appendChild(defs);

    const shadow = shadowCopy(parts, shapeGeometry, fill);
    if (shadow) svg.appendChild(shadow);
    const extrusion = extrusionBody(shape, parts, shapeGeometry, fill);
    if (extrusion) svg.appendChild(extrusion);

    // On a line the fill colours the text of a text path; the line itself has no fill.
    const text = shape.localName === 'v:line' || shape.localName === 'v:polyline' || shape.localName === 'v:curve'
      ? textAlongPath(shape, parts, shapeGeometry, fillOf(shape, parts, true), stroke, defs) : null;
    if (text) {
      text.setAttribute('pointer-events', 'visiblePainted');
      svg.appendChild(text);
    } else {
      if (fill.on && shapeGeometry.fillD !== '') {
        const { paint, opacity } = fillPaint(fill, defs, box);
        const body = svgNode('path', {
          d: shapeGeometry.fillD || shapeGeometry.d, fill: paint, stroke: 'none', 'pointer-events': 'visibleFill',
        });
        if (opacity < 1) body.setAttribute('fill-opacity', opacity);
        svg.appendChild(body);
      }
      const outline = svgNode('path', {
        d: shapeGeometry.d, fill: 'none', 'pointer-events': 'visibleStroke', 'data-vml-part': 'outline',
      });
      applyStroke(outline, stroke, defs, shapeGeometry.arrows);
      svg.appendChild(outline);
      // Thin lines are hard to hit with the mouse; a wider, unpainted copy takes the clicks.
      if (stroke.on && stroke.width < 6) {
        svg.appendChild(svgNode('path', {
          d: shapeGeometry.d, fill: 'none', stroke: 'transparent', 'stroke-width': 6,
          'pointer-events': 'stroke',
        }));
      }
    }
    shape.insertBefore(svg, shape.firstChild);
  }

  // ---- media --------------------------------------------------------------

  // The media player OBJECT of a picture element becomes a browser player.
  function convertMedia(object) {
    const param = Array.from(object.querySelectorAll('param'))
      .find((p) => /^(filename|url|src)$/i.test(p.getAttribute('name') || ''));
    if (!param) return;
    const source = param.getAttribute('value') || '';
    const ending = (source.split(/[?#]/)[0].match(/\.([a-z0-9]+)$/i) || [])[1] || '';
    const player = document.createElement(AUDIO_ENDINGS.has(ending.toLowerCase()) ? 'audio' : 'video');
    for (const attribute of object.attributes) {
      if (!/^(classid|codebase|type|data|codetype)$/i.test(attribute.name)) {
        player.setAttribute(attribute.name, attribute.value);
      }
    }
    player.setAttribute('controls', '');
    player.setAttribute('src', source);
    object.replaceWith(player);
  }

  // ---- IE-style properties ------------------------------------------------

  const SHAPE_ATTRIBUTES = ['from', 'to', 'control1', 'control2', 'points', 'fillcolor', 'filled',
    'strokecolor', 'strokeweight', 'stroked', 'startangle', 'endangle', 'arcsize', 'src',
    'coordsize', 'coordorigin'];
  const PART_ATTRIBUTES = ['on', 'type', 'color', 'color2', 'angle', 'focus', 'focusposition',
    'opacity', 'opacity2', 'method', 'weight', 'dashstyle', 'linestyle', 'endcap', 'joinstyle',
    'startarrow', 'endarrow', 'startarrowwidth', 'startarrowlength', 'endarrowwidth',
    'endarrowlength', 'backdepth', 'foredepth', 'skewangle', 'skewamt', 'offset', 'string',
    'inset', 'fitpath', 'fitshape', 'textpathok'];

  function defineAttributeProperties(el, names) {
    for (const name of names) {
      if (name in el) continue;
      Object.defineProperty(el, name, {
        configurable: true,
        get() { return el.getAttribute(name); },
        set(value) { el.setAttribute(name, String(value)); },
      });
    }
  }

  function upgrade(el) {
    if (el.__vmlUpgraded) return;
    el.__vmlUpgraded = true;
    if (SHAPES.has(el.localName)) {
      defineAttributeProperties(el, SHAPE_ATTRIBUTES);
      for (const partName of ['fill', 'stroke', 'extrusion', 'shadow', 'textpath', 'textbox']) {
        if (partName in el) continue;
        Object.defineProperty(el, partName, {
          configurable: true,
          get() {
            const tag = `v:${partName}`;
            const { parts, textbox } = partsOf(el);
            let part = partName === 'textbox' ? textbox : parts.filter((p) => p.localName === tag).pop();
            if (!part && partName !== 'textbox') {
              part = document.createElement(tag);
              el.appendChild(part);
            }
            if (part) upgrade(part);
            return part;
          },
        });
      }
    } else if (PARTS.has(el.localName) || el.localName === 'v:textbox') {
      defineAttributeProperties(el, PART_ATTRIBUTES);
    }
  }

  // ---- walking the page ---------------------------------------------------

  function renderTree(root, force) {
    if (!root || root.nodeType !== 1) return;
    const shapes = [];
    const visit = (el) => {
      if (el.hasAttribute(MARK)) return;
      if (isVml(el)) upgrade(el);
      if (SHAPES.has(el.localName)) shapes.push(el);
      if (el.localName === 'object') { convertMedia(el); return; }
      for (const child of Array.from(el.children)) visit(child);
    };
    visit(root);
    drawShapes(shapes.filter((shape) => shape.isConnected), force);
    for (const shape of shapes) resizeWatch.observe(shape);
  }

  // All sizes are read first, then the shapes drawn: a size read between two
  // drawings would lay the page out again each time.
  function drawShapes(shapes, force) {
    for (const shape of shapes) {
      const { textbox } = partsOf(shape);
      if (textbox) insetRule(textbox);
    }
    const boxes = shapes.map(boxSize);
    shapes.forEach((shape, i) => drawShape(shape, force, boxes[i]));
  }

  const resizeWatch = new ResizeObserver((entries) => {
    for (const entry of entries) {
      if (entry.target.isConnected) drawShape(entry.target, false);
    }
    mutationWatch.takeRecords();
  });

  function handleMutations(records) {
    const dirty = new Set();
    const added = new Set();
    for (const record of records) {
      if (record.type === 'attributes') {
        if (UNDRAWN.has(record.attributeName)) continue;
        const shape = isVml(record.target) ? ownerShape(record.target) : null;
        if (shape) dirty.add(shape);
      } else if (record.type === 'childList') {
        for (const node of record.addedNodes) {
          if (node.nodeType !== 1 || node.hasAttribute(MARK)) continue;
          added.add(node);
          if (PARTS.has(node.localName)) {
            const shape = ownerShape(record.target);
            if (shape) dirty.add(shape);
          }
        }
        for (const node of record.removedNodes) {
          if (node.nodeType === 1 && PARTS.has(node.localName)) {
            const shape = ownerShape(record.target);
            if (shape) dirty.add(shape);
          }
        }
      }
    }
    for (const node of added) if (node.isConnected) renderTree(node, false);
    drawShapes(Array.from(dirty).filter((shape) => shape.isConnected), false);
    // Our own drawings changed the DOM too; those records are not the page's.
    mutationWatch.takeRecords();
  }

  const mutationWatch = new MutationObserver(handleMutations);

  function start() {
    renderTree(document.documentElement, true);
    mutationWatch.observe(document.documentElement, {
      subtree: true, childList: true, attributes: true,
    });
  }

  function installStyle() {
    const style = document.createElement('style');
    style.setAttribute(MARK, '');
    const shapeNames = Array.from(SHAPES, (n) => n.replace(':', '\\:')).join(',');
    const partNames = Array.from(PARTS, (n) => n.replace(':', '\\:')).join(',');
    style.textContent = `
${shapeNames} { display:block; pointer-events:none; }
v\\:line, v\\:polyline, v\\:curve { left:0; top:0; width:0 !important; height:0 !important; }
v\\:image { pointer-events:auto; }
v\\:image::after { content:''; position:absolute; left:100%; top:100%; width:${MARGIN}px; height:${MARGIN}px;
  visibility:hidden; }
${partNames} { display:contents; }
v\\:textbox { display:block; position:absolute; pointer-events:auto; }
[style*="cursor:hand" i], [style*="cursor: hand" i] { cursor:pointer; }
div[nowrap] { white-space:nowrap; }
[unselectable="on" i] { user-select:none; }
`;
    (document.head || document.documentElement).appendChild(style);
  }

  // Text boxes are placed by the stylesheet through a rule per inset value, so
  // that their own style attribute stays as the page wrote it.
  const insetRules = new Map();
  let insetSheet = null;
  function insetRule(textbox) {
    const value = textbox.getAttribute('inset') || '0.1in,0.05in,0.1in,0.05in';
    if (insetRules.has(value)) return;
    const inset = lengthList(value);
    const [left, top, right] = [inset[0] ?? 9.6, inset[1] ?? 4.8, inset[2] ?? 9.6];
    if (!insetSheet) {
      const style = document.createElement('style');
      style.setAttribute(MARK, '');
      (document.head || document.documentElement).appendChild(style);
      insetSheet = style.sheet;
    }
    const selector = textbox.hasAttribute('inset')
      ? `v\\:textbox[inset="${CSS.escape(value)}"]` : 'v\\:textbox:not([inset])';
    insetSheet.insertRule(`${selector} { left:${left}px; top:${top}px; right:${right}px; }`,
      insetSheet.cssRules.length);
    // In an oval the text starts inside the inscribed rectangle (14.6% in from each side).
    insetSheet.insertRule(`v\\:oval ${selector} { left:calc(14.64% + ${left}px); top:calc(14.64% + ${top}px);`
      + ` right:calc(14.64% + ${right}px); }`, insetSheet.cssRules.length);
    insetRules.set(value, true);
  }
  // ---- reading HTML back --------------------------------------------------

  function cleanHTML(el, outer) {
    if (!el) return '';
    const copy = el.cloneNode(true);
    for (const drawing of copy.querySelectorAll(`[${MARK}]`)) drawing.remove();
    return outer ? copy.outerHTML : copy.innerHTML;
  }

  window.VML = {
    // Draws (again) every shape under root, or the whole page.
    render(root) { renderTree(root || document.documentElement, true); mutationWatch.takeRecords(); },
    // HTML of an element without the drawings this script added.
    cleanHTML,
    // Pixels of a VML length ("12pt" gives 16).
    lengthPx: (text) => lengthPx(text, 0),
  };

  installStyle();
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start, { once: true });
  } else {
    start();
  }
})();
