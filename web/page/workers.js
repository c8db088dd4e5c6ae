// The page's workers, and what the page and they share: a worker runs
// the page's whole script (the zip writer, the module and every part of
// the page), in which the parts for the page alone return at once (V.inWorker),
// and then pageWorker, which does the job its first message gives.
// Opening a file surveys it in a worker (opening.js); Save all exports
// shares of the costumes in several and packs the zip in one more
// (save_all.js, V.saveAllShare and V.packZip).

// The page's whole script, from which its workers are made (empty in a
// worker, which makes none).
V.pageScript = !V.inWorker && document.currentScript ? document.currentScript.textContent : "";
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

// A worker made of the page's own script, given job: onProgress(data)
// for each message that is not its last; result, a promise of its last
// ({ failed } when it failed, { cancelled } when end() ended it first);
// post(message) sends it more; end(result) ends it.
let workerUrl = null;  // the page's script as a worker's, made once: it holds the module, megabytes
function startWorker(job, onProgress) {
  workerUrl = workerUrl || URL.createObjectURL(new Blob([V.pageScript], { type: "text/javascript" }));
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

// The page's workers: each its own module, into which it reads the file
// given (the page's module keeps serving the page). Given { open }, it
// surveys the file, its progress sent every 50 ms, and sends the survey
// packed in parts (vw_opening_survey) and the file's SHA-256 (which the
// page's module then never reads the whole file for). Given a share of
// Save all, it opens the file with the survey the page gave, runs the
// exporter over its costumes and sends each costume's files, failures
// and outcome; the first worker then takes { finish } (every costume's
// outcome, in order) and sends index.json and index.html. Its last
// message has last set.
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
      if (job.pack !== undefined) return last(await V.packZip(job.pack, nextMessage));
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
        // over and lists one at a time, and the file's SHA-256.
        const survey = [];
        for (let first = 0; first < count; first += job.part) {
          vw._vw_opening_survey(first, job.part);
          survey.push(takeBytes());
        }
        const sha256 = vw.UTF8ToString(vw._vw_opening_sha256());
        vw._vw_open_cancel();
        return last({ survey, sha256 }, survey.map((part) => part.buffer));
      }
      return V.saveAllShare(vw, job, data, name, { last, nextMessage, message });
    } catch (e) {
      last({ failed: e && e.message ? e.message : String(e) });
    }
  })();
}

Object.assign(V, { readIntoModule, unreadable, takeSurvey, startWorker });

// In a worker, this script is the worker's: it waits for its job.
if (V.inWorker) pageWorker();
