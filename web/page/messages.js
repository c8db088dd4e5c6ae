// The page's messages: the status and error lines at the top, those of
// replacing an image under its buttons, the progress of long work, and
// the mark of replaced images not yet saved.
if (V.inWorker) return;

// --- Messages. ---

function showError(message) {
  V.ui.error.textContent = message;
  V.ui.error.hidden = !message;
}
function showStatus(message) {
  V.ui.status.textContent = message;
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
  V.ui.editError.textContent = message;
  V.ui.editError.hidden = !message;
  if (message) {
    V.ui.editStatus.textContent = "";
    V.ui.editError.scrollIntoView({ block: "nearest" });
  }
}
function showEditDone(message) {
  clearErrors();
  V.ui.editStatus.textContent = message;
  V.ui.editStatus.scrollIntoView({ block: "nearest" });
}

// --- Replaced images not saved: marked, and never lost without a word. ---

// The mark in the title and beside the file's name.
const replacedCount = () => (V.vw && V.state.edited ? V.vw._vw_replaced_count() : 0);
// The open file as the page names it beside another: with its
// replacements, so that a comparison never shows two sides of one name.
function openFileLabel() {
  const n = replacedCount();
  return n ? `${V.state.name} (with ${n} ${V.state.unsaved ? "unsaved " : ""}${n === 1 ? "replacement" : "replacements"})`
    : V.state.name;
}
function markChanged() {
  const n = replacedCount();
  document.title = `${V.state.unsaved ? "* " : ""}${V.state.name} — Vestrel`;
  V.ui.changed.hidden = !V.state.edited;
  V.ui.changed.textContent = !V.state.edited ? ""
    : `changed: ${V.plural(n, "image", "images")} replaced, ${V.state.unsaved ? "not saved" : "saved"}`;
}

// True when what is to come (doing, "Open other.lec") may throw away the
// replacements: there are none unsaved, or the user says so.
function mayDiscard(doing) {
  if (!V.state.unsaved) return true;
  const n = replacedCount();
  return confirm(`${doing}? ${V.plural(n, "image", "images")} replaced in ${V.state.name} ` +
                 `${n === 1 ? "is" : "are"} not saved and would be lost. ` +
                 "Cancel, then “Save LEC file”, to keep them.");
}
// Leaving the page or reloading it: the browser asks.
window.addEventListener("beforeunload", (e) => {
  if (!V.state.unsaved) return;
  e.preventDefault();
  e.returnValue = "";
});
// The progress of opening a file or of Save all, which Cancel ends.
function showProgress(fraction, message, cancellable) {
  V.ui.progress.hidden = fraction === null;
  document.body.classList.toggle("working", fraction !== null);
  V.ui.cancel.hidden = !cancellable;
  if (fraction !== null) V.ui.progressBar.value = fraction;
  V.ui.progressText.textContent = message || "";
}

Object.assign(V, { clearErrors, openFileLabel, markChanged, mayDiscard, showDone, showEditDone, showEditError, showError, showProgress, showStatus });
