// The settings under the image and what they drive: zoom, the frame rate
// and the animation played at it, the transparent colour; and the core's
// constants, from the module, where the page shows them.
if (V.inWorker) return;

// range and first value, and the texts marked data-fact="name" (a key of
// the facts, "a.b" inside an object).
function applyFacts() {
  const fps = V.facts.frames_per_second;
  Object.assign(V.ui.fps, { min: String(fps.min), max: String(fps.max), value: String(fps.default) });
  for (const element of document.querySelectorAll("[data-fact]")) {
    const value = element.dataset.fact.split(".").reduce((o, key) => (o ? o[key] : undefined), V.facts);
    if (value === undefined) throw new Error(`the module states no fact ${element.dataset.fact}`);
    element.textContent = String(value);
  }
  // And in titles: data-fact-title="name" fills the title's "{}", a list
  // joined by "or".
  for (const element of document.querySelectorAll("[data-fact-title]")) {
    const value = V.facts[element.dataset.factTitle];
    if (value === undefined) throw new Error(`the module states no fact ${element.dataset.factTitle}`);
    element.title = element.title.replace("{}", Array.isArray(value) ? value.join(" or ") : String(value));
  }
}

// The transparent colour: "none" and the colour-map indices, set at
// first to the exporter's default (the module gives them all, and the
// value that stands for none).
function fillTransparent() {
  const range = V.facts.transparent_index;
  V.noTransparent = range.none;  // the setting's value for none (view.js)
  V.ui.transparent.replaceChildren(new Option("none", String(V.noTransparent)),
    ...Array.from({ length: range.max - range.min + 1 }, (_, k) => new Option(String(range.min + k), String(range.min + k))));
  V.ui.transparent.value = String(range.default);
}
function setTransparent(k) {
  V.ui.transparent.value = String(k);
  transparencyChanged();
}
// Everything drawn follows the setting: the image, the tables and frames,
// the animation and the thumbnails of the list (drawn again as they come
// into view).
function transparencyChanged() {
  document.dispatchEvent(new Event("vestrel-transparent"));
  if (V.state.c < 0) return;
  V.state.pixels.clear();
  V.show(true);
  V.redrawThumbs();
}
V.ui.transparent.addEventListener("change", transparencyChanged);

// --- The animation: the table's frames on the costume's cell, lined up
// on the reference point as in the GIF files, at the GIF's delay. ---

let animation = null;

// The field's frame rate, the default when it holds none in the range.
const framesPerSecond = () => V.vw._vw_frame_rate(Number(V.ui.fps.value));
// The GIF files' delay between frames, in milliseconds.
const frameDelayMs = (fps) => V.vw._vw_frame_delay_ms(fps);

function stopAnimation() {
  if (animation) clearTimeout(animation.timer);
  animation = null;
}

function startAnimation() {
  stopAnimation();
  const d = V.state.details.get(V.state.c), table = V.currentTable();
  const cell = d.cell;
  let zoom = Number(V.ui.zoom.value);
  while (zoom > 1 && Math.max(cell.width, cell.height) * zoom > V.kCanvasLimit) --zoom;
  const canvas = V.ui.animation;
  if (cell.width * zoom > V.kCanvasLimit || cell.height * zoom > V.kCanvasLimit) {
    canvas.width = canvas.height = 0;
    return;
  }
  canvas.width = cell.width * zoom;
  canvas.height = cell.height * zoom;
  animation = { table, zoom, frame: 0, timer: 0, costume: V.state.c };
  drawAnimationFrame();
}

function drawAnimationFrame() {
  if (!animation || animation.costume !== V.state.c) return;
  const { table, zoom } = animation, cell = V.state.details.get(V.state.c).cell;
  const slot = table.slots[animation.frame % table.slots.length];
  const ctx = V.ui.animation.getContext("2d");
  V.checkerboard(ctx, V.ui.animation.width, V.ui.animation.height);
  const pixels = V.selectedPixels(table.table, slot);
  if (pixels) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(pixels, (cell.origin_x + slot.x) * zoom, (cell.origin_y + slot.y) * zoom,
                  slot.width * zoom, slot.height * zoom);
  }
  V.animationSlot = slot.slot;  // the frame shown, for the test build's hooks
  const playing = V.ui.play.getAttribute("aria-pressed") === "true";
  V.ui.frameBack.disabled = V.ui.frameNext.disabled = playing;
  if (playing) {
    animation.timer = setTimeout(() => {
      if (!animation) return;
      animation.frame = (animation.frame + 1) % table.slots.length;
      drawAnimationFrame();
    }, frameDelayMs(framesPerSecond()));
  }
}

V.ui.play.addEventListener("click", () => {
  const playing = V.ui.play.getAttribute("aria-pressed") !== "true";
  V.ui.play.setAttribute("aria-pressed", String(playing));
  V.ui.play.textContent = playing ? "Pause" : "Play";
  if (animation) {
    clearTimeout(animation.timer);
    drawAnimationFrame();
  }
});
// A paused animation steps frame by frame.
function stepFrame(step) {
  if (!animation || V.ui.play.getAttribute("aria-pressed") === "true") return;
  const count = animation.table.slots.length;
  animation.frame = (animation.frame + step + count) % count;
  drawAnimationFrame();
}
V.ui.frameBack.addEventListener("click", () => stepFrame(-1));
V.ui.frameNext.addEventListener("click", () => stepFrame(+1));

V.ui.fps.addEventListener("change", () => {
  V.ui.fps.value = String(framesPerSecond());
  if (animation) {
    clearTimeout(animation.timer);
    drawAnimationFrame();
  }
});

Object.assign(V, { applyFacts, fillTransparent, framesPerSecond, setTransparent, startAnimation, stopAnimation });
