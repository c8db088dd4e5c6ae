// The image view: the selection (costume, table, image) and the viewer's
// moves by keys, mouse and touch; the image on its crosshair, its data and
// colours, the tables' and frames' buttons.
if (V.inWorker) return;

// --- Costumes, tables and images from the module. ---

function detailOf(n) {
  if (V.state.details.has(n)) return V.state.details.get(n);
  if (V.state.failed.has(n)) return null;
  const pointer = V.vw._vw_costume(n);
  if (!pointer) {
    V.markFailed(n, V.lastError());
    return null;
  }
  const d = JSON.parse(V.text(pointer));
  V.state.details.set(n, d);
  return d;
}

// A canvas of the slot's pixels at 1x, or null (the reason shown).
function imageCanvas(n, table, slot, transparent) {
  if (!V.vw._vw_pixels(n, table, slot.slot, transparent)) {
    V.showError(V.lastError());
    return null;
  }
  const rgba = V.takeBytes();
  const canvas = document.createElement("canvas");
  canvas.width = slot.width;
  canvas.height = slot.height;
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), slot.width, slot.height), 0, 0);
  return canvas;
}

const transparentIndex = () => Number(V.ui.transparent.value);

function selectedPixels(table, slot) {
  const key = `${table}/${slot.slot}`;
  if (!V.state.pixels.has(key)) V.state.pixels.set(key, imageCanvas(V.state.c, table, slot, transparentIndex()));
  return V.state.pixels.get(key);
}

// --- The selection, and the viewer's moves. ---

const currentTable = () => V.state.details.get(V.state.c).tables.find((x) => x.table === V.state.t);
// The slot shown: its offsets and size.
const currentSlot = () => currentTable().slots.find((x) => x.slot === V.state.i);

// Selects costume n at its first table with images and that table's
// first valid slot, or at (table, slot) when it has them. False when
// the costume has nothing to show.
function selectCostume(n, table, slot) {
  if (!V.hasImages(n)) return false;
  const d = detailOf(n);
  if (!d) {
    showCostumeError(n);
    return false;
  }
  if (n !== V.state.c) {
    V.state.pixels.clear();
    V.ui.costumeError.hidden = true;
  }
  const t = d.tables.find((x) => x.table === table) || d.tables[0];
  const s = t.slots.find((x) => x.slot === slot) || t.slots[0];
  const tableChanged = n !== V.state.c || t.table !== V.state.t;
  V.state.c = n;
  V.state.t = t.table;
  V.state.i = s.slot;
  show(tableChanged);
  return true;
}

function showCostumeError(n) {
  V.ui.costumeError.textContent = `Costume ${n}: ${V.state.failed.get(n)}`;
  V.ui.costumeError.hidden = false;
}

// Page Down and Page Up: the next costume with images in that direction.
// Only the costumes the filter shows count.
function moveCostume(step) {
  for (let n = V.state.c + step; n >= 0 && n < V.state.costumes.length; n += step) {
    if (V.isShown(n) && selectCostume(n)) return true;
  }
  return false;
}

// Up and Down: the next table with images, up to the higher numbers.
function moveTable(step) {
  const tables = V.state.details.get(V.state.c).tables;
  const k = tables.findIndex((x) => x.table === V.state.t) + step;
  return k >= 0 && k < tables.length && selectCostume(V.state.c, tables[k].table);
}

// Right and Left: the next valid image of the table.
function moveImage(step) {
  const slots = currentTable().slots;
  const k = slots.findIndex((x) => x.slot === V.state.i) + step;
  return k >= 0 && k < slots.length && selectCostume(V.state.c, V.state.t, slots[k].slot);
}

function selectFirst() {
  V.state.c = -1;
  if (moveCostume(+1)) return;
  V.ui.shown.hidden = true;
  const messages = V.facts.messages;
  V.ui.costumeError.textContent = V.state.costumes.length ? messages.no_costume_with_images : messages.no_costumes;
  V.ui.costumeError.hidden = false;
}

function selectFromAddress() {
  const m = /^#c(\d+)\/t(\d+)\/i(\d+)$/.exec(location.hash);
  return !!m && selectCostume(Number(m[1]), Number(m[2]), Number(m[3]));
}
window.addEventListener("hashchange", () => {
  if (V.state.c >= 0 && !V.busy) selectFromAddress();
});

const fieldOf = (element) => (element && element.closest ? element.closest("input, select, textarea") : null);

document.addEventListener("keydown", (e) => {
  if (V.state.c < 0 || V.busy || e.altKey || e.ctrlKey || e.metaKey) return;
  if (fieldOf(e.target)) {
    // Esc gives the keys back to the viewer (in the filter, once it is
    // empty: the first Esc empties it).
    if (e.key === "Escape" && !(e.target === V.ui.filter && V.ui.filter.value)) {
      e.preventDefault();
      V.ui.viewer.focus();
    }
    return;  // their own keys
  }
  switch (e.key) {
    case "PageDown": moveCostume(+1); break;
    case "PageUp": moveCostume(-1); break;
    case "ArrowUp": moveTable(+1); break;
    case "ArrowDown": moveTable(-1); break;
    case "ArrowRight": moveImage(+1); break;
    case "ArrowLeft": moveImage(-1); break;
    default: return;
  }
  e.preventDefault();
});

// On a touch screen, a swipe to the left on the image shows the next
// image of the table, to the right the previous one, as Right and Left
// do: a move of the finger mostly sideways and long enough.
const touchScreen = () => matchMedia("(pointer: coarse)").matches;
let swipe = null;
V.ui.viewer.addEventListener("pointerdown", (e) => {
  swipe = e.pointerType !== "mouse" && e.isPrimary ? { id: e.pointerId, x: e.clientX, y: e.clientY } : null;
});
V.ui.viewer.addEventListener("pointercancel", () => { swipe = null; });
V.ui.viewer.addEventListener("pointerup", (e) => {
  if (!swipe || e.pointerId !== swipe.id) return;
  const dx = e.clientX - swipe.x, dy = e.clientY - swipe.y;
  swipe = null;
  if (V.state.c < 0 || V.busy || Math.abs(dx) < 30 || Math.abs(dx) < 2 * Math.abs(dy)) return;
  moveImage(dx < 0 ? +1 : -1);
});

// While a field has the focus, the viewer's keys are the field's: a hint
// says so, as a key that does nothing would otherwise puzzle (not on a
// touch screen, where there are no such keys).
document.addEventListener("focusin", (e) => {
  const field = fieldOf(e.target);
  const label = field && field !== V.ui.file && !touchScreen() && field.closest("label");
  V.ui.keyHint.hidden = !label || V.state.c < 0;
  if (label) V.ui.keyHint.textContent = `Keys go to the ${label.firstChild.textContent.trim()} field; Esc gives them back to the viewer.`;
});
document.addEventListener("focusout", (e) => {
  if (!fieldOf(e.relatedTarget)) V.ui.keyHint.hidden = true;
});

// The skip link moves the focus itself: following it would put "#main"
// in the address, which records the image shown.
document.querySelector("a.skip").addEventListener("click", (e) => {
  e.preventDefault();
  V.ui.main.focus();
});

// A control disabled while the page works, or replaced when the view is
// drawn again, drops the focus to the page's body; this gives it back:
// to the control again, or to what took its place.
function restoreFocus(had, inList) {
  const now = document.activeElement;
  if (now && now !== document.body) return;
  if (inList) V.focusSelectedRow();
  else if (had && had.isConnected && !had.disabled) had.focus({ preventScroll: true });
}

// --- Drawing. ---

function checkerboard(ctx, width, height) {
  const style = getComputedStyle(document.documentElement);
  ctx.fillStyle = style.getPropertyValue("--chk2");
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = style.getPropertyValue("--chk1");
  for (let y = 0; y < height; y += 8) {
    for (let x = (y / 8) % 2 ? 8 : 0; x < width; x += 16) ctx.fillRect(x, y, 8, 8);
  }
}

// The box drawn around the reference point (0, 0), in image pixels:
// the costume's cell, where all its images line up, with a margin; the
// image's own box when the cell is too large to draw.
function stageBox(d, slot, zoom) {
  const m = 4;
  const cell = d.cell;
  let box = { left: Math.min(-cell.origin_x, 0) - m, top: Math.min(-cell.origin_y, 0) - m,
              right: Math.max(cell.width - cell.origin_x, 1) + m, bottom: Math.max(cell.height - cell.origin_y, 1) + m };
  if ((box.right - box.left) * zoom > V.kCanvasLimit || (box.bottom - box.top) * zoom > V.kCanvasLimit) {
    box = { left: Math.min(slot.x, 0) - m, top: Math.min(slot.y, 0) - m,
            right: Math.max(slot.x + slot.width, 1) + m, bottom: Math.max(slot.y + slot.height, 1) + m };
  }
  return box;
}

function drawStage() {
  const d = V.state.details.get(V.state.c), table = currentTable();
  const slot = table.slots.find((x) => x.slot === V.state.i);
  let zoom = Number(V.ui.zoom.value);
  let box = stageBox(d, slot, zoom);
  while (zoom > 1 && Math.max(box.right - box.left, box.bottom - box.top) * zoom > V.kCanvasLimit) box = stageBox(d, slot, --zoom);
  const width = (box.right - box.left) * zoom, height = (box.bottom - box.top) * zoom;
  const canvas = V.ui.stage;
  if (width > V.kCanvasLimit || height > V.kCanvasLimit) {
    canvas.width = canvas.height = 0;
    V.showError(`The image is ${slot.width} x ${slot.height} pixels, too large to draw here; its files can be saved.`);
    return;
  }
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  checkerboard(ctx, width, height);
  // The crosshair through the reference point, under the image.
  const cx = -box.left * zoom + Math.floor(zoom / 2), cy = -box.top * zoom + Math.floor(zoom / 2);
  ctx.fillStyle = "#e8208a";
  ctx.fillRect(cx, 0, 1, height);
  ctx.fillRect(0, cy, width, 1);
  const pixels = selectedPixels(V.state.t, slot);
  const left = (slot.x - box.left) * zoom, top = (slot.y - box.top) * zoom;
  if (pixels) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(pixels, left, top, slot.width * zoom, slot.height * zoom);
  }
  // Where the image and the crosshair lie on the canvas, for the test
  // build's hooks (hooks.js), whose test checks its pixels.
  V.stageLayout = { left, top, zoom, cx, cy };
  // A sideways swipe changes the image unless the image is wider than
  // its frame, which the swipe then scrolls.
  V.ui.viewer.classList.toggle("swipe", V.ui.viewer.scrollWidth <= V.ui.viewer.clientWidth);
  canvas.setAttribute("aria-label", `Costume ${V.state.c}, table ${V.state.t}, image ${V.state.i}, at ${zoom}x`);
}

function showData(d, table, slot) {
  const set = (field, value) => { V.ui.data[field].textContent = String(value); };
  // Numbers as the files name them, with the last one: "0 (last 6)".
  set("costume", `${V.state.c} (last ${V.state.costumes.length - 1})`);
  set("colors", d.colors);
  set("table", V.state.t);
  set("image", `${V.state.i} (last ${table.last})`);
  set("x", slot.x);
  set("y", slot.y);
  set("width", slot.width);
  set("height", slot.height);
  set("layout", d.layout);
  // The image space of the costume, as vestrel-export --list gives it.
  const space = V.state.costumes[V.state.c].image_bytes;
  set("space", `${space.used} of ${space.capacity} (${space.capacity - space.used} free)`);
}

// The costume's colours, each a button that makes it the transparent
// one (pressed); the pressed one, pressed again, makes none transparent.
// One tab stop: Left, Right, Home and End move among them.
function showSwatches(d) {
  const clear = transparentIndex(), focused = V.ui.swatches.contains(document.activeElement)
    ? Number(document.activeElement.dataset.index) : -1;
  V.ui.swatches.replaceChildren(...d.swatches.map(([r, g, b], k) => {
    const swatch = document.createElement("button");
    swatch.type = "button";
    swatch.className = "swatch";
    swatch.dataset.index = k;
    swatch.tabIndex = -1;
    const hex = "#" + [r, g, b].map((v) => v.toString(16).padStart(2, "0")).join("");
    swatch.style.backgroundColor = hex;
    swatch.setAttribute("aria-label", `colour ${k}: ${hex}`);
    swatch.setAttribute("aria-pressed", String(k === clear));
    swatch.title = `colour ${k}: ${hex}` + (k === clear ? ", transparent (press for none)" : " (press to make it transparent)");
    return swatch;
  }));
  const swatches = V.ui.swatches.children;
  const stop = swatches[focused >= 0 && focused < swatches.length ? focused : clear >= 0 && clear < swatches.length ? clear : 0];
  if (stop) {
    stop.tabIndex = 0;
    if (focused >= 0) stop.focus({ preventScroll: true });
  }
}
V.ui.swatches.addEventListener("click", (e) => {
  const swatch = e.target.closest(".swatch");
  if (!swatch) return;
  const k = Number(swatch.dataset.index);
  V.setTransparent(k === transparentIndex() ? V.noTransparent : k);
});
V.ui.swatches.addEventListener("keydown", (e) => {
  const swatches = Array.from(V.ui.swatches.children), k = swatches.indexOf(document.activeElement);
  if (k < 0 || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const to = { ArrowLeft: k - 1, ArrowRight: k + 1, Home: 0, End: swatches.length - 1 }[e.key];
  if (to === undefined) return;
  e.preventDefault();
  e.stopPropagation();  // not the viewer's Left and Right
  const next = swatches[Math.max(0, Math.min(swatches.length - 1, to))];
  for (const swatch of swatches) swatch.tabIndex = swatch === next ? 0 : -1;
  next.focus();
});

// A button showing a slot of the selected costume's table at 1x, with a
// number under it.
function thumbnailButton(table, slot, number, name, onClick) {
  const button = document.createElement("button");
  button.type = "button";
  button.setAttribute("aria-label", name);
  const canvas = selectedPixels(table, slot);
  const copy = document.createElement("canvas");
  copy.width = slot.width;
  copy.height = slot.height;
  if (canvas) copy.getContext("2d").drawImage(canvas, 0, 0);
  const label = document.createElement("span");
  label.textContent = String(number);
  button.append(copy, label);
  button.addEventListener("click", onClick);
  return button;
}

function showFrames(table) {
  const hadFocus = V.ui.frames.contains(document.activeElement);
  V.ui.framesTable.textContent = String(table.table);
  V.ui.frames.replaceChildren(...table.slots.map((slot) => {
    const button = thumbnailButton(table.table, slot, slot.slot, `Image ${slot.slot}`,
      () => selectCostume(V.state.c, table.table, slot.slot));
    button.dataset.slot = slot.slot;
    return button;
  }));
  // The frame buttons are new: the focus goes to the image shown.
  if (hadFocus) {
    const current = Array.from(V.ui.frames.children).find((b) => Number(b.dataset.slot) === V.state.i);
    if (current) current.focus({ preventScroll: true });
  }
}

// Every table with images, as its first image and its number: the
// tables by mouse and touch, as Up and Down by keys.
function showTables(d) {
  const hadFocus = V.ui.tables.contains(document.activeElement);
  V.ui.tables.replaceChildren(...d.tables.map((table) => {
    const button = thumbnailButton(table.table, table.slots[0], table.table, `Table ${table.table}`,
      () => selectCostume(V.state.c, table.table));
    button.dataset.table = table.table;
    return button;
  }));
  for (const button of V.ui.tables.children) {
    button.setAttribute("aria-current", String(Number(button.dataset.table) === V.state.t));
    if (hadFocus && Number(button.dataset.table) === V.state.t) button.focus({ preventScroll: true });
  }
}

function markFrame() {
  for (const button of V.ui.frames.children) {
    button.setAttribute("aria-current", String(Number(button.dataset.slot) === V.state.i));
  }
}

function show(tableChanged) {
  const d = V.state.details.get(V.state.c), table = currentTable();
  const slot = table.slots.find((x) => x.slot === V.state.i);
  V.ui.shown.hidden = false;
  V.showError("");
  drawStage();
  showData(d, table, slot);
  showSwatches(d);
  if (tableChanged) {
    showTables(d);
    showFrames(table);
    V.startAnimation();
  }
  markFrame();
  V.markRow();
  V.ui.saveSheet.disabled = V.ui.saveSheetData.disabled = V.busy || !V.vw._vw_has_sheet(V.state.c);
  history.replaceState(null, "", `#c${V.state.c}/t${V.state.t}/i${V.state.i}`);
}

V.ui.zoom.addEventListener("change", () => {
  if (V.state.c < 0) return;
  drawStage();
  V.startAnimation();
});
// The core's constants where the HTML shows them: the frame-rate field's

Object.assign(V, { checkerboard, currentSlot, currentTable, detailOf, imageCanvas, restoreFocus, selectCostume, selectFirst, selectFromAddress, selectedPixels, show, transparentIndex });
