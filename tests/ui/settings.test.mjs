// Start-up, settings, test mode, the admin lock, cache clearing and the update banner.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  CONFIG,
  QUIET_SETTINGS,
  REPO,
  SERVICE,
  cmd,
  hostScript,
  navigate,
  switchTab,
  useChrome,
} from './harness.mjs';

// Nothing stored unless a test says so: start-up runs as on a first start.
const useFreshChrome = useChrome();
const withChrome = (fn, options = {}) => useFreshChrome(fn, options);

const quiet = { storage: { zv_settings: QUIET_SETTINGS } };
const inTestMode = (settings = QUIET_SETTINGS) => ({
  storage: { zv_settings: settings, zv_test_mode: 'true' },
});
const settingsWith = (changes) => JSON.stringify({ ...JSON.parse(QUIET_SETTINGS), ...changes });

async function openSettings(c) {
  await c.page.click('.tb-settings');
}

async function tapVersion(c, times, gapMs = 0) {
  for (let i = 0; i < times; i += 1) {
    if (i > 0 && gapMs > 0) await c.tick(gapMs);
    await c.page.click('#version-tap-target');
  }
}

const cardUrl = (c, service) =>
  c.page.$eval(`.service-card[data-name="${service.label}"]`, (el) => el.dataset.url);
const toolbarUrl = (c, service) =>
  c.page.$eval(`.toolbar-btn[data-name="${service.label}"]`, (el) => el.dataset.url);

describe('start-up', () => {
  test('a first start sends chrome_ready, then opens the marketplace 100 ms later', () =>
    withChrome(async (c) => {
      assert.deepEqual(await c.takeSent(), [cmd('chrome_ready')]);
      await c.tick(99);
      assert.deepEqual(await c.takeSent(), []);
      await c.tick(1);
      assert.deepEqual(await c.takeSent(), [navigate(1, SERVICE.market.url, SERVICE.market.label)]);
      assert.deepEqual(await c.tabs(), [{ id: 1, label: SERVICE.market.label, active: true }]);

      await openSettings(c);
      assert.equal(await c.page.$eval('#setting-start-page', (el) => el.value), SERVICE.market.key);
      assert.equal(await c.page.$eval('#setting-app-mode', (el) => el.value), 'normal');
      assert.equal(await c.page.$eval('#setting-theme', (el) => el.value), 'system');
      assert.equal(await c.page.$eval('.color-btn.selected', (el) => el.dataset.color), '#F5E6A3');
      assert.equal(await c.text('#platform-info'), await c.page.evaluate(() => navigator.platform));
      assert.equal(await c.text('#developer-name'), CONFIG.developer);
    }));

  test('a saved app mode other than normal reaches the host before chrome_ready', () =>
    withChrome(
      async (c) => {
        assert.deepEqual(await c.takeSent(), [
          cmd('set_app_mode', { mode: 'fullscreen' }),
          cmd('chrome_ready'),
        ]);
        await c.tick(1000);
        assert.deepEqual(await c.takeSent(), [], 'home as start page opens nothing');
      },
      { storage: { zv_settings: settingsWith({ appMode: 'fullscreen' }) } },
    ));

  const startPages = [
    { name: 'an admin start page without test mode opens nothing', key: 'admin', testMode: false, sent: [] },
    {
      name: 'an admin start page in test mode opens the admin console',
      key: 'admin',
      testMode: true,
      sent: [navigate(1, SERVICE.admin.url, SERVICE.admin.label)],
    },
    {
      name: 'the 3D viewer without test mode opens its production address',
      key: 'viewer',
      testMode: false,
      sent: [navigate(1, SERVICE.viewer.url, SERVICE.viewer.label)],
    },
    {
      name: 'the 3D viewer in test mode opens its test address',
      key: 'viewer',
      testMode: true,
      sent: [navigate(1, SERVICE.viewer.testUrl, SERVICE.viewer.label)],
    },
    { name: 'an unknown key opens nothing', key: 'constructor', testMode: false, sent: [] },
  ];
  for (const sp of startPages) {
    test(`start page: ${sp.name}`, () =>
      withChrome(
        async (c) => {
          await c.takeSent();
          await c.tick(100);
          assert.deepEqual(await c.takeSent(), sp.sent);
        },
        {
          storage: {
            zv_settings: settingsWith({ startPage: SERVICE[sp.key]?.key ?? sp.key }),
            ...(sp.testMode ? { zv_test_mode: 'true' } : {}),
          },
        },
      ));
  }

  test('stored settings that are not JSON count as none', () =>
    withChrome(
      async (c) => {
        await c.tick(100);
        assert.deepEqual(await c.takeSent(), [
          cmd('chrome_ready'),
          navigate(1, SERVICE.market.url, SERVICE.market.label),
        ]);
        assert.equal(await c.cssVar('--header-bg'), '#f5e6a3');
      },
      { storage: { zv_settings: '{"appMode": "fullscr' } },
    ));

  test('a stored band colour that is not a plain colour is not applied', () =>
    withChrome(
      async (c) => {
        assert.equal(await c.cssVar('--header-bg'), '#f5e6a3');
        assert.equal(await c.page.$eval('#header', (el) => getComputedStyle(el).backgroundImage), 'none');
      },
      { storage: { zv_settings: settingsWith({ themeColor: 'url(https://example.invalid/x.png)' }) } },
    ));
});

describe('settings page', () => {
  test('settings opens one tab, loads the controls and leaves back and forward disabled', () =>
    withChrome(
      async (c) => {
        const { page } = c;
        await c.takeSent();
        await c.host(hostScript.openInNewTab(SERVICE.crm.url, SERVICE.crm.label));
        await c.host(hostScript.showLoadingNow(SERVICE.crm.label));
        await c.clearSent();
        await openSettings(c);
        assert.deepEqual(await c.takeSent(), [cmd('show_settings')]);
        assert.deepEqual(
          (await c.tabs()).map((t) => [t.id, t.label, t.active]),
          [
            [1, SERVICE.crm.label, false],
            [2, 'Sozlamalar', true],
          ],
        );
        assert.equal(await c.isShown('#settings-page'), true);
        assert.equal(await c.isShown('#home-page'), false);
        assert.equal(await c.isShown('#loading-overlay'), false);
        assert.equal(await page.$eval('#back-btn', (el) => el.classList.contains('active')), false);
        assert.equal(await page.$eval('#setting-theme', (el) => el.value), 'dark');
        assert.equal(await page.$eval('.color-btn.selected', (el) => el.dataset.color), '#34A853');
        await c.screenshot('settings');

        // The settings button again reuses the tab.
        await page.click('.tab[data-tab-id="1"] .tab-title');
        await openSettings(c);
        assert.deepEqual(await c.takeSent(), [switchTab(1), cmd('show_settings')]);
        assert.equal((await c.tabs()).length, 2);
        // Swatches show their own colour.
        const swatches = await page.$$eval('.color-btn', (els) =>
          els.map((el) => [el.dataset.color, getComputedStyle(el).backgroundColor]),
        );
        assert.deepEqual(swatches.slice(0, 2), [
          ['#F5E6A3', 'rgb(245, 230, 163)'],
          ['#4285F4', 'rgb(66, 133, 244)'],
        ]);
      },
      { storage: { zv_settings: settingsWith({ theme: 'dark', themeColor: '#34A853' }) } },
    ));

  test('the first save sends set_app_mode "normal"; later saves only on a change', () =>
    withChrome(async (c) => {
      const { page } = c;
      await c.tick(100);
      await c.clearSent();
      await openSettings(c);
      await page.click('#settings-save-btn');
      assert.deepEqual(await c.takeSent(), [
        cmd('show_settings'),
        cmd('set_app_mode', { mode: 'normal' }),
        switchTab(1),
      ]);
      assert.equal(
        await c.storage('zv_settings'),
        JSON.stringify({
          appMode: 'normal',
          startPage: SERVICE.market.key,
          theme: 'system',
          themeColor: '#F5E6A3',
        }),
      );
      await openSettings(c);
      await page.click('#settings-save-btn');
      assert.deepEqual(await c.takeSent(), [cmd('show_settings'), switchTab(1)]);
      await openSettings(c);
      await page.selectOption('#setting-app-mode', 'fullscreen');
      await page.click('#settings-save-btn');
      assert.deepEqual(await c.takeSent(), [
        cmd('show_settings'),
        cmd('set_app_mode', { mode: 'fullscreen' }),
        switchTab(1),
      ]);
      assert.equal((await c.tabs()).length, 1);
    }));

  test('colour and theme apply on save, survive a restart, and back discards changes', () =>
    withChrome(async (c) => {
      const { page } = c;
      await openSettings(c);
      await page.click('.color-btn[data-color="#4285F4"]');
      await page.selectOption('#setting-theme', 'dark');
      // Nothing applies before the save.
      assert.equal((await c.cssVar('--header-bg')).toLowerCase(), '#f5e6a3');
      await page.click('#settings-save-btn');

      const looks = () =>
        page.evaluate(() => ({
          band: getComputedStyle(document.getElementById('header')).backgroundColor,
          save: getComputedStyle(document.getElementById('settings-save-btn')).backgroundColor,
          theme: document.documentElement.getAttribute('data-theme'),
          page: getComputedStyle(document.getElementById('home-page')).backgroundColor,
        }));
      const expected = {
        band: 'rgb(66, 133, 244)',
        save: 'rgb(66, 133, 244)',
        theme: 'dark',
        page: 'rgb(18, 20, 30)',
      };
      assert.deepEqual(await looks(), expected);
      assert.equal(await c.isShown('#header'), false, 'the settings tab was the only one');

      await c.reload();
      assert.deepEqual(await looks(), expected);

      await page.click('#new-tab-btn');
      await page.mouse.move(640, 790);
      await c.screenshot('dark-theme');
      await openSettings(c);
      await page.click('.color-btn[data-color="#EA4335"]');
      await page.selectOption('#setting-theme', 'light');
      await page.click('#settings-back-btn');
      assert.equal(await c.cssVar('--header-bg'), '#4285F4');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      await openSettings(c);
      assert.equal(await page.$eval('.color-btn.selected', (el) => el.dataset.color), '#4285F4');
      assert.equal(await page.$eval('#setting-theme', (el) => el.value), 'dark');
    }, quiet));

  const themes = [
    { system: 'dark', theme: 'system', bg: 'rgb(18, 20, 30)', toolbar: 'rgba(0, 0, 0, 0.04)' },
    { system: 'dark', theme: 'light', bg: 'rgb(245, 246, 248)', toolbar: 'rgba(0, 0, 0, 0.04)' },
    { system: 'light', theme: 'dark', bg: 'rgb(18, 20, 30)', toolbar: 'rgba(255, 255, 255, 0.06)' },
    { system: 'light', theme: 'system', bg: 'rgb(245, 246, 248)', toolbar: 'rgba(0, 0, 0, 0.04)' },
  ];
  for (const t of themes) {
    test(`theme "${t.theme}" with a ${t.system} system`, () =>
      withChrome(
        async (c) => {
          const seen = await c.page.evaluate(() => ({
            bg: getComputedStyle(document.getElementById('home-page')).backgroundColor,
            toolbar: getComputedStyle(document.querySelector('.header-toolbar')).backgroundColor,
            band: getComputedStyle(document.getElementById('header')).color,
          }));
          assert.deepEqual(seen, { bg: t.bg, toolbar: t.toolbar, band: 'rgb(51, 51, 51)' });
        },
        { storage: { zv_settings: settingsWith({ theme: t.theme }) }, colorScheme: t.system },
      ));
  }

  test('clearing the cache: the button waits for the host and restores itself 2 s after the answer', () =>
    withChrome(async (c) => {
      const { page } = c;
      await openSettings(c);
      await c.clearSent();
      const button = () =>
        page.$eval('#clear-cache-btn', (el) => {
          el.getAnimations().forEach((a) => a.finish());
          return {
          text: el.textContent,
          disabled: el.disabled,
          success: el.classList.contains('success'),
          bg: getComputedStyle(el).backgroundColor,
          };
        });
      for (const [answer, text] of [
        [true, 'Tozalandi!'],
        [false, 'Kesh topilmadi'],
      ]) {
        await page.click('#clear-cache-btn');
        assert.deepEqual(await c.takeSent(), [cmd('clear_cache')]);
        assert.deepEqual({ ...(await button()), bg: undefined }, {
          text: 'Tozalanmoqda...',
          disabled: true,
          success: false,
          bg: undefined,
        });
        await c.tick(60_000);
        assert.equal((await button()).text, 'Tozalanmoqda...', 'no answer, no change');
        await c.host(hostScript.cacheClearResult(answer));
        assert.deepEqual(await button(), { text, disabled: true, success: true, bg: 'rgb(34, 197, 94)' });
        await c.tick(1999);
        assert.equal((await button()).text, text);
        await c.tick(1);
        assert.deepEqual({ ...(await button()), bg: undefined }, {
          text: 'Keshni tozalash',
          disabled: false,
          success: false,
          bg: undefined,
        });
      }
    }, quiet));
});

describe('test mode', () => {
  const visibility = (c) =>
    c.page.evaluate(() => {
      const shown = (sel) =>
        [...document.querySelectorAll(sel)].map((el) => !el.classList.contains('hidden'));
      return {
        viewerCard: shown('.test-only-card'),
        viewerButton: shown('.test-menu-item'),
        adminRow: shown('.admin-row'),
        adminButtons: shown('.admin-menu-item'),
        badge: shown('#test-badge'),
        startOptions: [...document.querySelectorAll('#setting-start-page option')].map((o) => o.value),
      };
    });
  const ordinaryOptions = ['home', ...['market', 'arch', 'crm', 'viewer'].map((r) => SERVICE[r].key)];
  const off = {
    viewerCard: [false],
    viewerButton: [false],
    adminRow: [false],
    adminButtons: [false, false],
    badge: [false],
    startOptions: ordinaryOptions,
  };
  const on = {
    viewerCard: [true],
    viewerButton: [true],
    adminRow: [true],
    adminButtons: [true, true],
    badge: [true],
    startOptions: [...ordinaryOptions, SERVICE.admin.key, SERVICE.adminTest.key],
  };

  test('five taps each within 3 s switch it on; a longer pause starts the count again', () =>
    withChrome(async (c) => {
      await openSettings(c);
      await tapVersion(c, 4, 2999);
      await c.tick(3001);
      await tapVersion(c, 1);
      assert.equal(await c.storage('zv_test_mode'), null);
      assert.deepEqual(await visibility(c), off);
      await tapVersion(c, 3, 2999);
      assert.equal(await c.storage('zv_test_mode'), null, 'four taps in a row are not enough');
      await c.tick(2999);
      await tapVersion(c, 1);
      assert.equal(await c.storage('zv_test_mode'), 'true');
      assert.deepEqual(await visibility(c), on);
      assert.equal(await c.isShown('.admin-unlock-area'), true);

      await tapVersion(c, 1);
      assert.equal(await c.storage('zv_test_mode'), null, 'one tap switches it off');
      assert.deepEqual(await visibility(c), off);
      assert.equal(await c.isShown('.admin-unlock-area'), false);
    }, quiet));

  test('test addresses replace production ones while on, and switching never loses them', () =>
    withChrome(async (c) => {
      const { page } = c;
      const withTest = ['market', 'arch', 'crm', 'viewer'].map((r) => SERVICE[r]);
      const urls = async () =>
        Promise.all(withTest.flatMap((s) => [cardUrl(c, s), toolbarUrl(c, s)]));
      const production = withTest.flatMap((s) => [s.url, s.url]);
      const testing = withTest.flatMap((s) => [s.testUrl, s.testUrl]);
      assert.deepEqual(await urls(), production);

      await page.evaluate(() => {
        localStorage.setItem('zv_test_mode', 'true');
        TestModeManager.updateUI();
        TestModeManager.updateUI();
      });
      assert.deepEqual(await urls(), testing);
      await page.evaluate(() => {
        localStorage.removeItem('zv_test_mode');
        TestModeManager.updateUI();
        TestModeManager.updateUI();
      });
      assert.deepEqual(await urls(), production);
      // The admin entries have no test address and keep their one address.
      assert.equal(await cardUrl(c, SERVICE.admin), SERVICE.admin.url);

      await openSettings(c);
      await tapVersion(c, 5);
      await c.host(hostScript.openInNewTab(SERVICE.arch.url, SERVICE.arch.label));
      await c.clearSent();
      await page.click(`.toolbar-btn[data-name="${SERVICE.crm.label}"]`);
      await c.host(hostScript.showHomeUI());
      await page.click(`.service-card[data-name="${SERVICE.viewer.label}"]`);
      assert.deepEqual(await c.takeSent(), [
        navigate(2, SERVICE.crm.testUrl, SERVICE.crm.label),
        navigate(3, SERVICE.viewer.testUrl, SERVICE.viewer.label),
      ]);
      await openSettings(c);
      await tapVersion(c, 1);
      assert.deepEqual(await urls(), production);
    }, quiet));

  test('an admin start page shows in the settings only while test mode is on', () =>
    withChrome(
      async (c) => {
        await c.tick(100);
        await openSettings(c);
        assert.equal(await c.page.$eval('#setting-start-page', (el) => el.value), SERVICE.admin.key);
        await tapVersion(c, 1);
        await c.page.click('#settings-back-btn');
        await openSettings(c);
        assert.equal(await c.page.$eval('#setting-start-page', (el) => el.selectedIndex), -1);
        await c.clearSent();
        await c.page.click('#settings-save-btn');
        assert.equal(JSON.parse(await c.storage('zv_settings')).startPage, 'home');
      },
      inTestMode(settingsWith({ startPage: SERVICE.admin.key })),
    ));
});

describe('admin lock', () => {
  test('the password dialog: wrong, cancelled, and right passwords', () =>
    withChrome(async (c) => {
      const { page } = c;
      await openSettings(c);
      assert.equal(await c.isShown('#admin-locked'), true);
      assert.equal(await c.isShown('#admin-unlocked'), false);
      await c.host(hostScript.setPassword('73910'));

      await page.click('#admin-unlock-btn');
      assert.equal(await c.isShown('#password-modal'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'admin-password-input');
      await page.keyboard.type(CONFIG.defaultAdminPassword);
      await page.keyboard.press('Enter');
      assert.equal(await c.isShown('#password-error'), true, 'the built-in default was replaced');
      await c.screenshot('password-dialog');
      assert.equal(await page.$eval('#admin-password-input', (el) => el.value), '');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'admin-password-input');
      assert.equal(await c.storage('zv_admin_unlocked'), null);

      await page.keyboard.press('Escape');
      assert.equal(await c.isShown('#password-modal'), false);
      await page.click('#admin-unlock-btn');
      assert.equal(await c.isShown('#password-error'), false);
      await page.fill('#admin-password-input', 'abc');
      await page.mouse.click(5, 5);
      assert.equal(await c.isShown('#password-modal'), false, 'a click on the backdrop closes it');
      await page.click('#admin-unlock-btn');
      assert.equal(await page.$eval('#admin-password-input', (el) => el.value), '');
      await page.click('.password-modal-content h3');
      assert.equal(await c.isShown('#password-modal'), true, 'a click on the card keeps it');
      await page.click('#password-cancel-btn');
      assert.equal(await c.isShown('#password-modal'), false);

      await page.click('#admin-unlock-btn');
      await page.fill('#admin-password-input', '73910');
      await page.click('#password-submit-btn');
      assert.equal(await c.isShown('#password-modal'), false);
      assert.equal(await c.storage('zv_admin_unlocked'), 'true');
      assert.equal(await c.isShown('#admin-unlocked'), true);
      assert.equal(await c.isShown('#admin-lock-btn'), true);
      assert.equal(await c.isShown('#admin-unlock-btn'), false);

      await page.click('#admin-lock-btn');
      assert.equal(await c.storage('zv_admin_unlocked'), null);
      assert.equal(await c.isShown('#admin-locked'), true);
      // The password never reaches the page storage.
      const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }));
      assert.equal(stored.includes('73910'), false);
    }, inTestMode()));

  test('the built-in default opens the lock until the host hands over another', () =>
    withChrome(async (c) => {
      await openSettings(c);
      await c.page.click('#admin-unlock-btn');
      await c.page.fill('#admin-password-input', CONFIG.defaultAdminPassword);
      await c.page.click('#password-submit-btn');
      assert.equal(await c.storage('zv_admin_unlocked'), 'true');
      // The lock's state does not decide what test mode shows.
      await c.page.click('#version-tap-target');
      assert.equal(await c.isShown('.admin-row'), false);
      assert.equal(await c.storage('zv_admin_unlocked'), 'true');
    }, inTestMode()));
});

describe('update banner', () => {
  const cases = [
    {
      name: 'notes',
      args: ['26.6.1', '  Tezroq ishga tushish\n', false],
      text: 'v26.6.1 \u2014 Tezroq ishga tushish',
      dismiss: true,
    },
    {
      name: 'notes of only spaces',
      args: ['26.6.1', ' \n\t ', false],
      text: 'Versiya 26.6.1 qayta ishga tushirishga tayyor',
      dismiss: true,
    },
    {
      name: 'no notes, mandatory',
      args: ['26.6.1', null, true],
      text: 'Versiya 26.6.1 qayta ishga tushirishga tayyor',
      dismiss: false,
    },
    {
      name: 'markup in the notes stays text',
      args: ['<b>9</b>', '<img src=x onerror="window.__pwned=1">', false],
      text: 'v<b>9</b> \u2014 <img src=x onerror="window.__pwned=1">',
      dismiss: true,
    },
  ];
  for (const u of cases) {
    test(`show: ${u.name}`, () =>
      withChrome(async (c) => {
        assert.equal(await c.isShown('#update-banner'), false);
        await c.host(hostScript.showUpdate(...u.args));
        assert.equal(await c.isShown('#update-banner'), true);
        assert.equal(await c.text('#update-banner-version'), u.text);
        assert.equal(await c.text('.update-banner-title'), 'Yangilanish tayyor');
        assert.equal(await c.page.isVisible('#update-banner-dismiss'), u.dismiss);
        assert.equal(await c.page.$$eval('#update-banner img, #update-banner b', (els) => els.length), 0);
        assert.equal(await c.page.evaluate(() => window.__pwned), undefined);
      }, quiet));
  }

  test('restart tells the host; dismiss only hides; a later show brings it back', () =>
    withChrome(async (c) => {
      const { page } = c;
      await c.takeSent();
      await c.host(hostScript.showUpdate('26.6.1', 'Xatolar tuzatildi', true));
      await page.click('#update-banner-restart');
      assert.deepEqual(await c.takeSent(), [cmd('restart_for_update')]);
      await c.host(hostScript.showUpdate('26.6.1', 'Xatolar tuzatildi va interfeys yangilandi', false));
      await c.screenshot('update-banner');
      await page.click('#update-banner-dismiss');
      assert.equal(await c.isShown('#update-banner'), false);
      assert.deepEqual(await c.takeSent(), []);
      await c.host(hostScript.showUpdate('26.6.2', '', false));
      assert.equal(await c.isShown('#update-banner'), true);
    }, quiet));
});

test('the page carries no catalogue value of the build as a literal', () => {
  const sources = ['assets/index.html', 'assets/js/app.js', 'assets/css/styles.css'].map((file) =>
    readFileSync(path.join(REPO, file), 'utf8'),
  );
  for (const service of CONFIG.services) {
    const literals = [service.url, service.testUrl, new URL(service.url).hostname, service.icon];
    for (const text of [service.label, service.title]) {
      literals.push(`'${text}'`, `"${text}"`, `>${text}<`);
    }
    for (const literal of literals.filter((l) => l && l !== "''" && l !== '""')) {
      for (const source of sources) {
        assert.equal(source.includes(literal), false, `${literal} is repeated in the page`);
      }
    }
  }
  for (const source of sources) {
    assert.equal(source.includes(CONFIG.defaultAdminPassword), false);
  }
});
