// Sharing changes in the page: an edited copy of the open file compared
// with it (the images that differ, original beside edited), the changes
// saved as the zip of what vestrel-export --changes writes, and such a zip
// applied to the open file as vestrel-import applies a folder. The module
// compares, writes and imports (web/src/page_changes.cpp); this script
// reads the files, unpacks and packs the zip, and shows what comes back.
// It shares the page's state and helpers (V, state.js).
if (V.inWorker) return;

const $ = (id) => document.getElementById(id);
const ui = {
  compare: $("compare"), apply: $("apply-changes"), compareFile: $("compare-file"), changesFile: $("changes-file"),
  status: $("changes-status"), error: $("changes-error"), view: $("compare-view"), names: $("compare-names"),
  count: $("compare-count"), list: $("compare-list"), save: $("save-changes"), close: $("close-compare"),
  otherFile: $("other-file"),
};
const vw = () => V.vw;

// The time the module compares between two frames of the page.
const kCompareSliceMs = 40;

// The size at which each image of the comparison is drawn, and the
// largest a side of its canvas may be.
const kZoom = 4;
const kSideLimit = 4096;

// Messages go under the buttons, where the user acted.
function showError(message) {
  ui.error.textContent = message;
  ui.error.hidden = !message;
  if (message) {
    ui.status.textContent = "";
    ui.error.scrollIntoView({ block: "nearest" });
  }
}
function showDone(message) {
  showError("");
  V.clearErrors();
  ui.status.textContent = message;
}
// A success elsewhere on the page clears this area's error.
document.addEventListener("vestrel-done", () => showError(""));

// One piece of work at a time, as everywhere on the page: the page's
// buttons and these are disabled while it goes.
async function working(what) {
  if (V.busy) {
    showDone("Wait for the current work to end.");
    return;
  }
  const had = document.activeElement;
  V.setBusy(true);
  for (const b of [ui.compare, ui.apply, ui.save]) b.disabled = true;
  try {
    await what();
  } catch (e) {
    showError(`${e && e.message ? e.message : e}`);
  } finally {
    V.setBusy(false);
    for (const b of [ui.compare, ui.apply, ui.save]) b.disabled = false;
    V.restoreFocus(had, false);
  }
}

// Copies bytes into a buffer of the module, which the call it is given
// to takes over; 0 when the module has no memory for them.
function intoModule(bytes) {
  const at = vw()._vw_alloc(bytes.length);
  if (at) vw().HEAPU8.set(bytes, at);
  return at;
}

// --- Comparing. ---

let shownChanges = null;  // what vw_compared said of the comparison shown

function closeComparison() {
  shownChanges = null;
  ui.view.hidden = true;
  ui.list.replaceChildren();
}
// The open file changed (another opened, an image replaced, changes
// applied): the module dropped the comparison, and so does the page.
document.addEventListener("vestrel-file", closeComparison);

async function compare(file) {
  const name = V.openFileLabel();
  closeComparison();
  let data;
  try {
    data = await V.readIntoModule(vw(), file);
  } catch (e) {
    if (!(e instanceof DOMException)) throw e;
    showError(`Not compared: ${file.name}: ${V.failure(V.unreadable(vw(), e)).message}.`);
    return;
  }
  if (!data) {
    showError(`Not compared: ${file.name}: ${V.failure(vw()._vw_no_memory()).message}.`);
    return;
  }
  // The module takes the bytes over, also when it refuses them. It
  // compares in steps of kCompareSliceMs, between which the page draws
  // the progress and answers.
  const steps = V.withString(file.name, (n) => vw()._vw_compare_begin(data, file.size, n));
  let done = steps < 0 ? -2 : 0;
  try {
    while (done >= 0) {
      V.showProgress(steps ? done / steps : 1, `Comparing ${name} with ${file.name}…`, false);
      await V.nextFrame();
      done = vw()._vw_compare_step(kCompareSliceMs);
    }
  } finally {
    V.showProgress(null);
  }
  if (done !== -1) {
    const error = V.failure(vw()._vw_error());
    // The loader's failure is the file's; any other, the two files'.
    showError(`Not compared: ${error.code === "Other" ? "" : `${file.name}: `}${error.message}.`);
    return;
  }
  const changes = JSON.parse(V.text(vw()._vw_compared()));
  if (!changes.images) {
    showDone(`${file.name} and ${name}: no image differs, so there are no changes to save.`);
    return;
  }
  showComparison(changes);
  ui.view.scrollIntoView({ block: "start" });
  ui.view.focus({ preventScroll: true });
  showDone(`${name} compared with ${file.name}: ${V.plural(changes.images, "image", "images")} of ` +
           `${V.plural(changes.costumes.length, "costume", "costumes")} ${changes.images === 1 ? "differs" : "differ"}, ` +
           "shown below.");
}

// Each changed image, original beside edited, costume by costume.
function showComparison(changes) {
  changes.original = V.openFileLabel();
  ui.names.textContent = `${changes.original} → ${changes.edited}`;
  ui.count.textContent = `${V.plural(changes.images, "image", "images")} changed`;
  const items = document.createDocumentFragment();
  for (const costume of changes.costumes) {
    const heading = document.createElement("h3");
    heading.textContent = `Costume ${costume.number}`;
    items.append(heading);
    for (const image of costume.images) items.append(pair(costume.number, image, changes));
  }
  ui.list.replaceChildren(items);
  shownChanges = changes;
  ui.view.hidden = false;
}
// The images follow the page's transparent colour, as the zip saved does.
document.addEventListener("vestrel-transparent", () => {
  if (shownChanges) showComparison(shownChanges);
});

function pair(costume, image, changes) {
  const figure = document.createElement("figure");
  figure.className = "pair";
  figure.dataset.image = image.name;
  const caption = document.createElement("figcaption");
  caption.textContent = `${image.name}: table ${image.table}, image ${image.slot}`;
  const sides = document.createElement("div");
  sides.className = "sides";
  const pixels = [image.was, image.now].map((place, side) => sidePixels(side, costume, image, place));
  const boxes = [[0, changes.original, image.was], [1, changes.edited, image.now]].map(([side, file, place]) => {
    const canvas = drawn(place, pixels[side]);
    canvas.setAttribute("aria-label", `${image.name} in ${file}`);
    return sideBox(side ? "edited" : "original", canvas, place
      ? `${side ? "edited" : "original"}: ${place.width} x ${place.height} at ${place.x}, ${place.y}`
      : `${side ? "edited" : "original"}`);
  });
  const marks = changedPixels(image.was, pixels[0], image.now, pixels[1]);
  marks.canvas.setAttribute("aria-label", `the pixels of ${image.name} that differ: ${V.plural(marks.count, "pixel", "pixels")}`);
  boxes.push(sideBox("changed", marks.canvas, `changed: ${V.plural(marks.count, "pixel", "pixels")}`));
  sides.append(...boxes);
  figure.append(caption, sides);
  return figure;
}

// One side of a pair: its canvas and the words under it.
function sideBox(name, canvas, text) {
  const box = document.createElement("div");
  box.className = "side";
  box.dataset.side = name;
  canvas.setAttribute("role", "img");
  const words = document.createElement("span");
  words.textContent = text;
  box.append(canvas, words);
  return box;
}

// The RGBA pixels of one side's image (place its size), or null.
function sidePixels(side, costume, image, place) {
  if (!place || !place.width || !place.height ||
      !vw()._vw_compared_pixels(side, costume, image.table, image.slot, V.transparentIndex())) {
    return null;
  }
  return V.takeBytes();
}

// The zoom of a side's canvas: kZoom, less for a large image.
const zoomFor = (width, height) => Math.max(1, Math.min(kZoom, Math.floor(kSideLimit / Math.max(width, height))));

// A canvas of width x height pixels at zoom on its checkerboard, with rgba
// drawn over it (alpha as given).
function pixelCanvas(width, height, rgba, alpha) {
  const canvas = document.createElement("canvas");
  if (!width || !height || !rgba) {
    canvas.width = canvas.height = 0;
    return canvas;
  }
  const zoom = zoomFor(width, height);
  const source = document.createElement("canvas");
  source.width = width;
  source.height = height;
  source.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
  canvas.width = width * zoom;
  canvas.height = height * zoom;
  const ctx = canvas.getContext("2d");
  V.checkerboard(ctx, canvas.width, canvas.height);
  ctx.imageSmoothingEnabled = false;
  ctx.globalAlpha = alpha;
  ctx.drawImage(source, 0, 0, canvas.width, canvas.height);
  return canvas;
}

// The image of one side on its checkerboard, as the viewer shows it.
function drawn(place, rgba) {
  return place ? pixelCanvas(place.width, place.height, rgba, 1) : pixelCanvas(0, 0, null, 1);
}

// The pixels that differ between the two sides, lined up on the
// costume's reference point (a side moved or resized counts where its
// pixels moved): the edited image faint, each pixel that differs marked
// in the crosshair's colour, so that a change of a few pixels shows.
// { canvas, count }.
function changedPixels(was, before, now, after) {
  const sides = [[was, before], [now, after]].filter(([place, rgba]) => place && rgba);
  if (!sides.length) return { canvas: pixelCanvas(0, 0, null, 1), count: 0 };
  const left = Math.min(...sides.map(([p]) => p.x)), top = Math.min(...sides.map(([p]) => p.y));
  const width = Math.max(...sides.map(([p]) => p.x + p.width)) - left;
  const height = Math.max(...sides.map(([p]) => p.y + p.height)) - top;
  // A pixel of a side at (x, y) of the box, [r, g, b, a] (clear outside it).
  const at = (place, rgba, x, y) => {
    const sx = x + left - place.x, sy = y + top - place.y;
    if (!place || !rgba || sx < 0 || sy < 0 || sx >= place.width || sy >= place.height) return [0, 0, 0, 0];
    const k = (sy * place.width + sx) * 4;
    return [rgba[k], rgba[k + 1], rgba[k + 2], rgba[k + 3]];
  };
  const shown = new Uint8Array(width * height * 4), changed = [];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const a = was && before ? at(was, before, x, y) : [0, 0, 0, 0];
      const b = now && after ? at(now, after, x, y) : [0, 0, 0, 0];
      const differs = a[3] !== b[3] || (a[3] !== 0 && (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]));
      shown.set(b, (y * width + x) * 4);
      if (differs) changed.push([x, y]);
    }
  }
  const canvas = pixelCanvas(width, height, shown, 0.35);
  const zoom = zoomFor(width, height), ctx = canvas.getContext("2d");
  ctx.globalAlpha = 1;
  ctx.fillStyle = "#e8208a";
  for (const [x, y] of changed) ctx.fillRect(x * zoom, y * zoom, zoom, zoom);
  return { canvas, count: changed.length };
}

// --- Saving the changes: vestrel-export --changes OPEN EDITED into a zip,
// its files in one folder named as the zip. ---

function saveChanges() {
  const count = vw()._vw_save_changes(V.transparentIndex());
  if (count < 0) {
    showError(`Not saved: ${V.lastError()}`);
    return;
  }
  const folder = shownChanges.folder, files = {};
  for (let k = 0; k < count; ++k) {
    vw()._vw_changes_file(k);
    const name = V.text(vw()._vw_bytes_name());
    // Images stored as they are, being compressed already; index.json deflated.
    files[`${folder}/${name}`] = [V.takeBytes(), { level: /\.png$/.test(name) ? 0 : 6 }];
  }
  const zip = fflate.zipSync(files);
  V.download(`${folder}.zip`, new Blob([zip], { type: "application/zip" }));
  showDone(`Saved ${folder}.zip: ${V.plural(count, "file", "files")} in the folder ${folder}.`);
}

// --- Applying a zip of changes: vestrel-import OPEN FOLDER, the folder
// being the zip's files (or those of the one folder that holds them all). ---

// Why a name in a zip is not safe to treat as a file of one folder: an
// absolute path, a drive, a backslash or a step up; "" when it is safe.
function unsafeName(name) {
  if (/^[/\\]/.test(name) || /^[A-Za-z]:/.test(name)) return "an absolute path";
  if (name.includes("\\")) return "a backslash";
  if (name.split("/").includes("..")) return "a step up (..)";
  return "";
}

async function applyChanges(file) {
  const refused = (why) => showError(`${file.name} was not applied; the file is as it was. ${why}`);
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    return refused(`It could not be read (${e && e.message ? e.message : e}).`);
  }
  const listed = [];
  try {
    // Only the names and sizes: nothing is unpacked yet.
    fflate.unzipSync(bytes, { filter: (f) => (listed.push({ name: f.name, size: f.originalSize }), false) });
  } catch (e) {
    return refused(`It is not a zip archive (${e && e.message ? e.message : e}).`);
  }
  for (const entry of listed) {
    const why = unsafeName(entry.name);
    if (why) return refused(`It holds a file named “${entry.name}”, ${why}: a zip of changes holds one folder of images.`);
  }
  // The files of one folder: at the top of the zip, or in the one
  // folder that holds everything; those in deeper folders are not read,
  // as vestrel-import reads no subfolder.
  const files = listed.filter((f) => !f.name.endsWith("/"));
  const tops = new Set(files.map((f) => (f.name.includes("/") ? f.name.split("/")[0] : "")));
  const root = tops.size === 1 && !tops.has("") ? `${[...tops][0]}/` : "";
  const inFolder = files.filter((f) => f.name.startsWith(root) && !f.name.slice(root.length).includes("/"));
  vw()._vw_apply_begin();
  const wanted = new Set();
  for (const f of inFolder) {
    if (V.withString(f.name.slice(root.length), (n) => vw()._vw_apply_name(n, f.size))) wanted.add(f.name);
  }
  let unpacked;
  try {
    unpacked = fflate.unzipSync(bytes, { filter: (f) => wanted.has(f.name) });
  } catch (e) {
    return refused(`It could not be unpacked (${e && e.message ? e.message : e}).`);
  }
  for (const [path, data] of Object.entries(unpacked)) {
    const at = intoModule(data);
    if (!at) return refused(V.failure(vw()._vw_no_memory()).message);
    V.withString(path.slice(root.length), (n) => vw()._vw_apply_file(n, at, data.length));
  }
  if (!(await V.prepareEdits())) return refused(V.lastError());
  const { c, t, i } = V.state;
  const ok = V.withString(file.name, (n) => vw()._vw_apply(n, V.transparentIndex(), ui.otherFile.checked ? 1 : 0));
  const said = JSON.parse(V.text(vw()._vw_applied()));
  const warnings = said.warnings.map((w) => `Warning: ${w}`).join("\n");
  // Made from another file: the way on, as vestrel-import --other-file.
  const anyway = said.other_file ? ` To apply them all the same, tick “${ui.otherFile.parentElement.textContent.trim()}”.` : "";
  if (!ok) return refused(`${V.lastError()}${anyway}${warnings ? `\n${warnings}` : ""}`);
  V.showReplaced(c, t, i);
  showDone(`${file.name} applied: ${V.text(vw()._vw_replaced_summary()).trim().replace(/\n/g, "; ")}. ` +
           `“Save LEC file” saves the file.${warnings ? `\n${warnings}` : ""}`);
}

ui.compare.addEventListener("click", () => ui.compareFile.click());
ui.compareFile.addEventListener("change", () => {
  const [file] = ui.compareFile.files;
  ui.compareFile.value = "";
  if (file) working(() => compare(file));
});
ui.apply.addEventListener("click", () => ui.changesFile.click());
ui.changesFile.addEventListener("change", () => {
  const [file] = ui.changesFile.files;
  ui.changesFile.value = "";
  if (file) working(() => applyChanges(file));
});
// A zip dropped on the page while a file is open (opening.js).
document.addEventListener("vestrel-zip", (e) => working(() => applyChanges(e.detail)));
ui.save.addEventListener("click", () => working(async () => saveChanges()));
ui.close.addEventListener("click", () => {
  closeComparison();
  ui.compare.focus();
});
