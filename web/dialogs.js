// The program's dialogs, drawn over the shell page.
//
// A shell page loads this script and dialogs.css after the channel script.
// The program sends three operations (added to the channel's shell
// operations):
//   dialog {dialog, kind, ...}   shows a modal dialog: kind "message",
//                                "text", "form", "colour", "open", "save" or "folder"
//   progress {dialog, title, label, text, button, steps, position}
//                                shows or updates a (modeless) progress window
//   closeDialog {dialog}         takes a dialog or progress window away
// The person's answers go back as dialog requests (channel.dialog):
//   {dialog, action: "answer", button | value | values}, {dialog, action: "cancel"},
//   and for the choosers {action: "list", from, path, filter, hidden} and
//   {action: "pick", folder, name, filter, replace}; an open chooser sent
//   with multiple: true picks {action: "pick", folder, names, filter}
//   (Ctrl+click adds a file, Shift+click a run of files; the name field
//   then holds the names in quotes).
// A dialog closes when the program accepts its answer; a refusal's message
// is shown in the dialog, which stays open.
//
// Every text the program sends is shown as text, never read as markup.
// Keyboard: Enter is the default button, Escape cancels, Tab and Shift+Tab
// cycle inside the top dialog, and focus returns where it was when the
// dialog closes. While a modal dialog is open the rest of the page is inert.
(() => {
  'use strict';
  const channel = window.LanternChannel;
  if (!channel || !channel.shellOperations) return;

  const open = new Map();  // dialog number -> {overlay, box, modal, returnFocus, cancel}
  let order = 0;

  // ---- building blocks ------------------------------------------------------

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(text, onClick, className) {
    const node = element('button', className, text);
    node.type = 'button';
    node.addEventListener('click', onClick);
    return node;
  }

  const ICONS = {
    information: ['#2f6fb5', 'i'],
    warning: ['#d08a00', '!'],
    error: ['#c0392b', '\u00d7'],
    question: ['#2f6fb5', '?'],
  };
  function icon(kind) {
    const [colour, mark] = ICONS[kind] || [];
    if (!colour) return null;
    const svgNs = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(svgNs, 'svg');
    svg.setAttribute('viewBox', '0 0 32 32');
    svg.setAttribute('class', `lantern-dialog-icon ${kind}`);
    svg.setAttribute('aria-hidden', 'true');
    const shape = document.createElementNS(svgNs, kind === 'warning' ? 'path' : 'circle');
    if (kind === 'warning') shape.setAttribute('d', 'M16 2 L31 29 L1 29 Z');
    else { shape.setAttribute('cx', '16'); shape.setAttribute('cy', '16'); shape.setAttribute('r', '15'); }
    shape.setAttribute('fill', colour);
    const text = document.createElementNS(svgNs, 'text');
    text.setAttribute('x', '16');
    text.setAttribute('y', kind === 'warning' ? '26' : '22.5');
    text.setAttribute('text-anchor', 'middle');
    text.setAttribute('fill', '#ffffff');
    text.setAttribute('font-size', '18');
    text.setAttribute('font-weight', 'bold');
    text.setAttribute('font-family', 'sans-serif');
    text.textContent = mark;
    svg.append(shape, text);
    return svg;
  }

  // The frame of every dialog: a title, a body, a line for messages and a
  // row of buttons. Returns its parts; the caller fills them and calls show.
  function frame(number, title, modal, className) {
    const overlay = element('div', modal ? 'lantern-dialog-backdrop' : 'lantern-dialog-float');
    const box = element('div', `lantern-dialog ${className}`);
    box.setAttribute('role', modal ? 'dialog' : 'region');
    if (modal) box.setAttribute('aria-modal', 'true');
    box.dataset.dialog = String(number);
    const heading = element('h2', 'lantern-dialog-title', title || 'Lantern');
    heading.id = `lantern-dialog-title-${number}`;
    box.setAttribute('aria-labelledby', heading.id);
    const body = element('div', 'lantern-dialog-body');
    const problem = element('p', 'lantern-dialog-problem');
    problem.setAttribute('role', 'alert');
    const buttons = element('div', 'lantern-dialog-buttons');
    box.append(heading, body, problem, buttons);
    overlay.append(box);
    return { overlay, box, body, problem, buttons, modal };
  }

  function show(number, parts, cancel, first) {
    const entry = {
      ...parts,
      cancel,
      order: ++order,
      returnFocus: document.activeElement,
    };
    parts.overlay.style.zIndex = String(2147483000 + entry.order);
    open.set(number, entry);
    document.body.append(parts.overlay);
    updateInert();
    (first || focusables(parts.box)[0] || parts.box).focus();
  }

  function close(number) {
    const entry = open.get(number);
    if (!entry) return false;
    open.delete(number);
    entry.overlay.remove();
    updateInert();
    const back = entry.returnFocus;
    if (entry.modal && back && back.isConnected && typeof back.focus === 'function') back.focus();
    return true;
  }

  function top() {
    let best = null;
    for (const entry of open.values()) {
      if (entry.modal && (!best || entry.order > best.order)) best = entry;
    }
    return best;
  }

  // Under a modal dialog nothing else takes the mouse or the keyboard.
  function updateInert() {
    const modal = top();
    for (const child of document.body.children) {
      if (child.id === 'lantern-notice') continue;
      const isDialog = [...open.values()].some((entry) => entry.overlay === child);
      if (!isDialog) child.inert = Boolean(modal);
      else child.inert = Boolean(modal) && child !== modal.overlay;
    }
  }

  function focusables(root) {
    return [...root.querySelectorAll('button, input, select, [tabindex="0"]')].filter(
      (node) => !node.disabled && !node.closest('[hidden]') && node.getClientRects().length > 0);
  }

  // Sends a request of dialog number; shows a refusal's message in the dialog.
  async function ask(number, request, problem) {
    const reply = await channel.dialog({ dialog: number, ...request });
    if (reply.gone || reply.lost) close(number);
    else if (!reply.ok && reply.message && problem) problem.textContent = reply.message;
    return reply;
  }

  async function answer(number, request, problem) {
    const reply = await ask(number, { action: 'answer', ...request }, problem);
    if (reply.ok) close(number);
  }

  function cancel(number) {
    close(number);
    channel.dialog({ dialog: number, action: 'cancel' });
  }

  // ---- the keyboard -----------------------------------------------------------

  // Escape and Tab are the dialog's before anything else sees them.
  document.addEventListener('keydown', (event) => {
    const entry = top();
    if (!entry) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      entry.cancel();
    } else if (event.key === 'Tab') {
      const nodes = focusables(entry.box);
      if (!nodes.length) return;
      event.preventDefault();
      const at = nodes.indexOf(document.activeElement);
      const step = event.shiftKey ? -1 : 1;
      nodes[(at + step + nodes.length) % nodes.length].focus();
    }
  }, true);

  // Enter, once the element that has the focus has had its say (the path
  // field lists its folder, a row of the listing opens): the default button.
  document.addEventListener('keydown', (event) => {
    const entry = top();
    if (!entry || event.key !== 'Enter' || event.defaultPrevented) return;
    const target = event.target;
    // A button answers for itself.
    if (target instanceof HTMLButtonElement || target instanceof HTMLSelectElement) return;
    const main = entry.buttons.querySelector('.default');
    if (main && !main.disabled) {
      event.preventDefault();
      main.click();
    }
  });

  // The page goes away with dialogs open: the program hears that each was
  // cancelled, so that nothing waits for an answer that cannot come.
  window.addEventListener('pagehide', () => {
    for (const number of open.keys()) {
      const body = new Blob([JSON.stringify({ dialog: number, action: 'cancel' })], { type: 'application/json' });
      navigator.sendBeacon(channel.dialogAddress, body);
    }
  });

  // ---- message box, question, colour ------------------------------------------

  function message(args) {
    const number = args.dialog;
    const parts = frame(number, args.caption, true, 'lantern-message');
    const mark = icon(args.icon);
    if (mark) parts.body.append(mark);
    const text = element('p', 'lantern-dialog-text', args.text);
    text.id = `lantern-dialog-text-${number}`;
    parts.box.setAttribute('aria-describedby', text.id);
    parts.body.append(text);
    let first = null;
    for (const name of args.buttons || ['OK']) {
      const node = button(name, () => answer(number, { button: name }, parts.problem));
      if (!first) { node.classList.add('default'); first = node; }
      parts.buttons.append(node);
    }
    show(number, parts, () => answer(number, { button: args.cancel }, parts.problem), first);
  }

  function question(args) {
    const number = args.dialog;
    const parts = frame(number, '', true, 'lantern-question');
    const label = element('label', 'lantern-dialog-text', args.prompt);
    const field = element('input', 'lantern-dialog-field');
    field.type = args.masked ? 'password' : 'text';
    field.value = args.initial || '';
    field.autocomplete = 'off';
    field.spellcheck = false;
    field.id = `lantern-dialog-field-${number}`;
    label.htmlFor = field.id;
    parts.body.classList.add('stacked');
    parts.body.append(label, field);
    showWithOkCancel(number, parts, field);
    field.select();
  }

  // A dialog whose answer is the value of field, with OK and Cancel.
  function showWithOkCancel(number, parts, field) {
    parts.buttons.append(
      button('OK', () => answer(number, { value: field.value }, parts.problem), 'default'),
      button('Cancel', () => cancel(number)));
    show(number, parts, () => cancel(number), field);
  }

  // A small form: one labelled field a row (kinds "text", "number", "colour"),
  // answered with the values in the fields' order.
  function form(args) {
    const number = args.dialog;
    const parts = frame(number, args.title, true, 'lantern-form');
    const fields = [];
    (args.labels || []).forEach((text, index) => {
      const kind = (args.kinds || [])[index] || 'text';
      const label = element('label', 'lantern-dialog-text', text);
      const field = element('input', 'lantern-dialog-field');
      field.type = kind === 'colour' ? 'color' : 'text';
      if (kind === 'number') field.inputMode = 'numeric';
      const value = (args.values || [])[index] || '';
      field.value = kind === 'colour' ? (/^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : '#000000') : value;
      field.autocomplete = 'off';
      field.spellcheck = false;
      field.id = `lantern-dialog-field-${number}-${index}`;
      field.dataset.kind = kind;
      label.htmlFor = field.id;
      parts.body.append(label, field);
      fields.push(field);
    });
    parts.body.classList.add('stacked');
    const values = () => fields.map((field) =>
      (field.dataset.kind === 'colour' ? field.value.toUpperCase() : field.value));
    parts.buttons.append(
      button('OK', () => answer(number, { values: values() }, parts.problem), 'default'),
      button('Cancel', () => cancel(number)));
    show(number, parts, () => cancel(number), fields[0]);
    if (fields[0] && fields[0].type === 'text') fields[0].select();
  }

  const SWATCHES = [
    '#000000', '#808080', '#C0C0C0', '#FFFFFF', '#800000', '#FF0000', '#FF8000', '#FFFF00',
    '#808000', '#00FF00', '#008000', '#00FFFF', '#008080', '#0000FF', '#000080', '#FF00FF',
    '#800080', '#8080FF', '#FF8080', '#FFFF80', '#80FF80', '#80FFFF', '#E0E0E0', '#804000',
  ];

  function colour(args) {
    const number = args.dialog;
    const parts = frame(number, 'Colour', true, 'lantern-colour');
    const grid = element('div', 'lantern-swatches');
    grid.setAttribute('role', 'group');
    grid.setAttribute('aria-label', 'Colours');
    const field = element('input', 'lantern-dialog-field');
    field.type = 'text';
    field.value = args.initial || '#000000';
    field.maxLength = 7;
    field.spellcheck = false;
    field.id = `lantern-dialog-field-${number}`;
    field.setAttribute('aria-label', 'Colour as #RRGGBB');
    const preview = element('span', 'lantern-colour-preview');
    preview.setAttribute('aria-hidden', 'true');
    const showPreview = () => {
      preview.style.background = /^#[0-9a-f]{6}$/i.test(field.value) ? field.value : 'transparent';
      parts.problem.textContent = '';
    };
    for (const value of SWATCHES) {
      const swatch = button('', () => { field.value = value; showPreview(); }, 'lantern-swatch');
      swatch.style.background = value;
      swatch.title = value;
      swatch.setAttribute('aria-label', value);
      grid.append(swatch);
    }
    field.addEventListener('input', showPreview);
    showPreview();
    const row = element('div', 'lantern-colour-row');
    row.append(preview, field);
    parts.body.classList.add('stacked');
    parts.body.append(grid, row);
    showWithOkCancel(number, parts, field);
  }

  // ---- file and folder choosers -------------------------------------------------

  function sizeText(bytes) {
    if (bytes < 1024) return `${bytes} bytes`;
    const units = ['KB', 'MB', 'GB', 'TB'];
    let value = bytes / 1024;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit += 1; }
    return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
  }

  function chooser(args) {
    const number = args.dialog;
    const kind = args.kind;
    const parts = frame(number, args.title || (kind === 'folder' ? 'Choose a folder' : kind === 'save' ? 'Save' : 'Open'),
      true, 'lantern-chooser');
    let folder = args.folder;
    let parent = '';
    let listings = 0;  // listings asked for; only the newest one is shown
    let selected = null;  // the row chosen in the listing

    // The path field, with Up.
    const pathRow = element('div', 'lantern-chooser-path');
    const pathLabel = element('label', '', 'Folder:');
    const pathField = element('input', 'lantern-dialog-field');
    pathField.type = 'text';
    pathField.spellcheck = false;
    pathField.id = `lantern-chooser-path-${number}`;
    pathLabel.htmlFor = pathField.id;
    const up = button('Up', () => { if (parent) list(parent); });
    up.title = 'The folder above';
    pathField.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter') return;
      event.preventDefault();
      list(pathField.value);
    });
    pathRow.append(pathLabel, pathField, up);

    // Places: home, the working folder, recent folders.
    const places = element('div', 'lantern-chooser-places');
    places.setAttribute('role', 'group');
    places.setAttribute('aria-label', 'Places');
    (args.placeNames || []).forEach((name, i) => {
      const place = button(name, () => list(args.placePaths[i]));
      place.title = args.placePaths[i];
      places.append(place);
    });

    // The listing.
    const table = element('table', 'lantern-chooser-list');
    const head = element('thead');
    const headRow = element('tr');
    for (const name of ['Name', 'Size', 'Modified']) headRow.append(element('th', '', name));
    head.append(headRow);
    const rows = element('tbody');
    table.append(head, rows);
    const scroller = element('div', 'lantern-chooser-scroll');
    scroller.append(table);

    // Options and the name.
    const options = element('div', 'lantern-chooser-options');
    const hiddenBox = element('input');
    hiddenBox.type = 'checkbox';
    hiddenBox.id = `lantern-chooser-hidden-${number}`;
    const hiddenLabel = element('label', '', 'Show hidden files');
    hiddenLabel.htmlFor = hiddenBox.id;
    hiddenBox.addEventListener('change', () => list(folder));
    const filterSelect = element('select');
    filterSelect.setAttribute('aria-label', 'Files of type');
    (args.filters || []).forEach((name, i) => {
      const option = element('option', '', name);
      option.value = String(i);
      filterSelect.append(option);
    });
    const allOption = element('option', '', 'All files');
    allOption.value = '-1';
    filterSelect.append(allOption);
    filterSelect.addEventListener('change', () => list(folder));
    const nameField = element('input', 'lantern-dialog-field');
    nameField.type = 'text';
    nameField.spellcheck = false;
    nameField.value = args.name || '';
    nameField.id = `lantern-chooser-name-${number}`;
    const nameLabel = element('label', '', kind === 'folder' ? 'Folder name:' : 'File name:');
    nameLabel.htmlFor = nameField.id;
    const nameRow = element('div', 'lantern-chooser-name');
    nameRow.append(nameLabel, nameField);
    if (kind === 'folder') options.append(hiddenBox, hiddenLabel);
    else options.append(hiddenBox, hiddenLabel, filterSelect);

    // The question before a file is replaced.
    const confirmBox = element('div', 'lantern-chooser-confirm');
    confirmBox.hidden = true;
    confirmBox.setAttribute('role', 'alertdialog');
    const confirmText = element('p', 'lantern-dialog-text');
    const replace = button('Replace', () => { confirmBox.hidden = true; pick(true); }, 'default');
    const keep = button('Cancel', () => { confirmBox.hidden = true; nameField.focus(); });
    const confirmButtons = element('div', 'lantern-dialog-buttons');
    confirmButtons.append(replace, keep);
    confirmBox.append(confirmText, confirmButtons);

    parts.body.classList.add('stacked');
    parts.body.append(pathRow, places, scroller, nameRow, options, confirmBox);
    const verb = kind === 'save' ? 'Save' : kind === 'folder' ? 'Choose' : 'Open';
    const main = button(verb, () => pick(false), 'default');
    parts.buttons.append(main, button('Cancel', () => cancel(number)));

    const filter = () => Number(filterSelect.value || -1);

    const several = kind === 'open' && Boolean(args.multiple);
    let anchor = null;  // the row a Shift+click runs from

    function select(row, entry, event) {
      const all = [...rows.children];
      const adding = several && !entry.folder && event && (event.ctrlKey || event.metaKey);
      const running = several && !entry.folder && event && event.shiftKey && anchor && rows.contains(anchor);
      // The row chosen is the listing's one Tab stop.
      for (const other of all) {
        if (!adding && !running) other.setAttribute('aria-selected', 'false');
        other.tabIndex = -1;
      }
      if (running) {
        const [from, to] = [all.indexOf(anchor), all.indexOf(row)].sort((a, b) => a - b);
        all.forEach((other, i) => {
          const file = other.className === 'file';
          other.setAttribute('aria-selected', String(file && i >= from && i <= to));
        });
      } else if (adding) {
        row.setAttribute('aria-selected', String(row.getAttribute('aria-selected') !== 'true'));
      } else {
        row.setAttribute('aria-selected', 'true');
      }
      if (!running) anchor = row;
      row.tabIndex = 0;
      selected = entry;
      if (several && !entry.folder) {
        const names = all.filter((other) => other.getAttribute('aria-selected') === 'true' && other.className === 'file')
          .map((other) => other.dataset.name);
        nameField.value = names.length === 1 ? names[0] : names.map((name) => `"${name}"`).join(' ');
      } else if (!entry.folder || kind === 'folder') {
        nameField.value = entry.name;
      }
    }

    // The names in the name field: quoted names, or the one name typed.
    function typedNames() {
      const quoted = [...nameField.value.matchAll(/"([^"]+)"/g)].map((match) => match[1]);
      if (quoted.length) return quoted;
      return nameField.value.trim() ? [nameField.value.trim()] : [];
    }

    function activate(entry) {
      if (entry.folder) list(folder === '/' ? `/${entry.name}` : `${folder}/${entry.name}`);
      else pick(false);
    }

    async function list(path) {
      parts.problem.textContent = '';
      const fromRow = rows.contains(document.activeElement);
      const asked = ++listings;
      const typedBefore = pathField.value;
      const reply = await ask(number, { action: 'list', from: folder, path, filter: filter(), hidden: hiddenBox.checked },
        parts.problem);
      // Only the newest listing is shown, and a folder typed while it was on
      // its way is not overwritten.
      if (asked !== listings) return;
      const keepTyped = pathField.value !== typedBefore;
      if (!reply.ok) {
        if (!keepTyped) pathField.value = folder;
        return;
      }
      folder = reply.folder;
      parent = reply.parent;
      if (!keepTyped) pathField.value = folder;
      up.disabled = !parent;
      selected = null;
      if (kind === 'folder') nameField.value = '';
      rows.replaceChildren(...reply.entries.map((entry) => {
        const row = element('tr');
        row.tabIndex = -1;
        row.setAttribute('aria-selected', 'false');
        row.className = entry.folder ? 'folder' : 'file';
        row.dataset.name = entry.name;
        const name = element('td', 'name', entry.name);
        if (entry.folder) name.prepend(element('span', 'lantern-chooser-folder-mark'));
        row.append(name, element('td', 'size', entry.folder ? '' : sizeText(entry.size)),
          element('td', 'modified', entry.modified));
        row.addEventListener('click', (event) => { select(row, entry, event); row.focus(); });
        row.addEventListener('dblclick', () => activate(entry));
        row.addEventListener('keydown', (event) => {
          if (event.key === 'Enter') { event.preventDefault(); activate(entry); }
          else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
            event.preventDefault();
            const next = event.key === 'ArrowDown' ? row.nextElementSibling : row.previousElementSibling;
            if (next) next.click();
          }
        });
        return row;
      }));
      // One Tab stop for the listing: its first row until one is chosen. A
      // listing opened from a row keeps the keyboard in the listing.
      if (rows.firstElementChild) {
        rows.firstElementChild.tabIndex = 0;
        if (fromRow) rows.firstElementChild.focus();
      }
      scroller.scrollTop = 0;
    }

    async function pick(replaceAgreed) {
      parts.problem.textContent = '';
      const name = kind === 'folder' ? (selected && selected.folder ? selected.name : '') : nameField.value;
      const request = several ? { action: 'pick', folder, names: typedNames(), filter: filter() }
        : { action: 'pick', folder, name, filter: filter(), replace: replaceAgreed };
      const reply = await ask(number, request, parts.problem);
      if (reply.ok) close(number);
      else if (reply.confirm) {
        confirmText.textContent = reply.confirm;
        confirmBox.hidden = false;
        replace.focus();
      }
    }

    show(number, parts, () => {
      if (!confirmBox.hidden) { confirmBox.hidden = true; nameField.focus(); } else cancel(number);
    }, kind === 'save' ? nameField : pathField);
    if (kind === 'save') nameField.select();
    list(folder);
  }

  // ---- progress -------------------------------------------------------------------

  function progress(args) {
    const number = args.dialog;
    let entry = open.get(number);
    if (!entry) {
      const parts = frame(number, args.title, false, 'lantern-progress');
      const label = element('p', 'lantern-progress-label');
      const text = element('p', 'lantern-progress-text');
      const bar = element('progress');
      bar.setAttribute('aria-label', args.title || 'Progress');
      parts.body.classList.add('stacked');
      parts.body.append(label, text, bar);
      if (args.button) {
        const stop = button(args.button, () => {
          stop.disabled = true;
          channel.dialog({ dialog: number, action: 'cancel' });
        }, 'default');
        parts.buttons.append(stop);
      }
      show(number, parts, () => {}, document.activeElement);
      entry = open.get(number);
      Object.assign(entry, { label, text, bar });
    }
    entry.label.textContent = args.label || '';
    entry.label.hidden = !args.label;
    entry.text.textContent = args.text || '';
    entry.bar.max = Math.max(1, args.steps);
    entry.bar.value = Math.min(args.position, args.steps);
    return true;
  }

  const KINDS = { message, text: question, form, colour, open: chooser, save: chooser, folder: chooser };

  Object.assign(channel.shellOperations, {
    dialog: (args) => {
      const make = KINDS[args.kind];
      if (!make || !document.body) throw new Error('no such dialog');
      make(args);
      return true;
    },
    progress,
    closeDialog: (args) => { close(args.dialog); return true; },
  });
})();
