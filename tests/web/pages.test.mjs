// The portal and viewer pages in headless Chromium at phone size, against the
// built `corvane serve`: pairing, clipboard both ways, notification mirroring,
// the share list, the page's own SHA-256, the wireless display and the fit on
// narrow screens.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import {
  binaryDir, expectToast, helpersDir, launchBrowser, phonePage, startHelper, startServe, startXvfb, withoutWebCrypto,
} from './support.mjs';

let browser;
let serve;
before(async () => {
  browser = await launchBrowser();
  serve = await startServe(['--host-name', 'Test Desk']);
});
after(async () => {
  await browser?.close();
  await serve?.stop();
});

async function freshPage(options) {
  return phonePage(browser, options);
}

test('the QR link pairs by token, hides the PIN box, keeps the token across a reload', async () => {
  const page = await freshPage();
  await page.goto(serve.pairingURL);
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi · Ready' }).waitFor();
  assert.equal(await page.locator('#authBox').isVisible(), false);
  assert.match(await page.locator('#connDot').getAttribute('class'), /\bok\b/);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('corvane_token')), serve.token);
  assert.equal(await page.locator('#displayLink').getAttribute('href'), '/display?token=' + serve.token);
  const peer = await serve.out.nextEvent('peer');
  assert.equal(peer.name, 'iPhone');
  assert.equal(peer.remoteAddress.replace(/^::ffff:/, ''), '127.0.0.1');

  mkdirSync(path.join(binaryDir, 'tests/web'), { recursive: true });
  await page.screenshot({ path: path.join(binaryDir, 'tests/web/portal-390x844.png') });

  await page.goto(serve.base + '/');
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi · Ready' }).waitFor();
  assert.equal(await page.locator('#authBox').isVisible(), false);
  await page.context().close();
});

test('without credentials the page asks for the PIN, and pairing by PIN stores it', async () => {
  const page = await freshPage();
  await page.goto(serve.base + '/');
  await page.locator('#connStatus', { hasText: 'Enter 6-digit PIN or scan QR code on PC' }).waitFor();
  assert.equal(await page.locator('#authBox').isVisible(), true);
  assert.doesNotMatch(await page.locator('#connDot').getAttribute('class'), /\bok\b/);

  await page.fill('#pinInput', serve.pin);
  await page.click('text=Pair');
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi · Ready' }).waitFor();
  assert.equal(await page.locator('#authBox').isVisible(), false);
  assert.equal(await page.evaluate(() => sessionStorage.getItem('corvane_pin')), serve.pin);
  assert.equal(await page.locator('#displayLink').getAttribute('href'), '/display?pin=' + serve.pin);
  await page.context().close();
});

test('clipboard travels both ways: push, an event from the PC, pull', async () => {
  const page = await freshPage();
  await page.goto(serve.pairingURL);
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi' }).waitFor();

  await page.fill('#clipBox', 'from the phone ✓');
  await page.click('text=Push to PC');
  await expectToast(page, 'Pushed to PC clipboard');
  const pushed = await serve.out.nextEvent('clipboard');
  assert.equal(pushed.text, 'from the phone ✓');
  assert.equal(pushed.senderName, 'iPhone');
  assert.equal(pushed.sha256Hex, createHash('sha256').update('from the phone ✓').digest('hex'));

  // The event stream is open once the status call has succeeded; the PC's text arrives through it.
  await page.waitForFunction(() => typeof eventSource !== 'undefined' && eventSource && eventSource.readyState === 1);
  serve.write('clipboard copied on the PC');
  await expectToast(page, 'Clipboard updated from PC');
  assert.equal(await page.inputValue('#clipBox'), 'copied on the PC');

  await page.fill('#clipBox', '');
  await page.click('text=Pull from PC');
  await expectToast(page, 'Pulled latest PC clipboard');
  assert.equal(await page.inputValue('#clipBox'), 'copied on the PC');
  await page.context().close();
});

test('a mirrored notification reports the code the PC found in it', async () => {
  const page = await freshPage();
  await page.goto(serve.pairingURL);
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi' }).waitFor();

  await page.click('text=Mirror Notification to PC');
  await expectToast(page, 'Enter message body');

  await page.fill('#notifTitle', 'Bank');
  await page.fill('#notifBody', 'Your verification code is 482913');
  await page.click('text=Mirror Notification to PC');
  await expectToast(page, 'Mirrored · OTP 482913 detected');
  assert.equal(await page.inputValue('#notifBody'), '');
  const mirrored = await serve.out.nextEvent('notification');
  assert.equal(mirrored.appName, 'Phone');
  assert.equal(mirrored.title, 'Bank');
  assert.equal(mirrored.extractedOTP, '482913');

  await page.fill('#notifBody', 'See you at noon');
  await page.click('text=Mirror Notification to PC');
  await expectToast(page, 'Mirrored to PC');
  await page.context().close();
});

test('share list entries from the server are shown as text, never as markup', async () => {
  const page = await freshPage();
  const hostile = '<img src=x onerror="window.pwned=1">.txt';
  await page.route('**/api/v1/shares', (route) => route.fulfill({
    contentType: 'application/json; charset=utf-8',
    body: JSON.stringify([{
      id: 'A1B2', fileName: hostile, filePath: '/tmp/x', sizeBytes: 1536000, sha256Hex: 'ab'.repeat(32),
      addedAt: '2026-12-13T09:15:42Z',
    }, { id: 'x/y?z', fileName: 'tiny.bin', filePath: '/tmp/y', sizeBytes: 999, sha256Hex: '0123456789abcdef'.repeat(4), addedAt: '2026-12-13T09:15:40Z' }]),
  }));
  let dialogs = 0;
  page.on('dialog', (dialog) => { dialogs++; dialog.dismiss(); });
  await page.goto(serve.pairingURL);
  const rows = page.locator('#sharesList .share');
  await rows.first().waitFor();
  assert.equal(await rows.count(), 2);
  assert.equal(await rows.nth(0).locator('b').textContent(), hostile);
  assert.equal(await rows.nth(0).locator('.meta').textContent(), '1.5 MB · SHA256 abababab');
  assert.equal(await rows.nth(1).locator('.meta').textContent(), '999 B · SHA256 01234567');
  assert.equal(await page.locator('#sharesList img').count(), 0);
  assert.equal(await page.evaluate(() => window.pwned), undefined);
  assert.equal(dialogs, 0);
  assert.equal(await rows.nth(1).locator('a').getAttribute('href'), '/api/v1/download/x%2Fy%3Fz?token=' + serve.token);
  assert.equal(await rows.nth(0).locator('a').textContent(), 'Download');
  await page.context().close();
});

test('remote buttons show what the PC answered', async () => {
  const page = await freshPage();
  const answers = [
    [200, { status: 'ok', action: 'volumeUp', detail: 'Volume 58%' }, 'Volume 58%'],
    [200, { status: 'ok', action: 'volumeUp' }, 'Sent volumeUp'],
    [500, { status: 'error', action: 'volumeUp', detail: "'pactl' was not found." }, "'pactl' was not found."],
    [400, { error: 'Unsupported remote action' }, 'Remote command rejected'],
    [401, { error: 'Valid pairing PIN or session token required' }, 'Remote command rejected'],
  ];
  let next = 0;
  const bodies = [];
  await page.route('**/api/v1/remote', (route) => {
    bodies.push(JSON.parse(route.request().postData()));
    const [status, body] = answers[next++];
    route.fulfill({ status, contentType: 'application/json', body: JSON.stringify(body) });
  });
  await page.goto(serve.pairingURL);
  for (const [, , toast] of answers) {
    await page.click('text=Vol +');
    assert.equal(await expectToast(page, toast), toast);
  }
  assert.deepEqual(bodies[0], { action: 'volumeUp', sender: 'iPhone' });
  await page.context().close();
});

test('sizes are written in decimal units', async () => {
  const page = await freshPage();
  await page.goto(serve.pairingURL);
  const written = await page.evaluate(() => [0, 999, 1000, 1550, 999999, 1e6, 2.5e8, 1e9, 1234567890].map(formatBytes));
  assert.deepEqual(written, ['0 B', '999 B', '1.0 KB', '1.6 KB', '1000.0 KB', '1.0 MB', '250.0 MB', '1.00 GB', '1.23 GB']);
  await page.context().close();
});

test("the page's own SHA-256 matches the standard one, slice by slice, where Web Crypto is missing", async () => {
  const page = await freshPage({ initScript: withoutWebCrypto });
  await page.goto(serve.pairingURL);
  assert.equal(await page.evaluate(() => crypto.subtle), undefined);
  // Lengths around the 55/56/64-byte padding edges, several slices, and slices that split blocks.
  const sizes = [0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 4097, 300001];
  const digests = await page.evaluate(async (sizes) => {
    HASH_SLICE_BYTES = 1000;  // many slices, most of them ending inside a block
    const out = [];
    for (const size of sizes) {
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 255;
      out.push(await sha256Hex(new File([bytes], 'f.bin')));
    }
    return out;
  }, sizes);
  sizes.forEach((size, n) => {
    const bytes = Buffer.alloc(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 31 + 7) & 255;
    assert.equal(digests[n], createHash('sha256').update(bytes).digest('hex'), 'size ' + size);
  });
  assert.equal(await page.evaluate(() => new Sha256().update(new TextEncoder().encode('abc')).hex()),
    'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
  // Files above 150 MiB go without a digest.
  assert.equal(await page.evaluate(() => sha256Hex({ size: 150 * 1024 * 1024 + 1 })), '');
  await page.context().close();
});

test('with authentication off the PIN box starts hidden and the status call needs nothing', async () => {
  const open = await startServe(['--no-auth']);
  try {
    const page = await freshPage();
    await page.goto(open.base + '/');
    assert.equal(await page.locator('#authBox').isVisible(), false);
    await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi · Ready' }).waitFor();
    await page.context().close();
  } finally {
    await open.stop();
  }
});

const phoneScreens = [[360, 740], [740, 360], [390, 844], [844, 390], [430, 932], [932, 430]];

// Everything visible lies inside the screen's width: nothing to scroll sideways, no control cut off.
async function overflowOf(page, selector) {
  return page.evaluate((selector) => {
    const width = document.documentElement.clientWidth;
    const problems = [];
    if (document.documentElement.scrollWidth > width) problems.push('page scrolls sideways: ' + document.documentElement.scrollWidth);
    for (const element of document.querySelectorAll(selector)) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 && box.height === 0) continue;
      if (box.left < -0.5 || box.right > width + 0.5) problems.push((element.id || element.textContent.trim()) + ' ' + box.left + '..' + box.right);
    }
    return problems;
  }, selector);
}

test('the portal fits phone screens 360 to 430 px wide, portrait and landscape', async () => {
  for (const [width, height] of phoneScreens) {
    const page = await freshPage({ width, height });
    await page.goto(serve.base + '/');
    await page.locator('#authBox').waitFor();
    assert.deepEqual(await overflowOf(page, 'button, input, textarea, a, h1, h2, #dropZone, .card'), [], `${width}x${height}`);
    await page.context().close();
  }
});

test('the viewer shows frames from the display and its bar fits phone screens', async () => {
  const xvfb = await startXvfb(800, 600);
  // A window that keeps changing colour: the browser shows a part of the stream once the next one begins.
  const changing = startHelper(path.join(helpersDir, 'corvane_test_key_recorder'), [xvfb.display, '50']);
  const streaming = await startServe(['--display', '--fps', '15', '--host-name', 'A rather long desktop host name'], { DISPLAY: xvfb.display });
  try {
    const viewer = streaming.viewerURL;
    for (const [width, height] of phoneScreens) {
      const page = await freshPage({ width, height });
      await page.goto(streaming.base + viewer.pathname + viewer.search, { waitUntil: 'domcontentloaded' });
      await page.waitForFunction(() => document.getElementById('stream').naturalWidth > 0, null, { timeout: 15000 });
      assert.equal(await page.locator('#statusMsg').isVisible(), false);
      assert.equal(await page.evaluate(() => document.getElementById('stream').naturalWidth), 800);
      assert.deepEqual(await overflowOf(page, '#hud, #hud button, #hud a, #hudTitle'), [], `${width}x${height}`);
      assert.equal(await page.locator('#backBtn').getAttribute('href'), '/?token=' + streaming.token);
      if (width === 390) {
        await page.screenshot({ path: path.join(binaryDir, 'tests/web/viewer-390x844.png') });
        // A tap on the picture hides the bar; the bar's own taps do not.
        await page.click('#hudTitle');
        assert.doesNotMatch(await page.locator('#hud').getAttribute('class') ?? '', /hidden/);
        await page.mouse.click(width / 2, height - 80);
        assert.match(await page.locator('#hud').getAttribute('class'), /hidden/);
      }
      await page.context().close();
    }
  } finally {
    await streaming.stop();
    changing.stop();
    xvfb.stop();
  }
});

test('the viewer keeps retrying with a fresh address while the display is off', async () => {
  const page = await freshPage();
  const requests = [];
  page.on('request', (request) => { if (request.url().includes('/stream/display.mjpg')) requests.push(request.url()); });
  await page.goto(serve.base + '/display?token=' + serve.token, { waitUntil: 'domcontentloaded' });
  await page.locator('#statusMsg', { hasText: 'Start Wireless Display in Corvane on PC to stream... retrying' }).waitFor();
  while (requests.length < 2) await new Promise((r) => setTimeout(r, 200));
  assert.equal(new Set(requests).size, requests.length);
  assert.match(requests[0], /\/stream\/display\.mjpg\?token=[0-9a-f]+&ts=\d+$/);
  await page.context().close();
});

// Collects what the page's Content-Security-Policy blocked.
function recordViolations() {
  window.cspViolations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));
}

test('the pages run under their Content-Security-Policy and the portal keeps no credential in its address', async () => {
  const page = await freshPage({ initScript: recordViolations });
  const response = await page.goto(serve.pairingURL);
  assert.match(response.headers()['content-security-policy'], /^default-src 'none'; script-src 'sha256-[^']+'; style-src 'sha256-/);
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi · Ready' }).waitFor();
  assert.equal(new URL(page.url()).search, '');
  assert.equal(new URL(page.url()).pathname, '/');
  // Buttons are wired by the page's own script.
  await page.fill('#clipBox', 'under the policy');
  await page.click('text=Push to PC');
  await expectToast(page, 'Pushed to PC clipboard');
  assert.deepEqual(await page.evaluate(() => window.cspViolations), []);

  const viewer = await freshPage({ initScript: recordViolations });
  const viewerResponse = await viewer.goto(serve.base + '/display?token=' + serve.token, { waitUntil: 'domcontentloaded' });
  assert.match(viewerResponse.headers()['content-security-policy'], /img-src 'self'; connect-src 'self'/);
  await viewer.locator('#statusMsg', { hasText: 'retrying' }).waitFor();
  await viewer.click('text=Fill / Fit');
  assert.equal(await viewer.evaluate(() => document.getElementById('stream').style.objectFit), 'cover');
  assert.deepEqual(await viewer.evaluate(() => window.cspViolations), []);
  await page.context().close();
  await viewer.context().close();
});
