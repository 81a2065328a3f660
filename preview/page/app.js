// The preview page: draws what the embedded host answers and forwards what the user does. Which
// controls show, every value, the frame and the guides come from the server; nothing here
// decides what the effect decides.
'use strict';

const DRAFT_DOWNSAMPLE = 4; // frames while a handle or slider moves, as the application drafts
const STORE_KEY = 'rodaveda-preview';

const state = {
  session: null, width: 0, height: 0, bits: 8,
  params: new Map(),   // name -> entry of the parameter list (kind, range, menu, keyframes)
  controls: [],        // the last controls answer's params
  keyed: new Set(),    // names with keyframes (from the project)
  mapping: [1, 0, 0, 1, 0, 0],
  overlay: null,
  bitmap: null,
  frameWidth: 0,
};
const $ = (id) => document.getElementById(id);
const stats = { frames: [] }; // for the benchmark: [{kind, ms}]

// ---- The API -------------------------------------------------------------------------------
async function api(path, options = {}) {
  const response = await fetch(`/api/sessions/${state.session}${path}`, options);
  if (response.status === 409) throw Object.assign(new Error('obsolete'), { obsolete: true });
  if (!response.ok) {
    let message = response.statusText;
    try { message = (await response.json()).error; } catch (e) { /* not JSON */ }
    throw new Error(message);
  }
  return response;
}
const post = (what, body) => api(`/${what}`, {
  method: 'POST', headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify(Object.assign({ frame: frame(), fps: fps() }, body)),
}).then((r) => r.json());

function frame() { return Number($('time').value); }
function fps() { return $('fps').value || '30'; }
function timeQuery() { return `frame=${frame()}&fps=${encodeURIComponent(fps())}`; }
function showStatus(text) { $('status').textContent = text || ''; }

// ---- Controls ------------------------------------------------------------------------------
function valueText(entry, value) {
  if (value === null || value === undefined) return '';
  if (Array.isArray(value)) return `${value[0]},${value[1]}`;
  if (entry && entry.kind === 'checkbox') return value ? 'on' : 'off';
  return String(value);
}

function buildControls(controls) {
  const root = $('controls');
  root.textContent = '';
  for (const c of controls) {
    const entry = state.params.get(c.name);
    if (!entry) { // a group
      const h = document.createElement('h2');
      h.textContent = c.name;
      h.dataset.name = c.name;
      root.appendChild(h);
      continue;
    }
    const row = document.createElement('div');
    row.className = 'control';
    row.dataset.name = c.name;
    row.dataset.kind = entry.kind;
    const label = document.createElement('label');
    label.textContent = c.name;
    const box = document.createElement('div');
    box.className = 'value';
    row.append(label, box);
    root.appendChild(row);
    makeWidget(entry, box);
    if (entry.keyframes) {
      const key = document.createElement('button');
      key.type = 'button';
      key.className = 'key';
      key.title = 'Set a keyframe at the current time';
      key.textContent = '◆';
      key.addEventListener('click', () => change('key', entry.name, currentText(entry.name)));
      box.appendChild(key);
    }
  }
}

function makeWidget(entry, box) {
  const name = entry.name;
  const input = (type, attrs = {}) => {
    const el = document.createElement('input');
    el.type = type;
    Object.assign(el, attrs);
    box.appendChild(el);
    return el;
  };
  switch (entry.kind) {
    case 'popup': {
      const select = document.createElement('select');
      (entry.menu || entry.choices).forEach((label, i) => {
        const option = new Option(label === '(-' ? '──────' : label, String(i + 1));
        option.disabled = label === '(-';
        select.add(option);
      });
      select.addEventListener('change', () => change('set', name, select.value));
      box.appendChild(select);
      break;
    }
    case 'point': {
      const x = input('number', { step: 'any', className: 'x' });
      const y = input('number', { step: 'any', className: 'y' });
      const send = () => change('set', name, `${x.value},${y.value}`);
      x.addEventListener('change', send);
      y.addEventListener('change', send);
      break;
    }
    case 'color': {
      const picker = input('color');
      const hex = input('text', { size: 8, className: 'hex' });
      picker.addEventListener('input', () => { hex.value = picker.value; live(name, picker.value); });
      picker.addEventListener('change', () => change('set', name, picker.value));
      hex.addEventListener('change', () => change('set', name, hex.value));
      break;
    }
    case 'checkbox': {
      const box2 = input('checkbox');
      box2.addEventListener('change', () => change('set', name, box2.checked ? 'on' : 'off'));
      break;
    }
    case 'button': {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = entry.name;
      button.addEventListener('click', () => change('press', name));
      box.appendChild(button);
      break;
    }
    default: { // number, percent, integer, angle: a slider and the number
      const lo = entry.kind === 'angle' ? -360 : entry.min;
      const hi = entry.kind === 'angle' ? 360 : entry.max;
      const step = entry.kind === 'integer' ? 1 : 'any';
      const slider = input('range', { min: lo, max: hi, step });
      const number = input('number', { min: entry.min, max: entry.max, step, className: 'number' });
      slider.addEventListener('input', () => { number.value = slider.value; live(name, slider.value); });
      slider.addEventListener('change', () => change('set', name, slider.value));
      number.addEventListener('change', () => change('set', name, number.value));
    }
  }
}

// Shows the host's answer: values, shown, hidden and greyed, and the effect's warning.
function showControls(answer) {
  if (!$('controls').children.length) buildControls(answer.params);
  state.controls = answer.params;
  for (const c of answer.params) {
    const row = document.querySelector(`#controls [data-name="${CSS.escape(c.name)}"]`);
    if (!row) continue;
    row.classList.toggle('hidden', c.hidden);
    row.classList.toggle('disabled', !c.enabled);
    row.querySelectorAll('input, select, button').forEach((el) => { el.disabled = !c.enabled; });
    const entry = state.params.get(c.name);
    if (!entry) continue;
    const key = row.querySelector('button.key');
    if (key) key.classList.toggle('on', state.keyed.has(c.name));
    const active = (el) => el && el === document.activeElement && el.type !== 'range' && el.type !== 'color';
    switch (entry.kind) {
      case 'popup': row.querySelector('select').value = String(c.value); break;
      case 'point': {
        const [x, y] = [row.querySelector('.x'), row.querySelector('.y')];
        if (!active(x)) x.value = c.value[0];
        if (!active(y)) y.value = c.value[1];
        break;
      }
      case 'color': row.querySelector('input[type=color]').value = c.value; row.querySelector('.hex').value = c.value; break;
      case 'checkbox': row.querySelector('input').checked = !!c.value; break;
      case 'button': break;
      default: {
        const slider = row.querySelector('input[type=range]');
        if (!sliderHeld) slider.value = c.value;
        const number = row.querySelector('.number');
        if (!active(number)) number.value = c.value;
      }
    }
  }
  const message = $('message');
  message.hidden = !answer.message;
  message.textContent = answer.message || '';
}

function currentText(name) {
  const c = state.controls.find((p) => p.name === name);
  return valueText(state.params.get(name), c ? c.value : null);
}

// ---- Changes -------------------------------------------------------------------------------
// A change goes out at once; a render running for an older state is abandoned by the server.
let sliderHeld = false;
async function change(what, name, value, draft = false) {
  try {
    const answer = await post(what, what === 'press' ? { name } : { name, value });
    if (what === 'key') state.keyed.add(name);
    showControls(answer);
    showStatus('');
    requestFrame(draft);
    if (!draft) remember();
  } catch (e) {
    showStatus(e.message);
    refreshControls();
  }
}

// While a handle or slider moves, only the newest value waits; one change is in flight at a time,
// so a drag of a hundred moves never queues a hundred changes or renders.
const pendingLive = { name: null, value: null, busy: false };
function live(name, value) {
  sliderHeld = true;
  pendingLive.name = name;
  pendingLive.value = value;
  if (pendingLive.busy) return;
  pendingLive.busy = true;
  (async () => {
    while (pendingLive.name !== null) {
      const [n, v] = [pendingLive.name, pendingLive.value];
      pendingLive.name = null;
      await change('set', n, v, true);
    }
    pendingLive.busy = false;
  })();
}
document.addEventListener('pointerup', () => { sliderHeld = false; });

async function refreshControls() {
  try { showControls(await (await api(`/controls?${timeQuery()}`)).json()); } catch (e) { showStatus(e.message); }
}

// ---- Frames and guides -----------------------------------------------------------------------
// The newest request wins: while one frame is on its way, later requests collapse into one.
const render = { wanted: 0, done: 0, busy: false, draft: false, waiters: [] };
function requestFrame(draft = false) {
  render.wanted += 1;
  render.draft = draft;
  const promise = new Promise((resolve) => render.waiters.push({ target: render.wanted, resolve }));
  pumpFrames();
  return promise;
}

async function pumpFrames() {
  if (render.busy) return;
  render.busy = true;
  while (render.done < render.wanted) {
    const target = render.wanted;
    const draft = render.draft;
    const started = performance.now();
    try {
      await fetchAndDraw(draft);
      stats.frames.push({ draft, ms: performance.now() - started, target });
      render.done = Math.max(render.done, target);
    } catch (e) {
      if (!e.obsolete) { showStatus(e.message); render.done = Math.max(render.done, target); }
    }
    render.waiters = render.waiters.filter((w) => (w.target <= render.done ? (w.resolve(), false) : true));
  }
  render.busy = false;
}

function viewQuery() {
  const q = new URLSearchParams({ panel: $('panel').value, zoom: $('zoom').value, pan: $('pan').value || '0,0' });
  if ($('panel').value === 'comp') {
    if ($('layer-position').value) q.set('layer-position', $('layer-position').value);
    q.set('layer-scale', $('layer-scale').value || '1');
    q.set('layer-rotation', $('layer-rotation').value || '0');
  }
  return q.toString();
}

async function fetchAndDraw(draft) {
  const downsample = draft ? DRAFT_DOWNSAMPLE : 1;
  const [frameResponse, overlay] = await Promise.all([
    api(`/frame?${timeQuery()}&downsample=${downsample}`),
    api(`/overlay?${timeQuery()}&${viewQuery()}`).then((r) => r.json()),
  ]);
  const w = Number(frameResponse.headers.get('X-Frame-Width'));
  const h = Number(frameResponse.headers.get('X-Frame-Height'));
  const pixels = new Uint8ClampedArray(await frameResponse.arrayBuffer());
  const bitmap = await createImageBitmap(new ImageData(pixels, w, h), { premultiplyAlpha: 'premultiply' });
  if (state.bitmap) state.bitmap.close();
  state.bitmap = bitmap;
  state.overlay = overlay;
  state.mapping = overlay.mapping;
  draw();
  await new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

let checker = null;
function checkerPattern(ctx) {
  if (!checker) {
    const c = document.createElement('canvas');
    c.width = c.height = 16;
    const g = c.getContext('2d');
    g.fillStyle = '#999'; g.fillRect(0, 0, 16, 16);
    g.fillStyle = '#666'; g.fillRect(0, 0, 8, 8); g.fillRect(8, 8, 8, 8);
    checker = c;
  }
  return ctx.createPattern(checker, 'repeat');
}

function draw() {
  const canvas = $('canvas');
  const overlay = state.overlay;
  if (!overlay) return;
  if (canvas.width !== overlay.width || canvas.height !== overlay.height) {
    canvas.width = overlay.width;
    canvas.height = overlay.height;
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = '#1c1c1c';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  // The layer where the panel puts it: checkerboard, then the frame stretched over the layer.
  const [xx, xy, yx, yy, x0, y0] = state.mapping;
  ctx.setTransform(xx, yx, xy, yy, x0, y0);
  ctx.fillStyle = checkerPattern(ctx);
  ctx.fillRect(0, 0, state.width, state.height);
  // A draft shows its blocks, as the application shows one while a control moves; smoothing a
  // draft up to the layer's size cost most of its drawing.
  ctx.imageSmoothingEnabled = !state.bitmap || state.bitmap.width >= state.width;
  if (state.bitmap) ctx.drawImage(state.bitmap, 0, 0, state.width, state.height);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if ($('show-guides').checked) drawGuides(ctx, overlay);
  drawHandles(ctx);
}

// The effect's display list, in panel pixels: shadows first, then the lines and vertices.
function drawGuides(ctx, overlay) {
  const size = overlay.vertexSize || 6;
  for (const pass of ['shadow', 'line']) {
    ctx.save();
    if (pass === 'shadow') { ctx.strokeStyle = 'rgba(0,0,0,0.6)'; ctx.fillStyle = 'rgba(0,0,0,0.6)'; ctx.translate(1, 1); ctx.lineWidth = 2; }
    else { ctx.strokeStyle = '#e8e8e8'; ctx.fillStyle = '#e8e8e8'; ctx.lineWidth = 1; }
    for (const call of overlay.calls) {
      if (pass === 'shadow' && !call.shadow) continue;
      if (call.op === 'stroke' && call.points.length) {
        ctx.beginPath();
        ctx.moveTo(call.points[0][0], call.points[0][1]);
        for (const p of call.points.slice(1)) ctx.lineTo(p[0], p[1]);
        if (call.closed) ctx.closePath();
        ctx.stroke();
      } else if (call.op === 'fill_vertex') {
        ctx.fillRect(call.at[0] - size / 2, call.at[1] - size / 2, size, size);
      }
    }
    ctx.restore();
  }
}

// ---- Handles ---------------------------------------------------------------------------------
function toPanel(x, y) {
  const [xx, xy, yx, yy, x0, y0] = state.mapping;
  return [xx * x + xy * y + x0, yx * x + yy * y + y0];
}
function toLayer(px, py) {
  const [xx, xy, yx, yy, x0, y0] = state.mapping;
  const det = xx * yy - xy * yx;
  const dx = px - x0, dy = py - y0;
  return [(yy * dx - xy * dy) / det, (-yx * dx + xx * dy) / det];
}
// The point controls the host shows are the draggable ones.
function handles() {
  return state.controls.filter((c) => !c.hidden && c.enabled && state.params.get(c.name)?.kind === 'point');
}
function drawHandles(ctx) {
  for (const c of handles()) {
    const [x, y] = toPanel(c.value[0], c.value[1]);
    ctx.beginPath();
    ctx.arc(x, y, 7, 0, 2 * Math.PI);
    ctx.strokeStyle = drag && drag.name === c.name ? '#ffcc33' : '#33aaff';
    ctx.lineWidth = 2;
    ctx.stroke();
  }
}

let drag = null;
function canvasPoint(event) {
  const rect = $('canvas').getBoundingClientRect();
  return [(event.clientX - rect.left) * ($('canvas').width / rect.width), (event.clientY - rect.top) * ($('canvas').height / rect.height)];
}
$('canvas').addEventListener('pointerdown', (event) => {
  const [px, py] = canvasPoint(event);
  let best = null;
  for (const c of handles()) {
    const [x, y] = toPanel(c.value[0], c.value[1]);
    const d = Math.hypot(x - px, y - py);
    if (d <= 12 && (!best || d < best.d)) best = { name: c.name, d };
  }
  if (!best) return;
  drag = { name: best.name, moves: 0 };
  $('canvas').setPointerCapture(event.pointerId);
  event.preventDefault();
});
$('canvas').addEventListener('pointermove', (event) => {
  if (!drag) return;
  const [x, y] = toLayer(...canvasPoint(event));
  drag.moves += 1;
  stats.lastMove = performance.now();
  live(drag.name, `${x.toFixed(2)},${y.toFixed(2)}`);
});
$('canvas').addEventListener('pointerup', (event) => {
  if (!drag) return;
  const [x, y] = toLayer(...canvasPoint(event));
  const name = drag.name;
  drag = null;
  pendingLive.name = null;
  change('set', name, `${x.toFixed(2)},${y.toFixed(2)}`);
});

// ---- Time ------------------------------------------------------------------------------------
function timeMoved() {
  $('time-label').textContent = $('time').value;
  refreshControls();
  requestFrame(false);
  remember();
}
$('time').addEventListener('input', timeMoved);
$('frames').addEventListener('change', () => { $('time').max = Math.max(0, Number($('frames').value) - 1); });
$('fps').addEventListener('change', timeMoved);
let playing = false;
$('play').addEventListener('click', async () => {
  playing = !playing;
  $('play').textContent = playing ? 'Stop' : 'Play';
  while (playing) {
    const slider = $('time');
    slider.value = Number(slider.value) >= Number(slider.max) ? 0 : Number(slider.value) + 1;
    $('time-label').textContent = slider.value;
    await requestFrame(false);
  }
  refreshControls();
});

// ---- View ------------------------------------------------------------------------------------
for (const id of ['panel', 'zoom', 'pan', 'layer-position', 'layer-scale', 'layer-rotation', 'show-guides']) {
  $(id).addEventListener('change', () => {
    $('comp-options').hidden = $('panel').value !== 'comp';
    requestFrame(false);
    remember();
  });
}

// ---- Out -------------------------------------------------------------------------------------
async function copyText(text) {
  $('clipboard').value = text;
  try { await navigator.clipboard.writeText(text); } catch (e) {
    $('clipboard').select();
    document.execCommand('copy');
  }
}
$('copy-project').addEventListener('click', async () => {
  try { await copyText(await (await api('/project')).text()); showStatus('project copied'); } catch (e) { showStatus(e.message); }
});
$('copy-command').addEventListener('click', async () => {
  try { await copyText(await (await api(`/command?${timeQuery()}`)).text()); showStatus('command line copied'); } catch (e) { showStatus(e.message); }
});
$('load-project').addEventListener('change', async () => {
  const file = $('load-project').files[0];
  if (!file) return;
  try {
    await loadProject(await file.text());
    remember();
  } catch (e) { showStatus(e.message); }
  $('load-project').value = '';
});
function download(format) {
  const a = document.createElement('a');
  a.href = `/api/sessions/${state.session}/frame?${timeQuery()}&format=${format}`;
  a.download = `frame.${format}`;
  document.body.appendChild(a);
  a.click();
  a.remove();
}
$('download-png').addEventListener('click', () => download('png'));
$('download-exr').addEventListener('click', () => download('exr'));

async function loadProject(text) {
  const answer = await (await api(`/project?${timeQuery()}`, { method: 'PUT', body: text })).json();
  // On the black solid the session takes the layer the project was made on.
  if (answer.layer) Object.assign(state, { width: answer.layer.width, height: answer.layer.height });
  state.keyed = new Set();
  try {
    for (const p of JSON.parse(text).parameters || []) if (p.keyframes) state.keyed.add(p.name);
  } catch (e) { /* the server read it; the marks are only a hint */ }
  showControls(answer);
  if (answer.warnings && answer.warnings.length) showStatus(answer.warnings.join(' '));
  await requestFrame(false);
}

// ---- The page's state across reloads: the project and the view ---------------------------
let rememberTimer = null;
function remember() {
  clearTimeout(rememberTimer);
  rememberTimer = setTimeout(async () => {
    try {
      const project = await (await api('/project')).text();
      const view = {};
      for (const id of ['panel', 'zoom', 'pan', 'layer-position', 'layer-scale', 'layer-rotation', 'time', 'frames', 'fps']) view[id] = $(id).value;
      localStorage.setItem(STORE_KEY, JSON.stringify({ project, view, keyed: [...state.keyed] }));
    } catch (e) { /* kept the last one */ }
  }, 300);
}

async function start() {
  const response = await fetch('/api/sessions', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
  const opened = await response.json();
  if (!response.ok) { showStatus(opened.error); return; }
  Object.assign(state, { session: opened.session, width: opened.width, height: opened.height, bits: opened.bits });
  for (const p of opened.params) state.params.set(p.name, p);
  $('download-exr').hidden = opened.bits !== 32;
  $('download-png').hidden = opened.bits === 32;
  window.addEventListener('pagehide', () => fetch(`/api/sessions/${state.session}`, { method: 'DELETE', keepalive: true }));
  const saved = JSON.parse(localStorage.getItem(STORE_KEY) || 'null');
  if (saved) {
    for (const [id, value] of Object.entries(saved.view || {})) $(id).value = value;
    $('time').max = Math.max(0, Number($('frames').value) - 1);
    $('time').value = saved.view?.time || 0;
    $('time-label').textContent = $('time').value;
    $('comp-options').hidden = $('panel').value !== 'comp';
    try {
      await loadProject(saved.project);
      state.keyed = new Set(saved.keyed || []);
      document.body.dataset.ready = 'true';
      return;
    } catch (e) { showStatus(`the saved session could not be restored: ${e.message}`); }
  }
  $('comp-options').hidden = $('panel').value !== 'comp';
  showControls(opened.controls);
  await requestFrame(false);
  document.body.dataset.ready = 'true';
}
// For the browser test and the latency benchmark.
window.rodavedaPreview = {
  state, stats, requestFrame, change,
  idle: () => !render.busy && !pendingLive.busy && render.done >= render.wanted,
};
start();
