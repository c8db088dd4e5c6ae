// The page's shared state: its elements (ui), the file open and what is
// shown of it (state), and the module (V.vw, started once createVestrel
// resolves) with the helpers that pass texts and bytes in and out of it.
// Every part of the page's script is a function of V, the namespace they
// share (web/assemble.py runs them in order, this one first of the page's);
// a part gives its own to the others with Object.assign(V, ...).
if (V.inWorker) return;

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

V.vw = null;       // the module, once started
V.facts = null;    // the core's constants (vw_facts), once started
V.busy = false;    // a file is being read or a run saved: no other may start

const state = {
  name: "",
  file: null,         // the file open, as the browser gave it
  costumes: [],       // the listing: one entry per costume
  rows: [],           // costume -> its list item, made when first laid out (list.js)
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
  V.vw = module;
  V.facts = JSON.parse(text(V.vw._vw_facts()));
  V.applyFacts();
  V.fillTransparent();
  ui.open.disabled = false;
}, (reason) => {
  V.showError("This browser could not start the page's WebAssembly: " + reason);
});
ui.open.disabled = true;

const text = (pointer) => (pointer ? V.vw.UTF8ToString(pointer) : "");
// A failure of the module: {"code": ..., "message": ...}.
const failure = (pointer) => JSON.parse(text(pointer));
const lastError = () => failure(V.vw._vw_error()).message;

function withString(s, f) {
  const size = V.vw.lengthBytesUTF8(s) + 1;
  const p = V.vw._malloc(size);
  V.vw.stringToUTF8(s, p, size);
  try {
    return f(p);
  } finally {
    V.vw._free(p);
  }
}

// The bytes the last call handed out, copied out of the module.
function takeBytes() {
  const at = V.vw._vw_bytes(), size = V.vw._vw_bytes_size();
  const copy = V.vw.HEAPU8.slice(at, at + size);
  V.vw._vw_drop_bytes();
  return copy;
}

const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

Object.assign(V, { failure, kCanvasLimit, lastError, nextFrame, plural, started, state, takeBytes, text, ui, withString });
