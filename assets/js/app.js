// The chrome page's script. ZV_CONFIG (the build settings: version, developer,
// default admin password and the service catalogue) is prepended to this file at
// build time. Every text that comes from the host or from a page reaches the
// document through textContent or attributes only.
//
// The six objects below are global names so that the scripts the host evaluates
// in this page can reach them; the host's entry points are also published as
// properties of the global object.

const STORAGE_KEYS = Object.freeze({
  settings: 'zv_settings',
  testMode: 'zv_test_mode',
  adminUnlocked: 'zv_admin_unlocked',
});

const DEFAULT_THEME_COLOR = '#F5E6A3';
const THEME_COLOR_PATTERN = /^#[0-9a-fA-F]{6}$/;
const SVG_NS = 'http://www.w3.org/2000/svg';

const TEXTS = Object.freeze({
  newTab: 'Yangi tab',
  home: 'Bosh sahifa',
  settings: 'Sozlamalar',
  close: 'Yopish',
  loadingMark: ' \u27f3',
  loadingSuffix: ' yuklanmoqda...',
  defaultPageName: 'Sahifa',
  timeoutMessage:
    "Sahifani yuklab bo'lmadi. Internet aloqangizni tekshiring yoki keyinroq urinib ko'ring.",
  cacheClearing: 'Tozalanmoqda...',
  cacheCleared: 'Tozalandi!',
  cacheNothing: 'Kesh topilmadi',
  cacheIdle: 'Keshni tozalash',
  platformFallback: 'Desktop',
});

// The fixed part of the service catalogue, in the order of ZV_CONFIG.services.
// `card` is the slot and position of the entry's card; `startPage` marks the
// ordinary start-page choices, `admin` the entries offered only in test mode.
const CATALOGUE_LAYOUT = Object.freeze([
  {
    toolbarClass: 'tb-market',
    cardClass: 'card-market',
    card: { row: 'grid', position: 1 },
    description: "Qurilish materiallari va jihozlari do'koni.",
    startPage: true,
    testOnly: false,
    admin: false,
  },
  {
    toolbarClass: 'tb-arch',
    cardClass: 'card-arch',
    card: { row: 'grid', position: 3 },
    description: "Arxitektura va loyihalash bo'limi.",
    startPage: true,
    testOnly: false,
    admin: false,
  },
  {
    toolbarClass: 'tb-crm',
    cardClass: 'card-crm',
    card: { row: 'grid', position: 4 },
    description: 'Mijozlar va quruvchilar bazasi boshqaruvi.',
    startPage: true,
    testOnly: false,
    admin: false,
  },
  {
    toolbarClass: 'tb-3d',
    cardClass: 'card-3d',
    card: { row: 'grid', position: 2 },
    description: 'Binolarning interaktiv 3D maketlari.',
    startPage: true,
    testOnly: true,
    admin: false,
  },
  {
    toolbarClass: 'tb-admin',
    cardClass: 'card-admin',
    card: { row: 'admin', position: 1 },
    description: 'Tizim boshqaruvi va sozlamalar.',
    startPage: false,
    testOnly: false,
    admin: true,
  },
  {
    toolbarClass: 'tb-admin-test',
    cardClass: 'card-admin-test',
    card: { row: 'admin', position: 2 },
    description: 'Test admin paneli.',
    startPage: false,
    testOnly: false,
    admin: true,
  },
]);

if (ZV_CONFIG.services.length !== CATALOGUE_LAYOUT.length) {
  throw new Error(
    `The build settings name ${ZV_CONFIG.services.length} services; the chrome lays out ` +
      `${CATALOGUE_LAYOUT.length}`,
  );
}

const CATALOGUE = Object.freeze(
  CATALOGUE_LAYOUT.map((layout, i) => Object.freeze({ ...ZV_CONFIG.services[i], ...layout })),
);

// Start-page key -> entry. A Map, so that no stored key can reach an object's
// prototype.
const START_PAGES = new Map(
  CATALOGUE.filter((entry) => entry.startPage || entry.admin).map((entry) => [entry.key, entry]),
);
const DEFAULT_START_PAGE = CATALOGUE[0].key;

function byId(id) {
  return document.getElementById(id);
}

function setShown(element, shown) {
  if (element) element.classList.toggle('hidden', !shown);
}

function makeIcon(pathData) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '2');
  svg.setAttribute('stroke-linecap', 'round');
  svg.setAttribute('stroke-linejoin', 'round');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('d', pathData);
  svg.appendChild(path);
  return svg;
}

function setEntryData(element, entry) {
  element.dataset.url = entry.url;
  if (entry.testUrl) element.dataset.testUrl = entry.testUrl;
  element.dataset.name = entry.label;
}

const IPC = {
  send(command, payload) {
    const channel = window.ipc;
    if (!channel || typeof channel.postMessage !== 'function') return;
    const message = payload === undefined ? { command } : { command, payload };
    channel.postMessage(JSON.stringify(message));
  },
  navigate(tabId, url, title) {
    this.send('navigate', { tab_id: tabId, url: String(url), title: String(title) });
  },
  switchTab(tabId) {
    this.send('switch_tab', { tab_id: tabId });
  },
  closeTab(tabId) {
    this.send('close_tab', { tab_id: tabId });
  },
  setAppMode(mode) {
    this.send('set_app_mode', { mode: String(mode) });
  },
  goBack() {
    this.send('go_back');
  },
  goForward() {
    this.send('go_forward');
  },
  goHome() {
    this.send('go_home');
  },
  showSettings() {
    this.send('show_settings');
  },
  refresh() {
    this.send('refresh');
  },
  hardRefresh() {
    this.send('hard_refresh');
  },
  clearCache() {
    this.send('clear_cache');
  },
  chromeReady() {
    this.send('chrome_ready');
  },
  exitApp() {
    this.send('exit_app');
  },
  restartForUpdate() {
    this.send('restart_for_update');
  },
};

const UpdateBanner = {
  show(version, releaseNotes, mandatory) {
    const banner = byId('update-banner');
    const subtitle = byId('update-banner-version');
    const notes = releaseNotes === undefined || releaseNotes === null ? '' : String(releaseNotes).trim();
    if (subtitle) {
      subtitle.textContent = notes
        ? `v${version} \u2014 ${notes}`
        : `Versiya ${version} qayta ishga tushirishga tayyor`;
    }
    if (!banner) return;
    // Only a real true makes the banner undismissable.
    banner.classList.toggle('update-banner-mandatory', mandatory === true);
    setShown(banner, true);
  },
  hide() {
    setShown(byId('update-banner'), false);
  },
  bind() {
    byId('update-banner-restart')?.addEventListener('click', () => IPC.restartForUpdate());
    byId('update-banner-dismiss')?.addEventListener('click', () => this.hide());
  },
};

const TabManager = {
  tabs: [],
  activeTabId: null,
  nextTabId: 1,

  createTab(url, title, isHome, isSettings) {
    const tab = {
      id: this.nextTabId,
      url: url === undefined || url === null ? null : String(url),
      title: title ? String(title) : TEXTS.newTab,
      isHome: isHome === true,
      isSettings: isSettings === true,
      isLoading: false,
    };
    this.nextTabId += 1;
    this.tabs.push(tab);
    this.renderTabs();
    return tab;
  },

  getTab(id) {
    const wanted = Number(id);
    return this.tabs.find((tab) => tab.id === wanted);
  },

  getActiveTab() {
    return this.activeTabId === null ? undefined : this.getTab(this.activeTabId);
  },

  getSettingsTab() {
    return this.tabs.find((tab) => tab.isSettings);
  },

  setActiveTab(id) {
    this.activeTabId = Number(id);
    this.renderTabs();
  },

  // A tab's label is all the strip shows of it, so only a new label is drawn, and in place:
  // a loading tab reports its state, address and title on every page it loads.
  updateTab(id, changes) {
    const tab = this.getTab(id);
    if (!tab) return;
    const before = this.labelOf(tab);
    Object.assign(tab, changes);
    const label = this.labelOf(tab);
    if (label === before) return;
    const strip = byId('tabs-container');
    const element = strip && strip.querySelector(`.tab[data-tab-id="${tab.id}"]`);
    if (!element) {
      this.renderTabs();
      return;
    }
    element.querySelector('.tab-title').textContent = label;
    if (element.classList.contains('active')) this.keepInView(strip, element);
  },

  closeTab(id) {
    const index = this.tabs.findIndex((tab) => tab.id === Number(id));
    if (index < 0) return undefined;
    const [closed] = this.tabs.splice(index, 1);
    if (closed.id === this.activeTabId) {
      // The right-hand neighbour slides into the closed tab's place.
      const next = this.tabs[Math.min(index, this.tabs.length - 1)];
      this.activeTabId = next ? next.id : null;
    }
    this.renderTabs();
    return this.tabs.length;
  },

  labelOf(tab) {
    if (tab.isSettings) return TEXTS.settings;
    if (tab.isHome) return TEXTS.home;
    return (tab.title || TEXTS.newTab) + (tab.isLoading ? TEXTS.loadingMark : '');
  },

  renderTabs() {
    const strip = byId('tabs-container');
    if (!strip) return;
    const elements = this.tabs.map((tab) => this.createTabElement(tab));
    strip.replaceChildren(...elements);
    const active = elements.find((element) => element.classList.contains('active'));
    if (active) this.keepInView(strip, active);
  },

  // The active tab stays in view when the strip scrolls.
  keepInView(strip, element) {
    if (element.offsetLeft < strip.scrollLeft) {
      strip.scrollLeft = element.offsetLeft;
    } else if (element.offsetLeft + element.offsetWidth > strip.scrollLeft + strip.clientWidth) {
      strip.scrollLeft = element.offsetLeft + element.offsetWidth - strip.clientWidth;
    }
  },

  createTabElement(tab) {
    const element = document.createElement('div');
    element.className = tab.id === this.activeTabId ? 'tab active' : 'tab';
    element.dataset.tabId = String(tab.id);

    const title = document.createElement('span');
    title.className = 'tab-title';
    title.textContent = this.labelOf(tab);

    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'tab-close';
    close.title = TEXTS.close;
    close.setAttribute('aria-label', TEXTS.close);
    close.appendChild(makeIcon('M6.5 6.5l11 11 M17.5 6.5l-11 11'));

    element.append(title, close);
    element.addEventListener('click', () => App.switchToTab(tab.id));
    close.addEventListener('click', (event) => {
      event.stopPropagation();
      App.closeTab(tab.id);
    });
    return element;
  },
};

const AdminManager = {
  // In memory only: the build's default until the host hands over the configured one.
  ADMIN_PASSWORD: ZV_CONFIG.defaultAdminPassword,

  setPassword(password) {
    if (typeof password !== 'string') return;
    this.ADMIN_PASSWORD = password;
  },
  checkPassword(text) {
    return text === this.ADMIN_PASSWORD;
  },
  isUnlocked() {
    return localStorage.getItem(STORAGE_KEYS.adminUnlocked) === 'true';
  },
  unlock() {
    localStorage.setItem(STORAGE_KEYS.adminUnlocked, 'true');
    this.updateUI();
  },
  lock() {
    localStorage.removeItem(STORAGE_KEYS.adminUnlocked);
    this.updateUI();
  },

  // The admin entries follow test mode alone; the lock only drives its own area.
  updateUI() {
    const testMode = TestModeManager.isEnabled();
    document.querySelectorAll('.admin-row, .admin-menu-item, .admin-unlock-area').forEach((el) => {
      setShown(el, testMode);
    });
    const unlocked = this.isUnlocked();
    setShown(byId('admin-locked'), !unlocked);
    setShown(byId('admin-unlock-btn'), !unlocked);
    setShown(byId('admin-unlocked'), unlocked);
    setShown(byId('admin-lock-btn'), unlocked);
  },

  showPasswordModal() {
    const input = byId('admin-password-input');
    if (input) input.value = '';
    setShown(byId('password-error'), false);
    setShown(byId('password-modal'), true);
    input?.focus();
  },
  hidePasswordModal() {
    const input = byId('admin-password-input');
    if (input) input.value = '';
    setShown(byId('password-error'), false);
    setShown(byId('password-modal'), false);
  },
  submitPassword() {
    const input = byId('admin-password-input');
    if (!input) return;
    if (this.checkPassword(input.value)) {
      this.unlock();
      this.hidePasswordModal();
      return;
    }
    setShown(byId('password-error'), true);
    input.value = '';
    input.focus();
  },

  bind() {
    byId('admin-unlock-btn')?.addEventListener('click', () => this.showPasswordModal());
    byId('admin-lock-btn')?.addEventListener('click', () => this.lock());
    byId('password-modal-close')?.addEventListener('click', () => this.hidePasswordModal());
    byId('password-cancel-btn')?.addEventListener('click', () => this.hidePasswordModal());
    byId('password-submit-btn')?.addEventListener('click', () => this.submitPassword());
    const modal = byId('password-modal');
    modal?.addEventListener('click', (event) => {
      if (event.target === modal) this.hidePasswordModal();
    });
    byId('admin-password-input')?.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') {
        event.preventDefault();
        this.submitPassword();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        this.hidePasswordModal();
      }
    });
  },
};

const TestModeManager = {
  tapCount: 0,
  tapTimer: null,
  TAPS_TO_ENABLE: 5,
  TAP_WINDOW: 3000,

  isEnabled() {
    return localStorage.getItem(STORAGE_KEYS.testMode) === 'true';
  },
  setEnabled(enabled) {
    if (enabled) {
      localStorage.setItem(STORAGE_KEYS.testMode, 'true');
    } else {
      localStorage.removeItem(STORAGE_KEYS.testMode);
    }
    this.updateUI();
  },

  handleVersionTap() {
    if (this.isEnabled()) {
      this.setEnabled(false);
      return;
    }
    this.tapCount += 1;
    clearTimeout(this.tapTimer);
    this.tapTimer = null;
    if (this.tapCount >= this.TAPS_TO_ENABLE) {
      this.tapCount = 0;
      this.setEnabled(true);
      return;
    }
    this.tapTimer = setTimeout(() => {
      this.tapCount = 0;
      this.tapTimer = null;
    }, this.TAP_WINDOW);
  },

  updateUI() {
    const on = this.isEnabled();
    document.querySelectorAll('.test-only-card, .test-menu-item').forEach((el) => {
      setShown(el, on);
    });
    // The production address is kept aside once, so switching back and forth
    // never loses it. Open tabs keep the address they were opened with.
    document.querySelectorAll('[data-test-url]').forEach((el) => {
      if (on) {
        if (el.dataset.origUrl === undefined) el.dataset.origUrl = el.dataset.url;
        el.dataset.url = el.dataset.testUrl;
      } else if (el.dataset.origUrl !== undefined) {
        el.dataset.url = el.dataset.origUrl;
        delete el.dataset.origUrl;
      }
    });
    setShown(byId('test-badge'), on);

    const select = byId('setting-start-page');
    if (select) {
      const adminEntries = CATALOGUE.filter((entry) => entry.admin);
      Array.from(select.options)
        .filter((option) => adminEntries.some((entry) => entry.key === option.value))
        .forEach((option) => option.remove());
      if (on) {
        adminEntries.forEach((entry) => select.add(new Option(entry.label, entry.key)));
      }
    }
    AdminManager.updateUI();
  },
};

const App = {
  isLoading: false,
  loadingTimeout: null,
  TIMEOUT_DURATION: 30000,
  START_PAGE_DELAY: 100,
  CACHE_RESULT_DURATION: 2000,

  // ---- The catalogue's places in the page ----

  renderCatalogue() {
    const toolbar = document.querySelector('.header-toolbar');
    const divider = toolbar?.querySelector('.toolbar-divider') ?? null;
    const grid = document.querySelector('.services-grid');
    const adminRow = document.querySelector('.admin-row');
    const startPage = byId('setting-start-page');

    for (const entry of CATALOGUE) {
      if (toolbar) toolbar.insertBefore(this.createToolbarButton(entry), divider);
    }
    const byPosition = (a, b) => a.card.position - b.card.position;
    for (const entry of CATALOGUE.filter((e) => e.card.row === 'grid').sort(byPosition)) {
      grid?.appendChild(this.createCard(entry));
    }
    for (const entry of CATALOGUE.filter((e) => e.card.row === 'admin').sort(byPosition)) {
      adminRow?.appendChild(this.createCard(entry));
    }
    for (const entry of CATALOGUE.filter((e) => e.startPage)) {
      startPage?.add(new Option(entry.label, entry.key));
    }
    const developer = byId('developer-name');
    if (developer) developer.textContent = ZV_CONFIG.developer;
  },

  createToolbarButton(entry) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `menu-item toolbar-btn ${entry.toolbarClass}`;
    if (entry.testOnly) button.classList.add('test-menu-item', 'hidden');
    if (entry.admin) button.classList.add('admin-menu-item', 'hidden');
    button.title = entry.label;
    button.setAttribute('aria-label', entry.label);
    setEntryData(button, entry);
    button.appendChild(makeIcon(entry.icon));
    return button;
  },

  createCard(entry) {
    const card = document.createElement('div');
    card.className = `service-card ${entry.cardClass}`;
    if (entry.testOnly) card.classList.add('test-only-card', 'hidden');
    if (entry.admin) card.classList.add('admin-card');
    setEntryData(card, entry);

    const image = document.createElement('div');
    image.className = 'card-image';
    const iconTile = document.createElement('div');
    iconTile.className = 'card-icon';
    iconTile.appendChild(makeIcon(entry.icon));
    image.appendChild(iconTile);

    const content = document.createElement('div');
    content.className = 'card-content';
    const title = document.createElement('h3');
    title.className = 'card-title';
    title.textContent = entry.title;
    const description = document.createElement('p');
    description.className = 'card-desc';
    description.textContent = entry.description;
    content.append(title, description);

    card.append(image, content);
    return card;
  },

  // ---- Start-up ----

  init() {
    this.bindNavigation();
    this.bindErrorModal();
    this.bindSettingsPage();
    AdminManager.bind();
    this.bindKeyboard();
    this.initSettings();
    AdminManager.updateUI();
    TestModeManager.updateUI();
    IPC.chromeReady();
    UpdateBanner.bind();
  },

  bindNavigation() {
    document.querySelectorAll('.service-card').forEach((card) => {
      card.addEventListener('click', () => {
        const { url, name } = card.dataset;
        if (!url || !name) return;
        const active = TabManager.getActiveTab();
        if (!active || active.isHome) {
          this.openInCurrentTab(url, name);
        } else {
          this.openInNewTab(url, name);
        }
      });
    });
    document.querySelectorAll('.exit-btn').forEach((button) => {
      button.addEventListener('click', () => IPC.exitApp());
    });
    document.querySelectorAll('.menu-item').forEach((item) => {
      item.addEventListener('click', () => {
        const { action, url, name } = item.dataset;
        if (action === 'settings') {
          this.showSettings();
        } else if (action === 'exit') {
          IPC.exitApp();
        } else if (url) {
          this.openInCurrentTab(url, name || item.textContent.trim());
        }
      });
    });

    byId('back-btn')?.addEventListener('click', () => {
      if (this.activeHasAddress()) IPC.goBack();
    });
    byId('forward-btn')?.addEventListener('click', () => {
      if (this.activeHasAddress()) IPC.goForward();
    });
    byId('reload-btn')?.addEventListener('click', (event) => this.refreshPage(event.shiftKey));
    byId('home-btn')?.addEventListener('click', () => this.goHome());
    byId('new-tab-btn')?.addEventListener('click', () => this.createNewTab());
  },

  bindErrorModal() {
    byId('error-retry-btn')?.addEventListener('click', () => {
      this.hideErrorModal();
      const active = TabManager.getActiveTab();
      if (active && active.url) IPC.navigate(active.id, active.url, active.title);
    });
    byId('error-home-btn')?.addEventListener('click', () => {
      this.hideErrorModal();
      this.goHome();
    });
  },

  bindSettingsPage() {
    byId('settings-back-btn')?.addEventListener('click', () => this.closeSettingsTab());
    byId('settings-save-btn')?.addEventListener('click', () => this.saveSettings());

    const swatches = document.querySelectorAll('.color-btn');
    swatches.forEach((swatch) => {
      swatch.style.background = swatch.dataset.color;
      swatch.addEventListener('click', () => {
        swatches.forEach((other) => other.classList.toggle('selected', other === swatch));
      });
    });

    const clearButton = byId('clear-cache-btn');
    clearButton?.addEventListener('click', () => {
      clearButton.textContent = TEXTS.cacheClearing;
      clearButton.disabled = true;
      IPC.clearCache();
    });
    window.cacheClearResult = (success) => {
      const button = byId('clear-cache-btn');
      if (!button) return;
      button.textContent = success === true ? TEXTS.cacheCleared : TEXTS.cacheNothing;
      button.classList.add('success');
      setTimeout(() => {
        button.textContent = TEXTS.cacheIdle;
        button.classList.remove('success');
        button.disabled = false;
      }, this.CACHE_RESULT_DURATION);
    };

    const platform = byId('platform-info');
    if (platform) platform.textContent = navigator.platform || TEXTS.platformFallback;
    byId('version-tap-target')?.addEventListener('click', () => TestModeManager.handleVersionTap());
  },

  bindKeyboard() {
    // Capture phase, ahead of every other handler: the chrome page itself must never reload.
    document.addEventListener(
      'keydown',
      (event) => {
        const isR = event.key === 'r' || event.key === 'R' || event.code === 'KeyR';
        const reload = event.key === 'F5' || ((event.ctrlKey || event.metaKey) && isR);
        if (!reload) return;
        event.preventDefault();
        event.stopPropagation();
        this.refreshPage(event.shiftKey);
      },
      true,
    );
    document.addEventListener('contextmenu', (event) => event.preventDefault(), true);
  },

  // ---- Tabs ----

  isContentTab(tab) {
    return !tab.isHome && !tab.isSettings;
  },

  activeHasAddress() {
    const active = TabManager.getActiveTab();
    return Boolean(active && active.url && !active.isHome);
  },

  // Shows the page that the tab's kind calls for and tells the host.
  showTabByKind(tab) {
    if (tab.isSettings) {
      this.hideSettingsPage();
      this.showSettingsPage();
    } else if (tab.isHome) {
      this.hideSettingsPage();
      this.showHomePage();
      IPC.goHome();
    } else {
      this.hideSettingsPage();
      this.hideHomePage();
      IPC.switchTab(tab.id);
    }
  },

  switchToTab(id) {
    const tab = TabManager.getTab(id);
    if (!tab) return;
    TabManager.setActiveTab(tab.id);
    this.showTabByKind(tab);
    this.updateNavButtons();
  },

  closeTab(id) {
    const tab = TabManager.getTab(id);
    if (!tab) return;
    const left = TabManager.closeTab(tab.id);
    if (this.isContentTab(tab)) IPC.closeTab(tab.id);
    if (left === 0) {
      this.hideHeader();
      this.hideSettingsPage();
      this.showHomePage();
      IPC.goHome();
    } else {
      const active = TabManager.getActiveTab();
      if (active) this.showTabByKind(active);
    }
    this.updateNavButtons();
  },

  openInNewTab(url, name) {
    const tab = TabManager.createTab(url, name, false, false);
    TabManager.setActiveTab(tab.id);
    this.hideHomePage();
    this.hideSettingsPage();
    this.showHeader();
    this.updateNavButtons();
    IPC.navigate(tab.id, tab.url, tab.title);
  },

  // A tab has one kind at a time: a service opened here makes it a content tab,
  // also when it was the settings tab.
  openInCurrentTab(url, name) {
    const active = TabManager.getActiveTab();
    if (!active) {
      this.openInNewTab(url, name);
      return;
    }
    const title = name ? String(name) : TEXTS.newTab;
    TabManager.updateTab(active.id, {
      url: String(url),
      title,
      isHome: false,
      isSettings: false,
      isLoading: false,
    });
    this.hideHomePage();
    this.hideSettingsPage();
    this.updateNavButtons();
    IPC.navigate(active.id, String(url), title);
  },

  createNewTab() {
    const tab = TabManager.createTab(null, TEXTS.home, true, false);
    TabManager.setActiveTab(tab.id);
    this.showHomePage();
    this.showHeader();
    this.updateNavButtons();
    IPC.goHome();
  },

  goHome() {
    const active = TabManager.getActiveTab();
    if (active) {
      if (this.isContentTab(active)) IPC.closeTab(active.id);
      TabManager.updateTab(active.id, {
        url: null,
        title: TEXTS.home,
        isHome: true,
        isSettings: false,
        isLoading: false,
      });
    }
    this.showHomePage();
    this.updateNavButtons();
    IPC.goHome();
  },

  refreshPage(hard) {
    if (!this.activeHasAddress()) return;
    if (hard) {
      IPC.hardRefresh();
    } else {
      IPC.refresh();
    }
  },

  updateNavButtons() {
    const enabled = this.activeHasAddress();
    document.querySelectorAll('#back-btn, #forward-btn').forEach((button) => {
      button.classList.toggle('active', enabled);
    });
  },

  // ---- Layers ----

  showHomePage() {
    this.cancelLoadingTimeout();
    this.hideLoadingOverlay();
    this.hideErrorModal();
    this.hideSettingsPage();
    setShown(byId('home-page'), true);
  },
  hideHomePage() {
    setShown(byId('home-page'), false);
  },
  showHeader() {
    setShown(byId('header'), true);
  },
  hideHeader() {
    setShown(byId('header'), false);
  },
  hideSettingsPage() {
    setShown(byId('settings-page'), false);
  },

  showLoadingOverlay(name) {
    this.isLoading = true;
    const text = byId('loading-text');
    if (text) text.textContent = (name ? String(name) : TEXTS.defaultPageName) + TEXTS.loadingSuffix;
    // A new load makes an earlier failure stale.
    this.hideErrorModal();
    setShown(byId('loading-overlay'), true);
    this.startLoadingTimeout();
  },
  hideLoadingOverlay() {
    this.isLoading = false;
    this.cancelLoadingTimeout();
    setShown(byId('loading-overlay'), false);
  },
  startLoadingTimeout() {
    this.cancelLoadingTimeout();
    this.loadingTimeout = setTimeout(() => {
      this.loadingTimeout = null;
      if (this.isLoading) this.showErrorModal(TEXTS.timeoutMessage);
    }, this.TIMEOUT_DURATION);
  },
  cancelLoadingTimeout() {
    clearTimeout(this.loadingTimeout);
    this.loadingTimeout = null;
  },

  showErrorModal(message) {
    this.cancelLoadingTimeout();
    this.hideLoadingOverlay();
    const text = byId('error-message');
    if (text && message) text.textContent = String(message);
    setShown(byId('error-modal'), true);
  },
  hideErrorModal() {
    setShown(byId('error-modal'), false);
  },

  // ---- Settings ----

  showSettings() {
    const existing = TabManager.getSettingsTab();
    if (existing) {
      this.switchToTab(existing.id);
      return;
    }
    const tab = TabManager.createTab(null, TEXTS.settings, false, true);
    TabManager.setActiveTab(tab.id);
    this.showHeader();
    this.updateNavButtons();
    this.showSettingsPage();
  },

  showSettingsPage() {
    this.hideHomePage();
    // The overlay and the error belong to a page that is no longer in front.
    this.hideLoadingOverlay();
    this.hideErrorModal();
    this.loadSettings();
    setShown(byId('settings-page'), true);
    IPC.showSettings();
  },

  closeSettingsTab() {
    const tab = TabManager.getSettingsTab();
    if (tab) this.closeTab(tab.id);
  },

  // The saved settings, with only text members kept. Settings that are not a
  // JSON object count as none: the next save replaces them.
  readSettings() {
    const raw = localStorage.getItem(STORAGE_KEYS.settings);
    if (raw === null) return {};
    let parsed;
    try {
      parsed = JSON.parse(raw);
    } catch (error) {
      if (!(error instanceof SyntaxError)) throw error;
      console.warn(`Ignoring unreadable ${STORAGE_KEYS.settings}: ${error.message}`);
      return {};
    }
    if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    const settings = {};
    for (const member of ['appMode', 'startPage', 'theme', 'themeColor']) {
      if (typeof parsed[member] === 'string' && parsed[member] !== '') {
        settings[member] = parsed[member];
      }
    }
    return settings;
  },

  loadSettings() {
    const saved = this.readSettings();
    const appMode = byId('setting-app-mode');
    if (appMode) appMode.value = saved.appMode ?? 'normal';
    const startPage = byId('setting-start-page');
    if (startPage) startPage.value = saved.startPage ?? DEFAULT_START_PAGE;
    const theme = byId('setting-theme');
    if (theme) theme.value = saved.theme ?? 'system';
    const color = (saved.themeColor ?? DEFAULT_THEME_COLOR).toLowerCase();
    document.querySelectorAll('.color-btn').forEach((swatch) => {
      swatch.classList.toggle('selected', (swatch.dataset.color ?? '').toLowerCase() === color);
    });
    AdminManager.updateUI();
  },

  saveSettings() {
    const selected = document.querySelector('.color-btn.selected');
    const settings = {
      appMode: byId('setting-app-mode')?.value || 'normal',
      startPage: byId('setting-start-page')?.value || 'home',
      theme: byId('setting-theme')?.value || 'system',
      themeColor: selected?.dataset.color || DEFAULT_THEME_COLOR,
    };
    const previous = this.readSettings();
    localStorage.setItem(STORAGE_KEYS.settings, JSON.stringify(settings));
    this.applyThemeColor(settings.themeColor);
    this.applyTheme(settings.theme);
    if (previous.appMode !== settings.appMode) IPC.setAppMode(settings.appMode);
    this.closeSettingsTab();
  },

  // Only a plain colour reaches the stylesheet, whatever the storage holds.
  applyThemeColor(color) {
    if (!THEME_COLOR_PATTERN.test(color)) {
      console.warn(`Ignoring band colour that is not #rrggbb: ${color}`);
      return;
    }
    document.documentElement.style.setProperty('--header-bg', color);
  },

  applyTheme(theme) {
    const root = document.documentElement;
    if (theme === 'dark' || theme === 'light') {
      root.setAttribute('data-theme', theme);
    } else {
      root.removeAttribute('data-theme');
    }
  },

  initSettings() {
    const saved = this.readSettings();
    if (saved.themeColor) this.applyThemeColor(saved.themeColor);
    this.applyTheme(saved.theme ?? 'system');
    if (saved.appMode && saved.appMode !== 'normal') IPC.setAppMode(saved.appMode);
    const startPage = saved.startPage ?? DEFAULT_START_PAGE;
    if (startPage !== 'home') this.applyStartPage(startPage);
  },

  applyStartPage(key) {
    const testMode = TestModeManager.isEnabled();
    const entry = START_PAGES.get(key);
    if (!entry) return;
    if (entry.admin && !testMode) return;
    const url = testMode && entry.testUrl ? entry.testUrl : entry.url;
    setTimeout(() => this.openInNewTab(url, entry.label), this.START_PAGE_DELAY);
  },
};

// ---- The host's entry points (see the host's chrome script forms) ----

window.UpdateBanner = UpdateBanner;
window.AdminManager = AdminManager;

window.updateTabTitle = (tabId, title) => {
  const tab = TabManager.getTab(tabId);
  if (!tab) return;
  TabManager.updateTab(tab.id, { title: title === undefined || title === null ? '' : String(title) });
};

window.updateTabUrl = (tabId, url) => {
  const tab = TabManager.getTab(tabId);
  if (!tab || !App.isContentTab(tab)) return;
  tab.url = String(url);
};

window.showLoadingNow = (title) => App.showLoadingOverlay(title);

window.setTabLoading = (tabId, loading) => {
  const tab = TabManager.getTab(tabId);
  if (!tab) return;
  const isLoading = loading === true;
  TabManager.updateTab(tab.id, { isLoading });
  if (tab.id !== TabManager.activeTabId) return;
  if (isLoading) {
    if (!App.isLoading) App.showLoadingOverlay(tab.title);
  } else {
    App.hideLoadingOverlay();
  }
};

window.pageLoaded = (tabId) => {
  if (Number(tabId) === TabManager.activeTabId) App.hideLoadingOverlay();
};

window.showHomeUI = () => {
  App.showHomePage();
  if (TabManager.tabs.length > 0) {
    App.showHeader();
  } else {
    App.hideHeader();
  }
};

App.renderCatalogue();

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', () => App.init(), { once: true });
} else {
  App.init();
}
