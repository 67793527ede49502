// The browser build in Debian's chromium, as a phone would play it: a touch screen and a
// phone's viewport. Checks that the page loads and shows the first scene, asks to turn a
// portrait phone, that taps start a level of mode 1, that a touch held on the accelerate
// control moves the car (with a second touch steering at the same time), that a gamepad's
// trigger drives it, that the level is won through the automation hooks, and that a reload
// keeps the won level's unlock. The page is served by caddy as `./play --web` serves it: the
// first visit is a cold one over an emulated phone network (its bytes and first frame are
// figures), the first tap starts the game without pressing the button under it, and the
// rest runs with the server stopped (the service worker's copy): a refused storage, two tabs
// that save at once, a lost and restored WebGL context, a browser without WebGL 2, and the
// other two modes by touch alone: the helicopter flown by fingers on the stick and the
// ENGINE slider to an opponent and struck by a third finger on FIRE (the automation only
// reads where things are, and waits), and the chase started by its briefing's OK and
// driven by a held accelerate. Measures the sizes, the time to the first frame, each mode's
// drawn frame time, the strike's time, and level 19's frame time against the native
// headless build.
//
//   node browser_test.mjs SITE_DIR NATIVE_PURSUIT OUT_DIR
//
// Screenshots and figures.json land in OUT_DIR. Exit status 0 when every check passed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import net from 'node:net';
import { fileURLToPath } from 'node:url';

const [site, nativePursuit, outDir] = process.argv.slice(2);
if (!site || !nativePursuit || !outDir) {
  console.error('usage: node browser_test.mjs SITE_DIR NATIVE_PURSUIT OUT_DIR');
  process.exit(2);
}
fs.mkdirSync(outDir, { recursive: true });
const require = createRequire(path.join(process.env.PURSUIT_NPM_DIR || process.cwd(), 'package.json'));
const { chromium } = require('playwright-core');

const PHONE = { width: 844, height: 390 };  // a phone held in landscape, CSS pixels
const PIXEL_RATIO = 2;
const failures = [];
let passed = 0;
const began = Date.now();
// Seconds since the start, on every line: where a slow run spends its time.
const stamp = () => `${((Date.now() - began) / 1000).toFixed(1).padStart(6)}s`;
function check(ok, what) {
  if (ok) {
    passed++;
    console.log(`ok   ${stamp()}  ${what}`);
  } else {
    failures.push(what);
    console.log(`FAIL ${stamp()}  ${what}`);
  }
}

// ---------------------------------------------------------------- the page's server
const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const accessLog = path.join(outDir, 'access.jsonl');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// caddy with the configuration `./play --web` uses, on a free port, logging every answer.
async function startServer(port, root = site) {
  const conf = spawnSync(path.join(repo, 'scripts/web.sh'), ['caddyfile'], {
    encoding: 'utf8',
    env: { ...process.env, PURSUIT_WEB_PORT: String(port), PURSUIT_WEB_LOG: accessLog, PURSUIT_WEB_SITE: root },
  });
  if (conf.status !== 0) throw new Error(`scripts/web.sh caddyfile failed: ${conf.stderr}`);
  const file = path.join(outDir, `Caddyfile-${port}`);
  fs.writeFileSync(file, conf.stdout);
  const server = spawn('caddy', ['run', '--adapter', 'caddyfile', '--config', file],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let exited = null;
  server.on('exit', (code) => { exited = code; });
  for (let i = 0; i < 150 && exited === null; i++) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/index.html`)).ok) {
        fs.rmSync(file, { force: true });  // read once at start; no copy per run left behind
        return server;
      }
    } catch (e) { /* not up yet */ }
    await sleep(100);
  }
  fs.rmSync(file, { force: true });
  server.kill();
  throw new Error(`the page server did not start (${exited === null ? 'no answer' : 'exit ' + exited})`);
}

function stopServer(server) {
  return new Promise((resolve) => {
    if (server.exitCode !== null) { resolve(); return; }
    server.on('exit', () => resolve());
    server.kill();
  });
}

// The answers the server logged since `from` lines: path, status, body bytes, encoding.
function served(from = 0) {
  if (!fs.existsSync(accessLog)) return [];
  return fs.readFileSync(accessLog, 'utf8').split('\n').filter(Boolean).slice(from).map((line) => {
    const e = JSON.parse(line);
    const encoding = e.resp_headers && e.resp_headers['Content-Encoding'];
    return { uri: e.request.uri, status: e.status, size: e.size, encoding: encoding ? encoding[0] : '' };
  });
}
const servedCount = () => served().length;

// A screenshot's mean colour and how many distinct colours a sample of it holds.
async function shotStats(page, file) {
  const png = await page.screenshot(file ? { path: file } : {});
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = canvas.getContext('2d');
    g.drawImage(bitmap, 0, 0);
    const d = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const colours = new Set();
    let sum = 0, n = 0;
    for (let i = 0; i < d.length; i += 4 * 61) {
      sum += (d[i] + d[i + 1] + d[i + 2]) / 3;
      n++;
      colours.add((d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | d[i + 2] >> 3);
    }
    return { mean: sum / n, colours: colours.size };
  }, png.toString('base64'));
}

// ---------------------------------------------------------------- the browser
const CHROMIUM_FLAGS = [
  '--disable-gpu', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-default-apps',
  '--disable-extensions', '--mute-audio',
];

function chromiumPath() {
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no chromium on PATH');
}

async function launch(profile) {
  return chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: PHONE,
    deviceScaleFactor: PIXEL_RATIO,
    isMobile: true,
    hasTouch: true,
  });
}

// Console lines of a page: trace lines parsed, the rest kept as text.
function watch(page) {
  const log = { trace: [], text: [] };
  page.on('console', (m) => {
    const text = m.text();
    try {
      const line = JSON.parse(text);
      if (line && typeof line === 'object' && 'ev' in line) {
        log.trace.push(line);
        return;
      }
    } catch (e) { /* not a trace line */ }
    log.text.push(`${m.type()}: ${text}`);
  });
  page.on('pageerror', (e) => log.text.push(`pageerror: ${e.message}`));
  page.on('crash', () => log.text.push('the page crashed'));
  return log;
}

async function open(page, url) {
  const started = Date.now();
  await page.goto(url);
  await page.waitForFunction(() => window.pursuit && window.pursuit.firstFrameMs !== null,
    null, { timeout: 120000 });
  return { wallMs: Date.now() - started, firstFrameMs: await page.evaluate(() => window.pursuit.firstFrameMs) };
}

async function run(page, script) {
  return page.evaluate((text) => window.pursuit.run(text), script);
}

// The value of one `print` line run now.
async function printed(page, log, what) {
  const before = log.trace.length;
  const status = await run(page, `print ${what}`);
  if (status !== 0) throw new Error(`print ${what}: status ${status}`);
  for (let i = 0; i < 50; i++) {
    const line = log.trace.slice(before).find((l) => l.ev === 'print' && l.what === what);
    if (line) return line.value;
    await page.waitForTimeout(20);
  }
  throw new Error(`no trace line for print ${what}`);
}

// The values of several `print` lines run in one frame, in their order.
async function printedAll(page, log, whats) {
  const before = log.trace.length;
  const status = await run(page, whats.map((w) => `print ${w}`).join('\n'));
  if (status !== 0) throw new Error(`print ${whats.join(', ')}: status ${status}`);
  const values = new Map();
  for (let i = 0; i < 100; i++) {
    for (const l of log.trace.slice(before)) if (l.ev === 'print') values.set(l.what, l.value);
    if (whats.every((w) => values.has(w))) return whats.map((w) => values.get(w));
    await page.waitForTimeout(20);
  }
  throw new Error(`no trace lines for ${whats.filter((w) => !values.has(w)).join(', ')}`);
}

// Waits (real time) until a print gives the wanted value.
async function waitFor(page, log, what, want, seconds) {
  const end = Date.now() + seconds * 1000;
  let value;
  while (Date.now() < end) {
    value = await printed(page, log, what);
    if (JSON.stringify(value) === JSON.stringify(want)) return true;
    await page.waitForTimeout(100);
  }
  console.log(`  (${what} is ${JSON.stringify(value)})`);
  return false;
}

async function centreOf(page, ref) {
  const r = await page.evaluate((name) => window.pursuit.widgetRect(name), ref);
  if (!r) throw new Error(`${ref} is not on screen`);
  return { x: r.x + r.w / 2, y: r.y + r.h / 2 };
}

const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

// ---------------------------------------------------------------- native headless figures
function nativeFrameMs(frames) {
  const save = fs.mkdtempSync(path.join(os.tmpdir(), 'pursuit-native-'));
  const timed = (extra) => {
    const script = path.join(save, `level19-${extra}.txt`);
    fs.writeFileSync(script, `${LEVEL19}\nwait ${extra}\n`);
    const start = process.hrtime.bigint();
    const r = spawnSync(nativePursuit, ['--headless', '--script', script, '--save', save],
      { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`native pursuit failed: ${r.stderr}`);
    return Number(process.hrtime.bigint() - start) / 1e6;
  };
  // The City's loading is most of each run and varies by tens of milliseconds, as much as
  // the frames themselves: the fastest of five runs of each keeps that out of the difference.
  const fastest = (extra) => Math.min(...Array.from({ length: 5 }, () => timed(extra)));
  const base = fastest(0);
  const full = fastest(frames);
  fs.rmSync(save, { recursive: true, force: true });
  return (full - base) / frames;
}

const LEVEL19 = 'key Mode 1\nkey Levels 19\nkey aero_cars 0\nscene City\naxis Vertical 1\nwait 10';

// ---------------------------------------------------------------- the run
const figures = {};
const port = await freePort();
let server = await startServer(port);
const url = `http://127.0.0.1:${port}/`;
figures.frameMs = {};
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'pursuit-chromium-'));
let context;
try {
  context = await launch(profile);
  // Every audio context the page makes, to see the first tap let sound start.
  await context.addInitScript(() => {
    const Real = window.AudioContext || window.webkitAudioContext;
    if (!Real) return;
    window.__audioContexts = [];
    window.AudioContext = window.webkitAudioContext = class extends Real {
      constructor(...args) { super(...args); window.__audioContexts.push(this); }
    };
  });
  const page = context.pages()[0] || await context.newPage();
  const log = watch(page);
  const audioStates = () => page.evaluate(() => (window.__audioContexts || []).map((c) => c.state));

  // A phone held upright: the game asks to turn it.
  await page.setViewportSize({ width: PHONE.height, height: PHONE.width });
  // The first visit is a cold one over a phone's network: 12 Mbit/s down, 40 ms each way.
  const network = await context.newCDPSession(page);
  await network.send('Network.enable');
  await network.send('Network.emulateNetworkConditions', { offline: false, latency: 40,
    downloadThroughput: 12e6 / 8, uploadThroughput: 3e6 / 8 });
  const coldFrom = servedCount();
  const first = await open(page, `${url}?trace=1`);
  figures.firstFrameMs = Math.round(first.firstFrameMs);
  figures.firstFrameNetwork = '12 Mbit/s, 40 ms latency (chromium network emulation), cold cache';
  // The service worker has the whole build once it is active.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await network.send('Network.emulateNetworkConditions', { offline: false, latency: 0,
    downloadThroughput: -1, uploadThroughput: -1 });
  const cold = served(coldFrom);
  figures.coldVisitBytes = cold.reduce((sum, e) => sum + e.size, 0);
  figures.coldVisit = cold.map((e) => `${e.uri} ${e.status} ${e.size} ${e.encoding || 'identity'}`);
  check(cold.length > 0 && cold.every((e) => e.status === 200 || e.status === 304),
    `every file of a cold visit is there (${cold.length} answers, ${figures.coldVisitBytes} bytes)`);
  check(['/pursuit.wasm', '/pursuit.data', '/pursuit.js'].every((f) =>
    cold.some((e) => e.uri === f && e.status === 200 && /^(br|gzip)$/.test(e.encoding))),
  'the game\'s files are served compressed');
  const httpStatus = async (file) => (await fetch(url + file)).status;
  check(await httpStatus('favicon.ico') === 200 && await httpStatus('CMakeCache.txt') === 404 &&
    await httpStatus('compile_commands.json') === 404 && await httpStatus('site/index.html') === 404,
  'the server has the favicon and nothing of the build folder');
  const manifest = await (await fetch(url + 'manifest.webmanifest')).json();
  const iconSizes = [];
  for (const icon of manifest.icons) {
    const png = Buffer.from(await (await fetch(url + icon.src)).arrayBuffer());
    iconSizes.push(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`);
    if (iconSizes.at(-1) !== icon.sizes) iconSizes.push('(wrong size)');
  }
  check(manifest.display === 'fullscreen' && manifest.orientation === 'landscape' &&
    iconSizes.includes('192x192') && iconSizes.includes('512x512') && !iconSizes.includes('(wrong size)'),
  `the manifest makes it installable: full screen, landscape, icons ${iconSizes.join(' ')}`);
  check(log.trace.some((l) => l.ev === 'scene' && l.index === 0), 'the page loads and scene 0 shows');
  const turnShown = () => page.evaluate(() => getComputedStyle(document.getElementById('turn')).display !== 'none');
  check(await turnShown(), 'held in portrait, the "turn your phone" screen shows');
  await page.screenshot({ path: path.join(outDir, 'portrait.png') });

  await page.setViewportSize(PHONE);
  await page.waitForTimeout(300);
  check(!(await turnShown()), 'turned to landscape, the game shows');
  const canvas = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  check(canvas[0] === PHONE.width * PIXEL_RATIO && canvas[1] === PHONE.height * PIXEL_RATIO,
    `the canvas fills the screen at the pixel ratio (${canvas.join('x')})`);
  check(await page.evaluate(() => window.pursuit.storage) === 'indexeddb', 'saves live in IndexedDB');
  await page.screenshot({ path: path.join(outDir, 'menu.png') });

  // The first tap lets sound start; the next ones go through the menus to level 1 of mode 1. (Headless
  // chromium lets audio run before any gesture, so only "running after" can be checked.)
  // The splash is over and "tap to play" still covers the menu: the tap lands on PLAY's place.
  await run(page, 'wait 2.5s');
  const audioBefore = await audioStates();
  const playAt = await centreOf(page, 'PlayButton');
  await page.touchscreen.tap(playAt.x, playAt.y);
  await page.waitForTimeout(200);
  const audioAfter = await audioStates();
  check(log.trace.some((l) => l.ev === 'log' && /^audio device: /.test(l.text)) &&
    audioAfter.length > 0 && audioAfter.every((state) => state === 'running'),
    `sound plays after the first tap (audio ${audioBefore.join(',') || 'none'} before, ` +
    `${audioAfter.join(',') || 'none'} after)`);
  check(await page.evaluate(() => window.pursuit.started &&
    document.getElementById('start').hidden), 'a tap on "tap to play" starts the game');
  await run(page, 'wait 1s');
  check(!log.trace.some((l) => l.ev === 'scene' && l.index !== 0),
    'the tap on "tap to play" does not press PLAY beneath it');
  // Through the menus as a player taps them: PLAY (once the splash has gone), the road-and-air
  // mode, the garage's first car, level 1, and the tap that lets the loaded level start. The
  // interstitials that the mode's Play and the level's loading open are closed as by their
  // close button.
  const tapOn = async (name, then) => {
    const shown = await page.evaluate((ref) => window.pursuit.widgetRect(ref), name);
    if (!shown) {
      const scene = await printed(page, log, 'scene');
      throw new Error(`${name} is not on screen in scene ${JSON.stringify(scene)}`);
    }
    const at = await centreOf(page, name);
    await page.touchscreen.tap(at.x, at.y);
    if (then) await run(page, then);
  };
  await tapOn('PlayButton', 'wait 1s');
  await tapOn('Mode1Button', 'wait 0.5s');
  await tapOn('ModePlay', 'wait 1s');
  check(await run(page, 'ads close\nwait 2') === 0, 'the mode panel\'s Play opens an interstitial');
  await page.screenshot({ path: path.join(outDir, 'garage.png') });
  await tapOn('GoButton', 'wait 1s');
  await tapOn('Level1', 'wait 0.5s');
  await tapOn('LevelPlay');
  check(await waitFor(page, log, 'active TapToContinue', true, 60), 'the level loads behind the overlay');
  await run(page, 'ads close\nwait 2');
  await tapOn('TapToContinue');
  let inCity = false;
  for (let i = 0; i < 100 && !inCity; i++) {
    inCity = log.trace.some((l) => l.ev === 'scene' && l.name === 'City');
    if (!inCity) await page.waitForTimeout(100);
  }
  check(inCity, 'the taps through the menus load the City');
  check(await printed(page, log, 'key Mode') === 1 && await printed(page, log, 'key Levels') === 0,
    'the level is level 1 of mode 1');
  // Waits in the City are in seconds of play where they can be: a software-drawn frame is
  // slow, and each one covers up to 0.1 s of play, so fewer are drawn than a count of frames
  // would take.
  await run(page, 'wait 1s');

  // A touch held on the accelerate control drives the car; a second touch on the right
  // steering control turns it at the same time.
  const cdp = await context.newCDPSession(page);
  const pedal = await centreOf(page, 'Accelerate');
  const right = await centreOf(page, 'Right');
  const startPos = await printed(page, log, 'pos tag:Roadcar');
  const startRot = await printed(page, log, 'rot tag:Roadcar');
  await page.evaluate(() => window.pursuit.frameMs());
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: pedal.x, y: pedal.y, id: 1 }] });
  await run(page, 'wait 1.5s');
  figures.frameMs.roadAndAir = +(await page.evaluate(() => window.pursuit.frameMs())).toFixed(2);
  const heldPos = await printed(page, log, 'pos tag:Roadcar');
  const moved = distance(startPos, heldPos);
  check(moved > 2, `a touch held on the accelerate control moves the car (${moved.toFixed(1)} m)`);
  await page.screenshot({ path: path.join(outDir, 'level.png') });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [
    { x: pedal.x, y: pedal.y, id: 1 }, { x: right.x, y: right.y, id: 2 }] });
  await run(page, 'wait 1s');
  const turnedRot = await printed(page, log, 'rot tag:Roadcar');
  const turnedPos = await printed(page, log, 'pos tag:Roadcar');
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const yaw = ((turnedRot[1] - startRot[1]) % 360 + 540) % 360 - 180;
  check(yaw > 3 && distance(heldPos, turnedPos) > 2,
    `two touches at once: throttle and steering right (turned ${yaw.toFixed(1)} degrees)`);

  // A gamepad in the browser's standard mapping: its right trigger (button 7) is the
  // throttle. The car starts from a standstill at the start marker.
  const setPad = (trigger) => page.evaluate((value) => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    buttons[7] = { pressed: value > 0.5, touched: value > 0, value };
    const pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
      timestamp: performance.now(), axes: [0, 0, 0, 0], buttons };
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => [pad] });
  }, trigger);
  await run(page, 'place tag:Roadcar at strpos\nwait 1s');
  const padStart = await printed(page, log, 'pos tag:Roadcar');
  await setPad(0);
  await run(page, 'wait 0.5s');
  const padResting = distance(padStart, await printed(page, log, 'pos tag:Roadcar'));
  await setPad(1);
  await run(page, 'wait 1.5s');
  const padMoved = distance(padStart, await printed(page, log, 'pos tag:Roadcar'));
  await page.evaluate(() => Object.defineProperty(navigator, 'getGamepads',
    { configurable: true, value: () => [] }));
  await run(page, 'wait 5');
  check(log.trace.some((l) => l.ev === 'log' && l.text === 'gamepad connected: Test pad (STANDARD GAMEPAD)') &&
    log.trace.some((l) => l.ev === 'log' && l.text === 'gamepad disconnected: Test pad (STANDARD GAMEPAD)'),
    'a gamepad is seen to come and go');
  check(padResting < 0.5 && padMoved > 2,
    `a gamepad's right trigger drives the car (${padResting.toFixed(2)} m at rest, ${padMoved.toFixed(1)} m pressed)`);

  // Hiding the page opens the game's pause, as losing focus does on a desktop.
  const setHidden = (hidden) => page.evaluate((on) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
    Object.defineProperty(document, 'visibilityState', { configurable: true,
      get: () => (on ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await run(page, 'wait 5');
  check(await printed(page, log, 'timescale') === 0 &&
    await printed(page, log, 'active Uicontrol.pausepanel') === true, 'a hidden page pauses the game');
  await setHidden(false);

  // Tilt steering, chosen on the pause panel, reads the device's orientation: a phone in
  // landscape turned 15 degrees clockwise, like a steering wheel to the right.
  await run(page, 'call Uicontrol.Tile_Button\nwait 5');
  check(await printed(page, log, 'timescale') === 1, 'the tilt choice plays on');
  const tiltTo = (degrees) => page.evaluate((deg) => {
    const angle = ((screen.orientation && screen.orientation.angle) || 0) * Math.PI / 180;
    const tilt = deg * Math.PI / 180;
    const sx = Math.sin(tilt), sy = -Math.cos(tilt);  // gravity in the screen's frame
    // Back into the device's natural frame, then the orientation angles that give it.
    const dx = Math.cos(angle) * sx + Math.sin(angle) * sy;
    const dy = -Math.sin(angle) * sx + Math.cos(angle) * sy;
    const beta = Math.asin(-dy), gamma = Math.asin(Math.max(-1, Math.min(1, dx / Math.cos(beta))));
    window.dispatchEvent(new DeviceOrientationEvent('deviceorientation', {
      alpha: 10, beta: beta * 180 / Math.PI, gamma: gamma * 180 / Math.PI, absolute: false }));
  }, degrees);
  // Each from the start marker, with the open avenue ahead.
  const yawWhileTilted = async (degrees) => {
    await run(page, 'axis Vertical 0\nplace tag:Roadcar at strpos\nwait 5');
    await tiltTo(degrees);
    const before = await printed(page, log, 'rot tag:Roadcar');
    await run(page, 'axis Vertical 1\nwait 1s');
    const after = await printed(page, log, 'rot tag:Roadcar');
    return ((after[1] - before[1]) % 360 + 540) % 360 - 180;
  };
  const yawRight = await yawWhileTilted(15);
  const yawLeft = await yawWhileTilted(-15);
  await run(page, 'axis Vertical 0');
  check(yawRight > 3 && yawLeft < -3, 'tilting the phone steers the car: right turns right ' +
    `(${yawRight.toFixed(1)} degrees), left turns left (${yawLeft.toFixed(1)} degrees)`);

  // The level is won through the automation hooks: through the three checkpoints.
  const status = await run(page, [
    'place tag:Roadcar at Checkpoint0', 'wait 5',
    'place tag:Roadcar at Checkpoint1', 'wait 5',
    'place tag:Roadcar at Checkpoint2', 'wait 5'].join('\n'));
  check(status === 0, 'the winning script runs');
  check(await waitFor(page, log, 'active Uicontrol.gamecompletepanel', true, 30), 'the level is won');
  check(await printed(page, log, 'key unlocklevelnoaero') === 1, 'winning opens level 2');
  await page.waitForFunction(() => !window.pursuit.saving, null, { timeout: 10000 });
  // Close the interstitial that a level's end opens, as a player would: its close button sits
  // 96 reference units (of 1920 x 1080, scaled to fit) in from the top right corner.
  const unit = Math.min(PHONE.width / 1920, PHONE.height / 1080);
  await page.touchscreen.tap(PHONE.width - 96 * unit, 96 * unit);
  await run(page, 'wait 5');
  await page.screenshot({ path: path.join(outDir, 'won.png') });

  // A reload (a closed and reopened tab) keeps the unlock.
  log.trace.length = 0;
  await open(page, `${url}?trace=1`);
  check(await printed(page, log, 'key unlocklevelnoaero') === 1, 'after a reload the unlock is still there');

  // Offline from here on: the server is gone, the service worker serves its copy.
  await stopServer(server);
  server = null;
  const unreachable = await fetch(url).then(() => false, () => true);
  log.trace.length = 0;
  await open(page, `${url}?trace=1`);
  check(unreachable && await page.evaluate(() => Boolean(navigator.serviceWorker.controller)) &&
    await printed(page, log, 'key unlocklevelnoaero') === 1, 'offline, a reload starts the game from its own copy');

  // A browser that refuses storage plays from memory and says so once. The first page has
  // done its part: closed, it no longer draws frames beside the pages that follow (the
  // software renderer shares the machine's cores between them).
  const memoryPage = await context.newPage();
  await page.close();
  const memoryLog = watch(memoryPage);
  await open(memoryPage, `${url}?trace=1&storage=memory`);
  const notice = await memoryPage.evaluate(() => !document.getElementById('notice').hidden &&
    document.getElementById('notice').textContent);
  check(Boolean(notice) && /saved progress/.test(notice), 'refused storage: a notice on screen');
  check(await printed(memoryPage, memoryLog, 'key unlocklevelnoaero') === null,
    'refused storage: the game starts from a fresh store');
  await memoryPage.screenshot({ path: path.join(outDir, 'no-storage.png') });
  await memoryPage.close();

  // Two tabs at once: what one saves, the other takes before it writes; both earn, and a
  // third tab opened afterwards has all of it.
  const tabs = [];
  for (let i = 0; i < 2; i++) {
    const tab = await context.newPage();
    const tabLog = watch(tab);
    await open(tab, `${url}?trace=1`);
    tabs.push({ tab, log: tabLog });
  }
  if (page && !page.isClosed()) await page.close();
  const [tabA, tabB] = tabs;
  const settled = (t) => t.tab.waitForFunction(() => !window.pursuit.saving, null, { timeout: 20000 });
  const coins0 = (await printed(tabA.tab, tabA.log, 'key gamescore')) || 0;
  await run(tabA.tab, `key gamescore ${coins0 + 500}\nwait 2`);
  await settled(tabA);
  let seen = null;
  for (let i = 0; i < 50 && seen !== coins0 + 500; i++) {
    await settled(tabB);
    seen = await printed(tabB.tab, tabB.log, 'key gamescore');
    if (seen !== coins0 + 500) await tabB.tab.waitForTimeout(100);
  }
  check(seen === coins0 + 500, `the second tab takes the first one's coins without a reload (${coins0} + 500: ${seen})`);
  await Promise.all([run(tabA.tab, 'key twotab_a 1\nwait 2'),
    run(tabB.tab, `key gamescore ${seen + 300}\nkey twotab_b 1\nwait 2`)]);
  for (const t of tabs) await settled(t);
  await run(tabA.tab, 'wait 2');
  for (const t of tabs) await settled(t);
  for (const t of tabs) await t.tab.close();
  const third = await context.newPage();
  const thirdLog = watch(third);
  await open(third, `${url}?trace=1`);
  const kept = [await printed(third, thirdLog, 'key gamescore'), await printed(third, thirdLog, 'key twotab_a'),
    await printed(third, thirdLog, 'key twotab_b')];
  check(kept[0] === coins0 + 800 && kept[1] === 1 && kept[2] === 1,
    `two tabs saving at once: both earn, neither loses (coins ${kept[0]}, ${kept[1]}, ${kept[2]})`);

  // A lost WebGL context (phones drop it when memory is short) comes back and the game goes on.
  await third.touchscreen.tap(PHONE.width / 2, PHONE.height * 0.85);
  await run(third, 'wait 1s');
  const beforeLoss = await shotStats(third);
  const logged = async (text, seconds) => {
    for (let i = 0; i < seconds * 10; i++) {
      if (thirdLog.trace.some((l) => l.ev === 'log' && l.text === text)) return true;
      await third.waitForTimeout(100);
    }
    return false;
  };
  await third.evaluate(() => {
    window.__loseContext = Module.canvas.getContext('webgl2').getExtension('WEBGL_lose_context');
    window.__loseContext.loseContext();
  });
  const lost = await logged('the graphics context was lost; waiting for it back', 10);
  await third.evaluate(() => window.__loseContext.restoreContext());
  const back = await logged('the graphics context is back; the game goes on', 10);
  // A game that did not come back runs no more frames: its script would never end.
  const statusAfter = await Promise.race([run(third, 'wait 10'), sleep(30000).then(() => 'no frames')]);
  const afterLoss = await shotStats(third, path.join(outDir, 'context-restored.png'));
  check(lost && back && statusAfter === 0 && afterLoss.colours > 20 &&
    Math.abs(afterLoss.mean - beforeLoss.mean) < 0.2 * beforeLoss.mean,
  `a lost WebGL context is restored and the game draws on (mean ${beforeLoss.mean.toFixed(0)} ` +
    `before, ${afterLoss.mean.toFixed(0)} after, ${afterLoss.colours} colours)`);
  const thirdErrors = thirdLog.text.filter((t) => /pageerror|crashed|internal failure/.test(t));
  check(thirdErrors.length === 0, `no page errors around the context loss${thirdErrors.length ? ': ' + thirdErrors.join('; ') : ''}`);
  await third.close();

  // A browser without WebGL 2 gets a page that says so, and what to try.
  const bare = await context.newPage();
  await bare.addInitScript(() => {
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === 'webgl2' ? null : real.call(this, type, ...rest);
    };
  });
  await bare.goto(url);
  await bare.waitForFunction(() => window.pursuit && window.pursuit.refused, null, { timeout: 20000 });
  const refusal = await bare.evaluate(() => ({ text: document.getElementById('start').innerText,
    visible: !document.getElementById('start').hidden, advice: document.querySelectorAll('#start li').length,
    game: Boolean(document.querySelector('script[src="pursuit.js"]')) }));
  await bare.screenshot({ path: path.join(outDir, 'no-webgl2.png') });
  check(refusal.visible && /needs WebGL 2/.test(refusal.text) && refusal.advice >= 2 && !refusal.game,
    'no WebGL 2: a page says so in words, with what to try');
  await bare.close();

  // A new build served: the next visit fetches it in the background and says so, the one
  // after plays it, and the old build's cache is gone. (Another copy of the site, served on
  // another port, is the new build.)
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'pursuit-site-'));
  fs.cpSync(site, copy, { recursive: true });
  const port2 = await freePort();
  const server2 = await startServer(port2, copy);
  try {
    const up = await context.newPage();
    const upLog = watch(up);
    await up.goto(`http://127.0.0.1:${port2}/`);
    await up.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    for (const f of ['index.html', 'sw.js'])
      for (const ext of ['.gz', '.br']) fs.rmSync(path.join(copy, f + ext), { force: true });
    const rewrite = (f, from, to) => fs.writeFileSync(path.join(copy, f),
      fs.readFileSync(path.join(copy, f), 'utf8').replace(from, to));
    rewrite('index.html', '<title>', '<meta name="pursuit-build" content="next">\n<title>');
    rewrite('sw.js', /const CACHE = 'pursuit-([0-9a-f]+)'/, "const CACHE = 'pursuit-$1-next'");
    const isNew = () => up.evaluate(() => Boolean(document.querySelector('meta[name="pursuit-build"]')));
    await up.reload();
    // The new build is fetched whole in the background: on a busy two-core machine that takes
    // a while.
    const told = await up.waitForFunction(() => /new version/.test(document.getElementById('notice').textContent),
      null, { timeout: 120000 }).then(() => true, () => false);
    const oldStill = !(await isNew());
    await up.reload();
    const newNow = await isNew();
    const cachesLeft = await up.evaluate(() => caches.keys());
    if (!told) console.log(`the new build's page said: ${upLog.text.slice(-12).join(' | ')}; notice: ` +
      `${await up.evaluate(() => document.getElementById('notice').textContent)}`);
    check(told && oldStill && newNow && cachesLeft.length === 1 && /-next$/.test(cachesLeft[0]),
      `a new build served: the next visit says so (${told}), the one after plays it (${newNow}), ` +
      `one cache left (${cachesLeft.join(', ')})`);
    await up.close();
  } finally {
    await stopServer(server2);
    fs.rmSync(copy, { recursive: true, force: true });
  }

  // The helicopter and the chase by touch alone (offline): level 1 of each. The automation
  // only reads where things are and waits; every control is worked by a finger.
  const play = await context.newPage();
  const playLog = watch(play);
  await open(play, `${url}?trace=1`);
  await play.touchscreen.tap(PHONE.width / 2, PHONE.height * 0.85);
  const input = await context.newCDPSession(play);
  // CDP's touch events: touchStart and touchMove list every finger down; touchEnd lists the
  // fingers that lift (none listed: all of them). A FIRE finger lifted by a touchEnd that
  // listed the fingers staying down would never be lifted, and a button taps on its release.
  const touches = (type, points) => input.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  const rectOf = async (ref) => {
    const r = await play.evaluate((name) => window.pursuit.widgetRect(name), ref);
    if (!r) throw new Error(`${ref} is not on screen`);
    return r;
  };
  const middle = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
  const wrapDegrees = (d) => ((d % 360) + 540) % 360 - 180;
  const reads = (whats) => printedAll(play, playLog, whats);

  // The car turns into the helicopter by itself at 3 s. The briefing is confirmed by its
  // button once it shows (the text types on real time, so a busy machine shows it later),
  // tapped again while a tap during the typing did not take.
  await run(play, 'key Mode 2\nkey Levels 0\nkey heli_cars 0\nscene City\nwait 3.5s');
  for (let i = 0; i < 40 && !(await printed(play, playLog, 'active OK')); i++) await run(play, 'wait 0.25s');
  for (let i = 0; i < 10 && await printed(play, playLog, 'active OK'); i++) {
    const briefed = middle(await rectOf('OK'));
    await play.touchscreen.tap(briefed.x, briefed.y);
    await run(play, 'wait 0.5s');
  }
  await run(play, 'wait 1s');
  // One finger on the stick, one on the ENGINE slider, both held all the way; a third finger
  // taps FIRE once the aim marker shows an opponent locked (the marker is on only then).
  const base = await rectOf('HeliJoyBase');
  const knob = middle(base);
  const reach = base.w * 140 / 360;  // the stick's travel: 140 of its 360 units
  const engineRect = await rectOf('UpDwon');
  const engineAt = (v) => ({ x: engineRect.x + engineRect.w / 2, y: engineRect.y + engineRect.h * (1 - v / 1200) });
  const fire = middle(await rectOf('FireButton'));
  const [effectiveHeight, heliStart] = await reads(['field Heli0/HelicopterController.EffectiveHeight', 'pos Heli0']);
  const opponents = [0, 1, 2, 3].map((k) => `heliL0Ai${k}`);
  let stick = { ...knob }, engine = engineAt(600);
  const heliFingers = () => [{ ...stick, id: 1 }, { ...engine, id: 2 }];
  const heliFrom = Date.now();
  await play.evaluate(() => window.pursuit.frameMs());
  await touches('touchStart', [{ ...knob, id: 1 }]);
  await touches('touchStart', heliFingers());
  let target = null, lastYaw = null, shots = 0, struck = false, firedPair = 0, climbed = 0, flown = 0;
  // A slow machine's looks come late and a pair can miss: up to eight tries in the time.
  while (!struck && shots < 8 && Date.now() - heliFrom < 180000) {
    const v = await reads(['pos Heli0', 'rot Heli0', 'body Heli0', 'enabled Heli0/distancecheckingAi.aimimg',
      'field Pickup.destroyCars', ...opponents.map((n) => `pos ${n}`), ...opponents.map((n) => `field ${n}/bodymesh.destroy`)]);
    const [p, rot, body, locked, destroyed] = v;
    const now = Date.now();
    climbed = Math.max(climbed, p[1] - heliStart[1]);
    flown = Math.max(flown, Math.hypot(p[0] - heliStart[0], p[2] - heliStart[2]));
    // The nearest opponent still flying, kept until it falls.
    const alive = opponents.map((n, k) => ({ n, at: v[5 + k], down: v[9 + k] })).filter((o) => !o.down);
    if (!alive.some((o) => o.n === target))
      target = alive.reduce((a, b) => (Math.hypot(a.at[0] - p[0], a.at[2] - p[2]) <= Math.hypot(b.at[0] - p[0], b.at[2] - p[2]) ? a : b)).n;
    const at = alive.find((o) => o.n === target).at;
    const flat = Math.hypot(at[0] - p[0], at[2] - p[2]);
    const rise = at[1] - p[1];
    const off = wrapDegrees(Math.atan2(at[0] - p[0], at[2] - p[2]) * 180 / Math.PI - rot[1]);
    if (locked && !body.kinematic && flat < 100 && Math.abs(rise) < 15) {
      await touches('touchStart', [...heliFingers(), { ...fire, id: 3 }]);
      await run(play, 'wait 0.1s');
      await touches('touchEnd', [{ ...fire, id: 3 }]);
      shots++;
      // The pair flies while the helicopter waits frozen; a strike, or the pair's end,
      // hands it back.
      for (let i = 0; i < 60; i++) {
        const [missiles, down, now2] = await reads(['count tag:missle', 'field Pickup.destroyCars', 'body Heli0']);
        firedPair = Math.max(firedPair, missiles);
        if (down > destroyed) struck = true;
        if (struck || (!now2.kinematic && missiles === 0)) break;
        await run(play, 'wait 0.5s');
      }
      lastYaw = null;
      continue;
    }
    // The ENGINE for the opponent's height: the hover setting (lift fades with height) and a
    // gentle correction, as each look comes a frame or more late on a busy machine.
    const yawRate = lastYaw ? wrapDegrees(rot[1] - lastYaw.yaw) / Math.max(0.05, (now - lastYaw.at) / 1000) : 0;
    lastYaw = { yaw: rot[1], at: now };
    const lift = 1 - Math.min(0.98, Math.max(0, p[1] / effectiveHeight));
    const power = p[1] < 6 ? 1200 : (9.81 + Math.max(-4, Math.min(4, 0.3 * rise - 0.8 * body.velocity[1]))) / (0.02 * lift);
    const steer = Math.max(-0.6, Math.min(0.6, off / 40 - yawRate / 90));
    const forward = Math.abs(off) < 20 && Math.abs(rise) < 15 ? (flat > 150 ? 0.5 : flat > 70 ? 0.3 : 0) : 0;
    engine = engineAt(Math.max(-100, Math.min(1300, power)));  // past the ends: full or none
    stick = { x: knob.x + steer * reach, y: knob.y - forward * reach };
    await touches('touchMove', heliFingers());
  }
  await touches('touchEnd', []);
  figures.frameMs.helicopter = +(await play.evaluate(() => window.pursuit.frameMs())).toFixed(2);
  figures.helicopterStrikeSeconds = +((Date.now() - heliFrom) / 1000).toFixed(1);
  await play.screenshot({ path: path.join(outDir, 'heli.png') });
  check(climbed > 20 && flown > 5, `offline, two fingers fly the helicopter: the ENGINE slider climbs ` +
    `(${climbed.toFixed(1)} m), the stick flies it on (${flown.toFixed(1)} m)`);
  check(firedPair >= 2 && struck, `a third finger on FIRE, the other two held, launches the pair and strikes ` +
    `the opponent locked on (${shots} shots, ${figures.helicopterStrikeSeconds} s)`);

  // The chase: past the briefing by its OK button, a finger held on the accelerate control.
  await run(play, 'key Mode 3\nkey Levels 0\nkey chase_cars 0\nscene City\nwait 4.5s');
  const ok = middle(await rectOf('typingTxt.okBtn_mode3'));
  await play.touchscreen.tap(ok.x, ok.y);
  await run(play, 'wait 1s');
  const chaseGas = middle(await rectOf('Accelerate'));
  const chaseStart = await printed(play, playLog, 'pos tag:Roadcar');
  await play.evaluate(() => window.pursuit.frameMs());
  await touches('touchStart', [{ ...chaseGas, id: 1 }]);
  await run(play, 'wait 1.5s');
  const chaseMoved = distance(chaseStart, await printed(play, playLog, 'pos tag:Roadcar'));
  await touches('touchEnd', []);
  figures.frameMs.chase = +(await play.evaluate(() => window.pursuit.frameMs())).toFixed(2);
  await play.screenshot({ path: path.join(outDir, 'chase.png') });
  check(chaseMoved > 2, `offline, the chase starts by touch and a held accelerate drives the chase car (${chaseMoved.toFixed(1)} m)`);

  // A ram and a bust by touch. The automation sets the chase car down 14 m ahead of level 0's
  // thief, facing the way the thief drives; the thief halts at its stop sensor with the car
  // in front of it, and a finger held on the brake backs the car into its nose.
  const [thiefAt, thiefTurn] = await reads(['pos @enemyHit', 'rot @enemyHit']);
  const thiefYaw = (thiefTurn[1] * Math.PI) / 180;
  const ahead = [thiefAt[0] + 14 * Math.sin(thiefYaw), thiefAt[1] + 0.3, thiefAt[2] + 14 * Math.cos(thiefYaw)];
  await run(play, `place tag:Roadcar at @enemyHit\nplace tag:Roadcar at ${ahead.map((v) => v.toFixed(2)).join(' ')}\nwait 1s`);
  const brake = middle(await rectOf('Brake'));
  const [bustedBefore] = await reads(['field hitdestroy.destroyCars']);
  const bustStarted = Date.now();
  await touches('touchStart', [{ ...brake, id: 2 }]);
  // The page plays on between two reads, and a busted thief is removed 3 s of game time
  // later: the wreck is counted by its tag in the frame the bust is counted, if still there.
  let busted = 0;
  let wrecks = 0;
  for (let i = 0; i < 40 && busted < 1; i++) {
    await run(play, 'wait 0.25s');
    [busted, wrecks] = await reads(['field hitdestroy.destroyCars', 'count tag:donot_destroy']);
  }
  await touches('touchEnd', []);
  figures.chaseBustSeconds = +((Date.now() - bustStarted) / 1000).toFixed(1);
  await play.screenshot({ path: path.join(outDir, 'chase-bust.png') });
  check(bustedBefore === 0 && busted === 1, `a finger held on the brake backs the chase car into the ` +
    `halted thief: rammed and busted (${bustedBefore} then ${busted} busted, ${wrecks} wreck seen, ` +
    `${figures.chaseBustSeconds} s)`);
  const playErrors = playLog.text.filter((t) => /pageerror|crashed|internal failure/.test(t));
  check(playErrors.length === 0, `no page errors in the helicopter and the chase${playErrors.length ? ': ' + playErrors.join('; ') : ''}`);
  await play.close();

  // Figures: level 19, simulated as a headless run does (no drawing) and drawn.
  const benchPage = await context.newPage();
  const benchLog = watch(benchPage);
  await open(benchPage, `${url}?fixed=1`);
  await benchPage.touchscreen.tap(PHONE.width / 2, PHONE.height / 2);
  check(await run(benchPage, LEVEL19) === 0, 'level 19 starts');
  await benchPage.evaluate(() => window.pursuit.frameMs());
  await run(benchPage, 'wait 20');
  figures.level19DrawnFrameMs = +(await benchPage.evaluate(() => window.pursuit.frameMs())).toFixed(2);
  await benchPage.screenshot({ path: path.join(outDir, 'level19.png') });
  figures.level19BrowserFrameMs = +(await benchPage.evaluate(() => window.pursuit.benchFrames(300))).toFixed(3);
  figures.level19NativeFrameMs = +nativeFrameMs(300).toFixed(3);
  figures.browserOverNative = +(figures.level19BrowserFrameMs / figures.level19NativeFrameMs).toFixed(2);
  if (benchLog.text.some((t) => t.startsWith('pageerror'))) console.log(benchLog.text.join('\n'));

  const errors = log.text.filter((t) => /pageerror|crashed|internal failure/.test(t));
  check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join('; ') : ''}`);
  const scriptErrors = log.trace.filter((l) => l.ev === 'error');
  if (scriptErrors.length) console.log('script errors:', JSON.stringify(scriptErrors));
} catch (e) {
  failures.push(`the run stopped: ${e.stack || e}`);
  console.log(`FAIL  the run stopped: ${e.stack || e}`);
} finally {
  if (context) await context.close();
  if (server) await stopServer(server);
  fs.rmSync(profile, { recursive: true, force: true });
}

for (const name of ['pursuit.wasm', 'pursuit.data', 'pursuit.js']) {
  const file = path.join(site, name);
  if (fs.existsSync(file)) figures[name.replace('pursuit.', '') + 'Bytes'] = fs.statSync(file).size;
}
figures.renderer = 'SwiftShader (software WebGL 2) in headless chromium';
fs.writeFileSync(path.join(outDir, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
console.log('figures:', JSON.stringify(figures));
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length ? 1 : 0);
