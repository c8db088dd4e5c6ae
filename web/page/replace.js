// Replacing images: vestrel-import in the page. A PNG put in as the image
// shown, each replacement undoable, the new file saved as NAME-new.lec;
// only the costumes a replacement changed are listed and shown anew.
if (V.inWorker) return;

// Puts the PNG file into the file open as the image shown, with the
// images replaced before (the module imports them all into the file as
// it was opened, so the file saved is vestrel-import's). The page then
// shows the new file at the same image; a refused PNG changes nothing.
async function replaceImage(file) {
  if (V.busy || V.state.c < 0) return;
  const had = document.activeElement;
  const { c, t, i } = V.state;
  const slotName = V.text(V.vw._vw_image_name(c, t, i));
  const before = V.currentSlot();
  V.busy = true;
  V.setSaving(true);
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (!(await prepareEdits())) {
      V.showEditError(`${file.name} was not put in: ${V.lastError()}`);
      return;
    }
    const data = V.vw._vw_alloc(bytes.length);
    if (!data) {
      V.showEditError(`${file.name} was not put in: ${V.failure(V.vw._vw_no_memory()).message}`);
      return;
    }
    V.vw.HEAPU8.set(bytes, data);
    // The module takes the bytes over, also when it refuses them.
    if (!V.vw._vw_replace_image(c, t, i, data, bytes.length, V.transparentIndex())) {
      // The module names the image by its slot; what it says of it is said
      // of the file chosen (a JPEG named .png is that file's fault).
      const said = V.lastError().split("\n").map((line) =>
        (line.startsWith(`${slotName}: `) ? `${file.name}: ${line.slice(slotName.length + 2)}` : line));
      V.showEditError(`${file.name} was not put in as ${slotName}; the file is as it was. ${said.join(" ")}`);
      return;
    }
    showReplaced(c, t, i);
    // A PNG of another size changes the image's size: said, as it moves
    // the image against the others of its table.
    const after = V.state.c === c && V.state.t === t && V.state.i === i ? V.currentSlot() : null;
    const resized = after && (after.width !== before.width || after.height !== before.height)
      ? ` ${slotName} is now ${after.width} x ${after.height} pixels, was ${before.width} x ${before.height}.` : "";
    V.showEditDone(`${file.name} put in as ${slotName}: ${V.text(V.vw._vw_replaced_summary()).trim().replace(/\n/g, "; ")}.` +
                 `${resized} “Save LEC file” saves the file.`);
  } catch (e) {
    V.showEditError(`${file.name} was not put in: ${e && e.message ? e.message : e}`);
  } finally {
    V.busy = false;
    V.setSaving(false);
    V.restoreFocus(had, false);
  }
}
// The module's working copy of the file, which the first replacement
// writes into, made a part at a time between the page's tasks (a large
// file's copy would hold the page): false when there was no memory for it
// (V.lastError says so).
async function prepareEdits() {
  const kSliceMs = 30;
  for (;;) {
    const made = V.vw._vw_edits_prepare(kSliceMs);
    if (made) return made > 0;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
}

// The module put images into the file (a replacement, changes applied,
// or one undone): the page lists and shows anew only the costumes that
// changed, and shows image (c, t, i) (or the first), marked as changed.
function showReplaced(c, t, i) {
  // Save all makes the new file's bytes when it starts.
  V.state.fileStale = true;
  V.state.edited = V.vw._vw_replaced_count() > 0 || V.vw._vw_undo_steps() > 0;
  V.state.unsaved = V.state.edited;
  V.markChanged();
  V.stopAnimation();
  for (const n of JSON.parse(V.text(V.vw._vw_changed_costumes()))) {
    V.state.costumes[n] = JSON.parse(V.text(V.vw._vw_costume_row(n)));
    V.state.details.delete(n);
    V.state.failed.delete(n);
    V.refreshRow(n);
    if (n === V.state.c) V.state.pixels.clear();
  }
  const at = V.state.c;
  V.state.c = V.state.t = V.state.i = -1;
  if (!V.selectCostume(c, t, i) && !V.selectCostume(at)) V.selectFirst();
  document.dispatchEvent(new Event("vestrel-file"));
}
V.ui.replaceImage.addEventListener("click", () => V.ui.replaceFile.click());
V.ui.replaceFile.addEventListener("change", () => {
  const [file] = V.ui.replaceFile.files;
  V.ui.replaceFile.value = "";
  if (file) replaceImage(file);
});
V.ui.undo.addEventListener("click", () => {
  if (V.busy || !V.vw._vw_undo_replacement()) return;
  const { c, t, i } = V.state;
  showReplaced(c, t, i);
  const summary = V.text(V.vw._vw_replaced_summary()).trim().replace(/\n/g, "; ");
  V.showEditDone(`The last replacement was undone: ${summary || `${V.state.name} is as it was opened`}.`);
  V.setSaving(false);
});
V.ui.saveLec.addEventListener("click", () => {
  if (!V.saveMade(V.vw._vw_save_lec())) return;
  V.state.unsaved = false;
  V.markChanged();
});

// The zip's name and the folder that holds its files: as vestrel-export
// names a file's folder.

Object.assign(V, { prepareEdits, showReplaced, replaceImage });
