// Loads the built chrome page into headless Chromium with a recording message
// channel in place of the host's, and the page's clock under the test's control.
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
export const REPO = path.resolve(HERE, '../..');

import { launchBrowser } from './browser.mjs';

export { launchBrowser };

export const BUILD_DIR = path.resolve(process.env.ZARVON_BUILD_DIR || path.join(REPO, 'build/dev'));
const APP_JS = path.join(BUILD_DIR, 'generated/chrome/js/app.js');
if (!existsSync(APP_JS)) {
  throw new Error(
    `The generated chrome script ${APP_JS} is missing: build the target zarvon_chrome_js ` +
      'in the build folder that ZARVON_BUILD_DIR names',
  );
}
export const SCREENSHOT_DIR = path.join(BUILD_DIR, 'ui-screenshots');

// The page is served from a made-up origin; every other request is refused, so
// nothing leaves the machine.
export const ORIGIN = 'http://chrome.zarvon.test';
const FILES = new Map([
  ['/', { file: path.join(REPO, 'assets/index.html'), type: 'text/html; charset=utf-8' }],
  ['/index.html', { file: path.join(REPO, 'assets/index.html'), type: 'text/html; charset=utf-8' }],
  ['/css/styles.css', { file: path.join(REPO, 'assets/css/styles.css'), type: 'text/css' }],
  ['/js/app.js', { file: APP_JS, type: 'application/javascript' }],
]);

// The build's ZV_CONFIG, from the same generated file that is put in front of the script.
function loadConfig() {
  const source = readFileSync(path.join(BUILD_DIR, 'generated/chrome_config.js'), 'utf8');
  return new Function(`${source}\nreturn ZV_CONFIG;`)();
}
export const CONFIG = loadConfig();
export const SERVICE = Object.fromEntries(
  ['market', 'arch', 'crm', 'viewer', 'admin', 'adminTest'].map((role, i) => [
    role,
    CONFIG.services[i],
  ]),
);

// Settings with "home" as the start page: start-up then opens nothing.
export const QUIET_SETTINGS = JSON.stringify({
  appMode: 'normal',
  startPage: 'home',
  theme: 'system',
  themeColor: '#F5E6A3',
});

const RECORDING_IPC = `
  window.__zvSent = [];
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage: (s) => window.__zvSent.push(s) }),
  });
`;

function jsonText(value) {
  return JSON.stringify(value);
}

// The exact script forms the host evaluates in the chrome.
export const hostScript = {
  updateTabTitle: (id, text) =>
    `window.updateTabTitle && window.updateTabTitle(${id}, ${jsonText(text)});`,
  updateTabUrl: (id, text) => `window.updateTabUrl && window.updateTabUrl(${id}, ${jsonText(text)});`,
  setTabLoading: (id, loading) =>
    `window.setTabLoading && window.setTabLoading(${id}, ${loading ? 'true' : 'false'});`,
  pageLoaded: (id) => `window.pageLoaded && window.pageLoaded(${id});`,
  showLoadingNow: (text) => `window.showLoadingNow && window.showLoadingNow(${jsonText(text)});`,
  showHomeUI: () => 'window.showHomeUI && window.showHomeUI();',
  cacheClearResult: (ok) => `window.cacheClearResult && window.cacheClearResult(${ok ? 'true' : 'false'});`,
  setPassword: (text) => `window.AdminManager && AdminManager.setPassword(${jsonText(text)});`,
  openInNewTab: (url, title) => `App.openInNewTab(${jsonText(url)}, ${jsonText(title)});`,
  showUpdate: (version, notes, mandatory) =>
    `window.UpdateBanner && window.UpdateBanner.show(${jsonText(version)}, ${jsonText(notes)}, ${
      mandatory ? 'true' : 'false'
    });`,
};

const START_TIME = new Date('2026-05-14T09:00:00Z');
const BLANK_PATH = '/__blank';

// One page per test file: a fresh page costs seconds on a busy machine, while
// loading the chrome again in it costs a fraction of that and starts it from
// scratch all the same.
export class Chrome {
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.errors = [];
    page.on('pageerror', (error) => this.errors.push(error));
  }

  static async create(browser) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.route('**/*', async (route) => {
      const url = new URL(route.request().url());
      if (url.origin === ORIGIN && url.pathname === BLANK_PATH) {
        await route.fulfill({ status: 200, contentType: 'text/html', body: '<!DOCTYPE html>' });
        return;
      }
      const served = url.origin === ORIGIN && FILES.get(url.pathname);
      if (!served) {
        await route.abort('blockedbyclient');
        return;
      }
      await route.fulfill({ status: 200, contentType: served.type, body: readFileSync(served.file) });
    });
    await context.addInitScript(RECORDING_IPC);
    const page = await context.newPage();
    // Time stands still unless a test moves it.
    await page.clock.install({ time: START_TIME });
    await page.clock.pauseAt(START_TIME.getTime() + 1000);
    return new Chrome(context, page);
  }

  // Starts the chrome afresh. `storage` is the chrome's page storage (key -> text),
  // `colorScheme` the system's preference.
  async load({ storage = {}, colorScheme = 'light' } = {}) {
    await this.page.goto(`${ORIGIN}${BLANK_PATH}`);
    await this.page.evaluate((items) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
    }, storage);
    await this.page.emulateMedia({ colorScheme });
    this.errors = [];
    await this.page.goto(`${ORIGIN}/`);
  }

  // Fails the test when the page's script threw since the last load.
  assertNoPageErrors() {
    if (this.errors.length > 0) {
      throw new Error(`The page threw: ${this.errors.map((e) => e.stack || e).join('\n')}`);
    }
  }

  async close() {
    await this.context.close();
  }

  // Every command posted so far, parsed; `clear` forgets them.
  async sent() {
    const texts = await this.page.evaluate(() => window.__zvSent.slice());
    return texts.map((text) => JSON.parse(text));
  }
  async takeSent() {
    const texts = await this.page.evaluate(() => window.__zvSent.splice(0));
    return texts.map((text) => JSON.parse(text));
  }
  async clearSent() {
    await this.page.evaluate(() => window.__zvSent.splice(0));
  }

  async host(script) {
    await this.page.evaluate(script);
  }

  async tick(ms) {
    await this.page.clock.runFor(ms);
  }

  async reload() {
    await this.page.reload();
  }

  // The tab strip as the user sees it.
  async tabs() {
    return this.page.$$eval('#tabs-container .tab', (els) =>
      els.map((el) => ({
        id: Number(el.dataset.tabId),
        label: el.querySelector('.tab-title').textContent,
        active: el.classList.contains('active'),
      })),
    );
  }

  async isShown(selector) {
    return this.page.$eval(selector, (el) => !el.classList.contains('hidden'));
  }

  async text(selector) {
    return this.page.$eval(selector, (el) => el.textContent);
  }

  async storage(key) {
    return this.page.evaluate((k) => localStorage.getItem(k), key);
  }

  async cssVar(name) {
    return this.page.evaluate(
      (n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(),
      name,
    );
  }

  async screenshot(name) {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await this.page.screenshot({
      path: path.join(SCREENSHOT_DIR, `${name}.png`),
      animations: 'disabled',
    });
  }
}

export const cmd = (command, payload) => (payload === undefined ? { command } : { command, payload });
export const navigate = (tabId, url, title) => cmd('navigate', { tab_id: tabId, url, title });
export const switchTab = (tabId) => cmd('switch_tab', { tab_id: tabId });
export const closeTab = (tabId) => cmd('close_tab', { tab_id: tabId });

// One browser and one chrome page for a test file. The function it returns loads the page
// afresh (with quiet settings unless `options` say otherwise), drops the commands start-up
// sent when `takeSent` is set, runs `fn` on the page and fails if the page threw meanwhile.
export function useChrome({ takeSent = false } = {}) {
  let browser;
  let chrome;
  before(async () => {
    browser = await launchBrowser();
    chrome = await Chrome.create(browser);
  });
  after(async () => {
    await browser?.close();
  });
  return async (fn, options = { storage: { zv_settings: QUIET_SETTINGS } }) => {
    await chrome.load(options);
    if (takeSent) await chrome.takeSent();
    await fn(chrome);
    chrome.assertNoPageErrors();
  };
}
