// Runs in the top-level document of every tab page. The host starts it without waiting as soon
// as the document begins to load, so any of these may be true when it runs: the page's own
// scripts have already run (and may have replaced common globals), the root element does not
// exist yet, or the content has finished loading. It must never throw into the page, must do
// nothing when it runs a second time in the same document, and defines no global name besides
// the marker.
//
// Everything it tells the host goes through window.ipc.postMessage as one JSON object with a
// "command" and, for reports, a "payload" object. Its own DOM is built element by element.
(function () {
  'use strict';

  const MARKER = '__ZV_APP__';
  const XHTML_NS = 'http://www.w3.org/1999/xhtml';
  const SVG_NS = 'http://www.w3.org/2000/svg';
  const EDGE_GAP = 4;

  const LIGHT = Object.freeze({
    background: '#fff',
    border: 'rgba(0,0,0,0.08)',
    shadow: '0 8px 24px rgba(0,0,0,0.12)',
    text: '#111827',
  });
  const DARK = Object.freeze({
    background: '#1e1e2e',
    border: 'rgba(255,255,255,0.08)',
    shadow: '0 8px 24px rgba(0,0,0,0.4)',
    text: '#e4e7ee',
  });
  const HOVER_BACKGROUND = 'rgba(59,130,246,0.1)';

  // Outline icons on a 24-unit grid, each one path: an arrow pointing left, and two curved
  // arrows that together run round a circle.
  const MENU_ITEMS = Object.freeze([
    {
      action: 'back',
      text: 'Orqaga qaytish',
      command: 'go_back',
      icon: 'M19 12H5M12 19l-7-7 7-7',
    },
    {
      action: 'reload',
      text: 'Qayta yuklash',
      command: 'refresh',
      icon:
        'M20 12a8 8 0 0 1-13.66 5.66M6.34 21.66v-4h4M4 12a8 8 0 0 1 13.66-5.66M17.66 2.34v4h-4',
    },
  ]);

  const FULLSCREEN_EVENTS = Object.freeze([
    'fullscreenchange',
    'webkitfullscreenchange',
    'mozfullscreenchange',
    'MSFullscreenChange',
  ]);

  // Once this script has locked the marker, the document has every handler already. A page
  // cannot reach this state by accident: only a deliberate read-only, permanent `true` does.
  function alreadyRunHere() {
    const marker = Object.getOwnPropertyDescriptor(window, MARKER);
    return (
      marker !== undefined &&
      marker.value === true &&
      marker.writable === false &&
      marker.configurable === false
    );
  }
  if (alreadyRunHere()) {
    return;
  }

  // An error in one part must not keep the others from running, nor be lost: it is raised
  // again outside this script, where the page's console and error reporting see it. An async
  // function rejects with the engine's own promise, whatever the page did to the globals.
  async function raiseLater(error) {
    throw error;
  }
  function run(part) {
    try {
      part();
    } catch (error) {
      raiseLater(error);
    }
  }

  // ---- Messages to the host ----

  // JSON string text made here rather than with JSON.stringify, which pages replace or
  // bend through toJSON. A lone surrogate becomes U+FFFD: the host reads the message as
  // UTF-8, which cannot carry one, and would otherwise drop the whole message.
  function jsonString(text) {
    let out = '"';
    for (let i = 0; i < text.length; i += 1) {
      const unit = text.charCodeAt(i);
      if (unit === 0x22) {
        out += '\\"';
      } else if (unit === 0x5c) {
        out += '\\\\';
      } else if (unit < 0x20) {
        out += (unit < 0x10 ? '\\u000' : '\\u001') + (unit & 0xf).toString(16);
      } else if (unit >= 0xd800 && unit <= 0xdbff) {
        const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
        if (next >= 0xdc00 && next <= 0xdfff) {
          out += text.charAt(i) + text.charAt(i + 1);
          i += 1;
        } else {
          out += '\ufffd';
        }
      } else if (unit >= 0xdc00 && unit <= 0xdfff) {
        out += '\ufffd';
      } else {
        out += text.charAt(i);
      }
    }
    return out + '"';
  }

  const messages = Object.freeze({
    command: (name) => '{"command":' + jsonString(name) + '}',
    fullscreen: (enabled) =>
      '{"command":"fullscreen_changed","payload":{"enabled":' + (enabled ? 'true' : 'false') + '}}',
    title: (title) => '{"command":"title_changed","payload":{"title":' + jsonString(title) + '}}',
  });

  // Without the host's channel (a page shown outside the shell) nothing is sent. A channel
  // that throws must not undo what the caller already did, such as cancelling a reload.
  function post(text) {
    const channel = window.ipc;
    if (!channel || typeof channel.postMessage !== 'function') {
      return;
    }
    try {
      channel.postMessage(text);
    } catch (error) {
      raiseLater(error);
    }
  }

  // ---- Keys ----

  // The Latin letter a shortcut means. With a Cyrillic layout, Ctrl+R gives the key "\u043a"
  // but still the R key code, which is how the engine's own shortcuts find it; AltGr
  // (Ctrl+Alt) types characters instead and is left to the key name alone.
  function shortcutLetter(event) {
    const key = event.key;
    if (typeof key === 'string' && key.length === 1) {
      const upper = key.charCodeAt(0) & ~0x20;
      if (upper >= 65 && upper <= 90) {
        return String.fromCharCode(upper);
      }
    }
    const code = event.keyCode;
    if (code >= 65 && code <= 90 && !(event.ctrlKey && event.altKey)) {
      return String.fromCharCode(code);
    }
    return '';
  }

  function opensDeveloperTools(event) {
    if (event.key === 'F12' || event.keyCode === 123) {
      return true;
    }
    const letter = shortcutLetter(event);
    const inspector = letter === 'I' || letter === 'J' || letter === 'C';
    if (event.ctrlKey && event.shiftKey && inspector) {
      return true;
    }
    if (event.metaKey && event.altKey && (inspector || letter === 'U')) {
      return true;
    }
    return event.ctrlKey && !event.shiftKey && !event.altKey && letter === 'U';
  }

  // null for any other key, else the command that the host carries out instead.
  function reloadCommand(event) {
    const reload =
      event.key === 'F5' ||
      event.keyCode === 116 ||
      ((event.ctrlKey || event.metaKey) && shortcutLetter(event) === 'R');
    if (!reload) {
      return null;
    }
    return event.shiftKey ? 'hard_refresh' : 'refresh';
  }

  // The page keeps seeing these keys (an editor may give Ctrl+U a meaning of its own); only
  // the engine's action is cancelled.
  function blockDeveloperKeys() {
    document.addEventListener(
      'keydown',
      (event) => {
        if (opensDeveloperTools(event)) {
          event.preventDefault();
        }
      },
      true,
    );
  }

  // A held key sends one command, not one per repeat; and only a key the user pressed
  // counts, since the host acts on the tab in front, which need not be this page's.
  function routeReloadKeys() {
    document.addEventListener(
      'keydown',
      (event) => {
        const command = reloadCommand(event);
        if (command === null) {
          return;
        }
        event.preventDefault();
        event.stopPropagation();
        if (event.isTrusted && !event.repeat) {
          post(messages.command(command));
        }
      },
      true,
    );
  }

  // ---- Context menu ----

  // Inline and important, so that the page's own style sheets cannot restyle or hide it.
  // New elements get their whole style as one text, which the engine parses once; a
  // property at a time costs a parse each, and this runs for every page a tab loads.
  function styleText(properties) {
    let text = '';
    for (const name of Object.keys(properties)) {
      text += name + ':' + properties[name] + ' !important;';
    }
    return text;
  }

  function setStyle(element, properties) {
    for (const name of Object.keys(properties)) {
      element.style.setProperty(name, properties[name], 'important');
    }
  }

  // An HTML element on which no rule of the page applies: every property first goes back to
  // the engine's default (inherited ones inherit from the menu), then takes the given values,
  // which come later in the same text and so win.
  function htmlElement(tag, properties) {
    const element = document.createElementNS(XHTML_NS, tag);
    element.style.cssText = 'all:revert !important;' + styleText(properties);
    return element;
  }

  // SVG presentation attributes rank below the page's rules (say, "svg path { fill: #000 }"),
  // so the drawing is set as inline style as well.
  const ICON_STROKE = Object.freeze({
    fill: 'none',
    stroke: 'currentColor',
    'stroke-width': '2',
    'stroke-linecap': 'round',
    'stroke-linejoin': 'round',
  });

  function buildIcon(outline) {
    const icon = document.createElementNS(SVG_NS, 'svg');
    const attributes = {
      width: '15',
      height: '15',
      viewBox: '0 0 24 24',
      fill: 'none',
      stroke: 'currentColor',
      'stroke-width': '2',
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
      'aria-hidden': 'true',
    };
    for (const name of Object.keys(attributes)) {
      icon.setAttribute(name, attributes[name]);
    }
    icon.style.cssText = styleText({
      width: '15px',
      height: '15px',
      margin: '0',
      padding: '0',
      'flex-shrink': '0',
      display: 'block',
      overflow: 'visible',
      ...ICON_STROKE,
    });
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', outline);
    path.style.cssText = styleText(ICON_STROKE);
    icon.appendChild(path);
    return icon;
  }

  function buildMenu(colours, onChoose) {
    const menu = htmlElement('div', {
      display: 'none',
      position: 'fixed',
      left: '0px',
      top: '0px',
      'z-index': '999999',
      'min-width': '160px',
      'box-sizing': 'content-box',
      margin: '0',
      padding: '4px',
      background: colours.background,
      border: '1px solid ' + colours.border,
      'border-radius': '8px',
      'box-shadow': colours.shadow,
      'font-family': '-apple-system, BlinkMacSystemFont, "Segoe UI", system-ui, sans-serif',
      'font-size': '13px',
      'font-weight': 'normal',
      'font-style': 'normal',
      'line-height': 'normal',
      'letter-spacing': 'normal',
      'text-align': 'left',
      'text-transform': 'none',
      'white-space': 'nowrap',
      direction: 'ltr',
      visibility: 'visible',
      opacity: '1',
      'user-select': 'none',
      '-webkit-user-select': 'none',
    });
    menu.id = 'zv-ctx-menu';
    menu.setAttribute('role', 'menu');
    for (const entry of MENU_ITEMS) {
      const item = htmlElement('div', {
        display: 'flex',
        'align-items': 'center',
        gap: '8px',
        margin: '0',
        padding: '8px 14px',
        'border-radius': '6px',
        cursor: 'pointer',
        color: colours.text,
        background: 'transparent',
      });
      item.className = 'zv-ctx-item';
      item.setAttribute('data-action', entry.action);
      item.setAttribute('role', 'menuitem');
      const label = htmlElement('span', {});
      label.textContent = entry.text;
      item.appendChild(buildIcon(entry.icon));
      item.appendChild(label);
      item.addEventListener('mouseenter', () => setStyle(item, { background: HOVER_BACKGROUND }));
      item.addEventListener('mouseleave', () => setStyle(item, { background: 'transparent' }));
      item.addEventListener('click', (event) => onChoose(event, entry.command));
      menu.appendChild(item);
    }
    // The menu is the shell's, not the page's: the page's handlers do not see presses and
    // clicks on it, and a press keeps the page's focus and selection where they were.
    menu.addEventListener('mousedown', (event) => {
      event.preventDefault();
      event.stopPropagation();
    });
    menu.addEventListener('click', (event) => event.stopPropagation());
    return menu;
  }

  function prefersDark() {
    const query = window.matchMedia;
    if (typeof query !== 'function') {
      return false;
    }
    return query.call(window, '(prefers-color-scheme: dark)').matches === true;
  }

  function replaceContextMenu() {
    const menu = buildMenu(prefersDark() ? DARK : LIGHT, (event, command) => {
      hide();
      if (event.isTrusted) {
        post(messages.command(command));
      }
    });
    let open = false;

    function hide() {
      if (open) {
        open = false;
        setStyle(menu, { display: 'none' });
      }
    }

    // The menu can only be drawn inside an HTML root element. The page may also have
    // rebuilt its root or dropped the menu since it was attached; then it goes back in.
    function attach() {
      const root = document.documentElement;
      if (root === null || root.namespaceURI !== XHTML_NS) {
        return false;
      }
      if (menu.parentNode !== root) {
        root.appendChild(menu);
      }
      return true;
    }

    function showAt(x, y) {
      setStyle(menu, { left: '0px', top: '0px', display: 'block' });
      open = true;
      const size = menu.getBoundingClientRect();
      const width = window.innerWidth;
      const height = window.innerHeight;
      let left = x;
      let top = y;
      if (left + size.width > width) {
        left = width - size.width - EDGE_GAP;
      }
      if (top + size.height > height) {
        top = height - size.height - EDGE_GAP;
      }
      // A window narrower than the menu keeps at least its start in view.
      setStyle(menu, { left: (left > 0 ? left : 0) + 'px', top: (top > 0 ? top : 0) + 'px' });
    }

    const rootMissing = !attach() && document.documentElement === null;
    if (rootMissing && typeof window.MutationObserver === 'function') {
      const waiting = new window.MutationObserver(() => {
        if (document.documentElement !== null) {
          waiting.disconnect();
          attach();
        }
      });
      waiting.observe(document, { childList: true });
    }

    // Where the menu cannot be drawn (an SVG or other XML document), the engine's own
    // menu is left in place rather than leaving the user with none.
    document.addEventListener(
      'contextmenu',
      (event) => {
        if (!event.isTrusted || !attach()) {
          return;
        }
        event.preventDefault();
        showAt(event.clientX, event.clientY);
      },
      true,
    );
    document.addEventListener('click', hide, true);
    document.addEventListener(
      'keydown',
      (event) => {
        if (open && event.key === 'Escape') {
          hide();
          event.preventDefault();
          event.stopPropagation();
        }
      },
      true,
    );
  }

  // ---- Full screen ----

  // Engines fire several of these events for one change; each is answered with the state
  // at that moment, so repeats carry the same value.
  function reportFullscreen() {
    const report = () => {
      const inFullscreen = !!(
        document.fullscreenElement ||
        document.webkitFullscreenElement ||
        document.mozFullScreenElement ||
        document.msFullscreenElement
      );
      post(messages.fullscreen(inFullscreen));
    };
    for (const type of FULLSCREEN_EVENTS) {
      document.addEventListener(type, report, true);
    }
  }

  // ---- Title ----

  // The element that document.title reads: the svg root's own title child in an SVG
  // document, else the first HTML title element.
  function titleElement() {
    const root = document.documentElement;
    if (root === null) {
      return null;
    }
    if (root.namespaceURI === SVG_NS && root.localName === 'svg') {
      for (let child = root.firstElementChild; child !== null; child = child.nextElementSibling) {
        if (child.namespaceURI === SVG_NS && child.localName === 'title') {
          return child;
        }
      }
      return null;
    }
    const found = document.getElementsByTagNameNS(XHTML_NS, 'title');
    return found.length > 0 ? found[0] : null;
  }

  // An empty title is never sent: the chrome keeps what it showed before.
  function sendTitle() {
    const title = document.title;
    if (typeof title === 'string' && title !== '') {
      post(messages.title(title));
    }
  }

  // Watches the title element's text and, through its parent, the element being replaced
  // or added later (by document.title or by a page that builds its head after loading).
  function watchTitle() {
    if (typeof window.MutationObserver !== 'function') {
      return;
    }
    let watched = null;
    let holder = null;
    const observer = new window.MutationObserver((records) => {
      const current = titleElement();
      let changed = current !== watched;
      for (let i = 0; !changed && i < records.length; i += 1) {
        changed = records[i].target !== holder;
      }
      if (current !== watched) {
        observe();
      }
      if (changed) {
        sendTitle();
      }
    });
    function observe() {
      observer.disconnect();
      watched = titleElement();
      holder = watched !== null ? watched.parentNode : document.head || document.documentElement;
      if (watched !== null) {
        observer.observe(watched, { childList: true, subtree: true, characterData: true });
      }
      if (holder !== null) {
        observer.observe(holder, { childList: true });
      }
    }
    observe();
  }

  // Started late, after the content has loaded, the title is reported at once: this
  // report is the only way the tab's title reaches the chrome.
  function reportTitle() {
    const start = () => {
      run(sendTitle);
      run(watchTitle);
    };
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', start, { once: true });
    } else {
      start();
    }
  }

  // ---- Marker ----

  // Readable by the page, but neither writable, deletable nor listed. A page that declared
  // the name with `var` first made it permanent: it can still be made read-only and true.
  // One that locked it entirely keeps its own value.
  function markDesktop() {
    const existing = Object.getOwnPropertyDescriptor(window, MARKER);
    if (existing === undefined || existing.configurable) {
      Object.defineProperty(window, MARKER, {
        value: true,
        writable: false,
        enumerable: false,
        configurable: false,
      });
    } else if (existing.writable === true) {
      Object.defineProperty(window, MARKER, { value: true, writable: false });
    } else if (typeof existing.set === 'function') {
      window[MARKER] = true;
    }
  }

  run(markDesktop);
  run(blockDeveloperKeys);
  run(routeReloadKeys);
  run(replaceContextMenu);
  run(reportFullscreen);
  run(reportTitle);
})();
