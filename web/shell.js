// The shell page: shows the chapter's cards, the chosen card in the view
// frame (iframe[data-lantern-view], which the channel acts on) and a log of
// the commands that reached the program.
//
// The program keeps the shell's state in "tkshell.txt" in its own folder (one line
// per item, fields separated by TABs, Windows-1252):
//   CHAPTER <name> | CARD <index> <number> <title> | CURRENT <index> | LOG <n> <text>
// The page reads it a few times a second, and stops when the channel ends
// (the program stopped, or another tab took it over). Choosing a card asks the program
// through the channel ("LanternShellSHOWCARD" + index, "LanternShellNEXT",
// "LanternShellPREVIOUS"); the program writes the card page and shows it.
(() => {
  'use strict';

  const STATE = '../copies/tkshell.txt';
  const decoder = new TextDecoder('windows-1252');
  let lastText = '';
  let cardCount = 0;
  let current = -1;
  let renderedCards = '';

  function ask(request) {
    if (typeof window.navigate === 'function') window.navigate('LanternShell' + request);
  }

  function parse(text) {
    const state = { chapter: '', cards: [], current: 0, log: [] };
    for (const line of text.split('\n')) {
      const fields = line.split('\t');
      if (fields[0] === 'CHAPTER') state.chapter = fields[1] || '';
      else if (fields[0] === 'CARD') state.cards.push({ index: Number(fields[1]), number: fields[2], title: fields[3] || '' });
      else if (fields[0] === 'CURRENT') state.current = Number(fields[1]) || 0;
      else if (fields[0] === 'LOG') state.log.push({ n: fields[1], text: fields.slice(2).join('\t') });
    }
    return state;
  }

  // Only what changed is touched: the page shares its thread with the card in
  // the view frame, and a command reaches the log several times a second.
  function render(state) {
    const chapterName = state.chapter || 'Lantern';
    const chapter = document.getElementById('chapter');
    if (chapter.textContent !== chapterName) chapter.textContent = chapterName;
    const title = state.chapter ? `${state.chapter} - Lantern` : 'Lantern';
    if (document.title !== title) document.title = title;
    const list = document.getElementById('cardlist');
    const cardsText = JSON.stringify(state.cards);
    if (cardsText !== renderedCards) {
      renderedCards = cardsText;
      list.replaceChildren(...state.cards.map((card) => {
        const item = document.createElement('li');
        item.dataset.index = String(card.index);
        const number = document.createElement('span');
        number.className = 'number';
        number.textContent = card.number;
        item.append(number, document.createTextNode(card.title));
        item.addEventListener('click', () => ask('SHOWCARD' + card.index));
        return item;
      }));
      current = -1;
    }
    if (state.current !== current || state.cards.length !== cardCount) {
      for (const item of list.children) {
        item.setAttribute('aria-current', String(Number(item.dataset.index) === state.current));
      }
      cardCount = state.cards.length;
      current = state.current;
      document.getElementById('position').textContent = cardCount ? `${current + 1} / ${cardCount}` : '';
      document.getElementById('previous').disabled = current <= 0;
      document.getElementById('next').disabled = current + 1 >= cardCount;
    }
    renderLog(state.log);
  }

  // The log only grows at its end (its oldest lines drop off the front), so
  // lines already shown stay; a log that starts afresh is drawn anew.
  function renderLog(entries) {
    const lines = document.getElementById('loglines');
    const shown = lines.children;
    const first = entries.length ? Number(entries[0].n) : 0;
    while (shown.length && shown[0].value < first) shown[0].remove();
    const last = shown.length ? shown[shown.length - 1].value : 0;
    const start = entries.findIndex((entry) => Number(entry.n) > last);
    if (shown.length && (last > Number(entries.at(-1)?.n ?? 0) || shown[0].value !== first)) {
      lines.replaceChildren();
      renderLog(entries);
      return;
    }
    if (start < 0) return;
    lines.append(...entries.slice(start).map((entry) => {
      const item = document.createElement('li');
      item.value = Number(entry.n) || 0;
      item.textContent = entry.text;
      return item;
    }));
    const pane = document.getElementById('log');
    pane.scrollTop = pane.scrollHeight;
  }

  // Reads the state a few times a second while the channel lasts. A request
  // that cannot reach the program has the channel check the connection; when
  // the program has ended or another tab took it over, the channel says so
  // and the polling stops.
  const ended = () => Boolean(window.LanternChannel && window.LanternChannel.ended);
  async function poll() {
    if (ended()) return;
    try {
      const response = await fetch(STATE, { cache: 'no-store' });
      if (response.ok) {
        const text = decoder.decode(await response.arrayBuffer());
        if (text !== lastText && !ended()) {
          lastText = text;
          render(parse(text));
        }
      }
    } catch {
      window.LanternChannel?.checkConnection?.();
    }
    if (!ended()) setTimeout(poll, 250);
  }

  document.getElementById('previous').addEventListener('click', () => ask('PREVIOUS'));
  document.getElementById('next').addEventListener('click', () => ask('NEXT'));
  poll();
  ask('READY');
})();
