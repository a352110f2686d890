// The gatherer's page. Buttons navigate to "QuillstoneFloaterRUN" + their
// word; the page's own commands are "QuillstoneFloater" + CLICKTEXT<n> (a
// textbox of the card was clicked), PASTED (the text area holds newly pasted
// text), DIRECTTYPE (the person typed into it) and
// READFILLERFORBLANKFROMTITLE (the selection to blank out is in the title).
// The program fills the text area ("PasteDiv") and the card area
// ("cardarea") and clicks the hidden targets: "clickablediv" pastes the
// clipboard, "clickablediv2" starts the fill in the blank, "rollup" and
// "unroll" roll the window up and down.
(() => {
  'use strict';
  const PREFIX = 'QuillstoneFloater';
  const TYPING_PAUSE_MS = 300;
  const pasteArea = document.getElementById('PasteDiv');
  const hint = document.getElementById('hint');
  let typingTimer = null;

  function send(command) {
    if (typeof window.navigate === 'function') window.navigate(PREFIX + command);
  }
  // Typing not yet reported goes first, so that a button acts on all of it.
  function flushTyping() {
    if (typingTimer === null) return;
    clearTimeout(typingTimer);
    typingTimer = null;
    send('DIRECTTYPE');
  }

  document.querySelectorAll('[data-run]').forEach((button) => {
    button.addEventListener('click', () => {
      flushTyping();
      hint.textContent = '';
      send('RUN' + button.dataset.run);
    });
  });

  // One Tab stop for the strip of buttons; the arrows move between them.
  const tools = [...document.querySelectorAll('#tools button')];
  tools.forEach((button, index) => {
    button.tabIndex = index === 0 ? 0 : -1;
    button.addEventListener('keydown', (event) => {
      const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
      if (!step && event.key !== 'Home' && event.key !== 'End') return;
      event.preventDefault();
      const next = event.key === 'Home' ? 0 : event.key === 'End' ? tools.length - 1
        : (index + step + tools.length) % tools.length;
      tools.forEach((other) => { other.tabIndex = -1; });
      tools[next].tabIndex = 0;
      tools[next].focus();
    });
  });

  pasteArea.addEventListener('input', () => {
    if (typingTimer !== null) clearTimeout(typingTimer);
    typingTimer = setTimeout(() => { typingTimer = null; send('DIRECTTYPE'); }, TYPING_PAUSE_MS);
  });

  // Pasted HTML is parsed inert and loses what could run or fetch before it
  // joins the page; the program then cleans it for good and shows what it kept.
  const DROPPED = 'script,style,iframe,frame,object,embed,applet,form,img,picture,source,video,audio,link,meta,base,svg,math,template';
  function inertFragment(html) {
    const parsed = new DOMParser().parseFromString(html, 'text/html');
    parsed.body.querySelectorAll(DROPPED).forEach((element) => element.remove());
    for (const element of parsed.body.querySelectorAll('*')) {
      for (const attribute of [...element.attributes]) {
        const name = attribute.name.toLowerCase();
        const value = attribute.value.replace(/[\s\u0000-\u001f]/g, '').toLowerCase();
        if (name.startsWith('on') || name === 'style' || name === 'srcset' || name === 'src' ||
            ((name === 'href' || name === 'action' || name === 'formaction') && !/^(https?:|mailto:|#|$)/.test(value))) {
          element.removeAttribute(attribute.name);
        }
      }
    }
    const fragment = document.createDocumentFragment();
    while (parsed.body.firstChild) fragment.appendChild(document.adoptNode(parsed.body.firstChild));
    return fragment;
  }
  function insertAtCaret(node) {
    const selection = window.getSelection();
    if (!selection.rangeCount || !pasteArea.contains(selection.anchorNode)) {
      pasteArea.appendChild(node);
      return;
    }
    const range = selection.getRangeAt(0);
    range.deleteContents();
    range.insertNode(node);
    range.collapse(false);
  }
  pasteArea.addEventListener('paste', (event) => {
    event.preventDefault();
    const data = event.clipboardData;
    const html = data ? data.getData('text/html') : '';
    const text = data ? data.getData('text/plain') : '';
    insertAtCaret(html ? inertFragment(html) : document.createTextNode(text));
    if (typingTimer !== null) clearTimeout(typingTimer);
    typingTimer = null;
    send('PASTED');
  });

  // "PASTE": the clipboard's text replaces the text area; where the browser
  // does not let the page read the clipboard, the person pastes with Ctrl+V.
  document.getElementById('clickablediv').addEventListener('click', () => {
    pasteArea.focus();
    if (!navigator.clipboard || !navigator.clipboard.readText) {
      hint.textContent = 'Press Ctrl+V to paste into the text area.';
      return;
    }
    navigator.clipboard.readText().then((text) => {
      if (!text) return;
      pasteArea.textContent = text;
      send('PASTED');
    }, () => { hint.textContent = 'Press Ctrl+V to paste into the text area.'; });
  });

  // "Fill in blank": the selection inside the text area goes in the title.
  document.getElementById('clickablediv2').addEventListener('click', () => {
    const selection = window.getSelection();
    const inside = selection.rangeCount && pasteArea.contains(selection.anchorNode);
    document.title = inside ? selection.toString() : '';
    send('READFILLERFORBLANKFROMTITLE');
  });

  const rollButton = document.getElementById('rollbutton');
  function roll(up) {
    document.body.classList.toggle('rolled', up);
    rollButton.setAttribute('aria-expanded', up ? 'false' : 'true');
    rollButton.textContent = up ? 'v' : '^';
  }
  document.getElementById('rollup').addEventListener('click', () => roll(true));
  document.getElementById('unroll').addEventListener('click', () => roll(false));

  document.getElementById('cardarea').addEventListener('click', (event) => {
    const box = event.target.closest('.gbox');
    if (!box) return;
    flushTyping();
    send('CLICKTEXT' + box.dataset.number);
  });

  // The window title (the chapter gathered for) shows at the top as well.
  const heading = document.getElementById('heading');
  const showTitle = () => { heading.textContent = document.title; };
  new MutationObserver(showTitle).observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });
  showTitle();

  // A window of its own (an application window) starts small, beside the reading.
  if (window.opener === null && window.history.length <= 2 && window.outerWidth > 900) {
    try { window.resizeTo(760, 300); } catch { /* a tab keeps its size */ }
  }
})();
