// Headless Chromium and a local server for the tab page script's tests. The server serves the
// fixtures in fixtures/page; a request with the query "hold" is answered up to the page's
// "<!--hold-->" mark and then held until the test releases it, so that a script can be started
// while the document is still loading, as the host starts it.
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const PAGE_SCRIPT = path.resolve(HERE, '../../assets/page/page.js');
const FIXTURES = path.join(HERE, 'fixtures', 'page');

import { launchBrowser } from './browser.mjs';

export { launchBrowser };

const HOLD_MARK = '<!--hold-->';
const TYPES = new Map([
  ['.html', 'text/html; charset=utf-8'],
  ['.xhtml', 'application/xhtml+xml; charset=utf-8'],
  ['.svg', 'image/svg+xml; charset=utf-8'],
  ['.xml', 'application/xml; charset=utf-8'],
]);

export class FixtureServer {
  constructor() {
    this.releaseHeld = null;
    this.server = http.createServer((request, response) => this.answer(request, response));
  }

  static async start() {
    const fixtures = new FixtureServer();
    await new Promise((resolve) => fixtures.server.listen(0, '127.0.0.1', resolve));
    fixtures.origin = `http://127.0.0.1:${fixtures.server.address().port}`;
    return fixtures;
  }

  answer(request, response) {
    const url = new URL(request.url, 'http://fixtures');
    const name = path.basename(url.pathname);
    const type = TYPES.get(path.extname(name));
    let body;
    try {
      body = type && readFileSync(path.join(FIXTURES, name), 'utf8');
    } catch (error) {
      if (error.code !== 'ENOENT') throw error;
    }
    if (!body) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not a fixture');
      return;
    }
    response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
    const mark = body.indexOf(HOLD_MARK);
    if (!url.searchParams.has('hold') || mark < 0) {
      response.end(body);
      return;
    }
    if (this.releaseHeld) {
      throw new Error('a held page is already waiting to be released');
    }
    response.write(body.slice(0, mark));
    this.releaseHeld = () => response.end(body.slice(mark));
  }

  // Sends the rest of the held page; false when no page is held.
  release() {
    const release = this.releaseHeld;
    this.releaseHeld = null;
    release?.();
    return release !== null;
  }

  async close() {
    this.release();
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }
}

// Installed before any script of the page: a recording window.ipc like the host's (frozen,
// permanent), left out when the address has the query "noipc"; with the query "start", the page
// script also runs here, before the document has a root element.
function initScript(pageScript) {
  return `(() => {
  const query = new URLSearchParams(location.search);
  const sent = [];
  Object.defineProperty(window, '__zvSent', { value: sent });
  if (!query.has('noipc')) {
    const record = (text) => {
      sent[sent.length] = typeof text === 'string' ? text : { notText: String(text) };
    };
    Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage: record }) });
  }
  if (query.has('start')) {
${pageScript}
  }
})();`;
}

// What happens on the page after the script has taken its turn: the default action as the
// page's later capture handlers see it.
const WATCH_AFTER_SCRIPT = `(() => {
  window.afterScript = [];
  for (const type of ['keydown', 'contextmenu', 'click']) {
    document.addEventListener(type, (e) =>
      window.afterScript.push({ type, key: e.key, prevented: e.defaultPrevented }), true);
  }
})()`;

// One browser page that loads fixtures and runs the tab page script in them.
export class TabPage {
  constructor({ browser, server, page, cdp, source }) {
    this.browser = browser;
    this.server = server;
    this.page = page;
    this.cdp = cdp;
    this.source = source;
    this.errors = [];
    this.loads = 0;
    page.on('pageerror', (error) => this.errors.push(error));
  }

  static async create({ width = 800, height = 600 } = {}) {
    const server = await FixtureServer.start();
    const browser = await launchBrowser();
    const context = await browser.newContext({ viewport: { width, height } });
    const source = readFileSync(PAGE_SCRIPT, 'utf8');
    await context.addInitScript(initScript(source));
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    return new TabPage({ browser, server, page, cdp, source });
  }

  async close() {
    await this.browser.close();
    await this.server.close();
  }

  // Loads a fixture ("name.html" or "name.html#fragment") and runs the script in it `at`:
  // "loading" as the host does (the page's first scripts have run, the rest of the document
  // has not arrived), "start" (before the root element exists) or "late" (after the load).
  // `query` adds flags to the address ("noipc").
  async open(fixture, { at = 'loading', query = [], colorScheme = 'light' } = {}) {
    const [file, fragment] = fixture.split('#');
    const params = new URLSearchParams();
    // A fresh address every time: the same one with another fragment would not reload.
    params.set('load', String((this.loads += 1)));
    for (const flag of query) params.set(flag, '');
    if (at === 'loading') params.set('hold', '');
    if (at === 'start') params.set('start', '');
    const url = `${this.server.origin}/${file}?${params}${fragment ? `#${fragment}` : ''}`;
    await this.page.emulateMedia({ colorScheme });
    this.errors = [];
    if (at === 'loading') {
      await this.page.goto(url, { waitUntil: 'commit' });
      await this.page.waitForFunction(() => window.heldHere === true);
      if ((await this.page.evaluate(() => document.readyState)) !== 'loading') {
        throw new Error(`${fixture} finished loading before the script could run`);
      }
      await this.page.evaluate(this.source);
      if (!this.server.release()) throw new Error(`${fixture} has no hold mark`);
      await this.page.waitForLoadState('load');
    } else {
      await this.page.goto(url, { waitUntil: 'load' });
      if (at === 'late') await this.page.evaluate(this.source);
    }
    await this.page.evaluate(WATCH_AFTER_SCRIPT);
  }

  // Runs the script once more in the current document.
  async runAgain() {
    await this.page.evaluate(this.source);
  }

  // The texts posted through window.ipc since the last call.
  async takeSent() {
    const texts = await this.page.evaluate(() => window.__zvSent.splice(0));
    for (const text of texts) {
      if (typeof text !== 'string') throw new Error(`posted a non-text: ${JSON.stringify(text)}`);
    }
    return texts;
  }

  // Key events with full control over the key name, code and modifiers (Alt 1, Ctrl 2,
  // Meta 4, Shift 8), as a keyboard with another layout sends them.
  async rawKey({ key, code = '', keyCode, modifiers = 0, autoRepeat = false }) {
    const common = { key, code, windowsVirtualKeyCode: keyCode, modifiers };
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', autoRepeat, ...common });
    await this.cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
  }

  // The events of the given type that the page's handlers saw: `bubbling` (registered by the
  // page before the script) and `after` (capture handlers registered after it); both cleared.
  // Presses of the modifier keys themselves are left out.
  async pageSaw(type) {
    return this.page.evaluate((t) => {
      const modifiers = ['Control', 'Shift', 'Alt', 'Meta'];
      const pick = (list) =>
        list.splice(0).filter((e) => e.type === t && !modifiers.includes(e.key));
      return { bubbling: pick(window.seen || []), after: pick(window.afterScript) };
    }, type);
  }

  // The shell's menu as drawn, or null when the document has none.
  async menu() {
    return this.page.evaluate(() => {
      const menu = document.getElementById('zv-ctx-menu');
      if (!menu) return null;
      const box = menu.getBoundingClientRect();
      return {
        shown: getComputedStyle(menu).display !== 'none',
        inRoot: menu.parentNode === document.documentElement,
        left: box.left,
        top: box.top,
        right: box.right,
        bottom: box.bottom,
      };
    });
  }

  assertNoPageErrors() {
    if (this.errors.length > 0) {
      throw new Error(`The page threw: ${this.errors.map((e) => e.stack || e).join('\n')}`);
    }
  }
}
