// The page around the game: saved progress in the browser's IndexedDB shared by its tabs,
// the "tap to play" screen that lets sound start, the refusal where WebGL 2 is missing, the
// service worker for offline play, and the hooks tests and tools drive the game through.
//
// URL parameters: trace=1 (trace lines on the console), fixed=1 (every frame advances
// 1/60 s), seed=N, scene=INDEX|NAME, script=TEXT (an automation script, lines separated by
// newlines, run once the game is up), storage=memory (behave as a browser that refuses
// storage), offline=0 (no service worker).
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const startScreen = document.getElementById('start');
  const startText = document.getElementById('start-text');
  const notice = document.getElementById('notice');
  const SAVE_DIR = '/save';

  const args = [];
  if (params.get('trace') === '1') args.push('--trace');
  if (params.get('fixed') === '1') args.push('--fixed-frames');
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('scene')) args.push('--scene', params.get('scene'));

  function showNotice(text) {
    notice.textContent = text;
    notice.hidden = false;
    setTimeout(() => { notice.style.opacity = '0'; }, 6000);
    setTimeout(() => { notice.hidden = true; }, 6600);
  }

  // Saves shared by every tab of the game (IndexedDB holds one copy of the save folder).
  // A save, and the reload when another tab has saved or this one comes back, run one at a
  // time across all tabs (a Web Lock): the game lets go of its file, the newest copy is
  // brought in, the game lays its own unsaved progress over it, and the result is written
  // back and announced. No tab's saved coins or unlocks are overwritten by an older copy.
  const tabId = Math.random().toString(36).slice(2);
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('pursuit-saves') : null;
  let lockChain = Promise.resolve();  // browsers without Web Locks: one at a time in this tab
  function withSaveLock(task) {
    if (navigator.locks && navigator.locks.request) return navigator.locks.request('pursuit-saves', task);
    const run = lockChain.then(task);
    lockChain = run.catch(() => {});
    return run;
  }
  const syncfs = (populate) => new Promise((resolve, reject) =>
    FS.syncfs(populate, (err) => (err ? reject(err) : resolve())));

  let syncing = false;
  let syncAgain = false;
  function syncSaves() {
    if (Module.pursuitStorage !== 'indexeddb' || !Module.calledRun) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    withSaveLock(async () => {
      Module.ccall('pursuit_saves_release', null, [], []);
      try {
        await syncfs(true);
      } catch (err) {
        console.error('reading the saved progress failed:', err);
      }
      // Only a tab that added progress of its own writes and tells the others.
      if (Module.ccall('pursuit_saves_reload', 'number', [], []) === 0) return;
      await syncfs(false);
      if (channel) channel.postMessage({ saved: tabId });
    }).catch((err) => console.error('saving to the browser storage failed:', err))
      .finally(() => {
        syncing = false;
        if (syncAgain) { syncAgain = false; syncSaves(); }
      });
  }
  if (channel) channel.onmessage = (e) => { if (e.data && e.data.saved !== tabId) syncSaves(); };

  function useMemoryStorage(why) {
    Module.pursuitStorage = 'memory';
    try { FS.unmount(SAVE_DIR); } catch (e) { /* not mounted */ }
    try { FS.mkdir(SAVE_DIR); } catch (e) { /* already there */ }
    console.warn('saved progress stays in memory:', why);
    showNotice('This browser keeps no saved progress here: it lasts until the page is closed.');
  }

  // The save folder is loaded from IndexedDB before the game starts (before scene 0).
  function mountSaves() {
    FS.mkdir(SAVE_DIR);
    if (params.get('storage') === 'memory' || typeof indexedDB === 'undefined') {
      useMemoryStorage('no IndexedDB');
      return;
    }
    try {
      FS.mount(IDBFS, {}, SAVE_DIR);
    } catch (e) {
      useMemoryStorage(e);
      return;
    }
    addRunDependency('pursuit-saves');
    try {
      FS.syncfs(true, (err) => {
        if (err) useMemoryStorage(err);
        else Module.pursuitStorage = 'indexeddb';
        removeRunDependency('pursuit-saves');
      });
    } catch (e) {
      useMemoryStorage(e);
      removeRunDependency('pursuit-saves');
    }
  }

  // Every audio context the game makes, so the first tap can let each of them play (browsers
  // keep sound off until a tap).
  const audioContexts = [];
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Real = window[name];
    if (typeof Real !== 'function') continue;
    window[name] = class extends Real {
      constructor(...a) { super(...a); audioContexts.push(this); }
    };
  }

  let firstFrameMs = null;
  let started = false;
  let refused = false;
  function start() {
    if (started || refused) return;
    started = true;
    startScreen.hidden = true;
    for (const context of audioContexts) if (context.state === 'suspended') context.resume().catch(() => {});
    // iOS asks before it sends orientation events.
    if (typeof DeviceOrientationEvent !== 'undefined' &&
        typeof DeviceOrientationEvent.requestPermission === 'function') {
      DeviceOrientationEvent.requestPermission().catch(() => {});
    }
    if (!navigator.webdriver && matchMedia('(pointer: coarse)').matches &&
        document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen({ navigationUI: 'hide' })
        .then(() => screen.orientation && screen.orientation.lock &&
              screen.orientation.lock('landscape'))
        .catch(() => {});
    }
  }
  // The tap that starts the game is the page's, not the game's: it ends on the screen that
  // takes it (a touch's release or a click is what lets sound start), and the mouse events a
  // browser makes from a touch are held back, so the button under the finger is not pressed.
  startScreen.addEventListener('touchstart', (e) => e.preventDefault(), { passive: false });
  startScreen.addEventListener('touchend', (e) => { e.preventDefault(); start(); }, { passive: false });
  startScreen.addEventListener('click', start);

  // The game cannot run here: say so in words, with what to try.
  function refuse(title, advice) {
    refused = true;
    startScreen.hidden = false;
    startScreen.classList.add('refused');
    startText.textContent = title;
    const list = document.createElement('ul');
    for (const line of advice) {
      const item = document.createElement('li');
      item.textContent = line;
      list.appendChild(item);
    }
    startScreen.replaceChildren(startText, list);
  }
  const WEBGL2_ADVICE = [
    'Open the game in an up-to-date Chrome, Firefox, Edge or Safari (iOS 15 or later).',
    'Turn on hardware acceleration in the browser\u2019s settings, if it is off.',
    'Close other tabs and apps, or restart the browser: a phone short of memory may refuse.',
  ];
  function hasWebGL2() {
    try {
      const gl = document.createElement('canvas').getContext('webgl2');
      if (!gl) return false;
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return true;
    } catch (e) {
      return false;
    }
  }

  // A hidden page may be closed without another frame: save now. A page that comes back
  // (an old background tab) takes the newest save before it plays on.
  document.addEventListener('visibilitychange', syncSaves);
  window.addEventListener('pagehide', syncSaves);
  document.addEventListener('resume', syncSaves);

  window.Module = {
    canvas: document.getElementById('canvas'),
    arguments: args,
    preRun: [mountSaves],
    pursuitStorage: 'pending',
    pursuitSaved: syncSaves,
    pursuitFirstFrame() {
      firstFrameMs = performance.now();
      startText.textContent = 'Tap to play';
      const script = params.get('script');
      if (script !== null) window.pursuit.run(script);
    },
    setStatus(text) {
      if (text && !firstFrameMs) startText.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading\u2026';
    },
    onAbort(what) {
      startScreen.hidden = false;
      startText.textContent = 'The game stopped: ' + what;
    },
    pursuitRefuse(why) {
      refuse('Skyline Pursuit cannot run in this browser: ' + why + '.', WEBGL2_ADVICE);
    },
  };

  // The game itself, only where it can run.
  if (hasWebGL2()) {
    const game = document.createElement('script');
    game.src = 'pursuit.js';
    game.async = true;
    document.body.appendChild(game);
  } else {
    refuse('Skyline Pursuit needs WebGL 2, and this browser does not offer it.', WEBGL2_ADVICE);
  }

  // Kept for offline play once loaded; a new build served takes over on the next visit.
  if ('serviceWorker' in navigator && params.get('offline') !== '0') {
    const hadWorker = Boolean(navigator.serviceWorker.controller);
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker) showNotice('A new version of the game is ready: it starts the next time you open it.');
    });
    window.addEventListener('load', () => {
      // Every visit asks for a newer build at once, whatever the browser's own schedule for
      // checking (offline, the ask fails quietly and the cached build plays).
      navigator.serviceWorker.register('sw.js')
        .then((reg) => reg.update().catch(() => {}))
        .catch((e) => console.warn('no offline play:', e.message));
    });
  }

  // Hooks for tests and tools.
  window.pursuit = {
    // Runs an automation script; resolves with its status (0 done, 2 a bad line).
    run(text) {
      return new Promise((resolve, reject) => {
        if (Module.ccall('pursuit_run_script', 'number', ['string'], [text]) !== 0) {
          reject(new Error('another script is still running'));
          return;
        }
        const poll = () => {
          const status = Module.ccall('pursuit_script_status', 'number', [], []);
          if (status < 0) setTimeout(poll, 20);
          else resolve(status);
        };
        poll();
      });
    },
    // A widget's rect in CSS pixels of the page, or null.
    widgetRect(ref) {
      const json = Module.ccall('pursuit_widget_rect', 'string', ['string'], [ref]);
      const r = JSON.parse(json);
      if (!r) return null;
      const box = Module.canvas.getBoundingClientRect();
      const sx = box.width / r.canvas[0], sy = box.height / r.canvas[1];
      return { x: box.left + r.x * sx, y: box.top + r.y * sy, w: r.w * sx, h: r.h * sy };
    },
    benchFrames(n) { return Module.ccall('pursuit_bench_frames', 'number', ['number'], [n]); },
    frameMs() { return Module.ccall('pursuit_frame_ms', 'number', [], []); },
    get firstFrameMs() { return firstFrameMs; },
    get storage() { return Module.pursuitStorage; },
    get saving() { return syncing || syncAgain; },
    get started() { return started; },
    get refused() { return refused; },
  };
})();
