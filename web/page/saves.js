// Single files saved: the image, the table, the sheet and its data, as
// vestrel-export writes them; the buttons disabled while the page works.
if (V.inWorker) return;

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
    V.showError(`Not saved: ${V.lastError()}`);
    return false;
  }
  const name = V.text(V.vw._vw_bytes_name());
  const bytes = V.takeBytes();
  download(name, new Blob([bytes], { type: types[name.split(".").pop()] || "application/octet-stream" }));
  V.showDone(`Saved ${name} (${V.plural(bytes.length, "byte", "bytes")}).`);
  return true;
}

// The new file made for Save all, or why not.
function saveMadeNot(ok) {
  if (!ok) V.showError(`Not saved: ${V.lastError()}`);
  return ok;
}

V.ui.saveImage.addEventListener("click", () => saveMade(V.vw._vw_save_image(V.state.c, V.state.t, V.state.i, V.transparentIndex())));
V.ui.saveGif.addEventListener("click", () =>
  saveMade(V.vw._vw_save_animation(V.state.c, V.state.t, V.transparentIndex(), V.framesPerSecond())));
V.ui.saveSheet.addEventListener("click", () => saveMade(V.vw._vw_save_sheet(V.state.c, V.transparentIndex())));
V.ui.saveSheetData.addEventListener("click", () => saveMade(V.vw._vw_save_sheet_data(V.state.c, V.framesPerSecond())));

function setSaving(on) {
  for (const b of [V.ui.open, V.ui.saveImage, V.ui.saveGif, V.ui.saveSheet, V.ui.saveSheetData, V.ui.saveAll, V.ui.replaceImage]) {
    b.disabled = on;
  }
  V.ui.saveLec.disabled = on || !V.state.edited;
  V.ui.undo.disabled = on || !V.state.edited || !V.vw || !V.vw._vw_undo_steps();
  if (!on && V.state.c >= 0) V.ui.saveSheet.disabled = V.ui.saveSheetData.disabled = !V.vw._vw_has_sheet(V.state.c);
}
// The page working (or no more): no other work may start.
function setBusy(on) {
  V.busy = on;
  setSaving(on);
}

Object.assign(V, { setBusy, download, saveMade, saveMadeNot, setSaving });
