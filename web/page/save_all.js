// "Save all": what vestrel-export FILE --sheet --gif --html writes, in one
// zip archive whose files sit in one folder named after the file. Workers
// make its files, one a core, so that the page stays responsive however
// large the file; its progress shows, and Cancel ends them all. This part
// runs in the workers (V.saveAllShare, V.packZip), the rest in the page.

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

// A worker's share of Save all (pageWorker): its module vw holds the file
// (data, read whole; name, its name in the module's memory), which it
// opens with the survey the page gave, runs the exporter over its share
// of the costumes and sends each costume's files, failures and outcome;
// the first worker then takes { finish } (every costume's outcome, in
// order, as the page's module merged them) and sends index.json and
// index.html. Its last message has last
// set.
async function saveAllShare(vw, job, data, name, { last, nextMessage, message }) {
  const file = job.file;
  // Opened with the page's survey, taken over as the page takes it.
  const count = vw._vw_open_load(data, file.size, name);
  vw._free(name);
  if (count < 0 || !job.survey.every((part) => V.takeSurvey(vw, part)) || !vw._vw_open_finish()) {
    return last({ failed: message(vw._vw_error()) });
  }
  let files = [];
  vw.onRunFile = (file, bytes) => {
    files.push([file, bytes]);
    return true;
  };
  // A costume's failures, as JSON text that the page's module merges.
  const failures = () => vw.UTF8ToString(vw._vw_run_new_failures());
  const total = vw._vw_run_start(job.transparent, job.fps, job.share, job.shares);
  if (total < 0) {
    const told = vw.UTF8ToString(vw._vw_run_failure_lines());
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
  const taken = (() => {
    const size = vw.lengthBytesUTF8(finish) + 1, p = vw._malloc(size);
    vw.stringToUTF8(finish, p, size);
    try {
      return vw._vw_run_take_all(p);
    } finally {
      vw._free(p);
    }
  })();
  if (!taken) return last({ failed: message(vw._vw_error()) });
  const status = vw._vw_run_finish();
  last({ files, status, failures: vw.UTF8ToString(vw._vw_run_failures()) },
       files.map(([, b]) => b.buffer));
}

Object.assign(V, { packZip, saveAllShare });
if (V.inWorker) return;

// The zip's name and the folder that holds its files: as vestrel-export
// names a file's folder.
const fileStem = () => V.withString(V.state.name, (name) => V.text(V.vw._vw_folder_name(name)));

let saving = null;  // the run of Save all, while it goes: { cancel }

async function saveAll() {
  if (V.busy || !V.state.file) return;
  if (V.state.fileStale) {
    if (!V.saveMadeNot(V.vw._vw_save_lec())) return;
    V.state.file = new File([V.takeBytes()], V.state.name);
    V.state.fileStale = false;
  }
  const had = document.activeElement;
  V.busy = true;
  V.setSaving(true);
  V.showError("");
  V.showProgress(0, "Saving all: starting…", true);
  V.ui.cancel.focus({ preventScroll: true });
  const name = fileStem() + ".zip", folder = fileStem();
  try {
    // The survey of the file as it is now: a file replaced since it was
    // opened (images put in) is packed anew by the page's module.
    if (!V.state.survey || V.state.survey.file !== V.state.file) {
      V.vw._vw_survey();
      V.state.survey = { file: V.state.file, parts: [V.takeBytes()] };
    }
    const result = await runInWorkers({ file: V.state.file, name: V.state.name, survey: V.state.survey.parts,
                                        transparent: V.transparentIndex(), fps: V.framesPerSecond() }, folder);
    if (result.cancelled) {
      V.showStatus("Save all cancelled: nothing was saved.");
    } else if (result.failed !== undefined) {
      V.showError(`Not saved: ${result.failed}`);
    } else {
      V.download(name, result.zip);
      V.showDone(`Saved ${name}: ${V.plural(result.files, "file", "files")} in the folder ${folder}.`);
      if (result.status !== 0) V.showError(result.failures || "Some files could not be made.");
    }
  } finally {
    // The focus, on Cancel while the run went, goes back where it was.
    const onCancel = V.ui.progress.contains(document.activeElement);
    V.busy = false;
    V.setSaving(false);
    V.showProgress(null);
    if (onCancel) document.activeElement.blur();
    V.restoreFocus(had, false);
  }
}

// Runs Save all in workers, as the page's module plans it (save_all.h):
// one a core the browser reports (V.testWorkers, when the test build's
// hooks, hooks.js, set it, says how many, as a test machine has the cores
// it has), within the costumes and the memory. Each exports a share of
// the costumes and sends each costume's files with its part of the run;
// the module says which costumes' files go on, in costume order as one
// run writes them, to one more worker that packs the zip (its checksums
// and compression would hold the page). The first worker then takes every
// costume's outcome and writes index.json and index.html. Resolves with
// { zip, files, status, failures }, { failed } or { cancelled }.
function runInWorkers(job, folder) {
  return new Promise((resolve) => {
    const vw = V.vw;
    const wanted = V.testWorkers ? V.testWorkers() : undefined;
    const cores = Math.floor(Number(wanted || navigator.hardwareConcurrency)) || 1;
    const n = vw._vw_save_all_plan(cores, wanted ? 1 : 0, V.state.file.size);
    const workers = [];
    let over = false;
    const end = (result) => {
      if (over) return;
      over = true;
      for (const w of workers) w.end({ cancelled: true });
      vw._vw_save_all_end();
      saving = null;
      resolve(result);
    };
    saving = { cancel: () => end({ cancelled: true }) };
    const packer = V.startWorker({ pack: folder }, () => {});
    workers.push(packer);
    packer.result.then((packed) => failed(packed));
    const pack = (files) => packer.post({ files }, files.map(([, bytes]) => bytes.buffer));
    const pending = new Map();  // each costume's files, until they go on
    let finishing = false;
    const finish = () => {
      finishing = true;
      V.showProgress(1, "Saving all: packing the zip…", true);
      workers[1].post({ finish: V.text(vw._vw_save_all_outcomes()) });
    };
    // The costumes come in any order; their files go on in costume order.
    const costumeDone = (data) => {
      pending.set(data.costume, data.files);
      const taken = V.withString(data.outcome, (outcome) =>
        V.withString(data.failures, (failures) => vw._vw_save_all_take(data.costume, outcome, failures)));
      if (!taken) return end({ failed: V.lastError() });
      for (const c of JSON.parse(V.text(vw._vw_save_all_release()))) {
        pack(pending.get(c));
        pending.delete(c);
      }
      const done = vw._vw_save_all_released(), total = vw._vw_save_all_total();
      V.showProgress(total ? done / total : 1, `Saving all: costume ${done} of ${total}`, true);
      if (done === total && !finishing) finish();
    };
    const failed = (last) => {
      if (last.cancelled || over) return true;
      if (last.failed !== undefined) end({ failed: last.failed });
      return last.failed !== undefined;
    };
    for (let share = 0; share < n; share++) {
      const worker = V.startWorker({ ...job, share, shares: n }, (data) => {
        if (data.costume !== undefined) costumeDone(data);
        else if (data.total === 0 && share === 0 && !finishing) finish();
      });
      workers.push(worker);
      worker.result.then(async (last) => {
        // The others end once their share is done; the first finishes.
        if (failed(last) || share !== 0) return;
        pack(last.files);
        const failures = V.withString(last.failures, (told) => V.text(vw._vw_save_all_failures(told)));
        packer.post({ end: true });
        const packed = await packer.result;
        if (failed(packed)) return;
        end({ zip: packed.zip, files: packed.files, status: last.status, failures });
      });
    }
  });
}

V.ui.cancel.addEventListener("click", () => {
  if (saving) saving.cancel();
  else if (V.opening) V.opening.cancel();
});
V.ui.saveAll.addEventListener("click", saveAll);
