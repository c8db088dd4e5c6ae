// The page: opens a LEC file, browses its costumes with the viewer's keys
// and saves what vestrel-export writes. Every pixel, message and file comes
// from the core compiled to WebAssembly (createVestrel, web/src/vestrel_web.cpp);
// this script reads the file into the module, lays out what it gets back
// and hands files to the browser. The core's rules (the settings' ranges
// and defaults, the files' names, the frame delay) come from the module
// too (web/src/page_facts.cpp): neither this script nor the HTML states
// them, which tests/e2e/page_facts.py checks. Every text from outside (a file's name,
// the module's messages) goes into the page as text, never as markup.
"use strict";
(function () {
  // This same script runs in the page's workers, which survey a file being
  // opened and make the files and the zip of "Save all" (pageWorker):
  // there is no document there.
  if (typeof document === "undefined") {
    pageWorker();
    return;
  }
  // The page's whole script (the zip writer, the module and this file),
  // from which that worker is made.
  const pageScript = document.currentScript ? document.currentScript.textContent : "";
  const $ = (id) => document.getElementById(id);
  const ui = {
    open: $("open"), file: $("file"), progress: $("progress"), progressBar: $("progress-bar"),
    progressText: $("progress-text"), status: $("status"), error: $("error"), main: $("main"),
    fileName: $("file-name"), filter: $("filter"), filterCount: $("filter-count"), list: $("list"),
    costumeError: $("costume-error"), shown: $("shown"), stage: $("stage"), zoom: $("zoom"), fps: $("fps"),
    transparent: $("transparent"), swatches: $("swatches"), frames: $("frames"), framesTable: $("frames-table"),
    animation: $("animation"), play: $("play"), saveImage: $("save-image"), saveGif: $("save-gif"),
    saveSheet: $("save-sheet"), saveSheetData: $("save-sheet-data"), saveAll: $("save-all"),
    viewer: $("viewer"), keyHint: $("key-hint"), tables: $("tables"), frameBack: $("frame-back"),
    frameNext: $("frame-next"), viewerSection: document.querySelector("section.viewer"), cancel: $("cancel"),
    replaceImage: $("replace-image"), replaceFile: $("replace-file"), saveLec: $("save-lec"), undo: $("undo-replacement"),
    changed: $("changed"), editStatus: $("edit-status"), editError: $("edit-error"),
    data: {
      costume: $("d-costume"), colors: $("d-colors"), table: $("d-table"), image: $("d-image"), x: $("d-x"),
      y: $("d-y"), width: $("d-width"), height: $("d-height"), layout: $("d-layout"), space: $("d-space"),
    },
  };

  // Canvases larger than this a side are not drawn (browsers refuse them).
  const kCanvasLimit = 16384;
  const kThumb = 48;

  let vw = null;       // the module, once started
  let facts = null;    // the core's constants (vw_facts), once started
  let busy = false;    // a file is being read or a run saved: no other may start

  const state = {
    name: "",
    file: null,         // the file open, as the browser gave it
    costumes: [],       // the listing: one entry per costume
    rows: [],           // each costume's list item
    details: new Map(), // costume -> what vw_costume said of it
    failed: new Map(),  // costume -> the message of its failed decode
    pixels: new Map(),  // "t/i" of the selected costume -> canvas of that image
    c: -1, t: -1, i: -1,
    survey: null,       // { file, parts }: the survey of that state.file, packed for the workers, or null
    opened: false,      // a file has been opened since the page loaded
    edited: false,      // an image of the file open has been replaced
    unsaved: false,     // replaced since "Save LEC file" last saved the file
    fileStale: false,   // state.file is the file before the replacements: Save all makes it anew
  };

  // --- The module. ---

  const started = createVestrel({
    // The module reports through its return values; anything it still
    // prints is for the console.
    print: (line) => console.log(line),
    printErr: (line) => console.warn(line),
  }).then((module) => {
    vw = module;
    facts = JSON.parse(text(vw._vw_facts()));
    applyFacts();
    fillTransparent();
    ui.open.disabled = false;
  }, (reason) => {
    showError("This browser could not start the page's WebAssembly: " + reason);
  });
  ui.open.disabled = true;

  const text = (pointer) => (pointer ? vw.UTF8ToString(pointer) : "");
  // A failure of the module: {"code": ..., "message": ...}.
  const failure = (pointer) => JSON.parse(text(pointer));
  const lastError = () => failure(vw._vw_error()).message;

  function withString(s, f) {
    const size = vw.lengthBytesUTF8(s) + 1;
    const p = vw._malloc(size);
    vw.stringToUTF8(s, p, size);
    try {
      return f(p);
    } finally {
      vw._free(p);
    }
  }

  // The bytes the last call handed out, copied out of the module.
  function takeBytes() {
    const at = vw._vw_bytes(), size = vw._vw_bytes_size();
    const copy = vw.HEAPU8.slice(at, at + size);
    vw._vw_drop_bytes();
    return copy;
  }

  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // --- Messages. ---

  function showError(message) {
    ui.error.textContent = message;
    ui.error.hidden = !message;
  }
  function showStatus(message) {
    ui.status.textContent = message;
  }
  // A success: its message, and no error of anything before it left on
  // the page to be read as this one's.
  function showDone(message) {
    clearErrors();
    showStatus(message);
  }
  // Every area's error, which the next success anywhere clears (the
  // changes' area listens for vestrel-done).
  function clearErrors() {
    showError("");
    showEditError("");
    document.dispatchEvent(new Event("vestrel-done"));
  }
  // The messages of replacing an image go under its buttons, where the
  // user acted (on a phone the top of the page is far out of view), and
  // are scrolled into view there.
  function showEditError(message) {
    ui.editError.textContent = message;
    ui.editError.hidden = !message;
    if (message) {
      ui.editStatus.textContent = "";
      ui.editError.scrollIntoView({ block: "nearest" });
    }
  }
  function showEditDone(message) {
    clearErrors();
    ui.editStatus.textContent = message;
    ui.editStatus.scrollIntoView({ block: "nearest" });
  }

  // --- Replaced images not saved: marked, and never lost without a word. ---

  // The mark in the title and beside the file's name.
  const replacedCount = () => (vw && state.edited ? vw._vw_replaced_count() : 0);
  // The open file as the page names it beside another: with its
  // replacements, so that a comparison never shows two sides of one name.
  function openFileLabel() {
    const n = replacedCount();
    return n ? `${state.name} (with ${n} ${state.unsaved ? "unsaved " : ""}${n === 1 ? "replacement" : "replacements"})`
      : state.name;
  }
  function markChanged() {
    const n = replacedCount();
    document.title = `${state.unsaved ? "* " : ""}${state.name} — Vestrel`;
    ui.changed.hidden = !state.edited;
    ui.changed.textContent = !state.edited ? ""
      : `changed: ${plural(n, "image", "images")} replaced, ${state.unsaved ? "not saved" : "saved"}`;
  }

  // True when what is to come (doing, "Open other.lec") may throw away the
  // replacements: there are none unsaved, or the user says so.
  function mayDiscard(doing) {
    if (!state.unsaved) return true;
    const n = replacedCount();
    return confirm(`${doing}? ${plural(n, "image", "images")} replaced in ${state.name} ` +
                   `${n === 1 ? "is" : "are"} not saved and would be lost. ` +
                   "Cancel, then “Save LEC file”, to keep them.");
  }
  // Leaving the page or reloading it: the browser asks.
  window.addEventListener("beforeunload", (e) => {
    if (!state.unsaved) return;
    e.preventDefault();
    e.returnValue = "";
  });
  // The progress of opening a file or of Save all, which Cancel ends.
  function showProgress(fraction, message, cancellable) {
    ui.progress.hidden = fraction === null;
    document.body.classList.toggle("working", fraction !== null);
    ui.cancel.hidden = !cancellable;
    if (fraction !== null) ui.progressBar.value = fraction;
    ui.progressText.textContent = message || "";
  }
  const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

  // --- Opening a file. ---

  // Opens the first of files; the others are named as not opened (the
  // page shows one file at a time).
  async function openFile(files) {
    const [file, ...others] = files;
    if (!file) return;
    if (busy) {
      showStatus("Wait for the current work to end before opening another file.");
      return;
    }
    if (!mayDiscard(`Open ${file.name}`)) {
      showStatus(`${file.name} was not opened: ${state.name} stays open with its replaced images.`);
      return;
    }
    await started;
    if (!vw) return;
    const had = document.activeElement, inList = ui.list.contains(had);
    busy = true;
    setSaving(true);
    showError("");
    showStatus("");
    try {
      await readAndOpen(file);
    } catch (e) {
      showError(`${file.name}: ${e && e.message ? e.message : e}`);
    } finally {
      busy = false;
      setSaving(false);
      showProgress(null);
      restoreFocus(had, inList);
    }
    if (others.length) {
      const names = others.map((f) => f.name).join(", ");
      showStatus(`${ui.status.textContent} The page opens one file at a time: ${names} ` +
                 `${others.length === 1 ? "was" : "were"} not opened.`.trim());
    }
  }

  // Reads the file into a buffer of the module as the browser streams it
  // (so that it is never held twice whole; as fast as reading it in large
  // slices). The buffer's address, 0 when the module had no memory for it,
  // or a rejection with a DOMException, the browser's reason, when the file
  // could not be read whole, as the desktop loader refuses a short read;
  // -1 when cancelled() turned true.
  async function readIntoModule(module, file, onProgress, cancelled) {
    const kProgressStep = 8 << 20;  // bytes read between two updates of the progress bar
    const kSliceMs = 30;
    const size = file.size;
    const data = module._vw_alloc(size);
    if (!data) return 0;
    try {
      const reader = file.stream().getReader();
      let at = 0, shown = 0, slice = performance.now();
      for (;;) {
        let part;
        try {
          part = await reader.read();
        } catch (e) {
          // Chromium fails the stream of a file it can no longer read with
          // a TypeError ("network error"), not the DOMException FileReader
          // gives: either way the browser's reason for an unreadable file.
          if (e instanceof DOMException) throw e;
          throw new DOMException(e && e.message ? e.message : String(e), "NotReadableError");
        }
        const { done, value } = part;
        if (cancelled && cancelled()) {
          reader.cancel();
          module._vw_free(data);
          return -1;
        }
        if (done) break;
        if (value.length > size - at) throw new DOMException("the file grew while it was read", "NotReadableError");
        module.HEAPU8.set(value, data + at);
        at += value.length;
        if (onProgress && at - shown >= kProgressStep) {
          onProgress(at);
          shown = at;
        }
        // A file the browser has at hand comes in reads that resolve at
        // once, one after the other in a single task: a large one would
        // hold the page for seconds. The page's other tasks (drawing,
        // Cancel) get their turn between slices of kSliceMs.
        if (performance.now() - slice >= kSliceMs) {
          await new Promise((resolve) => setTimeout(resolve, 0));
          slice = performance.now();
        }
      }
      if (at !== size) throw new DOMException("the file shrank while it was read", "NotReadableError");
      if (onProgress) onProgress(at);
    } catch (e) {
      module._vw_free(data);
      throw e;
    }
    return data;
  }

  // The module's failure for a file the browser could not read, e being
  // what readIntoModule rejected with: the loader's words and the
  // browser's reason, "Cannot open LEC file: <e's message>".
  function unreadable(module, e) {
    const reason = e.message || e.name, size = module.lengthBytesUTF8(reason) + 1, p = module._malloc(size);
    if (p) module.stringToUTF8(reason, p, size);
    try {
      return module._vw_unreadable(p);
    } finally {
      module._free(p);
    }
  }

  // The opening of a file while it goes: { cancel }.
  let opening = null;
  // The costumes listed between two frames of the page.
  const kListingPart = 500;

  // Opens the file without holding the page: a worker (pageWorker), with
  // a module of its own, reads the file and surveys its costumes, which is
  // the slow part of opening a large file, and posts its progress; the page
  // meanwhile reads the same file into its own module, which unmasks and
  // indexes it, then takes the worker's survey over and lists the
  // costumes a part at a time. Cancel ends the worker and drops what was
  // read. The file shown stays open until the new one is whole.
  async function readAndOpen(file) {
    const job = { cancelled: false, worker: null };
    opening = { cancel: () => { job.cancelled = true; if (job.worker) job.worker.end({ cancelled: true }); } };
    try {
      await openSteps(file, job);
    } finally {
      if (job.worker) job.worker.end({ cancelled: true });
      opening = null;
    }
  }

  async function openSteps(file, job) {
    const size = file.size;
    showProgress(0, `Reading ${file.name}…`, true);
    // The worker's progress, shown once the page's own reading is done.
    let read = false, surveyed = null;
    const showSurvey = () => {
      if (read && surveyed) {
        showProgress(surveyed.count ? surveyed.done / surveyed.count : 1,
                     `Reading ${file.name}: costume ${surveyed.done} of ${surveyed.count}`, true);
      }
    };
    const worker = job.worker = startWorker({ open: file, name: file.name, part: kListingPart }, (data) => {
      surveyed = data;
      showSurvey();
    });
    let data;
    try {
      const part = (done) => (size ? done / size : 1);  // an empty file is read whole at once
      data = await readIntoModule(vw, file, (done) =>
        showProgress(part(done), `Reading ${file.name}: ${Math.round(100 * part(done))} %`, true), () => job.cancelled);
    } catch (e) {
      // The browser reports a file it cannot read as a DOMException; any
      // other failure is the page's own and is shown as it is.
      if (!(e instanceof DOMException)) throw e;
      return openFailed(file, failure(unreadable(vw, e)).message, "");
    }
    if (data === -1) return openCancelled(file);
    if (!data) return openFailed(file, failure(vw._vw_no_memory()).message, "");
    showProgress(1, `Indexing ${file.name}…`, true);
    await nextFrame();
    if (job.cancelled) {
      vw._vw_free(data);
      return openCancelled(file);
    }
    // The loader takes the bytes over, also when it refuses them.
    const count = withString(file.name, (name) => vw._vw_open_load(data, size, name));
    if (count < 0) {
      const error = failure(vw._vw_error());
      return openFailed(file, error.message, await whatFileIs(file, error.code));
    }
    read = true;
    showSurvey();
    const result = await worker.result;
    if (result.cancelled || job.cancelled) {
      vw._vw_open_cancel();
      return openCancelled(file);
    }
    if (result.failed !== undefined) {
      vw._vw_open_cancel();
      return openFailed(file, result.failed, "");
    }
    // The survey taken over, the listing and the rows of the list, a part
    // at a time.
    const costumes = [], rows = [];
    for (const part of result.survey) {
      const first = costumes.length;
      showProgress(first / count, `Listing the costumes of ${file.name}: ${first} of ${count}`, true);
      await nextFrame();
      if (job.cancelled) {
        vw._vw_open_cancel();
        return openCancelled(file);
      }
      if (!takeSurvey(vw, part)) return openFailed(file, lastError(), "");
      for (const c of JSON.parse(text(vw._vw_opening_costumes(first, kListingPart)))) {
        costumes.push(c);
        rows.push(listRow(c));
      }
    }
    const total = JSON.parse(text(vw._vw_opening_total()));
    if (!vw._vw_open_finish()) return openFailed(file, lastError(), "");
    stopAnimation();
    state.file = file;  // read again by the workers of Save all
    state.survey = { file, parts: result.survey };  // and their survey
    showFile(file.name, { costumes, total }, rows);
  }

  // Hands a part of a survey packed by a worker to module's file being
  // opened (vw_open_take_survey): false when refused (vw_error), the file
  // then dropped.
  function takeSurvey(module, part) {
    const p = module._vw_alloc(part.length);
    if (!p) {
      module._vw_open_cancel();
      module._vw_no_memory();
      return false;
    }
    module.HEAPU8.set(part, p);
    return module._vw_open_take_survey(p, part.length);
  }

  function openCancelled(file) {
    showStatus(`Opening ${file.name} cancelled.${state.name ? ` ${state.name} stays open.` : ""}`);
  }

  // What a file the loader refused looks like, from its first bytes, as a
  // person would name it: someone who picked the wrong file learns which
  // file it was. LEC files are masked (every byte XORed with a constant),
  // so none of them starts with another format's signature or reads as
  // text. code is the loader's failure: the module tells a file that
  // starts as a LEC file, and one of those that was cut short (a partial
  // download or copy).
  async function whatFileIs(file, code) {
    if (!file.size) return "empty";
    let head;
    try {
      head = new Uint8Array(await file.slice(0, 4096).arrayBuffer());
    } catch (e) {
      return "";
    }
    const starts = (...magic) => magic.every((b, k) => head[k] === b);
    if (starts(...kPngSignature)) return "a PNG image";
    if (starts(0x47, 0x49, 0x46, 0x38)) return "a GIF image";
    if (starts(0xff, 0xd8, 0xff)) return "a JPEG image";
    if (starts(0x50, 0x4b, 0x03, 0x04) || starts(0x50, 0x4b, 0x05, 0x06)) return "a ZIP archive";
    const lec = lecHead(head, file.size, code);
    if (lec) return lec === 2 ? "cut short" : "";  // else a LEC file the loader explains itself
    try {
      // Text: valid UTF-8 (the last character may be cut by the slice)
      // without control characters other than tabs and line ends.
      const words = new TextDecoder("utf-8", { fatal: true }).decode(head, { stream: true });
      if (!/[\u0000-\u0008\u000e-\u001f\u007f]/.test(words)) return "text";
    } catch (e) {
      // not text
    }
    return "not a LEC file";
  }

  // vw_lec_head of the first bytes of a file of size bytes: 0 not a LEC
  // file, 1 a LEC file, 2 one cut short.
  function lecHead(head, size, code) {
    const p = vw._malloc(head.length || 1);
    if (!p) return 0;
    try {
      vw.HEAPU8.set(head, p);
      return withString(code, (c) => vw._vw_lec_head(p, head.length, size, c));
    } finally {
      vw._free(p);
    }
  }

  // The file could not be used: what it is and the loader's message. The
  // file shown before, if any, stays open and shown.
  function openFailed(file, message, what) {
    const kept = state.name ? ` ${state.name} stays open.` : "";
    showError(`${file.name} was not opened: ${what ? `it is ${what} (${message})` : message}.${kept}`);
  }

  // A file opens at its first costume with the filter empty: the address
  // brings an image back only for the first file opened after the page
  // loads (a link or a reload), not for the files opened after it.
  function showFile(name, listing, rows) {
    const first = !state.opened;
    state.opened = true;
    state.name = name;
    state.costumes = listing.costumes;
    state.details.clear();
    state.failed.clear();
    state.pixels.clear();
    state.c = state.t = state.i = -1;
    state.edited = state.unsaved = state.fileStale = false;
    markChanged();
    ui.editStatus.textContent = "";
    showEditError("");
    ui.fileName.textContent = `in ${name}`;
    ui.filter.value = "";
    buildList(rows);
    for (const part of ui.main.children) part.hidden = part.id === "no-file" || part.id === "key-hint";
    const t = listing.total;
    showStatus(`${name}: ${plural(t.costumes, "costume", "costumes")}, ` +
               `${plural(t.tables_with_images, "table", "tables")} with images, ` +
               `${plural(t.valid_images, "image", "images")}` +
               (t.failed ? `; ${t.failed} could not be read` : "") + ".");
    if (!(first && selectFromAddress())) selectFirst();
    document.dispatchEvent(new Event("vestrel-file"));
  }

  ui.open.addEventListener("click", () => ui.file.click());
  ui.file.addEventListener("change", () => {
    const files = Array.from(ui.file.files);
    ui.file.value = "";
    openFile(files);
  });
  document.addEventListener("dragover", (e) => {
    if (!e.dataTransfer || !Array.from(e.dataTransfer.types).includes("Files")) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "copy";
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", (e) => {
    if (!e.relatedTarget) document.body.classList.remove("dropping");
  });
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    document.body.classList.remove("dropping");
    if (!e.dataTransfer) return;
    dropped(Array.from(e.dataTransfer.files), ui.viewer.contains(e.target));
  });

  // A PNG file's first bytes.
  const kPngSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  // A PNG image, by its name, its type or its first bytes (a PNG named
  // otherwise is still one, and is never opened as a LEC file).
  async function isPng(file) {
    if (/\.png$/i.test(file.name) || file.type === "image/png") return true;
    try {
      const head = new Uint8Array(await file.slice(0, kPngSignature.length).arrayBuffer());
      return kPngSignature.every((b, k) => head[k] === b);
    } catch (e) {
      return false;
    }
  }

  // A zip archive's first bytes (a local file header, or the end record
  // of an empty archive). A LEC file starts with its masked tag, never these.
  const kZipSignatures = [[0x50, 0x4b, 0x03, 0x04], [0x50, 0x4b, 0x05, 0x06]];
  async function isZip(file) {
    if (/\.zip$/i.test(file.name)) return true;
    try {
      const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
      return kZipSignatures.some((signature) => signature.every((b, k) => head[k] === b));
    } catch (e) {
      return false;
    }
  }

  // Files dropped on the page. A PNG is an edited image: dropped on the
  // image, it replaces it; elsewhere it is offered for the image shown,
  // and with no image shown the page says what a PNG is for. One zip
  // archive is a zip of changes, applied to the open file (changes.js,
  // through the event "vestrel-zip"). Anything else opens as a LEC file.
  async function dropped(files, onImage) {
    if (!files.length) return;
    if (files.length === 1 && (await isZip(files[0]))) {
      if (!vw || !state.file) {
        showDone(`${files[0].name}: a zip archive, not opened. Open a LEC file first; a zip of changes dropped ` +
                 "then is applied to it.");
      } else {
        document.dispatchEvent(new CustomEvent("vestrel-zip", { detail: files[0] }));
      }
      return;
    }
    const pngs = (await Promise.all(files.map(isPng))).filter(Boolean).length;
    if (!pngs) {
      openFile(files);
      return;
    }
    const [file] = files;
    const names = files.map((f) => f.name).join(", ");
    if (state.c < 0 || !vw) {
      showDone(`${names}: ${files.length === 1 ? "a PNG image" : "PNG images"}, not opened. ` +
               "Open a LEC file first; a PNG dropped then replaces the image shown.");
      return;
    }
    if (files.length > 1) {
      showEditError(`${names}: not put in, nor opened. Drop one PNG at a time: it replaces the image shown.`);
      return;
    }
    if (busy) {
      showEditError(`${file.name} was not put in: wait for the current work to end.`);
      return;
    }
    const slotName = text(vw._vw_image_name(state.c, state.t, state.i));
    if (onImage || confirm(`Put ${file.name} into the file as ${slotName}, the image shown?`)) {
      replaceImage(file);
    } else {
      showEditDone(`${file.name} was not put in; the file is as it was.`);
    }
  }

  // --- The list of costumes. ---

  const hasImages = (n) => {
    const c = state.costumes[n];
    return !!c && !c.error && c.valid_images > 0 && !state.failed.has(n);
  };

  function costumeWords(c) {
    const parts = [`room ${c.room}`, c.palette];
    if (c.error) return parts;
    parts.push(c.layout, plural(c.colors, "colour", "colours"));
    if (!c.valid_images) return parts.concat(["no images"]);
    return parts.concat([plural(c.tables_with_images, "table", "tables"), plural(c.valid_images, "image", "images")]);
  }

  // A list longer than this lays out only the rows near the view (style.css).
  const kLongList = 500;

  // The list of the costumes shown, from rows made by listRow (made
  // beforehand, a part at a time, for a file just opened) or made here.
  function buildList(rows) {
    thumbs.disconnect();
    thumbQueue.length = 0;
    state.rows = rows || state.costumes.map(listRow);
    const items = document.createDocumentFragment();
    for (const row of state.rows) {
      items.append(row.li);
      if (row.thumb.dataset.costume) thumbs.observe(row.thumb);
    }
    ui.list.replaceChildren(items);
    ui.list.classList.toggle("long", state.rows.length > kLongList);
    applyFilter();
  }

  // Costume c's row of the list: { li, thumb, what }. Its thumbnail is
  // drawn once it comes into view (buildList watches it).
  function listRow(c) {
    // The list is a listbox: one tab stop (the selected costume), the
    // arrow keys move inside it.
    const li = document.createElement("li");
    li.setAttribute("role", "option");
    li.tabIndex = -1;
    li.setAttribute("aria-selected", "false");
    const thumb = document.createElement("span");
    thumb.className = "thumb";
    const what = document.createElement("span");
    what.className = "what";
    const title = document.createElement("b");
    title.textContent = `Costume ${c.number}`;
    what.append(title);
    // The room of its images beside its name, as vestrel-export --list
    // gives it: the bytes they take, of those they may take.
    if (c.image_bytes) what.append(` · ${c.image_bytes.used}/${c.image_bytes.capacity} image bytes`);
    what.append(document.createElement("br"), costumeWords(c).join(" · "));
    if (c.error) {
      const why = document.createElement("span");
      why.className = "why";
      why.textContent = c.error;
      what.append(why);
    }
    li.append(thumb, what);
    // Not hasImages: the row may be made before its file is the one open.
    if (c.error || !c.valid_images) li.setAttribute("aria-disabled", "true");
    else thumb.dataset.costume = c.number;
    li.addEventListener("click", () => {
      if (!selectCostume(c.number)) return;
      li.focus({ preventScroll: true });
      // On a phone the list and the image are one above the other: the
      // image picked comes into view.
      if (matchMedia("(max-width: 760px)").matches) ui.viewerSection.scrollIntoView({ block: "start" });
    });
    li.dataset.search = [c.palette, c.layout || "", c.error || "", c.valid_images ? "" : "no images"]
      .join(" ").toLowerCase();
    return { li, thumb, what };
  }

  // A failed decode: the message takes the thumbnail's place.
  function markFailed(n, message) {
    state.failed.set(n, message);
    const row = state.rows[n];
    if (!row) return;
    row.li.setAttribute("aria-disabled", "true");
    const why = document.createElement("span");
    why.className = "why";
    why.textContent = message;
    row.what.append(why);
    thumbs.unobserve(row.thumb);
  }

  // Words of the filter, all of which must hold: a number, "c3" or
  // "costume 3" is a costume; "room 2" a room; "16 colours" (or colors),
  // "2 tables", "5 images" a count; any other word a part of the palette,
  // layout or message ("apal", "dott", "no images").
  const counts = [
    [/^colou?rs?$/, (c) => c.colors],
    [/^tables?$/, (c) => c.tables_with_images],
    [/^images?$/, (c) => c.valid_images],
  ];
  function matches(c, words, search) {
    for (let k = 0; k < words.length; k++) {
      const w = words[k], next = words[k + 1] || "";
      const count = /^\d+$/.test(w) && counts.find(([name]) => name.test(next));
      if ((w === "room" || w === "costume") && /^\d+$/.test(next)) {
        if ((w === "room" ? c.room : c.number) !== Number(next)) return false;
        k += 1;
      } else if (count) {
        if ((c.error ? -1 : count[1](c)) !== Number(w)) return false;
        k += 1;
      } else if (/^c?\d+$/.test(w)) {
        if (c.number !== Number(w.replace("c", ""))) return false;
      } else if (!search.includes(w)) {
        return false;
      }
    }
    return true;
  }

  function applyFilter() {
    const words = ui.filter.value.toLowerCase().trim().split(/\s+/).filter(Boolean);
    let shown = 0;
    state.costumes.forEach((c, n) => {
      const row = state.rows[n];
      row.li.hidden = !matches(c, words, row.li.dataset.search);
      shown += row.li.hidden ? 0 : 1;
    });
    markTabStop();
    const all = plural(state.costumes.length, "costume", "costumes");
    ui.filterCount.textContent = !words.length ? all
      : shown ? `${shown} of ${all}`
      : `0 of ${all}: none matches every word. Empty the filter (Esc in it) to see them all.`;
  }
  ui.filter.addEventListener("input", applyFilter);
  ui.filter.addEventListener("search", applyFilter);  // Esc empties the field

  // The costumes the list shows that can be selected, in order.
  const shownCostumes = () => state.costumes.map((c, n) => n).filter((n) => !state.rows[n].li.hidden && hasImages(n));

  // The list's one tab stop: the selected costume, or the first shown.
  function markTabStop() {
    const shownNow = shownCostumes();
    const stop = shownNow.includes(state.c) ? state.c : shownNow.length ? shownNow[0] : -1;
    state.rows.forEach((row, n) => { row.li.tabIndex = n === stop ? 0 : -1; });
  }

  // Up and Down in the list: the costume shown above or below; Home and
  // End: the first and the last shown. The other keys are the viewer's.
  ui.list.addEventListener("keydown", (e) => {
    if (busy || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const shownNow = shownCostumes();
    if (!shownNow.length) return;
    const k = shownNow.indexOf(state.c);
    let to;
    switch (e.key) {
      case "ArrowDown": to = k < 0 ? shownNow.find((n) => n > state.c) : shownNow[k + 1]; break;
      case "ArrowUp": to = k < 0 ? shownNow.filter((n) => n < state.c).pop() : shownNow[k - 1]; break;
      case "Home": to = shownNow[0]; break;
      case "End": to = shownNow[shownNow.length - 1]; break;
      default: return;
    }
    e.preventDefault();
    e.stopPropagation();
    if (to !== undefined) selectCostume(to);
    focusSelectedRow();
  });

  function focusSelectedRow() {
    const row = state.rows[state.c];
    if (row && !row.li.hidden) row.li.focus({ preventScroll: true });
  }

  // Thumbnails are decoded when their row comes into view, a few at a time.
  const thumbQueue = [];
  let thumbsPending = false;
  const thumbs = new IntersectionObserver((entries) => {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      thumbs.unobserve(entry.target);
      thumbQueue.push(Number(entry.target.dataset.costume));
    }
    if (thumbQueue.length && !thumbsPending) {
      thumbsPending = true;
      setTimeout(drawThumbs, 0);
    }
  }, { root: null, rootMargin: "200px" });

  function drawThumbs() {
    const until = performance.now() + 12;
    while (thumbQueue.length && performance.now() < until && !busy) {
      const n = thumbQueue.shift();
      const d = detailOf(n);
      if (!d) continue;
      const table = d.tables[0], slot = table.slots[0];
      const canvas = imageCanvas(n, table.table, slot, transparentIndex());
      if (canvas) state.rows[n].thumb.replaceChildren(canvas);
    }
    thumbsPending = thumbQueue.length > 0;
    if (thumbsPending) setTimeout(drawThumbs, busy ? 200 : 0);
  }

  // --- Costumes, tables and images from the module. ---

  function detailOf(n) {
    if (state.details.has(n)) return state.details.get(n);
    if (state.failed.has(n)) return null;
    const pointer = vw._vw_costume(n);
    if (!pointer) {
      markFailed(n, lastError());
      return null;
    }
    const d = JSON.parse(text(pointer));
    state.details.set(n, d);
    return d;
  }

  // A canvas of the slot's pixels at 1x, or null (the reason shown).
  function imageCanvas(n, table, slot, transparent) {
    if (!vw._vw_pixels(n, table, slot.slot, transparent)) {
      showError(lastError());
      return null;
    }
    const rgba = takeBytes();
    const canvas = document.createElement("canvas");
    canvas.width = slot.width;
    canvas.height = slot.height;
    canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), slot.width, slot.height), 0, 0);
    return canvas;
  }

  const transparentIndex = () => Number(ui.transparent.value);

  function selectedPixels(table, slot) {
    const key = `${table}/${slot.slot}`;
    if (!state.pixels.has(key)) state.pixels.set(key, imageCanvas(state.c, table, slot, transparentIndex()));
    return state.pixels.get(key);
  }

  // --- The selection, and the viewer's moves. ---

  const currentTable = () => state.details.get(state.c).tables.find((x) => x.table === state.t);
  // The slot shown: its offsets and size.
  const currentSlot = () => currentTable().slots.find((x) => x.slot === state.i);

  // Selects costume n at its first table with images and that table's
  // first valid slot, or at (table, slot) when it has them. False when
  // the costume has nothing to show.
  function selectCostume(n, table, slot) {
    if (!hasImages(n)) return false;
    const d = detailOf(n);
    if (!d) {
      showCostumeError(n);
      return false;
    }
    if (n !== state.c) {
      state.pixels.clear();
      ui.costumeError.hidden = true;
    }
    const t = d.tables.find((x) => x.table === table) || d.tables[0];
    const s = t.slots.find((x) => x.slot === slot) || t.slots[0];
    const tableChanged = n !== state.c || t.table !== state.t;
    state.c = n;
    state.t = t.table;
    state.i = s.slot;
    show(tableChanged);
    return true;
  }

  function showCostumeError(n) {
    ui.costumeError.textContent = `Costume ${n}: ${state.failed.get(n)}`;
    ui.costumeError.hidden = false;
  }

  // Page Down and Page Up: the next costume with images in that direction.
  // Only the costumes the filter shows count.
  function moveCostume(step) {
    for (let n = state.c + step; n >= 0 && n < state.costumes.length; n += step) {
      if (!state.rows[n].li.hidden && selectCostume(n)) return true;
    }
    return false;
  }

  // Up and Down: the next table with images, up to the higher numbers.
  function moveTable(step) {
    const tables = state.details.get(state.c).tables;
    const k = tables.findIndex((x) => x.table === state.t) + step;
    return k >= 0 && k < tables.length && selectCostume(state.c, tables[k].table);
  }

  // Right and Left: the next valid image of the table.
  function moveImage(step) {
    const slots = currentTable().slots;
    const k = slots.findIndex((x) => x.slot === state.i) + step;
    return k >= 0 && k < slots.length && selectCostume(state.c, state.t, slots[k].slot);
  }

  function selectFirst() {
    state.c = -1;
    if (moveCostume(+1)) return;
    ui.shown.hidden = true;
    ui.costumeError.textContent = state.costumes.length ? "The file has no costume with images" : "The file has no costumes";
    ui.costumeError.hidden = false;
  }

  function selectFromAddress() {
    const m = /^#c(\d+)\/t(\d+)\/i(\d+)$/.exec(location.hash);
    return !!m && selectCostume(Number(m[1]), Number(m[2]), Number(m[3]));
  }
  window.addEventListener("hashchange", () => {
    if (state.c >= 0 && !busy) selectFromAddress();
  });

  const fieldOf = (element) => (element && element.closest ? element.closest("input, select, textarea") : null);

  document.addEventListener("keydown", (e) => {
    if (state.c < 0 || busy || e.altKey || e.ctrlKey || e.metaKey) return;
    if (fieldOf(e.target)) {
      // Esc gives the keys back to the viewer (in the filter, once it is
      // empty: the first Esc empties it).
      if (e.key === "Escape" && !(e.target === ui.filter && ui.filter.value)) {
        e.preventDefault();
        ui.viewer.focus();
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
  ui.viewer.addEventListener("pointerdown", (e) => {
    swipe = e.pointerType !== "mouse" && e.isPrimary ? { id: e.pointerId, x: e.clientX, y: e.clientY } : null;
  });
  ui.viewer.addEventListener("pointercancel", () => { swipe = null; });
  ui.viewer.addEventListener("pointerup", (e) => {
    if (!swipe || e.pointerId !== swipe.id) return;
    const dx = e.clientX - swipe.x, dy = e.clientY - swipe.y;
    swipe = null;
    if (state.c < 0 || busy || Math.abs(dx) < 30 || Math.abs(dx) < 2 * Math.abs(dy)) return;
    moveImage(dx < 0 ? +1 : -1);
  });

  // While a field has the focus, the viewer's keys are the field's: a hint
  // says so, as a key that does nothing would otherwise puzzle (not on a
  // touch screen, where there are no such keys).
  document.addEventListener("focusin", (e) => {
    const field = fieldOf(e.target);
    const label = field && field !== ui.file && !touchScreen() && field.closest("label");
    ui.keyHint.hidden = !label || state.c < 0;
    if (label) ui.keyHint.textContent = `Keys go to the ${label.firstChild.textContent.trim()} field; Esc gives them back to the viewer.`;
  });
  document.addEventListener("focusout", (e) => {
    if (!fieldOf(e.relatedTarget)) ui.keyHint.hidden = true;
  });

  // The skip link moves the focus itself: following it would put "#main"
  // in the address, which records the image shown.
  document.querySelector("a.skip").addEventListener("click", (e) => {
    e.preventDefault();
    ui.main.focus();
  });

  // A control disabled while the page works, or replaced when the view is
  // drawn again, drops the focus to the page's body; this gives it back:
  // to the control again, or to what took its place.
  function restoreFocus(had, inList) {
    const now = document.activeElement;
    if (now && now !== document.body) return;
    if (inList) focusSelectedRow();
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
    if ((box.right - box.left) * zoom > kCanvasLimit || (box.bottom - box.top) * zoom > kCanvasLimit) {
      box = { left: Math.min(slot.x, 0) - m, top: Math.min(slot.y, 0) - m,
              right: Math.max(slot.x + slot.width, 1) + m, bottom: Math.max(slot.y + slot.height, 1) + m };
    }
    return box;
  }

  function drawStage() {
    const d = state.details.get(state.c), table = currentTable();
    const slot = table.slots.find((x) => x.slot === state.i);
    let zoom = Number(ui.zoom.value);
    let box = stageBox(d, slot, zoom);
    while (zoom > 1 && Math.max(box.right - box.left, box.bottom - box.top) * zoom > kCanvasLimit) box = stageBox(d, slot, --zoom);
    const width = (box.right - box.left) * zoom, height = (box.bottom - box.top) * zoom;
    const canvas = ui.stage;
    if (width > kCanvasLimit || height > kCanvasLimit) {
      canvas.width = canvas.height = 0;
      showError(`The image is ${slot.width} x ${slot.height} pixels, too large to draw here; its files can be saved.`);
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
    const pixels = selectedPixels(state.t, slot);
    const left = (slot.x - box.left) * zoom, top = (slot.y - box.top) * zoom;
    if (pixels) {
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(pixels, left, top, slot.width * zoom, slot.height * zoom);
    }
    // Where the image and the crosshair lie on the canvas, for whoever
    // checks its pixels.
    canvas.dataset.left = left;
    canvas.dataset.top = top;
    canvas.dataset.zoom = zoom;
    canvas.dataset.cx = cx;
    canvas.dataset.cy = cy;
    // A sideways swipe changes the image unless the image is wider than
    // its frame, which the swipe then scrolls.
    ui.viewer.classList.toggle("swipe", ui.viewer.scrollWidth <= ui.viewer.clientWidth);
    canvas.setAttribute("aria-label", `Costume ${state.c}, table ${state.t}, image ${state.i}, at ${zoom}x`);
  }

  function showData(d, table, slot) {
    const set = (field, value) => { ui.data[field].textContent = String(value); };
    // Numbers as the files name them, with the last one: "0 (last 6)".
    set("costume", `${state.c} (last ${state.costumes.length - 1})`);
    set("colors", d.colors);
    set("table", state.t);
    set("image", `${state.i} (last ${table.last})`);
    set("x", slot.x);
    set("y", slot.y);
    set("width", slot.width);
    set("height", slot.height);
    set("layout", d.layout);
    // The image space of the costume, as vestrel-export --list gives it.
    const space = state.costumes[state.c].image_bytes;
    set("space", `${space.used} of ${space.capacity} (${space.capacity - space.used} free)`);
  }

  // The costume's colours, each a button that makes it the transparent
  // one (pressed); the pressed one, pressed again, makes none transparent.
  // One tab stop: Left, Right, Home and End move among them.
  function showSwatches(d) {
    const clear = transparentIndex(), focused = ui.swatches.contains(document.activeElement)
      ? Number(document.activeElement.dataset.index) : -1;
    ui.swatches.replaceChildren(...d.swatches.map(([r, g, b], k) => {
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
    const swatches = ui.swatches.children;
    const stop = swatches[focused >= 0 && focused < swatches.length ? focused : clear >= 0 && clear < swatches.length ? clear : 0];
    if (stop) {
      stop.tabIndex = 0;
      if (focused >= 0) stop.focus({ preventScroll: true });
    }
  }
  ui.swatches.addEventListener("click", (e) => {
    const swatch = e.target.closest(".swatch");
    if (!swatch) return;
    const k = Number(swatch.dataset.index);
    setTransparent(k === transparentIndex() ? noTransparent : k);
  });
  ui.swatches.addEventListener("keydown", (e) => {
    const swatches = Array.from(ui.swatches.children), k = swatches.indexOf(document.activeElement);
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
    const hadFocus = ui.frames.contains(document.activeElement);
    ui.framesTable.textContent = String(table.table);
    ui.frames.replaceChildren(...table.slots.map((slot) => {
      const button = thumbnailButton(table.table, slot, slot.slot, `Image ${slot.slot}`,
        () => selectCostume(state.c, table.table, slot.slot));
      button.dataset.slot = slot.slot;
      return button;
    }));
    // The frame buttons are new: the focus goes to the image shown.
    if (hadFocus) {
      const current = Array.from(ui.frames.children).find((b) => Number(b.dataset.slot) === state.i);
      if (current) current.focus({ preventScroll: true });
    }
  }

  // Every table with images, as its first image and its number: the
  // tables by mouse and touch, as Up and Down by keys.
  function showTables(d) {
    const hadFocus = ui.tables.contains(document.activeElement);
    ui.tables.replaceChildren(...d.tables.map((table) => {
      const button = thumbnailButton(table.table, table.slots[0], table.table, `Table ${table.table}`,
        () => selectCostume(state.c, table.table));
      button.dataset.table = table.table;
      return button;
    }));
    for (const button of ui.tables.children) {
      button.setAttribute("aria-current", String(Number(button.dataset.table) === state.t));
      if (hadFocus && Number(button.dataset.table) === state.t) button.focus({ preventScroll: true });
    }
  }

  function markFrame() {
    for (const button of ui.frames.children) {
      button.setAttribute("aria-current", String(Number(button.dataset.slot) === state.i));
    }
  }

  function markRow() {
    state.rows.forEach((row, n) => row.li.setAttribute("aria-selected", String(n === state.c)));
    markTabStop();
    if (ui.list.contains(document.activeElement)) focusSelectedRow();
    const row = state.rows[state.c];
    if (!row || row.li.hidden) return;
    // Keeps the row in view inside the list alone, not the page.
    const list = ui.list, top = row.li.offsetTop - list.offsetTop, bottom = top + row.li.offsetHeight;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  }

  function show(tableChanged) {
    const d = state.details.get(state.c), table = currentTable();
    const slot = table.slots.find((x) => x.slot === state.i);
    ui.shown.hidden = false;
    showError("");
    drawStage();
    showData(d, table, slot);
    showSwatches(d);
    if (tableChanged) {
      showTables(d);
      showFrames(table);
      startAnimation();
    }
    markFrame();
    markRow();
    ui.saveSheet.disabled = ui.saveSheetData.disabled = busy || !vw._vw_has_sheet(state.c);
    history.replaceState(null, "", `#c${state.c}/t${state.t}/i${state.i}`);
  }

  ui.zoom.addEventListener("change", () => {
    if (state.c < 0) return;
    drawStage();
    startAnimation();
  });
  // The core's constants where the HTML shows them: the frame-rate field's
  // range and first value, and the texts marked data-fact="name" (a key of
  // the facts, "a.b" inside an object).
  function applyFacts() {
    const fps = facts.frames_per_second;
    Object.assign(ui.fps, { min: String(fps.min), max: String(fps.max), value: String(fps.default) });
    for (const element of document.querySelectorAll("[data-fact]")) {
      const value = element.dataset.fact.split(".").reduce((o, key) => (o ? o[key] : undefined), facts);
      if (value === undefined) throw new Error(`the module states no fact ${element.dataset.fact}`);
      element.textContent = String(value);
    }
  }

  // The transparent colour: "none" and the colour-map indices, set at
  // first to the exporter's default (the module gives them all, and the
  // value that stands for none).
  let noTransparent = null;
  function fillTransparent() {
    const range = facts.transparent_index;
    noTransparent = range.none;
    ui.transparent.replaceChildren(new Option("none", String(noTransparent)),
      ...Array.from({ length: range.max - range.min + 1 }, (_, k) => new Option(String(range.min + k), String(range.min + k))));
    ui.transparent.value = String(range.default);
  }
  function setTransparent(k) {
    ui.transparent.value = String(k);
    transparencyChanged();
  }
  // Everything drawn follows the setting: the image, the tables and frames,
  // the animation and the thumbnails of the list (drawn again as they come
  // into view).
  function transparencyChanged() {
    document.dispatchEvent(new Event("vestrel-transparent"));
    if (state.c < 0) return;
    state.pixels.clear();
    show(true);
    state.costumes.forEach((c, n) => {
      if (hasImages(n) && state.rows[n].thumb.firstChild) thumbs.observe(state.rows[n].thumb);
    });
  }
  ui.transparent.addEventListener("change", transparencyChanged);

  // --- The animation: the table's frames on the costume's cell, lined up
  // on the reference point as in the GIF files, at the GIF's delay. ---

  let animation = null;

  // The field's frame rate, the default when it holds none in the range.
  const framesPerSecond = () => vw._vw_frame_rate(Number(ui.fps.value));
  // The GIF files' delay between frames, in milliseconds.
  const frameDelayMs = (fps) => vw._vw_frame_delay_ms(fps);

  function stopAnimation() {
    if (animation) clearTimeout(animation.timer);
    animation = null;
  }

  function startAnimation() {
    stopAnimation();
    const d = state.details.get(state.c), table = currentTable();
    const cell = d.cell;
    let zoom = Number(ui.zoom.value);
    while (zoom > 1 && Math.max(cell.width, cell.height) * zoom > kCanvasLimit) --zoom;
    const canvas = ui.animation;
    if (cell.width * zoom > kCanvasLimit || cell.height * zoom > kCanvasLimit) {
      canvas.width = canvas.height = 0;
      return;
    }
    canvas.width = cell.width * zoom;
    canvas.height = cell.height * zoom;
    animation = { table, zoom, frame: 0, timer: 0, costume: state.c };
    drawAnimationFrame();
  }

  function drawAnimationFrame() {
    if (!animation || animation.costume !== state.c) return;
    const { table, zoom } = animation, cell = state.details.get(state.c).cell;
    const slot = table.slots[animation.frame % table.slots.length];
    const ctx = ui.animation.getContext("2d");
    checkerboard(ctx, ui.animation.width, ui.animation.height);
    const pixels = selectedPixels(table.table, slot);
    if (pixels) {
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(pixels, (cell.origin_x + slot.x) * zoom, (cell.origin_y + slot.y) * zoom,
                    slot.width * zoom, slot.height * zoom);
    }
    ui.animation.dataset.slot = slot.slot;
    const playing = ui.play.getAttribute("aria-pressed") === "true";
    ui.frameBack.disabled = ui.frameNext.disabled = playing;
    if (playing) {
      animation.timer = setTimeout(() => {
        if (!animation) return;
        animation.frame = (animation.frame + 1) % table.slots.length;
        drawAnimationFrame();
      }, frameDelayMs(framesPerSecond()));
    }
  }

  ui.play.addEventListener("click", () => {
    const playing = ui.play.getAttribute("aria-pressed") !== "true";
    ui.play.setAttribute("aria-pressed", String(playing));
    ui.play.textContent = playing ? "Pause" : "Play";
    if (animation) {
      clearTimeout(animation.timer);
      drawAnimationFrame();
    }
  });
  // A paused animation steps frame by frame.
  function stepFrame(step) {
    if (!animation || ui.play.getAttribute("aria-pressed") === "true") return;
    const count = animation.table.slots.length;
    animation.frame = (animation.frame + step + count) % count;
    drawAnimationFrame();
  }
  ui.frameBack.addEventListener("click", () => stepFrame(-1));
  ui.frameNext.addEventListener("click", () => stepFrame(+1));

  ui.fps.addEventListener("change", () => {
    ui.fps.value = String(framesPerSecond());
    if (animation) {
      clearTimeout(animation.timer);
      drawAnimationFrame();
    }
  });

  // --- Saving. ---

  function download(name, blob) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    a.hidden = true;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const types = { png: "image/png", gif: "image/gif", json: "application/json" };

  // Saves the file the module just made, or shows why it could not; true
  // when it saved.
  function saveMade(ok) {
    if (!ok) {
      showError(`Not saved: ${lastError()}`);
      return false;
    }
    const name = text(vw._vw_bytes_name());
    const bytes = takeBytes();
    download(name, new Blob([bytes], { type: types[name.split(".").pop()] || "application/octet-stream" }));
    showDone(`Saved ${name} (${plural(bytes.length, "byte", "bytes")}).`);
    return true;
  }

  // The new file made for Save all, or why not.
  function saveMadeNot(ok) {
    if (!ok) showError(`Not saved: ${lastError()}`);
    return ok;
  }

  ui.saveImage.addEventListener("click", () => saveMade(vw._vw_save_image(state.c, state.t, state.i, transparentIndex())));
  ui.saveGif.addEventListener("click", () =>
    saveMade(vw._vw_save_animation(state.c, state.t, transparentIndex(), framesPerSecond())));
  ui.saveSheet.addEventListener("click", () => saveMade(vw._vw_save_sheet(state.c, transparentIndex())));
  ui.saveSheetData.addEventListener("click", () => saveMade(vw._vw_save_sheet_data(state.c, framesPerSecond())));

  function setSaving(on) {
    for (const b of [ui.open, ui.saveImage, ui.saveGif, ui.saveSheet, ui.saveSheetData, ui.saveAll, ui.replaceImage]) {
      b.disabled = on;
    }
    ui.saveLec.disabled = on || !state.edited;
    ui.undo.disabled = on || !state.edited || !vw || !vw._vw_undo_steps();
    if (!on && state.c >= 0) ui.saveSheet.disabled = ui.saveSheetData.disabled = !vw._vw_has_sheet(state.c);
  }

  // --- Replacing images: vestrel-import in the page. ---

  // Puts the PNG file into the file open as the image shown, with the
  // images replaced before (the module imports them all into the file as
  // it was opened, so the file saved is vestrel-import's). The page then
  // shows the new file at the same image; a refused PNG changes nothing.
  async function replaceImage(file) {
    if (busy || state.c < 0) return;
    const had = document.activeElement;
    const { c, t, i } = state;
    const slotName = text(vw._vw_image_name(c, t, i));
    const before = currentSlot();
    busy = true;
    setSaving(true);
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const data = vw._vw_alloc(bytes.length);
      if (!data) {
        showEditError(`${file.name} was not put in: ${failure(vw._vw_no_memory()).message}`);
        return;
      }
      vw.HEAPU8.set(bytes, data);
      // The module takes the bytes over, also when it refuses them.
      if (!vw._vw_replace_image(c, t, i, data, bytes.length, transparentIndex())) {
        showEditError(`${file.name} was not put in as ${slotName}; the file is as it was. ${lastError().replace(/\n/g, " ")}`);
        return;
      }
      showReplaced(c, t, i);
      // A PNG of another size changes the image's size: said, as it moves
      // the image against the others of its table.
      const after = state.c === c && state.t === t && state.i === i ? currentSlot() : null;
      const resized = after && (after.width !== before.width || after.height !== before.height)
        ? ` ${slotName} is now ${after.width} x ${after.height} pixels, was ${before.width} x ${before.height}.` : "";
      showEditDone(`${file.name} put in as ${slotName}: ${text(vw._vw_replaced_summary()).trim().replace(/\n/g, "; ")}.` +
                   `${resized} “Save LEC file” saves the file.`);
    } catch (e) {
      showEditError(`${file.name} was not put in: ${e && e.message ? e.message : e}`);
    } finally {
      busy = false;
      setSaving(false);
      restoreFocus(had, false);
    }
  }
  // The module put images into the file (a replacement, changes applied,
  // or one undone): the page lists and shows anew only the costumes that
  // changed, and shows image (c, t, i) (or the first), marked as changed.
  function showReplaced(c, t, i) {
    // Save all makes the new file's bytes when it starts.
    state.fileStale = true;
    state.edited = vw._vw_replaced_count() > 0 || vw._vw_undo_steps() > 0;
    state.unsaved = state.edited;
    markChanged();
    stopAnimation();
    for (const n of JSON.parse(text(vw._vw_changed_costumes()))) {
      state.costumes[n] = JSON.parse(text(vw._vw_costume_row(n)));
      state.details.delete(n);
      state.failed.delete(n);
      const old = state.rows[n], row = listRow(state.costumes[n]);
      if (old) {
        thumbs.unobserve(old.thumb);
        old.li.replaceWith(row.li);
      }
      state.rows[n] = row;
      if (row.thumb.dataset.costume) thumbs.observe(row.thumb);
      if (n === state.c) state.pixels.clear();
    }
    applyFilter();
    const at = state.c;
    state.c = state.t = state.i = -1;
    if (!selectCostume(c, t, i) && !selectCostume(at)) selectFirst();
    document.dispatchEvent(new Event("vestrel-file"));
  }
  ui.replaceImage.addEventListener("click", () => ui.replaceFile.click());
  ui.replaceFile.addEventListener("change", () => {
    const [file] = ui.replaceFile.files;
    ui.replaceFile.value = "";
    if (file) replaceImage(file);
  });
  ui.undo.addEventListener("click", () => {
    if (busy || !vw._vw_undo_replacement()) return;
    const { c, t, i } = state;
    showReplaced(c, t, i);
    const summary = text(vw._vw_replaced_summary()).trim().replace(/\n/g, "; ");
    showEditDone(`The last replacement was undone: ${summary || `${state.name} is as it was opened`}.`);
    setSaving(false);
  });
  ui.saveLec.addEventListener("click", () => {
    if (!saveMade(vw._vw_save_lec())) return;
    state.unsaved = false;
    markChanged();
  });

  // The zip's name and the folder that holds its files: as vestrel-export
  // names a file's folder.
  const fileStem = () => withString(state.name, (name) => text(vw._vw_folder_name(name)));

  // "Save all": what vestrel-export FILE --sheet --gif --html writes, in one
  // zip archive whose files sit in one folder named after the file. Workers
  // make its files, one a core (pageWorker), so that the page stays
  // responsive however large the file; its progress shows, and Cancel ends
  // them all.
  let saving = null;  // the run of Save all, while it goes: { cancel }

  // The workers Save all starts: one a core the browser reports, at least
  // one. window.vestrelWorkers, when set, says how many (a test's hook, as
  // a test machine has the cores it has). Each holds the whole file in its
  // module: no more than kWorkersMemory of files in all, and no more
  // workers than costumes.
  const kWorkersMemory = 1 << 30;
  function workerCount() {
    const cores = Math.floor(Number(window.vestrelWorkers || navigator.hardwareConcurrency)) || 1;
    const room = Math.floor(kWorkersMemory / Math.max(state.file.size, 1));
    return Math.max(1, Math.min(cores, window.vestrelWorkers ? cores : room, state.costumes.length));
  }

  async function saveAll() {
    if (busy || !state.file) return;
    if (state.fileStale) {
      if (!saveMadeNot(vw._vw_save_lec())) return;
      state.file = new File([takeBytes()], state.name);
      state.fileStale = false;
    }
    const had = document.activeElement;
    busy = true;
    setSaving(true);
    showError("");
    showProgress(0, "Saving all: starting…", true);
    ui.cancel.focus({ preventScroll: true });
    const name = fileStem() + ".zip", folder = fileStem();
    try {
      // The survey of the file as it is now: a file replaced since it was
      // opened (images put in) is packed anew by the page's module.
      if (!state.survey || state.survey.file !== state.file) {
        vw._vw_survey();
        state.survey = { file: state.file, parts: [takeBytes()] };
      }
      const result = await runInWorkers({ file: state.file, name: state.name, survey: state.survey.parts,
                                          transparent: transparentIndex(), fps: framesPerSecond() }, folder);
      if (result.cancelled) {
        showStatus("Save all cancelled: nothing was saved.");
      } else if (result.failed !== undefined) {
        showError(`Not saved: ${result.failed}`);
      } else {
        download(name, result.zip);
        showDone(`Saved ${name}: ${plural(result.files, "file", "files")} in the folder ${folder}.`);
        if (result.status !== 0) showError(result.failures || "Some files could not be made.");
      }
    } finally {
      // The focus, on Cancel while the run went, goes back where it was.
      const onCancel = ui.progress.contains(document.activeElement);
      busy = false;
      setSaving(false);
      showProgress(null);
      if (onCancel) document.activeElement.blur();
      restoreFocus(had, false);
    }
  }

  // A worker made of the page's own script, given job: onProgress(data)
  // for each message that is not its last; result, a promise of its last
  // ({ failed } when it failed, { cancelled } when end() ended it first);
  // post(message) sends it more; end(result) ends it.
  let workerUrl = null;  // the page's script as a worker's, made once: it holds the module, megabytes
  function startWorker(job, onProgress) {
    workerUrl = workerUrl || URL.createObjectURL(new Blob([pageScript], { type: "text/javascript" }));
    const worker = new Worker(workerUrl);
    let resolve, ended = false;
    const result = new Promise((r) => { resolve = r; });
    const end = (last) => {
      if (ended) return;
      ended = true;
      worker.terminate();
      resolve(last);
    };
    worker.onmessage = ({ data }) => {
      if (data.last) end(data);
      else onProgress(data);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      end({ failed: e.message || "the page could not start its worker" });
    };
    worker.postMessage(job);
    return { result, end, post: (message, transfer) => worker.postMessage(message, transfer || []) };
  }

  // Runs Save all in workers: each exports a share of the costumes (worker
  // k the costumes k, k + n, ...) and sends each costume's files with what
  // the run left of it; the page hands the files on in costume order, as
  // one run writes them, to one more worker that packs the zip (its
  // checksums and compression would hold the page). The first worker then
  // takes every costume's outcome and writes index.json and index.html.
  // Resolves with { zip, files, status, failures }, { failed } or
  // { cancelled }.
  function runInWorkers(job, folder) {
    return new Promise((resolve) => {
      const n = workerCount();
      const workers = [];
      let over = false;
      const end = (result) => {
        if (over) return;
        over = true;
        for (const w of workers) w.end({ cancelled: true });
        saving = null;
        resolve(result);
      };
      saving = { cancel: () => end({ cancelled: true }) };
      const packer = startWorker({ pack: folder }, () => {});
      workers.push(packer);
      packer.result.then((packed) => failed(packed));
      const pack = (files) => packer.post({ files }, files.map(([, bytes]) => bytes.buffer));
      const pending = new Map(), outcomes = [], failures = [];
      let total = null, next = 0, finishing = false;
      const finish = () => {
        finishing = true;
        showProgress(1, "Saving all: packing the zip…", true);
        workers[1].post({ finish: outcomes });
      };
      // The costumes come in any order; their files go on in costume order.
      const costumeDone = (data) => {
        total = data.total;
        pending.set(data.costume, data);
        for (let c; (c = pending.get(next)) !== undefined; next += 1) {
          pending.delete(next);
          pack(c.files);
          outcomes.push(c.outcome);
          failures.push(...c.failures);
        }
        showProgress(total ? next / total : 1, `Saving all: costume ${next} of ${total}`, true);
        if (next === total && !finishing) finish();
      };
      const failed = (last) => {
        if (last.cancelled || over) return true;
        if (last.failed !== undefined) end({ failed: last.failed });
        return last.failed !== undefined;
      };
      for (let share = 0; share < n; share++) {
        const worker = startWorker({ ...job, share, shares: n }, (data) => {
          if (data.costume !== undefined) costumeDone(data);
          else if (data.total === 0 && share === 0 && !finishing) { total = 0; finish(); }
        });
        workers.push(worker);
        worker.result.then(async (last) => {
          // The others end once their share is done; the first finishes.
          if (failed(last) || share !== 0) return;
          pack(last.files);
          failures.push(...last.failures);
          packer.post({ end: true });
          const packed = await packer.result;
          if (failed(packed)) return;
          end({ zip: packed.zip, files: packed.files, status: last.status, failures: runFailureLines(failures) });
        });
      }
    });
  }

  ui.cancel.addEventListener("click", () => {
    if (saving) saving.cancel();
    else if (opening) opening.cancel();
  });
  ui.saveAll.addEventListener("click", saveAll);

  // The failures of a run, one line each.
  function runFailureLines(failures) {
    return failures.map((f) => (f.costume >= 0 ? `costume ${f.costume}: ${f.message}` : f.message)).join("\n");
  }

  // The page's workers: each its own module, into which it reads the file
  // given (the page's module keeps serving the page). Given { open }, it
  // surveys the file, its progress sent every 50 ms, and sends the survey
  // packed in parts (vw_opening_survey). Given a share of Save all, it opens the
  // file with the survey the page gave, runs the exporter over its
  // costumes and sends each costume's files, failures and outcome; the
  // first worker then takes { finish } (every costume's outcome, in order)
  // and sends index.json and index.html. Its last message has last set.
  function pageWorker() {
    const messages = [];
    let waiting = null;
    const nextMessage = () => new Promise((resolve) => {
      if (messages.length) resolve(messages.shift());
      else waiting = resolve;
    });
    self.onmessage = ({ data }) => {
      if (waiting) {
        const w = waiting;
        waiting = null;
        w(data);
      } else {
        messages.push(data);
      }
    };
    const last = (message, transfer) => self.postMessage({ last: true, ...message }, transfer || []);
    (async () => {
      const job = await nextMessage();
      try {
        if (job.pack !== undefined) return last(await packZip(job.pack, nextMessage));
        const vw = await createVestrel({ print: (line) => console.log(line), printErr: (line) => console.warn(line) });
        const message = (pointer) => JSON.parse(vw.UTF8ToString(pointer)).message;
        const file = job.open || job.file;
        let data;
        try {
          data = await readIntoModule(vw, file);
        } catch (e) {
          if (!(e instanceof DOMException)) throw e;
          return last({ failed: message(unreadable(vw, e)) });
        }
        if (!data) return last({ failed: message(vw._vw_no_memory()) });
        const size = vw.lengthBytesUTF8(job.name) + 1, name = vw._malloc(size);
        vw.stringToUTF8(job.name, name, size);
        const takeBytes = () => {
          const at = vw._vw_bytes();
          const copy = vw.HEAPU8.slice(at, at + vw._vw_bytes_size());
          vw._vw_drop_bytes();
          return copy;
        };
        if (job.open) {
          const count = vw._vw_open_begin(data, file.size, name);
          vw._free(name);
          if (count < 0) return last({ failed: message(vw._vw_error()) });
          let shown = performance.now();
          self.postMessage({ done: 0, count });
          for (let done; (done = vw._vw_open_step(50)) >= 0;) {
            if (performance.now() - shown > 50) {
              self.postMessage({ done, count });
              shown = performance.now();
            }
          }
          // The survey in parts of job.part costumes, which the page takes
          // over and lists one at a time.
          const survey = [];
          for (let first = 0; first < count; first += job.part) {
            vw._vw_opening_survey(first, job.part);
            survey.push(takeBytes());
          }
          vw._vw_open_cancel();
          return last({ survey }, survey.map((part) => part.buffer));
        }
        // Opened with the page's survey, taken over as the page takes it.
        const count = vw._vw_open_load(data, file.size, name);
        vw._free(name);
        if (count < 0 || !job.survey.every((part) => takeSurvey(vw, part)) || !vw._vw_open_finish()) {
          return last({ failed: message(vw._vw_error()) });
        }
        let files = [];
        vw.onRunFile = (file, bytes) => {
          files.push([file, bytes]);
          return true;
        };
        const failures = () => JSON.parse(vw.UTF8ToString(vw._vw_run_new_failures()));
        const total = vw._vw_run_start(job.transparent, job.fps, job.share, job.shares);
        if (total < 0) {
          const told = runFailureLines(failures());
          return last({ failed: told || message(vw._vw_error()) });
        }
        self.postMessage({ total });
        for (let costume; (costume = vw._vw_run_next_costume()) >= 0;) {
          vw._vw_run_next();
          const outcome = vw.UTF8ToString(vw._vw_run_outcome(costume));
          self.postMessage({ costume, total, files, outcome, failures: failures() }, files.map(([, b]) => b.buffer));
          files = [];
        }
        if (job.share !== 0) return last({});
        // The first worker finishes the run of them all.
        const { finish } = await nextMessage();
        vw._vw_run_start(job.transparent, job.fps, 0, 1);
        failures();
        for (const outcome of finish) {
          const taken = (() => {
            const size = vw.lengthBytesUTF8(outcome) + 1, p = vw._malloc(size);
            vw.stringToUTF8(outcome, p, size);
            try {
              return vw._vw_run_take(p);
            } finally {
              vw._free(p);
            }
          })();
          if (!taken) return last({ failed: message(vw._vw_error()) });
        }
        const status = vw._vw_run_finish();
        last({ files, status, failures: JSON.parse(vw.UTF8ToString(vw._vw_run_failures())) },
             files.map(([, b]) => b.buffer));
      } catch (e) {
        last({ failed: e && e.message ? e.message : String(e) });
      }
    })();
  }

  // The zip of Save all, in the packer's worker: the files of each message
  // ({ files: [[name, bytes], ...] }) in the folder, in the order they
  // come, until { end }. Images and animations stored as they are, being
  // compressed already; the documents deflated.
  async function packZip(folder, nextMessage) {
    const parts = [];
    let zipError = null, files = 0;
    const zip = new fflate.Zip((error, chunk) => {
      if (error) zipError = error;
      else parts.push(chunk);
    });
    for (let message; !(message = await nextMessage()).end;) {
      for (const [file, bytes] of message.files) {
        const path = `${folder}/${file}`;
        const entry = /\.(png|gif)$/.test(file) ? new fflate.ZipPassThrough(path) : new fflate.ZipDeflate(path, { level: 6 });
        zip.add(entry);
        entry.push(bytes, true);
        files += 1;
      }
      if (zipError) return { failed: zipError.message || String(zipError) };
    }
    zip.end();
    if (zipError) return { failed: zipError.message || String(zipError) };
    return { zip: new Blob(parts, { type: "application/zip" }), files };
  }

  // For the benchmark (bench/web_bench.py), which times the page's own
  // reading and the module's loader and decoder.
  window.vestrelPage = { started, module: () => vw, readIntoModule: (file) => readIntoModule(vw, file) };
  // For the page's other scripts (changes.js): what they share with this one.
  window.vestrelPage.parts = {
    state, text, failure, lastError, withString, takeBytes, download, plural, showError, showDone, showStatus,
    clearErrors, openFileLabel,
    checkerboard, transparentIndex, showReplaced, restoreFocus, readIntoModule, unreadable,
    busy: () => busy,
    setBusy: (on) => {
      busy = on;
      setSaving(on);
    },
  };
})();
