// Sharing changes in the page: an edited copy of the open file compared
// with it (the images that differ, original beside edited), the changes
// saved as the zip of what vestrel-export --changes writes, and such a zip
// applied to the open file as vestrel-import applies a folder. The module
// compares, writes and imports (web/src/page_changes.cpp); this script
// reads the files, unpacks and packs the zip, and shows what comes back.
// It shares app.js's state and helpers (vestrelPage.parts).
"use strict";
(function () {
  // The worker of Save all runs this script too: it has no page.
  if (typeof document === "undefined") return;
  const $ = (id) => document.getElementById(id);
  const ui = {
    compare: $("compare"), apply: $("apply-changes"), compareFile: $("compare-file"), changesFile: $("changes-file"),
    status: $("changes-status"), error: $("changes-error"), view: $("compare-view"), names: $("compare-names"),
    count: $("compare-count"), list: $("compare-list"), save: $("save-changes"), close: $("close-compare"),
  };
  const page = window.vestrelPage;
  const p = page.parts;
  const vw = () => page.module();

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
    p.clearErrors();
    ui.status.textContent = message;
  }
  // A success elsewhere on the page clears this area's error.
  document.addEventListener("vestrel-done", () => showError(""));

  // One piece of work at a time, as everywhere on the page: the page's
  // buttons and these are disabled while it goes.
  async function working(what) {
    if (p.busy()) {
      showDone("Wait for the current work to end.");
      return;
    }
    const had = document.activeElement;
    p.setBusy(true);
    for (const b of [ui.compare, ui.apply, ui.save]) b.disabled = true;
    try {
      await what();
    } catch (e) {
      showError(`${e && e.message ? e.message : e}`);
    } finally {
      p.setBusy(false);
      for (const b of [ui.compare, ui.apply, ui.save]) b.disabled = false;
      p.restoreFocus(had, false);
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
    const name = p.openFileLabel();
    closeComparison();
    let data;
    try {
      data = await p.readIntoModule(vw(), file);
    } catch (e) {
      if (!(e instanceof DOMException)) throw e;
      showError(`Not compared: ${file.name}: ${p.failure(p.unreadable(vw(), e)).message}.`);
      return;
    }
    if (!data) {
      showError(`Not compared: ${file.name}: ${p.failure(vw()._vw_no_memory()).message}.`);
      return;
    }
    // The module takes the bytes over, also when it refuses them.
    if (!p.withString(file.name, (n) => vw()._vw_compare(data, file.size, n))) {
      const error = p.failure(vw()._vw_error());
      // The loader's failure is the file's; any other, the two files'.
      showError(`Not compared: ${error.code === "Other" ? "" : `${file.name}: `}${error.message}.`);
      return;
    }
    const changes = JSON.parse(p.text(vw()._vw_compared()));
    if (!changes.images) {
      showDone(`${file.name} and ${name}: no image differs, so there are no changes to save.`);
      return;
    }
    showComparison(changes);
    ui.view.scrollIntoView({ block: "start" });
    ui.view.focus({ preventScroll: true });
    showDone(`${name} compared with ${file.name}: ${p.plural(changes.images, "image", "images")} of ` +
             `${p.plural(changes.costumes.length, "costume", "costumes")} ${changes.images === 1 ? "differs" : "differ"}, ` +
             "shown below.");
  }

  // Each changed image, original beside edited, costume by costume.
  function showComparison(changes) {
    changes.original = p.openFileLabel();
    ui.names.textContent = `${changes.original} → ${changes.edited}`;
    ui.count.textContent = `${p.plural(changes.images, "image", "images")} changed`;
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
    for (const [side, file, place] of [[0, changes.original, image.was], [1, changes.edited, image.now]]) {
      const box = document.createElement("div");
      box.className = "side";
      box.dataset.side = side ? "edited" : "original";
      const canvas = drawn(side, costume, image, place);
      canvas.setAttribute("role", "img");
      canvas.setAttribute("aria-label", `${image.name} in ${file}`);
      const words = document.createElement("span");
      words.textContent = place
        ? `${side ? "edited" : "original"}: ${place.width} x ${place.height} at ${place.x}, ${place.y}`
        : `${side ? "edited" : "original"}`;
      box.append(canvas, words);
      sides.append(box);
    }
    figure.append(caption, sides);
    return figure;
  }

  // The image of one side on its checkerboard, as the viewer shows it.
  function drawn(side, costume, image, place) {
    const canvas = document.createElement("canvas");
    if (!place || !place.width || !place.height ||
        !vw()._vw_compared_pixels(side, costume, image.table, image.slot, p.transparentIndex())) {
      canvas.width = canvas.height = 0;
      return canvas;
    }
    const rgba = p.takeBytes();
    const zoom = Math.max(1, Math.min(kZoom, Math.floor(kSideLimit / Math.max(place.width, place.height))));
    const source = document.createElement("canvas");
    source.width = place.width;
    source.height = place.height;
    source.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), place.width, place.height), 0, 0);
    canvas.width = place.width * zoom;
    canvas.height = place.height * zoom;
    canvas.dataset.zoom = zoom;
    const ctx = canvas.getContext("2d");
    p.checkerboard(ctx, canvas.width, canvas.height);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, 0, 0, canvas.width, canvas.height);
    return canvas;
  }

  // --- Saving the changes: vestrel-export --changes OPEN EDITED into a zip,
  // its files in one folder named as the zip. ---

  function saveChanges() {
    const count = vw()._vw_save_changes(p.transparentIndex());
    if (count < 0) {
      showError(`Not saved: ${p.lastError()}`);
      return;
    }
    const folder = shownChanges.folder, files = {};
    for (let k = 0; k < count; ++k) {
      vw()._vw_changes_file(k);
      const name = p.text(vw()._vw_bytes_name());
      // Images stored as they are, being compressed already; index.json deflated.
      files[`${folder}/${name}`] = [p.takeBytes(), { level: /\.png$/.test(name) ? 0 : 6 }];
    }
    const zip = fflate.zipSync(files);
    p.download(`${folder}.zip`, new Blob([zip], { type: "application/zip" }));
    showDone(`Saved ${folder}.zip: ${p.plural(count, "file", "files")} in the folder ${folder}.`);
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
      if (p.withString(f.name.slice(root.length), (n) => vw()._vw_apply_name(n, f.size))) wanted.add(f.name);
    }
    let unpacked;
    try {
      unpacked = fflate.unzipSync(bytes, { filter: (f) => wanted.has(f.name) });
    } catch (e) {
      return refused(`It could not be unpacked (${e && e.message ? e.message : e}).`);
    }
    for (const [path, data] of Object.entries(unpacked)) {
      const at = intoModule(data);
      if (!at) return refused(p.failure(vw()._vw_no_memory()).message);
      p.withString(path.slice(root.length), (n) => vw()._vw_apply_file(n, at, data.length));
    }
    const { c, t, i } = p.state;
    const ok = p.withString(file.name, (n) => vw()._vw_apply(n, p.transparentIndex()));
    const said = JSON.parse(p.text(vw()._vw_applied()));
    const warnings = said.warnings.map((w) => `Warning: ${w}`).join("\n");
    if (!ok) return refused(`${p.lastError()}${warnings ? `\n${warnings}` : ""}`);
    p.showReplaced(c, t, i);
    showDone(`${file.name} applied: ${p.text(vw()._vw_replaced_summary()).trim().replace(/\n/g, "; ")}. ` +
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
  // A zip dropped on the page while a file is open (app.js).
  document.addEventListener("vestrel-zip", (e) => working(() => applyChanges(e.detail)));
  ui.save.addEventListener("click", () => working(async () => saveChanges()));
  ui.close.addEventListener("click", () => {
    closeComparison();
    ui.compare.focus();
  });
})();
