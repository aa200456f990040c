// The setup window's page. Everything it does goes through window.App (the
// setup program's calls, as promises) and the three events it hears through
// window.setupEvents; it keeps nothing of its own but the chosen language.
import { TEXTS } from './texts.js';

const LANGS = { ku: { dir: 'rtl', tag: 'ckb', col: 2 }, ar: { dir: 'rtl', tag: 'ar', col: 3 }, en: { dir: 'ltr', tag: 'en', col: 1 } };
const LANG_KEY = 'kv-lang';
const DICT = { en: new Map(), ku: new Map(), ar: new Map() };
for (const row of TEXTS) for (const l of Object.keys(LANGS)) DICT[l].set(row[0], row[LANGS[l].col]);

const s = {
  lang: 'ku', st: null, screen: 'welcome', flow: 'install', steps: [],
  target: 0, disp: 0, waiting: false, doneEv: null, failure: null, desktop: true,
};
let raf = 0;
let lastFrame = 0;
let doneTimer = 0;

const $ = (id) => document.getElementById(id);
const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;

function text(key) {
  return DICT[s.lang].get(key) ?? DICT.en.get(key) ?? key;
}

// The text of `key` as nodes: "{name}" parameters become left-to-right
// isolated runs (paths and versions never reorder inside right-to-left
// text); every piece is a text node, so nothing is read as markup.
function fill(el, key, params = {}) {
  el.replaceChildren();
  const src = text(key);
  let at = 0;
  for (const m of src.matchAll(/\{(\w+)\}/g)) {
    if (m.index > at) el.append(src.slice(at, m.index));
    const b = document.createElement('bdi');
    b.dir = 'ltr';
    b.textContent = params[m[1]] ?? '';
    el.append(b);
    at = m.index + m[0].length;
  }
  if (at < src.length) el.append(src.slice(at));
}

// A folder shown left to right, breakable only after a separator.
function showPath(el, path) {
  el.replaceChildren();
  const parts = String(path ?? '').split(/(?<=[\\/])/);
  parts.forEach((p, i) => {
    el.append(p);
    if (i < parts.length - 1) el.append(document.createElement('wbr'));
  });
}

function remembered() {
  try { return window.localStorage.getItem(LANG_KEY); } catch { return null; }
}
function remember(lang) {
  try { window.localStorage.setItem(LANG_KEY, lang); } catch { /* no storage: not remembered */ }
}

function applyLang(lang, keep) {
  s.lang = LANGS[lang] ? lang : 'ku';
  if (keep) remember(s.lang);
  const L = LANGS[s.lang];
  document.documentElement.lang = L.tag;
  document.documentElement.dir = L.dir;
  document.documentElement.dataset.lang = s.lang;
  for (const el of document.querySelectorAll('[data-key]')) el.textContent = text(el.dataset.key);
  for (const el of document.querySelectorAll('[data-label]')) el.setAttribute('aria-label', text(el.dataset.label));
  for (const b of document.querySelectorAll('.lang')) b.setAttribute('aria-pressed', String(b.dataset.lang === s.lang));
  redraw();
}

function show(screen) {
  s.screen = screen;
  for (const el of document.querySelectorAll('.screen')) el.hidden = el.dataset.screen !== screen;
  document.getElementById('frame').dataset.screen = screen;
  if (screen !== 'welcome') setOptions(false);
  redraw();
  const first = document.querySelector(`.screen[data-screen="${screen}"] button:not([hidden])`);
  if (first && !first.disabled) first.focus({ preventScroll: true });
}

function setOptions(open) {
  $('optionsPanel').hidden = !open;
  $('optionsLink').setAttribute('aria-expanded', String(open));
  document.getElementById('frame').classList.toggle('options-open', open);
}

function redraw() {
  const st = s.st;
  if (!st) return;
  const mode = st.mode;
  const main = $('mainBtn');
  main.textContent = text(mode === 'upgrade' ? 'update' : mode === 'reinstall' ? 'reinstall' : 'install');
  main.disabled = !!st.fatal;
  const line = $('versionLine');
  if (mode === 'upgrade') {
    fill(line, 'upgradeLine', { from: st.installedVersion || '?', to: st.version });
    line.hidden = false;
  } else if (mode === 'reinstall') {
    fill(line, 'reinstallLine', { v: st.version });
    line.hidden = false;
  } else if (st.fatal) {
    line.textContent = st.fatal;
    line.hidden = false;
  } else {
    line.hidden = true;
  }
  $('dataStays').hidden = !(mode === 'upgrade' || mode === 'reinstall');
  showPath($('installDir'), st.dir);
  showPath($('keepDir'), st.dataDir);
  showPath($('removedDir'), s.doneEv?.dataDir ?? st.dataDir);
  $('progTitle').textContent = text(s.flow === 'uninstall' ? 'removingTitle' : mode === 'upgrade' ? 'updatingTitle' : 'installingTitle');
  drawSteps();
  if (s.failure) {
    const key = DICT.en.has('err.' + s.failure.code) ? 'err.' + s.failure.code : 'err.write';
    $('errorText').textContent = text(key);
    $('errorDetail').textContent = s.failure.detail ?? '';
  }
  const d = s.doneEv;
  const dl = $('doneLine');
  if (d && d.upgraded && d.previousVersion && d.previousVersion !== d.version) {
    fill(dl, 'doneUpdated', { v: d.version });
    dl.hidden = false;
  } else {
    dl.hidden = true;
  }
}

function drawSteps() {
  const ol = $('steps');
  const prefix = s.flow === 'uninstall' ? 'ustep.' : 'step.';
  if (ol.children.length !== s.steps.length) {
    ol.replaceChildren(...s.steps.map(() => document.createElement('li')));
  }
  s.steps.forEach((step, i) => {
    const li = ol.children[i];
    const done = (s.disp >= step.to - 0.01 && step.to < 100) || s.disp >= 99.95;
    const current = !done && s.disp >= step.from - 0.01;
    li.className = done ? 'done' : current ? 'current' : 'pending';
    li.textContent = text(prefix + step.id);
  });
}

function paint() {
  $('fill').style.width = s.disp.toFixed(2) + '%';
  const whole = Math.floor(s.disp);
  $('pct').textContent = whole + '%';
  $('bar').setAttribute('aria-valuenow', String(whole));
  drawSteps();
}

// One display frame: the bar moves towards what the engine reported, never
// past it, at most 3 points per 100 ms, slowing as it closes in.
function frame(now) {
  const dt = Math.min(60, lastFrame ? now - lastFrame : 16);
  lastFrame = now;
  const gap = s.target - s.disp;
  if (gap > 0.0005) {
    if (reducedMotion() || gap < 0.05) {
      s.disp = s.target;
    } else {
      s.disp += Math.min(0.03 * dt, 0.01 * dt * gap);
    }
  }
  paint();
  if (s.doneEv && s.disp >= 99.95) {
    raf = 0;
    doneTimer = window.setTimeout(() => show(s.flow === 'uninstall' ? 'removed' : 'done'), 650);
    return;
  }
  raf = window.requestAnimationFrame(frame);
}

function animate() {
  if (raf || doneTimer) return;
  lastFrame = 0;
  raf = window.requestAnimationFrame(frame);
}
function stopAnimation() {
  if (raf) window.cancelAnimationFrame(raf);
  raf = 0;
}

function startFlow(flow) {
  s.flow = flow;
  s.target = 0;
  s.disp = 0;
  s.waiting = false;
  s.doneEv = null;
  s.failure = null;
  s.steps = s.st.steps ?? [];
  window.clearTimeout(doneTimer);
  doneTimer = 0;
  $('steps').replaceChildren();
  setWaiting(false);
  show('progress');
  paint();
  animate();
}

function setWaiting(on) {
  s.waiting = on;
  $('waitPanel').hidden = !on;
  $('progBody').hidden = on;
  $('progTitle').hidden = on;
}

function begin() {
  if (s.st.mode === 'uninstall' || s.flow === 'uninstall') {
    startFlow('uninstall');
    window.App.Uninstall();
  } else {
    startFlow('install');
    window.App.Install(s.desktop);
  }
}

function onProgress(p) {
  if (p.waiting) {
    setWaiting(true);
    return;
  }
  if (s.waiting) setWaiting(false);
  if (p.percent > s.target) s.target = p.percent;
  animate();
}
function onDone(d) {
  s.doneEv = d;
  s.target = 100;
  setWaiting(false);
  redraw();
  animate();
}
function onError(f) {
  if (f.code === 'cancelled') return;
  s.failure = f;
  stopAnimation();
  show('error');
}

function wire() {
  for (const b of document.querySelectorAll('.lang')) b.addEventListener('click', () => applyLang(b.dataset.lang, true));
  $('mainBtn').addEventListener('click', begin);
  $('removeBtn').addEventListener('click', begin);
  $('retryBtn').addEventListener('click', begin);
  $('optionsLink').addEventListener('click', () => setOptions($('optionsPanel').hidden));
  $('desktopSwitch').addEventListener('change', (e) => { s.desktop = e.target.checked; });
  $('closeAppBtn').addEventListener('click', () => window.App.CloseApp());
  $('openBtn').addEventListener('click', () => {
    window.App.Launch().catch((err) => onError({ code: 'write', detail: String(err?.message ?? err) }));
  });
  $('minBtn').addEventListener('click', () => window.App.Minimise());
  for (const b of [$('closeBtn'), $('cancelBtn'), ...document.querySelectorAll('.closeAny')]) {
    b.addEventListener('click', () => window.App.Quit());
  }
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && !$('optionsPanel').hidden) {
      setOptions(false);
      $('optionsLink').focus();
    }
  });
  // The whole window drags, except the controls and what can be read or copied.
  const still = 'button, input, label, details, .path, .card, .langs, .winbtns';
  $('frame').addEventListener('mousedown', (e) => {
    if (e.button === 0 && !e.target.closest(still) && window.App.Drag) window.App.Drag();
  });
  document.addEventListener('contextmenu', (e) => {
    if (!e.target.closest('.path, details')) e.preventDefault();
  });
}

async function start() {
  const stored = remembered();
  const asked = new URLSearchParams(window.location.search).get('lang');
  s.st = await window.App.State();
  s.steps = s.st.steps ?? [];
  s.flow = s.st.mode === 'uninstall' ? 'uninstall' : 'install';
  s.desktop = s.st.desktopShortcut !== false;
  $('desktopSwitch').checked = s.desktop;
  const first = asked ?? stored ?? 'ku';
  applyLang(LANGS[first] ? first : 'ku', false);
  window.setupEvents.on('setup:progress', onProgress);
  window.setupEvents.on('setup:done', onDone);
  window.setupEvents.on('setup:error', onError);
  wire();
  show(s.st.mode === 'uninstall' ? 'uninstall' : 'welcome');
  document.documentElement.dataset.ready = '1';
}

start();
