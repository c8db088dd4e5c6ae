// Opening a file: chosen or dropped, read into the module while a worker
// surveys it, listed; a file the loader refuses named with what it looks
// like. A PNG or a zip dropped on the page goes to the image shown or to
// the changes instead.
if (V.inWorker) return;

// --- Opening a file. ---

// Opens the first of files; the others are named as not opened (the
// page shows one file at a time).
async function openFile(files) {
  const [file, ...others] = files;
  if (!file) return;
  if (V.busy) {
    V.showStatus("Wait for the current work to end before opening another file.");
    return;
  }
  if (!V.mayDiscard(`Open ${file.name}`)) {
    V.showStatus(`${file.name} was not opened: ${V.state.name} stays open with its replaced images.`);
    return;
  }
  await V.started;
  if (!V.vw) return;
  const had = document.activeElement, inList = V.ui.list.contains(had);
  V.busy = true;
  V.setSaving(true);
  V.showError("");
  V.showStatus("");
  try {
    await readAndOpen(file);
  } catch (e) {
    V.showError(`${file.name}: ${e && e.message ? e.message : e}`);
  } finally {
    V.busy = false;
    V.setSaving(false);
    V.showProgress(null);
    V.restoreFocus(had, inList);
  }
  if (others.length) {
    const names = others.map((f) => f.name).join(", ");
    V.showStatus(`${V.ui.status.textContent} The page opens one file at a time: ${names} ` +
               `${others.length === 1 ? "was" : "were"} not opened.`.trim());
  }
}

// The opening of a file while it goes: { cancel }.
V.opening = null;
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
  V.opening = { cancel: () => { job.cancelled = true; if (job.worker) job.worker.end({ cancelled: true }); } };
  try {
    await openSteps(file, job);
  } finally {
    if (job.worker) job.worker.end({ cancelled: true });
    V.opening = null;
  }
}

async function openSteps(file, job) {
  const size = file.size;
  V.showProgress(0, `Reading ${file.name}…`, true);
  // The worker's progress, shown once the page's own reading is done.
  let read = false, surveyed = null;
  const showSurvey = () => {
    if (read && surveyed) {
      V.showProgress(surveyed.count ? surveyed.done / surveyed.count : 1,
                   `Reading ${file.name}: costume ${surveyed.done} of ${surveyed.count}`, true);
    }
  };
  const worker = job.worker = V.startWorker({ open: file, name: file.name, part: kListingPart }, (data) => {
    surveyed = data;
    showSurvey();
  });
  let data;
  try {
    const part = (done) => (size ? done / size : 1);  // an empty file is read whole at once
    data = await V.readIntoModule(V.vw, file, (done) =>
      V.showProgress(part(done), `Reading ${file.name}: ${Math.round(100 * part(done))} %`, true), () => job.cancelled);
  } catch (e) {
    // The browser reports a file it cannot read as a DOMException; any
    // other failure is the page's own and is shown as it is.
    if (!(e instanceof DOMException)) throw e;
    return openFailed(file, V.failure(V.unreadable(V.vw, e)).message, "");
  }
  if (data === -1) return openCancelled(file);
  if (!data) return openFailed(file, V.failure(V.vw._vw_no_memory()).message, "");
  V.showProgress(1, `Indexing ${file.name}…`, true);
  await V.nextFrame();
  if (job.cancelled) {
    V.vw._vw_free(data);
    return openCancelled(file);
  }
  // The loader takes the bytes over, also when it refuses them.
  const count = V.withString(file.name, (name) => V.vw._vw_open_load(data, size, name));
  if (count < 0) {
    const error = V.failure(V.vw._vw_error());
    return openFailed(file, error.message, await whatFileIs(file, error.code));
  }
  read = true;
  showSurvey();
  const result = await worker.result;
  if (result.cancelled || job.cancelled) {
    V.vw._vw_open_cancel();
    return openCancelled(file);
  }
  if (result.failed !== undefined) {
    V.vw._vw_open_cancel();
    return openFailed(file, result.failed, "");
  }
  // The survey taken over and listed, a part at a time (the list lays
  // out only the rows in view: list.js).
  const costumes = [];
  for (const part of result.survey) {
    const first = costumes.length;
    V.showProgress(first / count, `Listing the costumes of ${file.name}: ${first} of ${count}`, true);
    await V.nextFrame();
    if (job.cancelled) {
      V.vw._vw_open_cancel();
      return openCancelled(file);
    }
    if (!V.takeSurvey(V.vw, part)) return openFailed(file, V.lastError(), "");
    costumes.push(...JSON.parse(V.text(V.vw._vw_opening_costumes(first, kListingPart))));
  }
  const total = JSON.parse(V.text(V.vw._vw_opening_total()));
  if (!V.withString(result.sha256, (sha256) => V.vw._vw_open_identity(sha256)) || !V.vw._vw_open_finish()) {
    return openFailed(file, V.lastError(), "");
  }
  V.stopAnimation();
  V.state.file = file;  // read again by the workers of Save all
  V.state.survey = { file, parts: result.survey };  // and their survey
  showFile(file.name, { costumes, total });
}

function openCancelled(file) {
  V.showStatus(`Opening ${file.name} cancelled.${V.state.name ? ` ${V.state.name} stays open.` : ""}`);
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
  if (kZipSignatures.some((signature) => starts(...signature))) return "a ZIP archive";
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
  const p = V.vw._malloc(head.length || 1);
  if (!p) return 0;
  try {
    V.vw.HEAPU8.set(head, p);
    return V.withString(code, (c) => V.vw._vw_lec_head(p, head.length, size, c));
  } finally {
    V.vw._free(p);
  }
}

// The file could not be used: what it is and the loader's message. The
// file shown before, if any, stays open and shown.
function openFailed(file, message, what) {
  const kept = V.state.name ? ` ${V.state.name} stays open.` : "";
  V.showError(`${file.name} was not opened: ${what ? `it is ${what} (${message})` : message}.${kept}`);
}

// A file opens at its first costume with the filter empty: the address
// brings an image back only for the first file opened after the page
// loads (a link or a reload), not for the files opened after it.
function showFile(name, listing) {
  const first = !V.state.opened;
  V.state.opened = true;
  V.state.name = name;
  V.state.costumes = listing.costumes;
  V.state.details.clear();
  V.state.failed.clear();
  V.state.pixels.clear();
  V.state.c = V.state.t = V.state.i = -1;
  V.state.edited = V.state.unsaved = V.state.fileStale = false;
  V.markChanged();
  V.ui.editStatus.textContent = "";
  V.showEditError("");
  V.ui.fileName.textContent = `in ${name}`;
  V.ui.filter.value = "";
  V.buildList();
  for (const part of V.ui.main.children) part.hidden = part.id === "no-file" || part.id === "key-hint";
  const t = listing.total;
  V.showStatus(`${name}: ${V.plural(t.costumes, "costume", "costumes")}, ` +
             `${V.plural(t.tables_with_images, "table", "tables")} with images, ` +
             `${V.plural(t.valid_images, "image", "images")}` +
             (t.failed ? `; ${t.failed} could not be read` : "") + ".");
  if (!(first && V.selectFromAddress())) V.selectFirst();
  document.dispatchEvent(new Event("vestrel-file"));
}

V.ui.open.addEventListener("click", () => V.ui.file.click());
V.ui.file.addEventListener("change", () => {
  const files = Array.from(V.ui.file.files);
  V.ui.file.value = "";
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
  dropped(Array.from(e.dataTransfer.files), V.ui.viewer.contains(e.target));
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
    if (!V.vw || !V.state.file) {
      V.showDone(`${files[0].name}: a zip archive, not opened. Open a LEC file first; a zip of changes dropped ` +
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
  if (V.state.c < 0 || !V.vw) {
    V.showDone(`${names}: ${files.length === 1 ? "a PNG image" : "PNG images"}, not opened. ` +
             "Open a LEC file first; a PNG dropped then replaces the image shown.");
    return;
  }
  if (files.length > 1) {
    V.showEditError(`${names}: not put in, nor opened. Drop one PNG at a time: it replaces the image shown.`);
    return;
  }
  if (V.busy) {
    V.showEditError(`${file.name} was not put in: wait for the current work to end.`);
    return;
  }
  const slotName = V.text(V.vw._vw_image_name(V.state.c, V.state.t, V.state.i));
  if (onImage || confirm(`Put ${file.name} into the file as ${slotName}, the image shown?`)) {
    V.replaceImage(file);
  } else {
    V.showEditDone(`${file.name} was not put in; the file is as it was.`);
  }
}

