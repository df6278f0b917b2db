// The tab page script (assets/page/page.js) in headless Chromium, started the way the host
// starts it: evaluated in the page once the document has begun to load, after the page's own
// first scripts, with a recording window.ipc in place of the host's channel.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { TabPage } from './page_harness.mjs';

const WIDTH = 800;
const HEIGHT = 600;

let tab;
let page;
before(async () => {
  tab = await TabPage.create({ width: WIDTH, height: HEIGHT });
  page = tab.page;
});
after(async () => {
  await tab?.close();
});

// Opens a fixture with the script in it, runs `fn`, and fails if the page threw meanwhile.
async function on(fixture, options, fn) {
  await tab.open(fixture, options);
  await fn();
  tab.assertNoPageErrors();
}

const REFRESH = '{"command":"refresh"}';
const HARD_REFRESH = '{"command":"hard_refresh"}';
const GO_BACK = '{"command":"go_back"}';
const titleMessage = (title) => JSON.stringify({ command: 'title_changed', payload: { title } });
const fullscreenMessage = (enabled) =>
  JSON.stringify({ command: 'fullscreen_changed', payload: { enabled } });

// Opens a fixture and forgets the title it reports on loading.
async function onQuiet(fixture, options, fn) {
  await on(fixture, options, async () => {
    await tab.takeSent();
    await fn();
  });
}

const SHOWN_IN_ROOT = { shown: true, inRoot: true };
const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 0.5, `${what}: ${actual}, expected ${expected}`);

describe('desktop marker', () => {
  test('the page reads true but can neither change, delete, redefine nor list it', () =>
    on('basic.html', {}, async () => {
      const seen = await page.evaluate(`(() => {
        'use strict';
        const sloppy = (0, eval)(
          'window.__ZV_APP__ = false; delete window.__ZV_APP__; window.__ZV_APP__',
        );
        const enumerated = () => {
          for (const name in window) if (name === '__ZV_APP__') return true;
          return false;
        };
        const strictAttempt = (attempt) => {
          try { attempt(); return 'allowed'; } catch (e) { return e.name; }
        };
        return {
          sloppy,
          assign: strictAttempt(() => { window.__ZV_APP__ = false; }),
          remove: strictAttempt(() => { delete window.__ZV_APP__; }),
          redefine: strictAttempt(() => Object.defineProperty(window, '__ZV_APP__', { value: 0 })),
          listed: Object.keys(window).includes('__ZV_APP__') || enumerated(),
          value: window.__ZV_APP__,
        };
      })()`);
      assert.deepEqual(seen, {
        sloppy: true,
        assign: 'TypeError',
        remove: 'TypeError',
        redefine: 'TypeError',
        listed: false,
        value: true,
      });
    }));

  // The page's scripts may run first and claim the name.
  const claimed = [
    { how: 'assigned', value: true, writable: false, configurable: false, enumerable: false },
    { how: 'declared', value: true, writable: false, configurable: false, enumerable: true },
    { how: 'locked', value: false, writable: false, configurable: false, enumerable: false },
  ];
  for (const expected of claimed) {
    test(`a marker the page ${expected.how} first: the script takes what it can and goes on`, () =>
      on(`premarked.html#${expected.how}`, {}, async () => {
        const descriptor = await page.evaluate(() => {
          const { value, writable, configurable, enumerable } = Object.getOwnPropertyDescriptor(
            window,
            '__ZV_APP__',
          );
          return { value, writable, configurable, enumerable };
        });
        assert.deepEqual({ how: expected.how, ...descriptor }, expected);
        assert.deepEqual(await tab.takeSent(), [titleMessage('Oldindan')]);
        await page.keyboard.press('F5');
        assert.deepEqual(await tab.takeSent(), [REFRESH]);
      }));
  }
});

describe('keys', () => {
  const reloads = [
    { keys: 'F5', sent: REFRESH },
    { keys: 'Control+KeyR', sent: REFRESH },
    { keys: 'Meta+KeyR', sent: REFRESH },
    { keys: 'Shift+F5', sent: HARD_REFRESH },
    { keys: 'Control+Shift+KeyR', sent: HARD_REFRESH },
    { keys: 'Meta+Shift+KeyR', sent: HARD_REFRESH },
  ];
  test('reload keys go to the host as one command each, and the page never reloads itself', () =>
    onQuiet('basic.html', {}, async () => {
      for (const { keys, sent } of reloads) {
        await page.keyboard.press(keys);
        assert.deepEqual(await tab.takeSent(), [sent], keys);
        const saw = await tab.pageSaw('keydown');
        assert.equal(saw.bubbling.length, 0, `${keys} reached the page's handlers`);
        const cancelled = saw.after.length > 0 && saw.after.every((e) => e.prevented);
        assert.ok(cancelled, `${keys} not cancelled`);
      }
    }));

  // A Cyrillic layout gives the letter "к" on the R key, with the R key code; Ctrl+Alt (AltGr)
  // types a character and is no shortcut.
  const R = { code: 'KeyR', keyCode: 82 };
  const F5 = { code: 'F5', keyCode: 116 };
  const rawKeys = [
    { what: 'Ctrl+R, Cyrillic layout', key: 'к', ...R, modifiers: 2, sent: [REFRESH] },
    { what: 'Ctrl+Shift+R, Cyrillic layout', key: 'К', ...R, modifiers: 10, sent: [HARD_REFRESH] },
    { what: 'F5 by key code only', key: 'Unidentified', keyCode: 116, sent: [REFRESH] },
    { what: 'AltGr+R', key: 'ŕ', ...R, modifiers: 3, sent: [], prevented: false },
    { what: 'a held F5 repeating', key: 'F5', ...F5, autoRepeat: true, sent: [] },
  ];
  test('reload keys by key code, other layouts and repeats', () =>
    onQuiet('basic.html', {}, async () => {
      for (const { what, sent, prevented = true, ...key } of rawKeys) {
        await tab.rawKey(key);
        assert.deepEqual(await tab.takeSent(), sent, what);
        const saw = await tab.pageSaw('keydown');
        assert.deepEqual(
          saw.after.map((e) => e.prevented),
          [prevented],
          `${what}: default action ${prevented ? 'kept' : 'cancelled'}`,
        );
      }
    }));

  test('a reload key that a script makes up is cancelled but not sent', () =>
    onQuiet('basic.html', {}, async () => {
      const prevented = await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
      });
      assert.equal(prevented, true);
      assert.deepEqual(await tab.takeSent(), []);
    }));

  test('developer and page-source keys lose their default action and send nothing', () =>
    onQuiet('basic.html', {}, async () => {
      const blocked = [
        'F12',
        'Control+Shift+KeyI',
        'Control+Shift+KeyJ',
        'Control+Shift+KeyC',
        'Control+KeyU',
        'Meta+Alt+KeyI',
        'Meta+Alt+KeyU',
      ];
      const free = ['KeyR', 'Shift+KeyR', 'Alt+KeyR', 'F4', 'Control+KeyC', 'Control+Shift+KeyU'];
      for (const keys of [...blocked, ...free]) {
        await page.keyboard.press(keys);
        const saw = await tab.pageSaw('keydown');
        const last = saw.after.at(-1);
        assert.equal(last.prevented, blocked.includes(keys), keys);
        // The page itself still sees them, an editor may have its own use for Ctrl+U.
        assert.equal(saw.bubbling.at(-1)?.key, last.key, `${keys} kept from the page`);
      }
      assert.deepEqual(await tab.takeSent(), []);
    }));
});

describe('context menu', () => {
  test('a right click shows the two-item menu at the pointer instead of the engine menu', () =>
    onQuiet('basic.html', {}, async () => {
      assert.equal((await tab.menu()).shown, false);
      await page.mouse.click(100, 120, { button: 'right' });
      const menu = await tab.menu();
      assert.deepEqual(menu && { shown: menu.shown, inRoot: menu.inRoot }, SHOWN_IN_ROOT);
      near(menu.left, 100, 'left');
      near(menu.top, 120, 'top');
      assert.deepEqual(
        (await tab.pageSaw('contextmenu')).bubbling.map((e) => e.prevented),
        [true],
      );
      const drawn = await page.evaluate(() => {
        const root = document.getElementById('zv-ctx-menu');
        const style = getComputedStyle(root);
        return {
          count: document.querySelectorAll('#zv-ctx-menu').length,
          position: style.position,
          zIndex: style.zIndex,
          padding: style.padding,
          width: root.getBoundingClientRect().width,
          background: style.backgroundColor,
          radius: style.borderRadius,
          fontSize: style.fontSize,
          items: [...root.children].map((item) => ({
            className: item.className,
            action: item.dataset.action,
            text: item.textContent,
            colour: getComputedStyle(item).color,
            padding: getComputedStyle(item).padding,
            icon: (({ width, height }) => ({ width, height }))(
              item.querySelector('svg').getBoundingClientRect(),
            ),
            label: getComputedStyle(item.querySelector('span')).fontSize,
          })),
        };
      });
      // The fixture's own rules for div, span and svg do not reach the menu.
      const item = (action, text) => ({
        className: 'zv-ctx-item',
        action,
        text,
        colour: 'rgb(17, 24, 39)',
        padding: '8px 14px',
        icon: { width: 15, height: 15 },
        label: '13px',
      });
      assert.ok(drawn.width >= 160 + 2 * 4 + 2, `menu only ${drawn.width} px wide`);
      delete drawn.width;
      assert.deepEqual(drawn, {
        count: 1,
        position: 'fixed',
        zIndex: '999999',
        padding: '4px',
        background: 'rgb(255, 255, 255)',
        radius: '8px',
        fontSize: '13px',
        items: [item('back', 'Orqaga qaytish'), item('reload', 'Qayta yuklash')],
      });
    }));

  // Near an edge the menu moves to 4 px inside it, whatever its measured size.
  const corners = [
    { at: [WIDTH - 10, HEIGHT - 10], right: WIDTH - 4, bottom: HEIGHT - 4 },
    { at: [WIDTH - 10, 100], right: WIDTH - 4, top: 100 },
    { at: [100, HEIGHT - 10], left: 100, bottom: HEIGHT - 4 },
    { at: [0, 0], left: 0, top: 0 },
  ];
  test('the menu stays inside the window near its edges', () =>
    onQuiet('basic.html', {}, async () => {
      for (const { at, ...edges } of corners) {
        await page.mouse.click(at[0], at[1], { button: 'right' });
        const menu = await tab.menu();
        assert.ok(menu.shown, `not shown at ${at}`);
        for (const [edge, value] of Object.entries(edges)) {
          near(menu[edge], value, `${edge} at ${at}`);
        }
      }
    }));

  const targets = [
    { what: 'a link', select: () => document.getElementById('link') },
    { what: 'an input', select: () => document.getElementById('field') },
    {
      what: 'selected text',
      select: () => {
        const text = document.getElementById('text');
        getSelection().selectAllChildren(text);
        return text;
      },
    },
  ];
  test('links, inputs and selected text get the same menu', () =>
    onQuiet('basic.html', {}, async () => {
      for (const { what, select } of targets) {
        const box = await page.evaluate(`(${select})().getBoundingClientRect().toJSON()`);
        await page.mouse.click(box.x + 4, box.y + box.height / 2, { button: 'right' });
        assert.ok((await tab.menu()).shown, what);
        const saw = await tab.pageSaw('contextmenu');
        assert.deepEqual(saw.after.map((e) => e.prevented), [true], what);
        await page.keyboard.press('Escape');
      }
    }));

  const choices = [
    { what: 'reload', point: () => itemCentre('reload'), sent: [REFRESH] },
    { what: 'back', point: () => itemCentre('back'), sent: [GO_BACK] },
    // Inside the menu's own padding, on neither item.
    {
      what: 'the menu between the items',
      point: async () => {
        const menu = await tab.menu();
        return [menu.left + 2, menu.top + 2];
      },
      sent: [],
    },
  ];
  test('a click in the menu closes it and sends the chosen item once', () =>
    onQuiet('basic.html', {}, async () => {
      const field = await page.$eval('#field', (el) => el.getBoundingClientRect().toJSON());
      await page.focus('#field');
      for (const { what, point, sent } of choices) {
        await page.mouse.click(field.x + 5, field.y + 5, { button: 'right' });
        const [x, y] = await point();
        await page.mouse.click(x, y);
        assert.equal((await tab.menu()).shown, false, `${what} left the menu open`);
        assert.deepEqual(await tab.takeSent(), sent, what);
        // The menu is the shell's: the page neither sees the click nor loses its focus.
        assert.deepEqual((await tab.pageSaw('click')).bubbling, [], what);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'field', what);
      }
    }));

  test('Escape and a click elsewhere close the menu without a message', () =>
    onQuiet('basic.html', {}, async () => {
      await page.mouse.click(300, 200, { button: 'right' });
      await page.keyboard.press('Escape');
      assert.equal((await tab.menu()).shown, false, 'Escape');
      const closing = await tab.pageSaw('keydown');
      assert.deepEqual(closing.bubbling, [], 'the Escape that closed the menu reached the page');
      await page.keyboard.press('Escape');
      const another = await tab.pageSaw('keydown');
      assert.equal(another.bubbling.length, 1, 'an Escape with the menu closed is the page\'s');

      await page.mouse.click(300, 200, { button: 'right' });
      await page.mouse.click(500, 500);
      assert.equal((await tab.menu()).shown, false, 'click');
      assert.equal((await tab.pageSaw('click')).bubbling.length, 1, 'the page sees its own click');
      assert.deepEqual(await tab.takeSent(), []);
    }));

  test('an item is highlighted under the pointer', () =>
    onQuiet('basic.html', {}, async () => {
      await page.mouse.click(300, 200, { button: 'right' });
      const item = '#zv-ctx-menu [data-action="reload"]';
      const background = () => page.$eval(item, (el) => getComputedStyle(el).backgroundColor);
      const [x, y] = await itemCentre('reload');
      await page.mouse.move(x, y);
      assert.equal(await background(), 'rgba(59, 130, 246, 0.1)');
      await page.mouse.move(x, y + 200);
      assert.equal(await background(), 'rgba(0, 0, 0, 0)');
    }));

  test('with a dark system scheme the menu is dark for the life of the document', () =>
    onQuiet('basic.html', { colorScheme: 'dark' }, async () => {
      await page.emulateMedia({ colorScheme: 'light' });
      await page.mouse.click(300, 200, { button: 'right' });
      const colours = await page.$eval('#zv-ctx-menu', (menu) => ({
        background: getComputedStyle(menu).backgroundColor,
        border: getComputedStyle(menu).borderTopColor,
        items: [...menu.children].map((item) => getComputedStyle(item).color),
      }));
      assert.deepEqual(colours, {
        background: 'rgb(30, 30, 46)',
        border: 'rgba(255, 255, 255, 0.08)',
        items: ['rgb(228, 231, 238)', 'rgb(228, 231, 238)'],
      });
    }));

  test('started before the root element exists, the menu joins it and leaves the body alone', () =>
    onQuiet('basic.html', { at: 'start' }, async () => {
      const tree = await page.evaluate(() => ({
        body: document.body?.id === '' && document.body.querySelector('#button') !== null,
        menuParent: document.getElementById('zv-ctx-menu')?.parentNode === document.documentElement,
      }));
      assert.deepEqual(tree, { body: true, menuParent: true });
      await page.mouse.click(WIDTH - 10, HEIGHT - 10, { button: 'right' });
      const menu = await tab.menu();
      near(menu.right, WIDTH - 4, 'right');
      near(menu.bottom, HEIGHT - 4, 'bottom');
    }));

  test('a page that rebuilds its root element gets the menu back on the next right click', () =>
    onQuiet('basic.html', {}, async () => {
      await page.evaluate(() => {
        document.replaceChild(document.createElement('html'), document.documentElement);
        document.documentElement.appendChild(document.createElement('body')).textContent = 'new';
      });
      assert.equal(await tab.menu(), null);
      await page.mouse.click(200, 200, { button: 'right' });
      const menu = await tab.menu();
      assert.deepEqual(menu && { shown: menu.shown, inRoot: menu.inRoot }, SHOWN_IN_ROOT);
    }));

  test('a right click that a script makes up opens nothing', () =>
    onQuiet('basic.html', {}, async () => {
      await page.evaluate(() => {
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
      });
      assert.equal((await tab.menu()).shown, false);
    }));
});

describe('full screen', () => {
  test('entering and leaving full screen are reported with the state at each event', () =>
    onQuiet('basic.html', {}, async () => {
      const reports = async () => {
        await page.waitForFunction(() => window.__zvSent.length > 0);
        return tab.takeSent();
      };
      await page.evaluate(() => document.getElementById('text').requestFullscreen());
      const entering = await reports();
      assert.deepEqual(new Set(entering), new Set([fullscreenMessage(true)]));
      await page.evaluate(() => document.exitFullscreen());
      const leaving = await reports();
      assert.deepEqual(new Set(leaving), new Set([fullscreenMessage(false)]));
    }));
});

describe('title', () => {
  test('the title on loading and every later change of it, but no empty one', () =>
    on('basic.html', {}, async () => {
      assert.deepEqual(await tab.takeSent(), [titleMessage('Bosh sahifa')]);
      const steps = [
        {
          what: 'document.title',
          change: () => {
            document.title = 'Yangi nom';
          },
          sent: ['Yangi nom'],
        },
        {
          what: 'text node',
          change: () => {
            document.querySelector('title').firstChild.data = 'Matn';
          },
          sent: ['Matn'],
        },
        {
          what: 'another child of head',
          change: () => {
            document.head.appendChild(document.createElement('meta'));
          },
          sent: [],
        },
        {
          what: 'emptied',
          change: () => {
            document.title = '';
          },
          sent: [],
        },
        {
          what: 'title element replaced',
          change: () => {
            const fresh = document.createElement('title');
            fresh.textContent = 'Almashtirilgan';
            document.querySelector('title').replaceWith(fresh);
          },
          sent: ['Almashtirilgan'],
        },
        {
          what: 'the replacement changed',
          change: () => {
            document.title = 'Oxirgi';
          },
          sent: ['Oxirgi'],
        },
      ];
      for (const { what, change, sent } of steps) {
        await page.evaluate(change);
        assert.deepEqual(await tab.takeSent(), sent.map(titleMessage), what);
      }
    }));

  test('an empty title element sends nothing on loading and sends its first text', () =>
    on('empty-title.html', {}, async () => {
      assert.deepEqual(await tab.takeSent(), []);
      await page.evaluate(() => {
        document.querySelector('title').textContent = 'Endi bor';
      });
      assert.deepEqual(await tab.takeSent(), [titleMessage('Endi bor')]);
    }));

  test('a page without a title element sends one as soon as it gets one', () =>
    on('no-title.html', {}, async () => {
      assert.deepEqual(await tab.takeSent(), []);
      await page.evaluate(() => {
        document.title = 'Keyin';
      });
      assert.deepEqual(await tab.takeSent(), [titleMessage('Keyin')]);
    }));

  const starts = { start: 'before the root element exists', late: 'after the load' };
  for (const [at, when] of Object.entries(starts)) {
    test(`started ${when}, the script sends the title once and watches it`, () =>
      on('basic.html', { at }, async () => {
        assert.deepEqual(await tab.takeSent(), [titleMessage('Bosh sahifa')]);
        await page.evaluate(() => {
          document.title = 'Keyin';
        });
        assert.deepEqual(await tab.takeSent(), [titleMessage('Keyin')]);
      }));
  }

  test('any title reaches the host as well-formed JSON text', () =>
    onQuiet('basic.html', {}, async () => {
      const title = await page.evaluate(() => {
        document.title = 'a "b" \\ c\u0001\u001f \u2028 😀 x\ud800y \udc00 </script>';
        return document.title;
      });
      const [text, ...rest] = await tab.takeSent();
      assert.deepEqual(rest, []);
      // The host reads UTF-8, which has no lone surrogates: each arrives as U+FFFD.
      assert.ok(text.isWellFormed(), 'a lone surrogate was sent');
      assert.equal(text, titleMessage(title.toWellFormed()));
      assert.notEqual(title, title.toWellFormed(), 'the engine dropped the lone surrogates');
    }));
});

describe('odd documents and repeated runs', () => {
  const documents = [
    { fixture: 'no-head.xhtml', title: null, menu: true },
    { fixture: 'picture.svg', title: 'Rasm', menu: false },
    { fixture: 'data.xml', at: 'late', title: null },
    { fixture: 'globals.html', title: 'Globals "replaced"', menu: true },
  ];
  for (const { fixture, at = 'loading', title, menu } of documents) {
    test(`${fixture}: marker, title, keys and menu without a throw`, () =>
      on(fixture, { at }, async () => {
        assert.equal(await page.evaluate(() => window.__ZV_APP__), true);
        assert.deepEqual(await tab.takeSent(), title === null ? [] : [titleMessage(title)]);
        await page.keyboard.press('F5');
        assert.deepEqual(await tab.takeSent(), [REFRESH]);
        await page.mouse.click(200, 150, { button: 'right' });
        const [event] = (await tab.pageSaw('contextmenu')).after;
        if (menu !== undefined) {
          // Where the menu cannot be drawn, the engine's own stays.
          assert.equal(event.prevented, menu);
          assert.equal((await tab.menu())?.shown ?? false, menu);
        }
        if (menu) {
          const [x, y] = await page.$eval('#zv-ctx-menu [data-action="reload"]', (el) => {
            const box = el.getBoundingClientRect();
            return [box.x + 5, box.y + 5];
          });
          await page.mouse.click(x, y);
          assert.deepEqual(await tab.takeSent(), [REFRESH]);
        }
      }));
  }

  test('a second and third run in the same document change nothing', () =>
    onQuiet('basic.html', {}, async () => {
      await tab.runAgain();
      await tab.runAgain();
      assert.equal(await page.evaluate(() => document.querySelectorAll('#zv-ctx-menu').length), 1);
      await page.keyboard.press('F5');
      await page.evaluate(() => {
        document.title = 'Bir marta';
      });
      assert.deepEqual(await tab.takeSent(), [REFRESH, titleMessage('Bir marta')]);
    }));

  test('without the host channel keys and menu still work and nothing throws', () =>
    on('basic.html', { query: ['noipc'] }, async () => {
      await page.keyboard.press('F5');
      assert.deepEqual((await tab.pageSaw('keydown')).after.map((e) => e.prevented), [true]);
      await page.mouse.click(300, 200, { button: 'right' });
      const [x, y] = await itemCentre('reload');
      await page.mouse.click(x, y);
      assert.equal((await tab.menu()).shown, false);
      await page.evaluate(() => {
        document.title = 'Kanalsiz';
      });
    }));
});

function itemCentre(action) {
  return page.$eval(`#zv-ctx-menu [data-action="${action}"]`, (el) => {
    const box = el.getBoundingClientRect();
    return [box.x + box.width / 2, box.y + box.height / 2];
  });
}
