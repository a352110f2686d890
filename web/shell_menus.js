// The study window's menu bar, as a WAI-ARIA menubar: the mouse opens a
// menu and chooses an item; Alt and a menu's underlined letter (or F10) open
// the bar from the keyboard, Left/Right move between menus, Up/Down between
// items, Right/Enter open a submenu, Enter/Space choose, Escape closes,
// Home/End jump, and a letter moves to the next item that begins with it.
//
// window.LanternMenus.build(bar, menus, run): menus is a list of
// {caption, items}; an item is {caption, command, items}; an empty caption
// is a separator, items make a submenu. run(command) is called for a chosen item.
(() => {
  'use strict';

  // "&File" -> the caption with its letter underlined, and the letter.
  function caption(text) {
    const span = document.createElement('span');
    const at = text.indexOf('&');
    if (at < 0 || at + 1 >= text.length) {
      span.textContent = text.trim();
      return { span, letter: '' };
    }
    const u = document.createElement('u');
    u.textContent = text[at + 1];
    span.append(text.slice(0, at), u, text.slice(at + 2));
    return { span, letter: text[at + 1].toLowerCase() };
  }

  function build(bar, menus, run) {
    bar.replaceChildren();
    const tops = [];
    let open = null;  // the open top-level entry

    const itemsOf = (menu) => [...menu.children].filter((child) => child.getAttribute('role') === 'menuitem');

    function makeMenu(items, label) {
      const menu = document.createElement('div');
      menu.setAttribute('role', 'menu');
      menu.setAttribute('aria-label', label);
      menu.hidden = true;
      for (const item of items) {
        if (!item.caption) {
          const line = document.createElement('div');
          line.setAttribute('role', 'separator');
          menu.append(line);
          continue;
        }
        const entry = document.createElement('div');
        entry.setAttribute('role', 'menuitem');
        entry.tabIndex = -1;
        entry.textContent = item.caption.trim();
        entry.dataset.command = item.command || '';
        if (item.items && item.items.length) {
          entry.setAttribute('aria-haspopup', 'menu');
          entry.setAttribute('aria-expanded', 'false');
          const sub = makeMenu(item.items, item.caption.trim());
          sub.classList.add('submenu');
          entry.append(sub);
          entry.addEventListener('mouseenter', () => openSub(entry, false));
        } else if (!item.command) {
          entry.setAttribute('aria-disabled', 'true');
        }
        entry.addEventListener('click', (event) => {
          event.stopPropagation();
          choose(entry);
        });
        menu.append(entry);
      }
      menu.addEventListener('keydown', menuKey);
      return menu;
    }

    function subOf(entry) {
      return entry.querySelector(':scope > [role="menu"]');
    }

    function openSub(entry, focusFirst) {
      const parent = entry.parentElement;
      for (const sibling of itemsOf(parent)) if (sibling !== entry) closeSub(sibling);
      const sub = subOf(entry);
      if (!sub) return;
      sub.hidden = false;
      entry.setAttribute('aria-expanded', 'true');
      if (focusFirst) itemsOf(sub)[0]?.focus();
    }

    function closeSub(entry) {
      const sub = subOf(entry);
      if (!sub) return;
      for (const child of itemsOf(sub)) closeSub(child);
      sub.hidden = true;
      entry.setAttribute('aria-expanded', 'false');
    }

    function choose(entry) {
      if (subOf(entry)) {
        openSub(entry, true);
        return;
      }
      if (entry.getAttribute('aria-disabled') === 'true') return;
      const command = entry.dataset.command;
      closeAll(true);
      if (command) run(command);
    }

    function openTop(top, focus) {
      if (open && open !== top) closeTop(open);
      const menu = top.menu;
      menu.hidden = false;
      top.setAttribute('aria-expanded', 'true');
      open = top;
      if (focus === 'first') itemsOf(menu)[0]?.focus();
      else if (focus === 'last') itemsOf(menu).at(-1)?.focus();
    }

    function closeTop(top) {
      for (const entry of itemsOf(top.menu)) closeSub(entry);
      top.menu.hidden = true;
      top.setAttribute('aria-expanded', 'false');
      if (open === top) open = null;
    }

    function closeAll(backToView) {
      if (open) closeTop(open);
      for (const top of tops) top.tabIndex = top === tops[0] ? 0 : -1;
      if (backToView) document.getElementById('card')?.focus();
    }

    function moveTop(step, keepOpen) {
      const at = tops.indexOf(open || document.activeElement.closest('[data-top]'));
      const next = tops[(at + step + tops.length) % tops.length];
      if (keepOpen) openTop(next, 'first');
      else next.focus();
    }

    function topKey(event) {
      const top = event.currentTarget;
      switch (event.key) {
        case 'ArrowRight': moveTop(1, Boolean(open)); break;
        case 'ArrowLeft': moveTop(-1, Boolean(open)); break;
        case 'ArrowDown': case 'Enter': case ' ': openTop(top, 'first'); break;
        case 'ArrowUp': openTop(top, 'last'); break;
        case 'Escape': closeAll(true); break;
        case 'Home': tops[0].focus(); break;
        case 'End': tops.at(-1).focus(); break;
        default: return;
      }
      event.preventDefault();
      event.stopPropagation();
    }

    function menuKey(event) {
      const entry = event.target.closest('[role="menuitem"]');
      if (!entry) return;
      const menu = entry.parentElement;
      const items = itemsOf(menu);
      const at = items.indexOf(entry);
      const nested = menu.classList.contains('submenu');
      switch (event.key) {
        case 'ArrowDown': items[(at + 1) % items.length].focus(); break;
        case 'ArrowUp': items[(at - 1 + items.length) % items.length].focus(); break;
        case 'Home': items[0].focus(); break;
        case 'End': items.at(-1).focus(); break;
        case 'Enter': case ' ': choose(entry); break;
        case 'ArrowRight':
          if (subOf(entry)) openSub(entry, true);
          else moveTop(1, true);
          break;
        case 'ArrowLeft':
        case 'Escape':
          if (nested) {
            // Back to the item that opened the submenu.
            const owner = menu.parentElement;
            closeSub(owner);
            owner.focus();
          } else if (event.key === 'ArrowLeft') {
            moveTop(-1, true);
          } else {
            const top = open;
            closeAll(false);
            top?.focus();
          }
          break;
        case 'Tab': closeAll(false); return;
        default:
          if (event.key.length === 1 && !event.altKey && !event.ctrlKey) {
            const letter = event.key.toLowerCase();
            const order = [...items.slice(at + 1), ...items.slice(0, at + 1)];
            order.find((item) => item.textContent.trim().toLowerCase().startsWith(letter))?.focus();
            break;
          }
          return;
      }
      event.preventDefault();
      event.stopPropagation();
    }

    for (const [index, menu] of menus.entries()) {
      const top = document.createElement('div');
      top.setAttribute('role', 'menuitem');
      top.setAttribute('aria-haspopup', 'menu');
      top.setAttribute('aria-expanded', 'false');
      top.dataset.top = String(index);
      top.tabIndex = index === 0 ? 0 : -1;
      const { span, letter } = caption(menu.caption);
      top.append(span);
      top.dataset.letter = letter;
      top.menu = makeMenu(menu.items, span.textContent);
      top.append(top.menu);
      top.addEventListener('click', (event) => {
        if (event.target.closest('[role="menu"]')) return;
        if (open === top) closeAll(false);
        else openTop(top, null);
        top.focus();
      });
      top.addEventListener('mouseenter', () => {
        if (open && open !== top) openTop(top, null);
      });
      top.addEventListener('keydown', topKey);
      bar.append(top);
      tops.push(top);
    }

    // Alt and a letter opens its menu; F10 goes to the bar. The card frame
    // hands its keys here too (LanternMenus.key), so this works from the card.
    const onKey = (event) => {
      if (event.altKey && !event.ctrlKey && event.key.length === 1) {
        const top = tops.find((candidate) => candidate.dataset.letter === event.key.toLowerCase());
        if (top) {
          event.preventDefault();
          openTop(top, 'first');
        }
      } else if (event.key === 'F10' && !event.shiftKey) {
        event.preventDefault();
        tops[0].focus();
      }
    };
    window.addEventListener('keydown', onKey, true);
    window.LanternMenus.key = onKey;
    document.addEventListener('click', (event) => {
      if (open && !bar.contains(event.target)) closeAll(false);
    });
    window.addEventListener('blur', () => {
      // A click into the card frame takes the focus from the page.
      if (open && document.activeElement === document.getElementById('card')) closeAll(false);
    });
  }

  window.LanternMenus = { build };
})();
