// The portal page's own SHA-256 (what phones on a plain http:// LAN address use)
// against Web Crypto's digest in the same headless Chromium, on the same data, plus
// `sha256sum` on the same bytes as the native reference. The page comes from the
// built `corvane serve` on loopback, where Web Crypto is available for comparison.
// Prints each rate (MB/s, 10^6 bytes per second; median of ROUNDS) and the ratios.
// Usage: node bench/page_sha256.mjs [BUILD_DIR]   (default: build). SIZE_MIB=100 ROUNDS=3.
// Needs tests/web's node_modules (scripts/install-deps.sh test).

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

const buildDir = path.resolve(process.argv[2] ?? 'build');
process.env.CORVANE_BINARY_DIR = buildDir;
const { launchBrowser, phonePage, scratchDir, startServe } = await import('../tests/web/support.mjs');

const sizeMiB = Number(process.env.SIZE_MIB ?? 100);
const rounds = Number(process.env.ROUNDS ?? 3);
const bytes = sizeMiB * 1024 * 1024;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const rate = (ms) => bytes / 1e6 / (ms / 1000);

// The same pseudo-random bytes in the page and on disk for sha256sum.
const fill = (array) => {
  let x = 0x12345678;
  for (let i = 0; i < array.length; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    array[i] = x & 255;
  }
  return array;
};
const data = fill(new Uint8Array(bytes));
const expected = createHash('sha256').update(data).digest('hex');
const file = path.join(scratchDir('corvane-bench-'), 'data.bin');
writeFileSync(file, data);

const serve = await startServe();
const browser = await launchBrowser();
try {
  const page = await phonePage(browser);
  await page.goto(serve.base + '/');
  const results = await page.evaluate(async ({ bytes, rounds, fillSource }) => {
    const fill = new Function('return ' + fillSource)();
    const file = new File([fill(new Uint8Array(bytes))], 'data.bin');
    const timed = async (run) => {
      const start = performance.now();
      const hex = await run();
      return { ms: performance.now() - start, hex };
    };
    const out = { own: [], ownMemory: [], subtle: [], reads: [], hexes: new Set() };
    for (let round = 0; round < rounds; round++) {
      // Reading the slices alone, to tell the reading from the hashing.
      const reads = await timed(async () => {
        for (let at = 0; at < file.size; at += HASH_SLICE_BYTES) await file.slice(at, at + HASH_SLICE_BYTES).arrayBuffer();
        return null;
      });
      out.reads.push(reads.ms);
      // As an upload does it: slices of the file read and fed one after the other.
      const own = await timed(() => ownSha256Hex(file));
      // The compression function alone, over bytes already in memory.
      const whole = new Uint8Array(await file.arrayBuffer());
      const ownMemory = await timed(async () => new Sha256().update(whole).hex());
      const subtle = await timed(async () => toHex(await crypto.subtle.digest('SHA-256', await file.arrayBuffer())));
      out.own.push(own.ms); out.ownMemory.push(ownMemory.ms); out.subtle.push(subtle.ms);
      for (const r of [own, ownMemory, subtle]) out.hexes.add(r.hex);
    }
    out.hexes = [...out.hexes];
    return out;
  }, { bytes, rounds, fillSource: fill.toString() });

  const nativeMs = [];
  for (let round = 0; round < rounds; round++) {
    const start = process.hrtime.bigint();
    const line = execFileSync('sha256sum', [file], { encoding: 'utf8' });
    nativeMs.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (!line.startsWith(expected)) throw new Error('sha256sum disagrees');
  }
  if (results.hexes.length !== 1 || results.hexes[0] !== expected) {
    throw new Error('digests disagree: ' + results.hexes.join(', ') + ' expected ' + expected);
  }

  const own = rate(median(results.own));
  const ownMemory = rate(median(results.ownMemory));
  const subtle = rate(median(results.subtle));
  const native = rate(median(nativeMs));
  const reads = rate(median(results.reads));
  console.log(`page SHA-256 on ${sizeMiB} MiB, Chromium ${browser.version()}, median of ${rounds} rounds`);
  console.log(`  page's own, file slices (upload path)   ${own.toFixed(1)} MB/s`);
  console.log(`  page's own, bytes in memory             ${ownMemory.toFixed(1)} MB/s`);
  console.log(`  file slice reads alone (no hashing)     ${reads.toFixed(1)} MB/s`);
  console.log(`  crypto.subtle.digest                    ${subtle.toFixed(1)} MB/s`);
  console.log(`  sha256sum (native, file)                ${native.toFixed(1)} MB/s`);
  console.log(`  ratio own/subtle ${(own / subtle).toFixed(2)}, own/sha256sum ${(own / native).toFixed(2)}`);
} finally {
  await browser.close();
  await serve.stop();
}
