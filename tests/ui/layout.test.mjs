// The page's geometry against its measures, and the home screenshot.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { SERVICE, hostScript, useChrome } from './harness.mjs';

const withChrome = useChrome();

const box = (page, selector) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });

test('the band is 40 px high and every layer starts 40 px down and fills the window', () =>
  withChrome(async (c) => {
    const { page } = c;
    await c.screenshot('home');
    assert.deepEqual(await box(page, '#header'), { x: 0, y: 0, width: 1280, height: 40 });
    await c.host(hostScript.openInNewTab(SERVICE.market.url, SERVICE.market.label));
    await page.evaluate(() => {
      for (const id of ['home-page', 'settings-page', 'loading-overlay', 'error-modal']) {
        document.getElementById(id).classList.remove('hidden');
      }
    });
    for (const id of ['#home-page', '#settings-page', '#loading-overlay', '#error-modal']) {
      assert.deepEqual(await box(page, id), { x: 0, y: 40, width: 1280, height: 760 }, id);
    }
    const stacking = await page.evaluate(() =>
      ['home-page', 'settings-page', 'loading-overlay', 'error-modal', 'header', 'password-modal', 'update-banner'].map(
        (id) => getComputedStyle(document.getElementById(id)).zIndex,
      ),
    );
    assert.deepEqual(stacking, ['10', '10', '50', '200', '1000', '10001', '999999']);
    assert.deepEqual(
      await page.evaluate(() => [
        getComputedStyle(document.documentElement).backgroundColor,
        getComputedStyle(document.body).backgroundColor,
        getComputedStyle(document.body).overflow,
        getComputedStyle(document.body).userSelect,
      ]),
      ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'hidden', 'none'],
    );
  }));

test('a full strip scrolls sideways without a scroll bar; tabs stay 100 to 200 px wide', () =>
  withChrome(async (c) => {
    const { page } = c;
    const long = 'Juda uzun sarlavha, bir qatorga sig‘maydigan sahifa nomi va yana davomi';
    for (let i = 0; i < 14; i += 1) {
      await c.host(hostScript.openInNewTab(SERVICE.crm.url, i === 0 ? long : `T${i}`));
    }
    const strip = await page.$eval('#tabs-container', (el) => ({
      scrollable: el.scrollWidth > el.clientWidth,
      scrollbar: el.offsetHeight - el.clientHeight,
      overflowY: getComputedStyle(el).overflowY,
    }));
    assert.deepEqual(strip, { scrollable: true, scrollbar: 0, overflowY: 'hidden' });
    const widths = await page.$$eval('.tab', (els) => els.map((el) => el.getBoundingClientRect().width));
    assert.ok(widths.every((w) => w >= 100 && w <= 200), String(widths));
    assert.equal(widths[0], 200);
    // The active (last) tab is scrolled into view.
    const visible = await page.evaluate(() => {
      const strip = document.getElementById('tabs-container').getBoundingClientRect();
      const tab = document.querySelector('.tab.active').getBoundingClientRect();
      return tab.right <= strip.right + 0.5 && tab.left >= strip.left - 0.5;
    });
    assert.equal(visible, true);

    const first = await page.$eval('.tab .tab-title', (el) => ({
      cut: el.scrollWidth > el.clientWidth,
      overflow: getComputedStyle(el).textOverflow,
    }));
    assert.deepEqual(first, { cut: true, overflow: 'ellipsis' });
    const closeOpacity = await page.$$eval('.tab', (els) =>
      els.map((el) => getComputedStyle(el.querySelector('.tab-close')).opacity),
    );
    assert.equal(closeOpacity.at(-1), '1', 'the active tab shows its close button');
    await c.host(hostScript.setTabLoading(3, true));
    await c.host(hostScript.updateTabTitle(2, 'Loyihalar ro‘yxati — Arxitektura'));
    await page.click('.tab[data-tab-id="2"] .tab-title');
    await c.host(hostScript.pageLoaded(2));
    await page.mouse.move(640, 700);
    await c.screenshot('loaded-tab-strip');
    assert.equal(closeOpacity[1], '0', 'an inactive tab hides it');
    // The toolbar and the band buttons never give up room.
    assert.equal((await box(page, '#home-btn')).width, 32);
    const toolbar = await box(page, '.header-toolbar');
    assert.ok(toolbar.x + toolbar.width <= 1280 - 8 + 0.5);
  }));

test('cards: two columns, gradients by entry, none for the admin test console', () =>
  withChrome(async (c) => {
    const { page } = c;
    await page.evaluate(() => {
      localStorage.setItem('zv_test_mode', 'true');
      TestModeManager.updateUI();
    });
    const grid = await page.$$eval('.services-grid .service-card', (els) =>
      els.map((el) => {
        const r = el.getBoundingClientRect();
        return { x: Math.round(r.x), width: Math.round(r.width) };
      }),
    );
    assert.equal(new Set(grid.map((g) => g.x)).size, 2);
    assert.equal(grid[0].width * 2 + 16, 680);
    const images = await page.$$eval('.service-card .card-image', (els) =>
      els.map((el) => [el.offsetHeight, getComputedStyle(el).backgroundImage]),
    );
    assert.ok(images.every(([h]) => h === 110), JSON.stringify(images));
    assert.match(images[0][1], /^linear-gradient\(135deg, rgb\(245, 158, 11\), rgb\(234, 88, 12\)\)$/);
    assert.equal(images[5][1], 'none');
    assert.match(images[4][1], /rgb\(239, 68, 68\)/);
    await c.screenshot('home-test-mode');
  }));

test('the toolbar tooltip appears only after resting 0.35 s on a button', () =>
  withChrome(async (c) => {
    const { page } = c;
    const button = `.toolbar-btn[data-name="${SERVICE.arch.label}"]`;
    await page.hover(button);
    const tooltip = await page.$eval(button, (el) => {
      const style = getComputedStyle(el, '::after');
      return { content: style.content, delay: style.transitionDelay, top: style.top };
    });
    assert.equal(tooltip.content, `"${SERVICE.arch.label}"`);
    assert.match(tooltip.delay, /0\.35s/);
    assert.equal(tooltip.top, '40px');
  }));
