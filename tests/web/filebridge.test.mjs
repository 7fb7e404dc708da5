// The portal's file bridge and remote control in headless Chromium against the
// built `corvane serve`: uploads verified by the page's own SHA-256, downloads
// of files queued with --share or a "share PATH" input line, a hostile queued
// file name, and remote buttons acting on a private D-Bus session bus with a
// test MPRIS player, a private PulseAudio with a null sink and a private Xvfb
// whose focused window records the keys.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  expectToast, helpersDir, launchBrowser, phonePage, scratchDir, startHelper, startServe, startSessionBus,
  startSoundServer, startXvfb, withoutWebCrypto,
} from './support.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

async function pairedPage(serve, options) {
  const page = await phonePage(browser, options);
  await page.goto(serve.pairingURL);
  await page.locator('#connStatus', { hasText: 'Paired on Wi-Fi' }).waitFor();
  return page;
}

test('a picked file is uploaded with its digest and stored verified, with and without Web Crypto', async () => {
  const serve = await startServe();
  try {
    const photo = Buffer.alloc(3 * 1024 * 1024 + 123);
    for (let i = 0; i < photo.length; i++) photo[i] = (i * 7919) & 255;
    for (const [label, initScript, name] of [['Web Crypto', undefined, 'photo.jpg'], ['own SHA-256', withoutWebCrypto, 'phone photo.jpg']]) {
      const page = await pairedPage(serve, { initScript });
      const uploads = [];
      page.on('request', (request) => { if (request.url().endsWith('/api/v1/upload')) uploads.push(request.headers()); });
      await page.setInputFiles('#fileInput', { name, mimeType: 'image/jpeg', buffer: photo });
      await expectToast(page, 'Uploaded ' + name);
      assert.equal(await page.textContent('#uploadLog'), `Sent ${name} · SHA-256 ${sha256(photo).slice(0, 12)}`, label);
      assert.equal(uploads[0]['x-corvane-sha256'], sha256(photo), label);
      assert.equal(uploads[0]['x-corvane-filename'], encodeURIComponent(name), label);
      const stored = await serve.out.nextEvent('upload');
      assert.equal(stored.fileName, name, label);
      assert.equal(stored.verifiedMatch, true, label);
      assert.equal(stored.sha256Hex, sha256(photo), label);
      assert.deepEqual(readFileSync(path.join(serve.downloads, name)), photo, label);
      await page.context().close();
    }
  } finally {
    await serve.stop();
  }
});

test('a file queued with --share is listed and downloads whole', async () => {
  const dir = scratchDir();
  const report = Buffer.from('quarterly numbers\n'.repeat(40000));
  const file = path.join(dir, 'report "Q4".txt');
  writeFileSync(file, report);
  const serve = await startServe(['--share', file]);
  try {
    const page = await pairedPage(serve);
    const row = page.locator('#sharesList .share').first();
    await row.waitFor();
    assert.equal(await row.locator('b').textContent(), 'report "Q4".txt');
    assert.equal(await row.locator('.meta').textContent(), `720.0 KB · SHA256 ${sha256(report).slice(0, 8)}`);
    const [download] = await Promise.all([page.waitForEvent('download'), row.locator('a').click()]);
    assert.equal(download.suggestedFilename(), 'report _Q4_.txt');
    assert.deepEqual(readFileSync(await download.path()), report);
    await page.context().close();
  } finally {
    await serve.stop();
  }
});

test('a queued file with a hostile name shows as text when the PC shares it while the page is open', async () => {
  const dir = scratchDir();
  const hostile = '<img src=x onerror=alert(1)>.txt';
  writeFileSync(path.join(dir, hostile), 'harmless');
  const serve = await startServe();
  try {
    const page = await pairedPage(serve);
    let dialogs = 0;
    page.on('dialog', (dialog) => { dialogs++; dialog.dismiss(); });
    await page.locator('#sharesList', { hasText: 'No files queued from PC yet.' }).waitFor();
    await page.waitForFunction(() => eventSource && eventSource.readyState === 1);
    serve.write('share ' + path.join(dir, hostile));
    const name = page.locator('#sharesList .share b');
    await name.waitFor();
    assert.equal(await name.textContent(), hostile);
    assert.equal(await page.locator('#sharesList img').count(), 0);
    assert.equal(dialogs, 0);
    await page.context().close();
  } finally {
    await serve.stop();
  }
});

test('remote buttons act on the PC: player, volume, mute and slides', async () => {
  const dir = scratchDir();
  const bus = await startSessionBus(dir);
  const player = startHelper(path.join(helpersDir, 'corvane_test_mpris_player'), [bus.address, 'corvane_test', 'Playing']);
  assert.equal(await player.out.next(), 'ready');
  const sound = await startSoundServer(dir);
  const xvfb = await startXvfb(320, 200);
  const keys = startHelper(path.join(helpersDir, 'corvane_test_key_recorder'), [xvfb.display]);
  assert.equal(await keys.out.next(), 'ready');
  const serve = await startServe([], { DBUS_SESSION_BUS_ADDRESS: bus.address, DISPLAY: xvfb.display, ...sound.env });
  try {
    const page = await pairedPage(serve);
    sound.pactl('set-sink-volume', '@DEFAULT_SINK@', '50%');

    await page.click('text=Vol +');
    await expectToast(page, 'Volume 58%');
    assert.match(sound.pactl('get-sink-volume', '@DEFAULT_SINK@'), / 58% /);
    const remote = await serve.out.nextEvent('remote');
    assert.equal(JSON.stringify(remote).includes('Volume 58%'), true);

    await page.click('text=Mute');
    await expectToast(page, /^Muted$/);
    assert.equal(sound.pactl('get-sink-mute', '@DEFAULT_SINK@').trim(), 'Mute: yes');

    await page.click('text=Play / Pause');
    await expectToast(page, 'Sent Play/Pause media key');
    assert.equal(await player.out.next(), 'PlayPause');

    await page.click('text=Next Slide');
    await expectToast(page, 'Sent Next Slide (Right Arrow)');
    assert.equal(await keys.out.next(), 'press Right');
    assert.equal(await keys.out.next(), 'release Right');
    await page.context().close();
  } finally {
    await serve.stop();
    for (const helper of [keys, xvfb, player, sound, bus]) helper.stop();
  }
});

test('a remote action that fails on the PC shows why; --no-remote only acknowledges', async () => {
  const dir = scratchDir();
  const failing = await startServe([], { PULSE_SERVER: 'unix:' + path.join(dir, 'no-such-socket') });
  try {
    const page = await pairedPage(failing);
    await page.click('text=Vol +');
    const shown = await expectToast(page, /Connection/);
    assert.doesNotMatch(shown, /Volume/);
    await page.context().close();
  } finally {
    await failing.stop();
  }
  const acknowledging = await startServe(['--no-remote']);
  try {
    const page = await pairedPage(acknowledging);
    await page.click('text=Vol +');
    await expectToast(page, 'Handled volumeUp');
    await page.context().close();
  } finally {
    await acknowledging.stop();
  }
});
