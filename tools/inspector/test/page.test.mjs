// The built page in headless Chromium (Debian's chromium, through playwright-core), opened
// from disk as its users open it: what it shows for each kind of input typed in, that the
// keyboard reaches every control, that axe finds no accessibility violation in light and
// dark, and that it makes no request and stores nothing. A screenshot of each state is
// written next to the page (screenshots/), for a person to look at.
//
//   VLAUTH_INSPECTOR=build/inspector/vlauth-inspector.html node --test test/page.test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { SAMPLE_TOKEN, SAMPLE_SUB, token } from './tokens.mjs';

const require = createRequire(import.meta.url);
const pagePath = path.resolve(process.env.VLAUTH_INSPECTOR
  ?? fileURLToPath(new URL('../../../build/inspector/vlauth-inspector.html', import.meta.url)));
const pageUrl = pathToFileURL(pagePath).href;
const shots = path.join(path.dirname(pagePath), 'screenshots');
const axeSource = await readFile(require.resolve('axe-core/axe.min.js'), 'utf8');

// 2023-11-14T22:13:20Z: the sample token (exp 2100-01-01T00:00:00Z) is valid then.
const NOW = '2023-11-14T22:13:20Z';

let browser;
before(async () => {
  await mkdir(shots, { recursive: true });
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});
after(() => browser?.close());

// A fresh context and page, every request it makes recorded.
async function open({ url = pageUrl, colorScheme = 'light', width = 1280, height = 900 } = {}) {
  const context = await browser.newContext({
    colorScheme, viewport: { width, height }, timezoneId: 'Europe/Berlin', locale: 'en-GB',
  });
  const requests = [];
  context.on('request', (request) => requests.push(request.url()));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { context, page, requests, errors };
}

const text = (page, selector) => page.locator(selector).innerText();

// Types `value` into the token field as a person does (the field is cleared first).
async function enter(page, value, now = NOW) {
  await page.fill('#now', now);
  await page.fill('#input', '');
  await page.locator('#input').pressSequentially(value);
}

async function shoot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

describe('the inspector page', () => {
  let session;
  before(async () => {
    session = await open();
  });
  after(() => session.context.close());

  test('opens with the token field focused, the first text field, and a guest verdict', async () => {
    const { page } = session;
    assert.equal(await page.evaluate(() => document.activeElement.id), 'input');
    assert.equal(await page.evaluate(() => document.querySelector('input, textarea').id), 'input');
    assert.equal(await text(page, '#verdict-title'), 'Guest');
    assert.equal(await text(page, '#why'), 'Why: no token');
    assert.match(await text(page, '#private'), /sends nothing and stores nothing/);
    await shoot(page, 'empty');
  });

  test('signed in: the verdict, the user, the endpoint URLs under the base URLs typed', async () => {
    const { page } = session;
    await enter(page, SAMPLE_TOKEN);
    assert.equal(await text(page, '#verdict-title'), 'Signed in, as an administrator');
    const why = await text(page, '#why');
    assert.match(why, new RegExp(`user ${SAMPLE_SUB} \\(listener@example\\.com\\)`));
    assert.match(why, /expires in 76 years \d+ days, at 2100-01-01T00:00:00Z/);
    const claims = await text(page, '#claims');
    assert.match(claims, new RegExp(`^sub\\n${SAMPLE_SUB}\\nvalid GUID$`, 'm'));
    assert.match(claims, /2100-01-01T00:00:00Z \(UTC\)\n1 Jan 2100, 01:00:00 (CET|GMT\+1) \(local\)/);
    const policy = await text(page, '#session');
    assert.match(policy, new RegExp(`userFeedBaseURL\\nhttps://dist\\.example\\.com/music/${SAMPLE_SUB}`));
    assert.match(policy, /wishlistApiURL\nhttps:\/\/music\.example\.com\/wishlist\/api\/mine/);
    assert.equal(await text(page, '#cookie'), `ov_token\nov_token=${SAMPLE_TOKEN}`);
    await shoot(page, 'signed-in');

    await page.locator('#dist').pressSequentially('https://dist.test///');
    await page.locator('#music').pressSequentially('http://127.0.0.1:8080');
    const moved = await text(page, '#session');
    assert.match(moved, new RegExp(`userFeedBaseURL\\nhttps://dist\\.test/music/${SAMPLE_SUB}`));
    assert.match(moved, /playlistsApiURL\nhttp:\/\/127\.0\.0\.1:8080\/playlists\/api\?format=json/);
    await page.fill('#dist', '');
    await page.fill('#music', '');
  });

  test('expired: a guest, since when, at the "now" typed', async () => {
    const { page } = session;
    await enter(page, SAMPLE_TOKEN, '2100-01-04T02:13:00Z');
    assert.equal(await text(page, '#verdict-title'), 'Guest');
    assert.equal(await text(page, '#why'), 'Why: expired 3 days 2 h ago, at 2100-01-01T00:00:00Z');
    assert.match(await text(page, '#claims'), /expired 3 days 2 h ago/);
    assert.match(await text(page, '#session'), /mode\nguest/);
    await shoot(page, 'expired');
    await page.fill('#now', 'soon');
    assert.equal(await page.getAttribute('#now', 'aria-invalid'), 'true');
    assert.match(await text(page, '#now-note'), /^Not a time/);
  });

  test('guest: a subject that is not a GUID, and a token without one', async () => {
    const { page } = session;
    await enter(page, token({ sub: 'listener-42', exp: 1800000000 }));
    assert.equal(await text(page, '#why'), 'Why: the subject (sub) is not a GUID');
    assert.match(await text(page, '#claims'), /listener-42\nnot a valid GUID/);
    await shoot(page, 'guest');
    await enter(page, token({ email: 'a@b.c', exp: 1600000000 }));
    assert.equal(await text(page, '#why'),
      'Why: no subject (sub)\nand expired 3 years 62 days ago, at 2020-09-13T12:26:40Z');
  });

  test('malformed: the library\'s message and a pointer at the first offending character', async () => {
    const { page } = session;
    const bad = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0+.c2ln';
    await enter(page, bad);
    assert.equal(await text(page, '#why'),
      'Why: malformed jwt: not a token character (letters, digits, "-", "_" and "=")');
    assert.equal(await text(page, '#pointer'), [
      'at payload character 16 (token character 37)',
      `…${bad.slice(6, 37 + 30)}`,
      `${' '.repeat(31)}^`,
    ].join('\n'));
    assert.match(await text(page, '#cookie'), /none: invalid jwt/);
    await shoot(page, 'malformed');

    // Pasted with what came before it: taken as a token all the same, and explained.
    await enter(page, `Bearer ${SAMPLE_TOKEN}`);
    assert.equal(await text(page, '#source'), 'Taken as a token.');
    assert.match(await text(page, '#pointer'), /^at header character 7 \(token character 7\)\nBearer eyJ/);

    await enter(page, token('{"sub":1,}'));
    assert.equal(await text(page, '#why'), 'Why: jwt payload is not json object: trailing comma is not allowed');
    assert.match(await text(page, '#pointer'), /^at payload character 11 \(token character 47\); decoded payload byte 9 of 10\n/);
    // The decoded payload, the character where reading stopped marked.
    assert.equal(await text(page, '#decoded-text'), '{"sub":1,}');
    assert.equal(await text(page, '#decoded mark'), ',');
    await shoot(page, 'invalid-payload');
    await enter(page, token('{"sub":"x"'));
    assert.match(await text(page, '#why'), /^Why: jwt payload is not json object: /);
    assert.equal(await page.locator('#decoded mark.end').count(), 1);
    assert.match(await text(page, '#decoded-note'), /ends where more was expected/);
    await enter(page, SAMPLE_TOKEN);
    assert.equal(await page.locator('#decoded').isHidden(), true);
  });

  test('a cookie header: the token found by extractToken, and where', async () => {
    const { page } = session;
    await enter(page, `theme=dark; ov_token=${SAMPLE_TOKEN}; lang=en`);
    assert.equal(await text(page, '#source'),
      'Token found by extractToken: the ov_token cookie, at character 22 of the text.');
    assert.equal(await text(page, '#verdict-title'), 'Signed in, as an administrator');
    await shoot(page, 'cookie-header');
    await enter(page, `https://app.example/cb?state=1&token=${SAMPLE_TOKEN}#x`);
    assert.match(await text(page, '#source'), /the token= parameter, at character 38 of the text/);
    await enter(page, 'theme=dark; lang=en');
    assert.match(await text(page, '#source'), /^No token in this text/);
    assert.equal(await text(page, '#why'), 'Why: no token');
  });

  test('the GUID check', async () => {
    const { page } = session;
    await page.locator('#guid').pressSequentially(SAMPLE_SUB.toUpperCase());
    assert.equal(await text(page, '#guid-result'), 'a valid GUID');
    await page.locator('#guid').press('End');
    await page.locator('#guid').pressSequentially('0');
    assert.match(await text(page, '#guid-result'), /^not a valid GUID/);
    await page.fill('#guid', '');
  });

  test('no error on the page', () => {
    assert.deepEqual(session.errors, []);
  });
});

describe('keyboard, narrow windows, light and dark', () => {
  test('Tab reaches every control, in the order of the page', async () => {
    const { context, page } = await open();
    const controls = await page.evaluate(() => [...document.querySelectorAll('input, textarea, button')].map((e) => e.id));
    const reached = [];
    for (let i = 0; i < controls.length; i++) {
      reached.push(await page.evaluate(() => document.activeElement.id));
      await page.keyboard.press('Tab');
    }
    assert.deepEqual(reached, controls);
    // The current-time button answers Enter.
    await page.fill('#now', '0');
    await page.focus('#now-reset');
    await page.keyboard.press('Enter');
    assert.match(await page.inputValue('#now'), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    await context.close();
  });

  for (const colorScheme of ['light', 'dark']) {
    test(`axe finds no violation (${colorScheme}): signed in, malformed, invalid payload`, async () => {
      const { context, page } = await open({ colorScheme });
      await page.evaluate(axeSource);
      for (const input of [SAMPLE_TOKEN, 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4In0+.c2ln', token('{"sub":1,}')]) {
        await enter(page, input);
        const { violations } = await page.evaluate(() => window.axe.run(document));
        assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(' ')}`), []);
      }
      await shoot(page, `refused-${colorScheme}`);
      await context.close();
    });
  }

  test('a narrow window: nothing wider than the window', async () => {
    const { context, page } = await open({ width: 360, height: 800, colorScheme: 'dark' });
    await enter(page, `theme=dark; ov_token=${SAMPLE_TOKEN}`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the page is ${overflow} px wider than the window`);
    await shoot(page, 'narrow-dark');
    await context.close();
  });
});

describe('private by construction', () => {
  test('from disk: no request beyond the file, nothing stored, connections refused', async () => {
    const { context, page, requests } = await open();
    await enter(page, `ov_token=${SAMPLE_TOKEN}`);
    const tried = await page.evaluate(() => fetch('http://127.0.0.1:9/collect').then(() => 'sent', () => 'refused'));
    assert.equal(tried, 'refused');
    assert.deepEqual(requests, [pageUrl]);
    assert.deepEqual(await page.evaluate(() => [document.cookie, localStorage.length, sessionStorage.length]), ['', 0, 0]);
    const csp = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', 'content');
    assert.match(csp, /default-src 'none'/);
    assert.match(csp, /connect-src 'none'/);
    await context.close();
  });

  test('from a static server: one request, for the page; no cookie, no storage', async () => {
    const body = await readFile(pagePath);
    const served = [];
    const server = createServer((req, res) => {
      served.push(req.url);
      if (req.url !== '/vlauth-inspector.html') return res.writeHead(404).end();
      return res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' }).end(body);
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    try {
      const { context, page, requests } = await open({ url: `${origin}/vlauth-inspector.html` });
      await enter(page, SAMPLE_TOKEN);
      assert.equal(await text(page, '#verdict-title'), 'Signed in, as an administrator');
      const tried = await page.evaluate((url) => fetch(url).then(() => 'sent', () => 'refused'), `${origin}/collect`);
      assert.equal(tried, 'refused');
      const state = await context.storageState();
      assert.deepEqual([state.cookies, state.origins], [[], []]);
      assert.deepEqual(requests, [`${origin}/vlauth-inspector.html`]);
      await context.close();
      assert.deepEqual(served, ['/vlauth-inspector.html']);
    } finally {
      server.closeAllConnections?.();
      server.close();
    }
  });
});
