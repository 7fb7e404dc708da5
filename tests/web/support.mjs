// What the browser tests share: the built `corvane serve` as a child process,
// private helper services (Xvfb, D-Bus session bus, PulseAudio, the test MPRIS
// player and key recorder), and headless Chromium at phone size.

import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const binaryDir = process.env.CORVANE_BINARY_DIR ?? path.resolve(here, '../../build');
export const chromiumPath = process.env.CORVANE_CHROMIUM ?? '/usr/bin/chromium';
export const helpersDir = path.join(binaryDir, 'tests');

export const IPHONE_UA =
  'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Mobile/15E148 Safari/604.1';

// Lines of a child's output stream, awaited one predicate at a time.
export class LineReader {
  constructor(stream) {
    this.lines = [];
    this.waiters = [];
    this.closed = false;
    let pending = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      pending += chunk;
      for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
        this.lines.push(pending.slice(0, end));
        pending = pending.slice(end + 1);
      }
      this.wake();
    });
    stream.on('end', () => {
      this.closed = true;
      this.wake();
    });
  }

  wake() {
    for (const waiter of [...this.waiters]) waiter();
  }

  // The first line (from the oldest not yet taken) that matches; lines before it are dropped.
  next(predicate = () => true, timeoutMs = 10000) {
    return new Promise((resolve, reject) => {
      const check = () => {
        while (this.lines.length) {
          const line = this.lines.shift();
          if (predicate(line)) return done(() => resolve(line));
        }
        if (this.closed) done(() => reject(new Error('stream ended before the expected line')));
      };
      const timer = setTimeout(() => done(() => reject(new Error('no expected line within ' + timeoutMs + ' ms'))), timeoutMs);
      const done = (finish) => {
        clearTimeout(timer);
        this.waiters = this.waiters.filter((w) => w !== check);
        finish();
      };
      this.waiters.push(check);
      check();
    });
  }

  // The next JSON event line {"event": name, ...} printed by `corvane serve`.
  async nextEvent(name, timeoutMs = 10000) {
    const line = await this.next((l) => l.startsWith('{') && JSON.parse(l).event === name, timeoutMs);
    return JSON.parse(line);
  }
}

const children = new Set();
process.on('exit', () => {
  for (const child of children) child.kill('SIGKILL');
});

// A helper program with its standard output read line by line.
export function startHelper(program, args = [], env = {}, extraFds = 0) {
  const stdio = ['ignore', 'pipe', 'ignore', ...Array(extraFds).fill('pipe')];
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio });
  children.add(child);
  child.on('exit', () => children.delete(child));
  return {
    child,
    out: new LineReader(child.stdout),
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

const scratchDirs = [];
process.on('exit', () => {
  for (const dir of scratchDirs) rmSync(dir, { recursive: true, force: true });
});

// A temporary folder removed when the test process ends.
export function scratchDir(prefix = 'corvane-web-') {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  scratchDirs.push(dir);
  return dir;
}

// A private Xvfb on a display number of its own choosing.
export async function startXvfb(width = 800, height = 600) {
  const helper = startHelper('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'], {}, 1);
  const reader = new LineReader(helper.child.stdio[3]);
  const number = await reader.next((l) => /^\d+$/.test(l.trim()), 15000);
  return { ...helper, display: ':' + number.trim() };
}

// A private D-Bus session bus.
export async function startSessionBus(dir) {
  const helper = startHelper('dbus-daemon', ['--session', '--nofork', '--nopidfile', `--address=unix:path=${dir}/bus`, '--print-address=1']);
  const address = await helper.out.next((l) => l.startsWith('unix:'));
  return { ...helper, address };
}

// A private PulseAudio whose only (hence default) sink is a null sink.
export async function startSoundServer(dir) {
  const socket = path.join(dir, 'native');
  const helper = startHelper(
    'pulseaudio',
    ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes', '--use-pid-file=no', '-L',
      `module-native-protocol-unix socket=${socket} auth-anonymous=1`, '-L', 'module-null-sink sink_name=corvane_test'],
    { HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir });
  const env = { PULSE_SERVER: 'unix:' + socket, LC_ALL: 'C' };
  const pactl = (...args) => execFileSync('pactl', args, { env: { ...process.env, ...env }, encoding: 'utf8' });
  for (let attempt = 0; ; attempt++) {
    try {
      pactl('info');
      break;
    } catch (error) {
      if (attempt > 100) throw error;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  return { ...helper, env, pactl };
}

// `corvane serve` on a free port with a private home; `out` reads its standard output (JSON lines),
// `errors` its standard error (the banner).
export async function startServe(args = [], env = {}) {
  const home = mkdtempSync(path.join(os.tmpdir(), 'corvane-serve-'));
  const downloads = path.join(home, 'downloads');
  mkdirSync(downloads);
  const child = spawn(path.join(binaryDir, 'src/cli/corvane'),
    ['serve', '--port', '0', '--no-bonjour', '--download-dir', downloads, ...args], {
      env: {
        ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, 'config'), XDG_DATA_HOME: path.join(home, 'data'),
        XDG_STATE_HOME: path.join(home, 'state'), LANG: 'C.UTF-8', ...env,
      },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
  children.add(child);
  child.on('exit', () => children.delete(child));
  const out = new LineReader(child.stdout);
  const errors = new LineReader(child.stderr);
  // Standard output is a pipe here, so it carries only JSON lines. With no terminal the pairing
  // details go to a private file that standard error names after the listening line.
  const listening = await errors.next((l) => l.startsWith('corvane: listening on '));
  const port = Number(/:(\d+)\/$/.exec(listening)[1]);
  const notice = await errors.next((l) => l.startsWith('corvane: the PIN, token and pairing URL are in '));
  const pairingFile = /are in (.+) \(readable only by you\)$/.exec(notice)[1];
  const details = readFileSync(pairingFile, 'utf8').split('\n');
  const detail = (prefix) => details.find((l) => l.startsWith(prefix)).slice(prefix.length);
  const pin = detail('PIN: ');
  const token = detail('Token: ');
  const pairing = new URL(detail('Pairing URL: '));
  const viewerLine = details.find((l) => l.startsWith('Viewer URL: '));
  const viewerURL = viewerLine ? new URL(viewerLine.slice('Viewer URL: '.length)) : null;
  const base = `http://127.0.0.1:${port}`;
  return {
    child, out, errors, port, pin, token, home, downloads, base, viewerURL,
    // The pairing link of the QR code, on loopback.
    pairingURL: base + pairing.pathname + pairing.search,
    write(line) {
      child.stdin.write(line + '\n');
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export function launchBrowser() {
  return chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
}

// A page in a phone-sized context (an iPhone's user agent, touch, portrait 390x844 unless given).
export async function phonePage(browser, { width = 390, height = 844, initScript } = {}) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: 2, isMobile: true, hasTouch: true, userAgent: IPHONE_UA,
  });
  if (initScript) await context.addInitScript(initScript);
  return context.newPage();
}

// Removes Web Crypto's digest, as on a phone that opens the portal over plain http:// on a LAN address.
export function withoutWebCrypto() {
  Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined, configurable: true });
}

// The toast's text once it shows `expected` (string or RegExp).
export async function expectToast(page, expected) {
  const toast = page.locator('#toast');
  await toast.filter({ hasText: expected }).waitFor({ state: 'visible', timeout: 10000 });
  return toast.textContent();
}
