// The study window's page: the menu bar, the toolbar of the window's
// buttons and two lists, the card in the view frame (iframe[data-lantern-view],
// which the channel acts on) and a status line; dialogs and the progress
// window are dialogs.js's. docs/shell_page.md describes it.
//
// The program keeps the window's state in "tkshell.txt" in its own folder
// (one line per item, fields separated by TABs, Windows-1252, "\n" inside a
// text for a line end). The page reads it a few times a second and stops
// when the channel ends (the program stopped, or another tab took it over).
// What the person does goes to the program through the channel as a
// navigation: "LanternShellRUN" + the command word, "LanternShellCHAPTER" or
// "LanternShellCARD" + an index,
// "LanternShellREADY" + the page's name when the page has come up,
// "LanternShellHIDDEN" / "LanternShellSHOWN" as the tab is hidden and shown,
// and "LanternShellGONE" + the page's name as the tab goes away (closed or
// reloaded).
(() => {
  'use strict';

  const STATE = '../copies/tkshell.txt';
  const decoder = new TextDecoder('windows-1252');
  let lastText = '';
  let built = false;
  let openedCount = null;
  // This page's name for the program, so that a reloaded page's farewell is
  // not taken for its successor's.
  const pageId = Math.random().toString(36).slice(2, 10);
  const $ = (id) => document.getElementById(id);

  function ask(request) {
    if (typeof window.navigate === 'function') window.navigate('LanternShell' + request);
  }
  const run = (command) => ask('RUN' + command);

  const unescape = (text) => (text || '').replace(/\\(n|\\)/g, (_, c) => (c === 'n' ? '\n' : '\\'));

  function parse(text) {
    const state = { chapters: [], cards: [], controls: [], menus: [], log: [] };
    for (const line of text.split('\n')) {
      const f = line.split('\t');
      switch (f[0]) {
        case 'TITLE': state.title = f[1] || ''; break;
        case 'FRAME': state.frame = f[1] || ''; break;
        case 'LOADING': state.loading = true; break;
        case 'MODE': state.mode = Number(f[1]); state.modeName = f[2] || ''; break;
        case 'CHAPTER': state.chapters.push({ index: Number(f[1]), name: f[2], current: f[3] === '1' }); break;
        case 'CARD':
          state.cards.push({ index: Number(f[1]), number: f[2], title: f[3] || '', current: f[4] === '1' });
          break;
        case 'FORCE': state.force = { down: f[1] === '1', caption: unescape(f[2]) }; break;
        case 'AUTO': state.auto = f[1] === '1'; break;
        case 'NEXTTEST':
          state.next = { state: f[1], caption: unescape(f[2]), background: f[3], highlight: f[4], tooltip: unescape(f[5]) };
          break;
        case 'HISTORY': state.back = f[1] === '1'; state.forward = f[2] === '1'; break;
        case 'OPEN': state.open = { count: Number(f[1]), address: f[2] }; break;
        case 'CLOSING': state.closing = true; break;
        case 'CONSOLE': state.console = true; break;
        case 'CONTROL':
          state.controls.push({ id: Number(f[1]), kind: Number(f[2]), caption: unescape(f[3]), tooltip: unescape(f[4]),
            command: f[5] || '' });
          break;
        case 'MENU': state.menus.push({ caption: f[1], items: [] }); break;
        case 'ITEM': {
          const menu = state.menus.at(-1);
          if (!menu) break;
          let items = menu.items;
          for (let depth = Number(f[1]); depth > 1 && items.length; --depth) items = items.at(-1).items;
          items.push({ caption: f[2] || '', command: f[3] || '', items: [] });
          break;
        }
        case 'LOG': state.log.push({ n: f[1], text: f.slice(2).join('\t') }); break;
        default: break;
      }
    }
    return state;
  }

  // Control kinds as the program numbers them.
  const KIND = { button: 0, picture: 1, toggle: 2, colour: 3, list: 4 };

  // The toolbar and the menus are drawn once, from the first state.
  function build(state) {
    const bar = $('toolbar');
    bar.replaceChildren();
    let lists = 0;
    for (const control of state.controls) {
      if (control.kind === KIND.list) {
        const select = document.createElement('select');
        select.id = lists++ === 0 ? 'chapterlist' : 'cardlist';
        select.setAttribute('aria-label', select.id === 'chapterlist' ? 'Chapter' : 'Card');
        select.addEventListener('change', () => ask((select.id === 'chapterlist' ? 'CHAPTER' : 'CARD') + select.value));
        bar.append(select);
        continue;
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.command = control.command;
      button.dataset.id = String(control.id);
      button.title = control.tooltip;
      const icon = window.LanternIcons?.[control.command];
      if (control.kind === KIND.picture && icon) {
        button.innerHTML = `<svg viewBox="0 0 20 20" aria-hidden="true" focusable="false">${icon}</svg>`;
        button.setAttribute('aria-label', control.tooltip.split('\n')[0]);
        button.className = 'picture';
      } else {
        const text = document.createElement('span');
        text.className = 'caption';
        text.textContent = control.caption;
        if (icon && control.command === 'Search') {
          button.insertAdjacentHTML('afterbegin', `<svg viewBox="0 0 20 20" aria-hidden="true" focusable="false">${icon}</svg>`);
        }
        button.append(text);
      }
      if (control.kind === KIND.toggle) button.setAttribute('aria-pressed', 'false');
      if (control.kind === KIND.colour) button.id = 'nexttest';
      if (control.command === 'ForceTestMode') button.id = 'forcetest';
      if (control.command === 'Auto') button.id = 'auto';
      button.addEventListener('click', () => run(control.command));
      bar.append(button);
    }
    // Arrow keys move along the toolbar (one tab stop for all of it).
    const tools = () => [...bar.querySelectorAll('button, select')];
    tools().forEach((tool, index) => { tool.tabIndex = index === 0 ? 0 : -1; });
    bar.addEventListener('keydown', (event) => {
      if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight' && event.key !== 'Home' && event.key !== 'End') return;
      if (event.target.tagName === 'SELECT' && event.key !== 'Home' && event.key !== 'End' && event.altKey) return;
      const all = tools();
      const at = all.indexOf(event.target);
      let next = at;
      if (event.key === 'ArrowRight') next = (at + 1) % all.length;
      if (event.key === 'ArrowLeft') next = (at - 1 + all.length) % all.length;
      if (event.key === 'Home') next = 0;
      if (event.key === 'End') next = all.length - 1;
      all[at].tabIndex = -1;
      all[next].tabIndex = 0;
      all[next].focus();
      event.preventDefault();
    });
    window.LanternMenus?.build($('menubar'), state.menus, run);
    built = true;
  }

  function fillList(select, entries, label) {
    const text = JSON.stringify(entries);
    if (select.dataset.entries !== text) {
      select.dataset.entries = text;
      select.replaceChildren(...entries.map((entry) => {
        const option = document.createElement('option');
        option.value = String(entry.index);
        option.textContent = label(entry);
        return option;
      }));
    }
    const current = entries.find((entry) => entry.current);
    const value = current ? String(current.index) : '';
    if (select.value !== value) select.value = value;
    if (!current) select.selectedIndex = -1;
  }

  function setText(id, text) {
    const element = $(id);
    if (element.textContent !== text) element.textContent = text;
  }

  function render(state) {
    if (!built) build(state);
    // With no card shown the tab shows the frame's title (the chapter).
    const title = (!state.cards.some((card) => card.current) && state.frame) || state.title || 'Lantern';
    if (document.title !== title) document.title = title;
    document.body.dataset.loading = state.loading ? 'true' : 'false';
    // The recent files change while the menus stay: their captions follow.
    for (const menu of state.menus) {
      for (const item of menu.items) {
        for (const sub of item.items) {
          if (!/^Recent\d$/.test(sub.command)) continue;
          const entry = document.querySelector(`#menubar [role="menuitem"][data-command="${sub.command}"]`);
          if (entry && entry.textContent !== sub.caption.trim()) entry.textContent = sub.caption.trim();
        }
      }
    }
    document.body.dataset.mode = String(state.mode || 1);

    fillList($('chapterlist'), state.chapters, (chapter) => chapter.name);
    fillList($('cardlist'), state.cards, (card) => `${card.number}  |  ${card.title}`);

    const force = $('forcetest');
    if (force && state.force) {
      force.setAttribute('aria-pressed', String(state.force.down));
      force.querySelector('.caption').textContent = state.force.caption.trim() || 'Force Test Mode';
    }
    $('auto')?.setAttribute('aria-pressed', String(Boolean(state.auto)));
    const next = $('nexttest');
    if (next && state.next) {
      next.dataset.state = state.next.state;
      next.style.setProperty('--next-background', state.next.background);
      next.style.setProperty('--next-highlight', state.next.highlight);
      next.title = state.next.tooltip;
      const caption = next.querySelector('.caption');
      // The blink blanks the caption; the button keeps its width.
      caption.textContent = state.next.caption.trim() ? state.next.caption : 'Next Test';
      caption.style.visibility = state.next.caption.trim() ? 'visible' : 'hidden';
    }
    const forward = document.querySelector('#toolbar button[data-command="GoForward"]');
    if (forward) forward.disabled = !state.forward;

    // The status line: mode, chapter, card, the next test.
    const chapter = state.chapters.find((entry) => entry.current);
    const card = state.cards.find((entry) => entry.current);
    setText('status-mode', state.modeName || 'Learning');
    setText('status-chapter', chapter ? `Chapter: ${chapter.name}` : 'No chapter');
    setText('status-card', card ? `Card ${card.number} (${card.index + 1} of ${state.cards.length})` : 'No card');
    const nextWords = { none: 'Nothing to test yet', waiting: 'Next test: not yet due', due: 'Next test: due now' };
    setText('status-next', nextWords[state.next?.state] || '');
    $('status').dataset.next = state.next?.state || 'none';

    if (state.open && openedCount !== null && state.open.count !== openedCount) {
      window.open(state.open.address, '_blank', 'noopener');
    }
    openedCount = state.open ? state.open.count : 0;

    const log = $('log');
    log.hidden = !state.console;
    document.body.classList.toggle('with-log', Boolean(state.console));
    if (state.console) renderLog(state.log);
  }

  // The log only grows at its end (its oldest lines drop off the front).
  function renderLog(entries) {
    const lines = $('loglines');
    const last = lines.lastElementChild ? Number(lines.lastElementChild.value) : 0;
    const fresh = entries.filter((entry) => Number(entry.n) > last);
    if (entries.length && Number(entries.at(-1).n) < last) lines.replaceChildren();
    lines.append(...fresh.map((entry) => {
      const item = document.createElement('li');
      item.value = Number(entry.n) || 0;
      item.textContent = entry.text;
      return item;
    }));
    while (lines.children.length > 200) lines.firstElementChild.remove();
    if (fresh.length) $('log').scrollTop = $('log').scrollHeight;
  }

  const ended = () => Boolean(window.LanternChannel && window.LanternChannel.ended);
  async function poll() {
    if (ended()) return;
    try {
      const response = await fetch(STATE, { cache: 'no-store' });
      if (response.ok) {
        const text = decoder.decode(await response.arrayBuffer());
        if (text !== lastText && !ended()) {
          try {
            render(parse(text));
            lastText = text;
          } catch (error) {
            console.error('the study window could not be drawn:', error);  // drawn again at the next poll
          }
        }
      }
    } catch {
      window.LanternChannel?.checkConnection?.();
    }
    if (!ended()) setTimeout(poll, 200);
  }

  // Alt and a menu's letter work while the card has the keyboard too.
  $('card').addEventListener('load', () => {
    try {
      $('card').contentWindow.addEventListener('keydown', (event) => {
        if ((event.altKey && !event.ctrlKey && event.key.length === 1) || event.key === 'F10') {
          window.LanternMenus?.key?.(event);
        }
      }, true);
    } catch { /* a page of another origin keeps its keys */ }
  });
  document.addEventListener('visibilitychange', () => ask(document.hidden ? 'HIDDEN' : 'SHOWN'));
  // A tab that goes away says so on its way out; the program waits a moment
  // for a reload to come back before it closes the window.
  window.addEventListener('pagehide', () => {
    if (ended()) return;
    const path = location.pathname;
    const base = path.slice(0, path.indexOf('/', 1) + 1);
    try {
      fetch(`${base}channel/navigate`, {
        method: 'POST', body: 'LanternShellGONE' + pageId, keepalive: true,
        headers: { 'Content-Type': 'text/plain; charset=windows-1252' },
      }).catch(() => {});
    } catch { /* the page is going anyway */ }
  });
  poll();
  ask('READY' + pageId);
})();
