// The page's side of the channel between a Lantern page and the program.
//
// The loopback server links this script into every page it serves. In the
// top window it owns the channel: it sends the page's navigations to the
// program and carries out the program's operations on the view document. In
// a page shown inside the shell's view frame (iframe[data-lantern-view]) it
// hands everything to the shell's channel, so there is one ordered lane.
//
// Page to program: window.navigate(text), a click on an anchor whose href is
// a command text, and every other navigation of the page are sent, in order,
// as POST <base>channel/navigate with the exact text as Windows-1252 bytes.
// The program answers {"allow": bool}; command texts never navigate, other
// navigations go ahead only when allowed.
//
// Program to page: operations arrive as server-sent events on
// <base>channel/events, {"id", "op", "args"}, and each is answered with
// POST <base>channel/answer {"id", "ok", "value"}. When the view document
// has loaded, POST <base>channel/loaded carries its address.
//
// The end: when the event stream breaks or a request cannot reach the
// program, the channel asks the server once whether it is still there; if it
// is not, the window shows "Lantern has stopped" and the channel asks nothing
// more. When another tab opens a page of the same program, the server tells
// this stream "replaced": the window shows that and stops asking likewise.
// Either way the window gets a "lantern-ended" event (detail: "stopped" or
// "replaced") so that the page's own polling stops too.
//
// Dialogs: operations that act on the shell page itself rather than on the
// view document (the dialogs of dialogs.js) are added to
// LanternChannel.shellOperations; channel.dialog(request) sends a dialog's
// request, POST <base>channel/dialog (JSON), and resolves with the program's
// reply.
(() => {
  'use strict';
  if (window.LanternChannel) return;

  const COMMAND_PREFIXES = ['CommandThinket', 'CommandEditTextDlg', 'CommandColorWidthDlg',
    'CommandMultiEditDlg', 'CommandImageEditDlg', 'CommandPractice', 'CommandPatient',
    'CommandOneDisk', 'CommandTriageBox', 'CommandTriageAssist'];
  const isCommand = (text) => COMMAND_PREFIXES.some((prefix) => String(text).includes(prefix));

  // "/<token>/lantern/channel.js" gives the base "/<token>/".
  const scriptPath = new URL(document.currentScript.src).pathname;
  const base = scriptPath.slice(0, scriptPath.indexOf('/', 1) + 1);

  // ---- Windows-1252 -------------------------------------------------------

  const HIGH = [0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030,
    0x160, 0x2039, 0x152, 0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178];
  const BYTE_OF = new Map(HIGH.map((code, i) => [code, 0x80 + i]));

  function windows1252(text) {
    const bytes = [];
    for (const character of String(text)) {
      const code = character.codePointAt(0);
      if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) bytes.push(code);
      else bytes.push(BYTE_OF.get(code) ?? 0x3F);
    }
    return new Uint8Array(bytes);
  }

  function readableUrl(url) {
    try { return decodeURI(url); } catch { return url; }
  }

  // ---- finding the channel's owner ----------------------------------------

  function parentChannel() {
    try {
      if (window.parent !== window && window.parent.LanternChannel) return window.parent.LanternChannel;
    } catch { /* a parent of another origin has no channel for us */ }
    return null;
  }

  const owner = parentChannel();

  // ---- this document: interception ---------------------------------------

  const send = (text) => (owner || channel).navigate(text);
  const approvals = () => (owner || channel).approved;

  // Returns at once; the promise it gives settles with the program's verdict,
  // so a page can tell that a command is still on its way.
  window.navigate = (url) => send(String(url));

  document.addEventListener('click', (event) => {
    const anchor = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!anchor) return;
    const href = anchor.getAttribute('href');
    if (isCommand(href)) {
      event.preventDefault();
      send(href);
    }
  }, true);

  // Every other navigation of the page is reported before it happens and
  // goes ahead only when the program allows it.
  if (window.navigation) {
    window.navigation.addEventListener('navigate', (event) => {
      if (!event.cancelable || event.hashChange || event.downloadRequest || event.formData) return;
      const url = event.destination.url;
      if (approvals().delete(url)) return;
      event.preventDefault();
      const text = readableUrl(url);
      if (isCommand(text)) {
        send(text);
        return;
      }
      send(text).then((allow) => {
        if (allow) {
          approvals().add(url);
          window.location.href = url;
        }
      });
    });
  }

  // The view document tells the program when it has loaded.
  function isViewDocument() {
    if (owner) {
      try { return window.frameElement && window.frameElement.hasAttribute('data-lantern-view'); } catch { return false; }
    }
    return !document.querySelector('iframe[data-lantern-view]');
  }
  window.addEventListener('load', () => {
    if (isViewDocument()) (owner || channel).reportLoaded(readableUrl(window.location.href));
  });

  if (owner) {
    window.LanternChannel = owner;
    return;
  }

  // ---- the channel (top window only) --------------------------------------

  let lane = Promise.resolve();
  let streamOpen;
  const opened = new Promise((resolve) => { streamOpen = resolve; });

  // A request that could not reach the server (the program may have ended)
  // has the connection checked before it is given up.
  async function post(what, body, type) {
    if (channel.ended) throw new Error('the channel has ended');
    try {
      return await fetch(`${base}channel/${what}`, {
        method: 'POST', body, headers: { 'Content-Type': type }, cache: 'no-store',
      });
    } catch (error) {
      checkConnection();
      throw error;
    }
  }

  const channel = {
    approved: new Set(),
    // Why the channel no longer asks anything: "stopped" or "replaced".
    ended: null,

    // Sends a navigation text; resolves true when the program lets it go ahead.
    navigate(text) {
      const result = lane.then(async () => {
        try {
          const response = await post('navigate', windows1252(text), 'text/plain; charset=windows-1252');
          if (!response.ok) return false;
          return (await response.json()).allow === true;
        } catch {
          return false;
        }
      });
      lane = result;
      return result;
    },

    // Operations on the shell page, added by its own scripts: name -> (args) => value.
    shellOperations: {},

    // A dialog's request; resolves with the program's reply, or {ok: false,
    // lost: true} when the program cannot be reached.
    async dialog(request) {
      try {
        const response = await post('dialog', JSON.stringify(request), 'application/json');
        if (!response.ok) return { ok: false };
        return await response.json();
      } catch {
        return { ok: false, lost: true };
      }
    },

    // The address of the dialog requests, for a last word sent as the page goes.
    dialogAddress: `${base}channel/dialog`,

    reportLoaded(url) {
      opened.then(() => post('loaded', windows1252(url), 'text/plain; charset=windows-1252')).catch(() => {});
    },

    checkConnection,
  };
  window.LanternChannel = channel;

  // ---- operations of the program ------------------------------------------

  function viewFrame() {
    return document.querySelector('iframe[data-lantern-view]');
  }
  function viewDocument() {
    const frame = viewFrame();
    return frame ? frame.contentDocument : document;
  }

  // Each operation returns its value, or throws when it cannot be done.
  const operations = {
    getTitle: (doc) => doc.title,
    setTitle: (doc, args) => { doc.title = args.title; return true; },
    click: (doc, args) => {
      const element = found(doc, args.id);
      element.click();
      return true;
    },
    // The title-and-click step of a fast message: an unread message (the
    // title begins with heldMark) is read first by a click; if it is still
    // there, nothing is written.
    titleAndClick: (doc, args) => {
      const element = found(doc, args.id);
      if (args.heldMark && doc.title.startsWith(args.heldMark)) {
        element.click();
        if (doc.title.startsWith(args.heldMark)) return 'held';
      }
      doc.title = args.title;
      element.click();
      return 'clicked';
    },
    execCommand: (doc, args) => {
      if (/^print$/i.test(args.name)) { later(() => doc.defaultView.print()); return true; }
      return check(doc.execCommand(args.name, Boolean(args.showUi), args.value ?? ''));
    },
    queryCommandValue: (doc, args) => String(doc.queryCommandValue(args.name)),
    getHtml: (doc, args) => {
      const element = found(doc, args.id);
      const vml = doc.defaultView.VML;
      if (vml) return vml.cleanHTML(element, args.outer);
      return args.outer ? element.outerHTML : element.innerHTML;
    },
    setHtml: (doc, args) => {
      const element = found(doc, args.id);
      if (args.outer) element.outerHTML = args.html; else element.innerHTML = args.html;
      return true;
    },
    setBody: (doc, args) => {
      if (args.outer) doc.body.outerHTML = args.html; else doc.body.innerHTML = args.html;
      return true;
    },
    appendBody: (doc, args) => { doc.body.insertAdjacentHTML('beforeend', args.html); return true; },
    replaceScript: (doc, args) => {
      const scripts = Array.from(doc.scripts).filter((s) => !s.hasAttribute('data-lantern-injected'));
      const old = scripts[args.index];
      if (!old) throw new Error('no such script');
      // A script element runs only when it is inserted: put a new one in its place.
      const fresh = doc.createElement('script');
      for (const attribute of old.attributes) fresh.setAttribute(attribute.name, attribute.value);
      fresh.text = args.text;
      old.replaceWith(fresh);
      return true;
    },
    getScroll: (doc) => {
      const scroller = doc.scrollingElement || doc.body;
      return `${Math.round(scroller.scrollLeft)},${Math.round(scroller.scrollTop)}`;
    },
    setScroll: (doc, args) => { doc.defaultView.scrollTo(args.left, args.top); return true; },
    hasFocus: (doc) => String(doc.hasFocus()),
    focus: (doc) => { doc.defaultView.focus(); return true; },
    print: (doc) => { later(() => doc.defaultView.print()); return true; },
    show: (doc, args) => {
      const url = new URL(args.url, window.location.href).href;
      channel.approved.add(url);
      const frame = viewFrame();
      if (frame) frame.src = url; else window.location.href = url;
      return true;
    },
  };

  function found(doc, id) {
    const element = doc.getElementById(id);
    if (!element) throw new Error(`no element ${id}`);
    return element;
  }
  function check(done) {
    if (!done) throw new Error('refused');
    return true;
  }
  // Printing opens a modal dialog: answer first, then print.
  function later(action) { setTimeout(action, 0); }

  function perform(message) {
    const shellOperation = channel.shellOperations[message.op];
    if (shellOperation) {
      try {
        const value = shellOperation(message.args || {});
        return { id: message.id, ok: true, value: typeof value === 'boolean' ? undefined : value };
      } catch {
        return { id: message.id, ok: false };
      }
    }
    const operation = operations[message.op];
    const doc = viewDocument();
    if (!operation || !doc || !doc.body) return { id: message.id, ok: false };
    try {
      const value = operation(doc, message.args || {});
      return { id: message.id, ok: true, value: typeof value === 'boolean' ? undefined : value };
    } catch {
      return { id: message.id, ok: false };
    }
  }

  // ---- the event stream and the end of the program -----------------------

  let stream = null;
  function openStream() {
    stream = new EventSource(`${base}channel/events`);
    stream.addEventListener('open', () => streamOpen());
    stream.addEventListener('message', (event) => {
      let message;
      try { message = JSON.parse(event.data); } catch { return; }
      const answer = perform(message);
      // Answered after the page's own reactions to the change (its mutation
      // observers redraw shapes), which run first.
      queueMicrotask(() => post('answer', JSON.stringify(answer), 'application/json').catch(() => {}));
    });
    stream.addEventListener('replaced', () => end('replaced'));
    // The browser would retry a broken stream every few seconds for ever;
    // the channel closes it and finds out why it broke.
    stream.addEventListener('error', () => {
      stream.close();
      checkConnection();
    });
  }

  // Asks the server once whether it still answers. When it does not, the
  // program has ended; when it does, the stream is opened again after a
  // pause. One check at a time.
  let checking = null;
  function checkConnection() {
    if (channel.ended || checking) return;
    checking = fetch(`${scriptPath}`, { method: 'HEAD', cache: 'no-store' }).then(
      () => {
        checking = null;
        if (!channel.ended && stream.readyState === EventSource.CLOSED) setTimeout(reopen, 1000);
      },
      () => {
        checking = null;
        end('stopped');
      });
  }
  function reopen() {
    if (!channel.ended && stream.readyState === EventSource.CLOSED) openStream();
  }

  const NOTICES = {
    stopped: { text: 'Lantern has stopped: start it again, then reload.', button: 'Reload' },
    replaced: { text: 'Lantern was opened in another tab.', button: 'Use this tab' },
  };

  // The channel asks nothing more; the window says why, over everything else.
  function end(reason) {
    if (channel.ended) return;
    channel.ended = reason;
    if (stream) stream.close();
    showNotice(NOTICES[reason]);
    window.dispatchEvent(new CustomEvent('lantern-ended', { detail: reason }));
  }

  function showNotice(notice) {
    const style = document.createElement('style');
    style.textContent = `
#lantern-notice { position: fixed; inset: 0; z-index: 2147483647; display: flex; align-items: flex-start;
  justify-content: center; padding-top: 15vh; background: rgba(40, 48, 60, 0.45); }
#lantern-notice > div { display: flex; align-items: center; gap: 16px; max-width: 90vw; padding: 16px 20px;
  border: 1px solid #b8c2d0; border-radius: 6px; background: #ffffff; color: #1d2733;
  font: 11pt system-ui, sans-serif; box-shadow: 0 4px 16px rgba(0, 0, 0, 0.25); }
#lantern-notice p { margin: 0; }
#lantern-notice button { font: inherit; padding: 4px 14px; border: 1px solid #2f4a6b; border-radius: 4px;
  background: #2f4a6b; color: #ffffff; cursor: pointer; }
#lantern-notice button:focus { outline: 3px solid #f0a830; outline-offset: 2px; }`;
    const overlay = document.createElement('div');
    overlay.id = 'lantern-notice';
    const box = document.createElement('div');
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    box.setAttribute('aria-labelledby', 'lantern-notice-text');
    const text = document.createElement('p');
    text.id = 'lantern-notice-text';
    text.textContent = notice.text;
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = notice.button;
    button.addEventListener('click', () => window.location.reload());
    box.append(text, button);
    overlay.append(box);
    (document.head || document.documentElement).append(style);
    const body = document.body || document.documentElement;
    // What lies under the notice no longer takes the mouse or the keyboard;
    // Tab stays on the notice's button.
    for (const child of body.children) child.inert = true;
    body.append(overlay);
    document.addEventListener('keydown', (event) => {
      if (event.key !== 'Tab') return;
      event.preventDefault();
      button.focus();
    }, true);
    button.focus();
  }

  openStream();
})();
