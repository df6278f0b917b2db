// Tabs, cards, toolbar, band buttons, keys, loading overlay and the host's calls.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  SERVICE,
  closeTab,
  cmd,
  hostScript,
  navigate,
  switchTab,
  useChrome,
} from './harness.mjs';

// A fresh chrome whose start-up opens nothing, with the start-up commands taken.
const withChrome = useChrome({ takeSent: true });

const card = (service) => `.service-card[data-name="${service.label}"]`;
const toolbarButton = (service) => `.toolbar-btn[data-name="${service.label}"]`;

describe('catalogue in the page', () => {
  test('cards, toolbar and start-page choices follow the build settings in their fixed order', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      const cards = await page.$$eval('.services-grid .service-card', (els) =>
        els.map((el) => ({
          url: el.dataset.url,
          testUrl: el.dataset.testUrl,
          name: el.dataset.name,
          title: el.querySelector('.card-title').textContent,
          hidden: el.classList.contains('hidden'),
          testOnly: el.classList.contains('test-only-card'),
        })),
      );
      const expectCard = (s, extra = {}) => ({
        url: s.url,
        testUrl: s.testUrl,
        name: s.label,
        title: s.title,
        hidden: false,
        testOnly: false,
        ...extra,
      });
      assert.deepEqual(cards, [
        expectCard(SERVICE.market),
        expectCard(SERVICE.viewer, { hidden: true, testOnly: true }),
        expectCard(SERVICE.arch),
        expectCard(SERVICE.crm),
      ]);
      const adminCards = await page.$$eval('.admin-row .service-card', (els) =>
        els.map((el) => [el.dataset.url, el.dataset.name, 'testUrl' in el.dataset, el.className]),
      );
      assert.deepEqual(adminCards, [
        [SERVICE.admin.url, SERVICE.admin.label, false, 'service-card card-admin admin-card'],
        [SERVICE.adminTest.url, SERVICE.adminTest.label, false, 'service-card card-admin-test admin-card'],
      ]);
      assert.equal(await chrome.isShown('.admin-row'), false);

      const toolbar = await page.$$eval('.header-toolbar > *', (els) =>
        els.map((el) => [el.className, el.getAttribute('title'), el.getAttribute('aria-label')]),
      );
      assert.deepEqual(toolbar, [
        ['menu-item toolbar-btn tb-market', SERVICE.market.label, SERVICE.market.label],
        ['menu-item toolbar-btn tb-arch', SERVICE.arch.label, SERVICE.arch.label],
        ['menu-item toolbar-btn tb-crm', SERVICE.crm.label, SERVICE.crm.label],
        ['menu-item toolbar-btn tb-3d test-menu-item hidden', SERVICE.viewer.label, SERVICE.viewer.label],
        ['menu-item toolbar-btn tb-admin admin-menu-item hidden', SERVICE.admin.label, SERVICE.admin.label],
        [
          'menu-item toolbar-btn tb-admin-test admin-menu-item hidden',
          SERVICE.adminTest.label,
          SERVICE.adminTest.label,
        ],
        ['toolbar-divider', null, null],
        ['menu-item toolbar-btn tb-settings', 'Sozlamalar', 'Sozlamalar'],
        ['menu-item toolbar-btn tb-exit', 'Chiqish', 'Chiqish'],
      ]);
      // Every catalogue glyph is drawn on the 24-unit grid.
      const boxes = await page.$$eval('.toolbar-btn svg, .card-icon svg', (els) =>
        els.map((el) => el.getAttribute('viewBox')),
      );
      assert.ok(boxes.length >= 12 && boxes.every((box) => box === '0 0 24 24'));

      const options = await page.$$eval('#setting-start-page option', (els) =>
        els.map((el) => [el.value, el.textContent]),
      );
      assert.deepEqual(options, [
        ['home', 'Bosh sahifa'],
        ...[SERVICE.market, SERVICE.arch, SERVICE.crm, SERVICE.viewer].map((s) => [s.key, s.label]),
      ]);
    }));
});

describe('opening services', () => {
  test('a card opens in a new tab when there is none, then in the home tab, then beside a site', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      assert.deepEqual(await chrome.tabs(), []);
      assert.equal(await page.$eval('#back-btn', (el) => el.classList.contains('active')), false);

      await page.click(card(SERVICE.market));
      assert.deepEqual(await chrome.takeSent(), [navigate(1, SERVICE.market.url, SERVICE.market.label)]);
      assert.deepEqual(await chrome.tabs(), [{ id: 1, label: SERVICE.market.label, active: true }]);
      assert.equal(await chrome.isShown('#home-page'), false);
      assert.equal(await chrome.isShown('#header'), true);
      assert.equal(await page.$eval('#back-btn', (el) => el.classList.contains('active')), true);
      assert.equal(await page.$eval('#forward-btn', (el) => el.classList.contains('active')), true);

      // The new-tab button makes a home tab; a card then fills that same tab.
      await page.click('#new-tab-btn');
      assert.deepEqual(await chrome.takeSent(), [cmd('go_home')]);
      assert.equal(await chrome.isShown('#home-page'), true);
      assert.equal(await page.$eval('#back-btn', (el) => el.classList.contains('active')), false);
      await page.click(card(SERVICE.crm));
      assert.deepEqual(await chrome.takeSent(), [navigate(2, SERVICE.crm.url, SERVICE.crm.label)]);

      // With a site in front, the home page comes back only through home; a card
      // clicked there now opens beside the site.
      await chrome.host(hostScript.showHomeUI());
      await page.click(card(SERVICE.arch));
      assert.deepEqual(await chrome.takeSent(), [navigate(3, SERVICE.arch.url, SERVICE.arch.label)]);
      assert.deepEqual(
        (await chrome.tabs()).map((t) => [t.id, t.label, t.active]),
        [
          [1, SERVICE.market.label, false],
          [2, SERVICE.crm.label, false],
          [3, SERVICE.arch.label, true],
        ],
      );
    }));

  test('a toolbar entry replaces the active site, or opens a tab when there is none', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await page.click(toolbarButton(SERVICE.crm));
      assert.deepEqual(await chrome.takeSent(), [navigate(1, SERVICE.crm.url, SERVICE.crm.label)]);
      await page.click(toolbarButton(SERVICE.market));
      assert.deepEqual(await chrome.takeSent(), [navigate(1, SERVICE.market.url, SERVICE.market.label)]);
      assert.deepEqual(await chrome.tabs(), [{ id: 1, label: SERVICE.market.label, active: true }]);
    }));

  test('the host opens its start address with App.openInNewTab', () =>
    withChrome(async (chrome) => {
      const url = `https://${new URL(SERVICE.market.url).hostname}/item/7?a=1&b=2`;
      await chrome.host(hostScript.openInNewTab(url, 'Zarvon'));
      assert.deepEqual(await chrome.takeSent(), [navigate(1, url, 'Zarvon')]);
      assert.deepEqual(await chrome.tabs(), [{ id: 1, label: 'Zarvon', active: true }]);
    }));

  test('both exit buttons send exit_app', () =>
    withChrome(async (chrome) => {
      await chrome.page.click('.exit-btn');
      await chrome.page.click('.tb-exit');
      assert.deepEqual(await chrome.takeSent(), [cmd('exit_app'), cmd('exit_app')]);
    }));
});

describe('tab strip', () => {
  // Opens sites A, B, C in tabs 1, 2, 3 and a home tab 4.
  async function fourTabs(chrome) {
    for (const s of [SERVICE.market, SERVICE.arch, SERVICE.crm]) {
      await chrome.host(hostScript.openInNewTab(s.url, s.label));
    }
    await chrome.page.click('#new-tab-btn');
    await chrome.clearSent();
  }

  const closing = [
    {
      name: 'the active tab in the middle hands over to its right-hand neighbour',
      activate: 2,
      close: 2,
      sent: [closeTab(2), switchTab(3)],
      active: 3,
    },
    {
      name: 'a right-hand neighbour that is a home tab is shown as home',
      activate: 3,
      close: 3,
      sent: [closeTab(3), cmd('go_home')],
      active: 4,
    },
    {
      name: 'the active last tab hands over to the new last tab, without close_tab for a home tab',
      activate: 4,
      close: 4,
      sent: [switchTab(3)],
      active: 3,
    },
    {
      name: 'an inactive tab leaves the active one and re-sends what shows it',
      activate: 1,
      close: 3,
      sent: [closeTab(3), switchTab(1)],
      active: 1,
    },
  ];
  for (const c of closing) {
    test(`closing: ${c.name}`, () =>
      withChrome(async (chrome) => {
        await fourTabs(chrome);
        await chrome.page.click(`.tab[data-tab-id="${c.activate}"] .tab-title`);
        await chrome.clearSent();
        await chrome.page.click(`.tab[data-tab-id="${c.close}"] .tab-close`);
        assert.deepEqual(await chrome.takeSent(), c.sent);
        const tabs = await chrome.tabs();
        assert.equal(tabs.find((t) => t.active)?.id, c.active);
        assert.equal(tabs.some((t) => t.id === c.close), false);
      }));
  }

  test('numbers are never reused, and the last close hides the band and goes home', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await page.click('#new-tab-btn');
      await page.click('.tab[data-tab-id="2"] .tab-close');
      await page.click('.tb-settings');
      assert.deepEqual(
        (await chrome.tabs()).map((t) => t.id),
        [1, 3],
      );
      await page.click('.tab[data-tab-id="3"] .tab-close');
      await page.click('.tab[data-tab-id="1"] .tab-close');
      assert.deepEqual(await chrome.takeSent(), [
        navigate(1, SERVICE.market.url, SERVICE.market.label),
        cmd('go_home'),
        switchTab(1),
        cmd('show_settings'),
        switchTab(1),
        closeTab(1),
        cmd('go_home'),
      ]);
      assert.equal(await chrome.isShown('#header'), false);
      assert.equal(await chrome.isShown('#home-page'), true);
      await page.click(card(SERVICE.arch));
      assert.deepEqual(await chrome.takeSent(), [navigate(4, SERVICE.arch.url, SERVICE.arch.label)]);
      assert.equal(await chrome.isShown('#header'), true);
    }));

  test('closing the only home tab sends go_home without close_tab', () =>
    withChrome(async (chrome) => {
      await chrome.page.click('#new-tab-btn');
      await chrome.clearSent();
      await chrome.page.click('.tab-close');
      assert.deepEqual(await chrome.takeSent(), [cmd('go_home')]);
      assert.equal(await chrome.isShown('#header'), false);
    }));

  test('labels: titles from the host, fixed home and settings labels, the loading mark', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await page.click('#new-tab-btn');
      await page.click('.tb-settings');
      // Tab 1 is the site, 2 the home tab, 3 the settings tab.
      const hostile = '<img src=x onerror="window.__pwned=1">Do\'kon "Ko\'rik" \\ \u2028';
      await chrome.host(hostScript.updateTabTitle(1, hostile));
      await chrome.host(hostScript.updateTabTitle(2, 'Page title'));
      await chrome.host(hostScript.updateTabTitle(3, 'Page title'));
      await chrome.host(hostScript.updateTabTitle(99, 'nobody'));
      await chrome.host(hostScript.setTabLoading(1, true));
      assert.deepEqual(
        (await chrome.tabs()).map((t) => t.label),
        [`${hostile} \u27f3`, 'Bosh sahifa', 'Sozlamalar'],
      );
      assert.equal(await page.$$eval('#tabs-container img', (els) => els.length), 0);
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      // The tab is not active, so its loading leaves the overlay alone.
      assert.equal(await chrome.isShown('#loading-overlay'), false);

      await chrome.host(hostScript.updateTabTitle(1, ''));
      await chrome.host(hostScript.setTabLoading(1, false));
      assert.equal((await chrome.tabs())[0].label, 'Yangi tab');
      assert.equal(await page.$eval('.tab .tab-close', (el) => el.title), 'Yopish');
    }));

  test('reports redraw only the label that changed, and the strip keeps working', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.host(hostScript.openInNewTab(SERVICE.arch.url, SERVICE.arch.label));
      // Every tab element gets a tag that a rebuilt strip would lose.
      const tag = () =>
        page.$$eval('#tabs-container .tab', (els) =>
          els.forEach((el) => {
            el.tagged = true;
          }),
        );
      const tagged = () =>
        page.$$eval('#tabs-container .tab', (els) => els.map((el) => el.tagged === true));
      await tag();
      for (const report of [
        hostScript.setTabLoading(1, true),
        hostScript.updateTabTitle(1, 'Bozor'),
        hostScript.updateTabTitle(1, 'Bozor'),
        hostScript.updateTabUrl(1, `${SERVICE.market.url}katalog`),
        hostScript.setTabLoading(2, false),
      ]) {
        await chrome.host(report);
      }
      assert.deepEqual(await tagged(), [true, true]);
      assert.deepEqual(await chrome.tabs(), [
        { id: 1, label: 'Bozor \u27f3', active: false },
        { id: 2, label: SERVICE.arch.label, active: true },
      ]);
      // Switching rebuilds the whole strip from the tabs' state, which kept every report.
      await chrome.clearSent();
      await page.click('.tab[data-tab-id="1"] .tab-title');
      assert.deepEqual(await chrome.takeSent(), [switchTab(1)]);
      await chrome.host(hostScript.setTabLoading(1, false));
      assert.deepEqual(await chrome.tabs(), [
        { id: 1, label: 'Bozor', active: true },
        { id: 2, label: SERVICE.arch.label, active: false },
      ]);
    }));

  test('a click on the active tab shows it again', () =>
    withChrome(async (chrome) => {
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.clearSent();
      await chrome.page.click('.tab .tab-title');
      assert.deepEqual(await chrome.takeSent(), [switchTab(1)]);
    }));
});

describe('band buttons and keys', () => {
  test('home turns the active site into a home tab that keeps its number', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.clearSent();
      await page.click('#home-btn');
      assert.deepEqual(await chrome.takeSent(), [closeTab(1), cmd('go_home')]);
      assert.deepEqual(await chrome.tabs(), [{ id: 1, label: 'Bosh sahifa', active: true }]);
      assert.equal(await chrome.isShown('#home-page'), true);
      // Home on a home tab only shows home again.
      await page.click('#home-btn');
      assert.deepEqual(await chrome.takeSent(), [cmd('go_home')]);
    }));

  test('back, forward and reload act only for a site tab', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      // Disabled buttons ignore the pointer; force the clicks to prove nothing is sent.
      await page.click('#back-btn', { force: true });
      await page.click('#forward-btn', { force: true });
      await page.click('#reload-btn');
      assert.deepEqual(await chrome.takeSent(), []);
      assert.equal(await page.$eval('#back-btn', (el) => getComputedStyle(el).opacity), '0.5');

      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.clearSent();
      await page.click('#back-btn');
      await page.click('#forward-btn');
      await page.click('#reload-btn');
      await page.click('#reload-btn', { modifiers: ['Shift'] });
      assert.deepEqual(await chrome.takeSent(), [
        cmd('go_back'),
        cmd('go_forward'),
        cmd('refresh'),
        cmd('hard_refresh'),
      ]);
    }));

  const keys = [
    ['F5', 'refresh'],
    ['Shift+F5', 'hard_refresh'],
    ['Control+r', 'refresh'],
    ['Control+Shift+R', 'hard_refresh'],
    ['Meta+r', 'refresh'],
    ['Meta+Shift+R', 'hard_refresh'],
  ];
  test('reload keys send refresh or hard_refresh for a site and never reload the chrome', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await page.evaluate(() => {
        window.__stillHere = true;
      });
      for (const [key] of keys) await page.keyboard.press(key);
      assert.deepEqual(await chrome.takeSent(), [], 'no tab: nothing is sent');
      await page.click('#new-tab-btn');
      await chrome.clearSent();
      for (const [key] of keys) await page.keyboard.press(key);
      assert.deepEqual(await chrome.takeSent(), [], 'home tab: nothing is sent');

      await chrome.host(hostScript.openInNewTab(SERVICE.crm.url, SERVICE.crm.label));
      await chrome.clearSent();
      for (const [key] of keys) await page.keyboard.press(key);
      assert.deepEqual(
        await chrome.takeSent(),
        keys.map(([, command]) => cmd(command)),
      );
      // A key handler of the page itself never sees a reload key.
      await page.evaluate(() => {
        window.__seen = 0;
        document.body.addEventListener('keydown', () => {
          window.__seen += 1;
        });
      });
      await page.keyboard.press('F5');
      assert.equal(await page.evaluate(() => window.__seen), 0);
      assert.equal(await page.evaluate(() => window.__stillHere), true);
    }));

  test('the context menu is suppressed everywhere', () =>
    withChrome(async (chrome) => {
      const prevented = await chrome.page.evaluate(() =>
        ['#header', '.service-card', 'body'].map((sel) => {
          const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
          document.querySelector(sel).dispatchEvent(event);
          return event.defaultPrevented;
        }),
      );
      assert.deepEqual(prevented, [true, true, true]);
    }));
});

describe('loading overlay and error dialog', () => {
  test('the overlay times out after 30 000 ms into the error dialog; retry and home', () =>
    withChrome(async (chrome) => {
      const { page } = chrome;
      await page.click(card(SERVICE.market));
      await chrome.host(hostScript.showLoadingNow(SERVICE.market.label));
      assert.equal(await chrome.isShown('#loading-overlay'), true);
      assert.equal(await chrome.text('#loading-text'), `${SERVICE.market.label} yuklanmoqda...`);
      await chrome.host(hostScript.setTabLoading(1, true));
      const redirected = `${SERVICE.market.url}uz/`;
      await chrome.host(hostScript.updateTabUrl(1, redirected));
      await chrome.host(hostScript.updateTabTitle(1, 'Bosh | Bozor'));

      await chrome.tick(29_999);
      assert.equal(await chrome.isShown('#error-modal'), false);
      await chrome.tick(1);
      assert.equal(await chrome.isShown('#error-modal'), true);
      assert.equal(await chrome.isShown('#loading-overlay'), false);
      assert.equal(
        await chrome.text('#error-message'),
        "Sahifani yuklab bo'lmadi. Internet aloqangizni tekshiring yoki keyinroq urinib ko'ring.",
      );
      await chrome.screenshot('error-dialog');

      await chrome.clearSent();
      await page.click('#error-retry-btn');
      assert.equal(await chrome.isShown('#error-modal'), false);
      assert.deepEqual(await chrome.takeSent(), [navigate(1, redirected, 'Bosh | Bozor')]);

      await chrome.host(hostScript.showLoadingNow('Bosh | Bozor'));
      await chrome.tick(30_000);
      await page.click('#error-home-btn');
      assert.deepEqual(await chrome.takeSent(), [closeTab(1), cmd('go_home')]);
      assert.equal(await chrome.isShown('#error-modal'), false);
      assert.equal(await chrome.isShown('#home-page'), true);
      assert.deepEqual(await chrome.tabs(), [{ id: 1, label: 'Bosh sahifa', active: true }]);
    }));

  test('showLoadingNow restarts the time-out; setTabLoading(true) on a shown overlay does not', () =>
    withChrome(async (chrome) => {
      await chrome.host(hostScript.openInNewTab(SERVICE.crm.url, SERVICE.crm.label));
      await chrome.host(hostScript.showLoadingNow('Birinchi'));
      await chrome.tick(20_000);
      await chrome.host(hostScript.showLoadingNow('Ikkinchi'));
      assert.equal(await chrome.text('#loading-text'), 'Ikkinchi yuklanmoqda...');
      await chrome.tick(20_000);
      await chrome.host(hostScript.setTabLoading(1, true));
      assert.equal(await chrome.text('#loading-text'), 'Ikkinchi yuklanmoqda...');
      await chrome.tick(9_999);
      assert.equal(await chrome.isShown('#error-modal'), false);
      await chrome.tick(1);
      assert.equal(await chrome.isShown('#error-modal'), true);
    }));

  test('setTabLoading and pageLoaded for the active tab show and hide the overlay; others do not', () =>
    withChrome(async (chrome) => {
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.host(hostScript.openInNewTab(SERVICE.crm.url, SERVICE.crm.label));
      await chrome.host(hostScript.setTabLoading(2, true));
      assert.equal(await chrome.text('#loading-text'), `${SERVICE.crm.label} yuklanmoqda...`);
      await chrome.screenshot('loading-overlay');
      await chrome.host(hostScript.pageLoaded(1));
      assert.equal(await chrome.isShown('#loading-overlay'), true);
      await chrome.host(hostScript.pageLoaded(2));
      assert.equal(await chrome.isShown('#loading-overlay'), false);
      await chrome.tick(30_000);
      assert.equal(await chrome.isShown('#error-modal'), false, 'hiding cancels the time-out');

      await chrome.host(hostScript.showLoadingNow(''));
      assert.equal(await chrome.text('#loading-text'), 'Sahifa yuklanmoqda...');
      await chrome.host(hostScript.setTabLoading(1, false));
      assert.equal(await chrome.isShown('#loading-overlay'), true);
      await chrome.host(hostScript.setTabLoading(2, false));
      assert.equal(await chrome.isShown('#loading-overlay'), false);
    }));

  test('showHomeUI shows home, and the band only while a tab exists', () =>
    withChrome(async (chrome) => {
      await chrome.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
      await chrome.host(hostScript.showLoadingNow('x'));
      await chrome.host(hostScript.showHomeUI());
      assert.equal(await chrome.isShown('#home-page'), true);
      assert.equal(await chrome.isShown('#loading-overlay'), false);
      assert.equal(await chrome.isShown('#header'), true);
      await chrome.page.click('.tab-close');
      await chrome.page.evaluate(() => document.getElementById('header').classList.remove('hidden'));
      await chrome.host(hostScript.showHomeUI());
      assert.equal(await chrome.isShown('#header'), false);
    }));
});
