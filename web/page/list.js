// The list of costumes: one row each with its thumbnail and figures, the
// filter, the list's keys, and the thumbnails drawn as rows come into view.
//
// A file may hold tens of thousands of costumes: the list is a scroller
// of the full height in which only the rows in view (and a few around
// them) are in the page, each at its place; the others are made when they
// come near the view. The filter works on the listing, not on rows. The
// row of the list's one tab stop (the selected costume, or the first
// shown) is always in the page, so that the focus never falls out of it.
if (V.inWorker) return;

// --- The list of costumes. ---

const hasImages = (n) => {
  const c = V.state.costumes[n];
  return !!c && !c.error && c.valid_images > 0 && !V.state.failed.has(n);
};

function costumeWords(c) {
  const parts = [`room ${c.room}`, c.palette];
  if (c.error) return parts;
  parts.push(c.layout, V.plural(c.colors, "colour", "colours"));
  if (!c.valid_images) return parts.concat(["no images"]);
  return parts.concat([V.plural(c.tables_with_images, "table", "tables"), V.plural(c.valid_images, "image", "images")]);
}

// Rows laid out beyond the view, above and below it.
const kMargin = 10;

// The costumes the filter shows, in order; inFilter[n] is 1 for each.
let shownList = [];
let inFilter = new Uint8Array(0);
// What the filter looks for in each costume besides its numbers.
let searchTexts = [];
// The rows in the page now: costume -> row.
const placed = new Map();

// The list of the file open: the rows made before are dropped (their
// costumes are another file's), the filter applied.
function buildList() {
  thumbs.disconnect();
  thumbQueue.length = 0;
  V.state.rows = [];
  placed.clear();
  V.ui.list.replaceChildren();
  V.ui.list.scrollTop = 0;
  searchTexts = V.state.costumes.map(searchText);
  applyFilter();
}

const searchText = (c) => [c.palette, c.layout || "", c.error || "", c.valid_images ? "" : "no images"]
  .join(" ").toLowerCase();

// True when the list and the image are one above the other (a narrow
// window): style.css says so in --stacked, where it lays them out so.
const stacked = () => getComputedStyle(document.documentElement).getPropertyValue("--stacked").trim() === "1";

// The height of a row with the space under it, in pixels: style.css's
// --row, which the font size sets (a guess while the list is not shown).
let rowPixels = 0;
function rowHeight() {
  if (!rowPixels) {
    const probe = document.createElement("div");
    probe.style.cssText = "position: absolute; visibility: hidden; height: var(--row)";
    V.ui.list.append(probe);
    rowPixels = probe.getBoundingClientRect().height;
    probe.remove();
  }
  return rowPixels || 64;
}

// Costume n's row of the list: { li, thumb, what, drawnWith }, made the
// first time it is laid out and kept until the costume changes. Its
// thumbnail is drawn once it comes into view (drawnWith: the transparent
// entry it was drawn with).
function listRow(n) {
  const c = V.state.costumes[n];
  // The list is a listbox: one tab stop (the selected costume), the
  // arrow keys move inside it.
  const li = document.createElement("li");
  li.setAttribute("role", "option");
  li.tabIndex = -1;
  li.setAttribute("aria-selected", "false");
  li.dataset.costume = n;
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
  const error = c.error || V.state.failed.get(n);
  if (error) {
    // On the row's second line, cut to its width; the whole of it in the
    // row's text, and on hover.
    const why = document.createElement("span");
    why.className = "why";
    why.textContent = error;
    why.title = error;
    what.append(" · ", why);
  }
  li.append(thumb, what);
  if (!hasImages(n)) li.setAttribute("aria-disabled", "true");
  li.addEventListener("click", () => {
    if (!V.selectCostume(n)) return;
    li.focus({ preventScroll: true });
    // On a phone the list and the image are one above the other: the
    // image picked comes into view.
    if (stacked()) V.ui.viewerSection.scrollIntoView({ block: "start" });
  });
  return { li, thumb, what, drawnWith: null };
}

function rowOf(n) {
  return V.state.rows[n] || (V.state.rows[n] = listRow(n));
}

// The place of costume n among those shown, or -1.
function placeOf(n) {
  let low = 0, high = shownList.length - 1;
  while (low <= high) {
    const mid = (low + high) >> 1;
    if (shownList[mid] === n) return mid;
    if (shownList[mid] < n) low = mid + 1;
    else high = mid - 1;
  }
  return -1;
}

// The list's one tab stop: the selected costume, or the first shown; -1.
function tabStop() {
  if (inFilter[V.state.c] && hasImages(V.state.c)) return V.state.c;
  return shownList.find(hasImages) ?? -1;
}

// Lays out the rows in view and kMargin around them, and the tab stop's,
// each at its place; those that left the view leave the page. The rows
// stay in the order of the list, and a row that stays is never moved (it
// may have the focus).
function render() {
  const list = V.ui.list, height = rowHeight();
  list.style.setProperty("--list-height", `${shownList.length * height}px`);
  const first = Math.max(0, Math.floor(list.scrollTop / height) - kMargin);
  const end = Math.min(shownList.length, Math.ceil((list.scrollTop + list.clientHeight) / height) + kMargin);
  const wanted = shownList.slice(first, end);
  const stop = tabStop();
  if (stop >= 0 && !wanted.includes(stop)) {
    wanted.push(stop);
    wanted.sort((a, b) => a - b);
  }
  const keep = new Set(wanted);
  for (const [n, row] of placed) {
    if (keep.has(n)) continue;
    thumbs.unobserve(row.thumb);
    row.li.remove();
    placed.delete(n);
  }
  let next = list.firstElementChild;
  const transparent = V.transparentIndex();
  for (const n of wanted) {
    const row = rowOf(n), at = placeOf(n);
    row.li.style.top = `${at * height}px`;
    row.li.setAttribute("aria-posinset", String(at + 1));
    row.li.setAttribute("aria-setsize", String(shownList.length));
    row.li.setAttribute("aria-selected", String(n === V.state.c));
    row.li.tabIndex = n === stop ? 0 : -1;
    if (next === row.li) {
      next = next.nextElementSibling;
      continue;
    }
    list.insertBefore(row.li, next);
    placed.set(n, row);
    if (hasImages(n) && row.drawnWith !== transparent) thumbs.observe(row.thumb);
  }
}
V.ui.list.addEventListener("scroll", render, { passive: true });
// The view's height changes with the window (and the list's first
// showing); the rows' with the font size.
new ResizeObserver(() => {
  rowPixels = 0;
  if (V.state.costumes.length) render();
}).observe(V.ui.list);

// A failed decode: the message takes the thumbnail's place.
function markFailed(n, message) {
  V.state.failed.set(n, message);
  refreshRow(n);
}

// Costume n changed (its listing, a failed decode): its row is made anew,
// and the filter asked again of it alone.
function refreshRow(n) {
  const old = V.state.rows[n];
  delete V.state.rows[n];
  searchTexts[n] = searchText(V.state.costumes[n]);
  const words = filterWords();
  const keep = matches(V.state.costumes[n], words, searchTexts[n]);
  if (keep !== !!inFilter[n]) {
    inFilter[n] = keep ? 1 : 0;
    let at = 0;
    while (at < shownList.length && shownList[at] < n) at++;
    if (keep) shownList.splice(at, 0, n);
    else shownList.splice(at, 1);
    showCount(words);
  }
  if (old && placed.has(n)) {
    thumbs.unobserve(old.thumb);
    const row = rowOf(n);
    old.li.replaceWith(row.li);
    placed.set(n, row);
    row.li.style.top = old.li.style.top;
  }
  render();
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

const filterWords = () => V.ui.filter.value.toLowerCase().trim().split(/\s+/).filter(Boolean);

function applyFilter() {
  const words = filterWords();
  inFilter = new Uint8Array(V.state.costumes.length);
  shownList = [];
  V.state.costumes.forEach((c, n) => {
    if (!matches(c, words, searchTexts[n])) return;
    inFilter[n] = 1;
    shownList.push(n);
  });
  V.ui.list.scrollTop = 0;
  showCount(words);
  render();
}

function showCount(words) {
  const all = V.plural(V.state.costumes.length, "costume", "costumes"), shown = shownList.length;
  V.ui.filterCount.textContent = !words.length ? all
    : shown ? `${shown} of ${all}`
    : `0 of ${all}: none matches every word. Empty the filter (Esc in it) to see them all.`;
}
V.ui.filter.addEventListener("input", applyFilter);
V.ui.filter.addEventListener("search", applyFilter);  // Esc empties the field

// True when the filter shows costume n.
const isShown = (n) => !!inFilter[n];

// Up and Down in the list: the costume shown above or below; Home and
// End: the first and the last shown. The other keys are the viewer's.
V.ui.list.addEventListener("keydown", (e) => {
  if (V.busy || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const shownNow = shownList.filter(hasImages);
  if (!shownNow.length) return;
  const k = shownNow.indexOf(V.state.c);
  let to;
  switch (e.key) {
    case "ArrowDown": to = k < 0 ? shownNow.find((n) => n > V.state.c) : shownNow[k + 1]; break;
    case "ArrowUp": to = k < 0 ? shownNow.filter((n) => n < V.state.c).pop() : shownNow[k - 1]; break;
    case "Home": to = shownNow[0]; break;
    case "End": to = shownNow[shownNow.length - 1]; break;
    default: return;
  }
  e.preventDefault();
  e.stopPropagation();
  if (to !== undefined) V.selectCostume(to);
  focusSelectedRow();
});

function focusSelectedRow() {
  const row = placed.get(V.state.c);
  if (row) row.li.focus({ preventScroll: true });
}

// Thumbnails are decoded when their row comes into view, a few at a time.
const thumbQueue = [];
let thumbsPending = false;
const thumbs = new IntersectionObserver((entries) => {
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    thumbs.unobserve(entry.target);
    thumbQueue.push(Number(entry.target.parentElement.dataset.costume));
  }
  if (thumbQueue.length && !thumbsPending) {
    thumbsPending = true;
    setTimeout(drawThumbs, 0);
  }
}, { root: null, rootMargin: "200px" });

function drawThumbs() {
  const until = performance.now() + 12;
  while (thumbQueue.length && performance.now() < until && !V.busy) {
    const n = thumbQueue.shift(), row = V.state.rows[n];
    if (!row || !placed.has(n)) continue;  // made anew, or out of view again
    const d = V.detailOf(n);
    if (!d) continue;
    const table = d.tables[0], slot = table.slots[0], transparent = V.transparentIndex();
    const canvas = V.imageCanvas(n, table.table, slot, transparent);
    if (canvas) {
      row.thumb.replaceChildren(canvas);
      row.drawnWith = transparent;
    }
  }
  thumbsPending = thumbQueue.length > 0;
  if (thumbsPending) setTimeout(drawThumbs, V.busy ? 200 : 0);
}

// The transparent colour changed: the thumbnails in view are drawn again,
// the others when they come into view.
function redrawThumbs() {
  for (const [n, row] of placed) {
    if (hasImages(n) && row.drawnWith !== V.transparentIndex()) thumbs.observe(row.thumb);
  }
}

function markRow() {
  const at = placeOf(V.state.c);
  // Keeps the row in view inside the list alone, not the page.
  if (at >= 0) {
    const list = V.ui.list, height = rowHeight(), top = at * height, bottom = top + height;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
  }
  const inList = V.ui.list.contains(document.activeElement);
  render();
  if (inList) focusSelectedRow();
}

Object.assign(V, { applyFilter, buildList, focusSelectedRow, hasImages, isShown, markFailed, markRow, redrawThumbs,
                   refreshRow });
