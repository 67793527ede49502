// The page around the game: saved progress in the browser's IndexedDB, the "tap to play"
// screen that lets sound start, and the hooks tests and tools drive the game through.
//
// URL parameters: trace=1 (trace lines on the console), fixed=1 (every frame advances
// 1/60 s), seed=N, scene=INDEX|NAME, script=TEXT (an automation script, lines separated by
// newlines, run once the game is up), storage=memory (behave as a browser that refuses
// storage).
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

  // Copies of the save folder to IndexedDB: one at a time, and one more if a frame saved
  // while a copy was under way.
  let syncing = false;
  let syncAgain = false;
  function syncSaves() {
    if (Module.pursuitStorage !== 'indexeddb') return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) console.error('saving to the browser storage failed:', err);
      if (syncAgain) { syncAgain = false; syncSaves(); }
    });
  }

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

  let firstFrameMs = null;
  let started = false;
  function start() {
    if (started) return;
    started = true;
    startScreen.hidden = true;
    // Web Audio starts inside a user's gesture: emscripten's OpenAL resumes its context on
    // this same touch. iOS asks before it sends orientation events.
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
  startScreen.addEventListener('pointerdown', start);
  startScreen.addEventListener('touchstart', start, { passive: true });

  // A hidden page may be closed without another frame: save now.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') syncSaves();
  });
  window.addEventListener('pagehide', syncSaves);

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
  };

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
  };
})();
