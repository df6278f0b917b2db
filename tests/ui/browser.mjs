// Headless Chromium as every chrome and page test launches it. Debian's chromium is used; the
// flags keep it off the network, which is closed here.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
if (!existsSync(path.join(HERE, 'node_modules', 'playwright-core'))) {
  throw new Error(
    `playwright-core is not installed in ${HERE}/node_modules: run \`npm ci\` in tests/ui first`,
  );
}
const { chromium } = await import('playwright-core');

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS });
}
