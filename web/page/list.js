// The list of costumes: one row each with its thumbnail and figures, the
// filter, the list's keys, and the thumbnails drawn as rows come into view.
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

// A list longer than this lays out only the rows near the view (style.css).
const kLongList = 500;

// The list of the costumes shown, from rows made by listRow (made
// beforehand, a part at a time, for a file just opened) or made here.
function buildList(rows) {
  thumbs.disconnect();
  thumbQueue.length = 0;
  V.state.rows = rows || V.state.costumes.map(listRow);
  const items = document.createDocumentFragment();
  for (const row of V.state.rows) {
    items.append(row.li);
    if (row.thumb.dataset.costume) thumbs.observe(row.thumb);
  }
  V.ui.list.replaceChildren(items);
  V.ui.list.classList.toggle("long", V.state.rows.length > kLongList);
  applyFilter();
}

// True when the list and the image are one above the other (a narrow
// window): style.css says so in --stacked, where it lays them out so.
const stacked = () => getComputedStyle(document.documentElement).getPropertyValue("--stacked").trim() === "1";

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
    if (!V.selectCostume(c.number)) return;
    li.focus({ preventScroll: true });
    // On a phone the list and the image are one above the other: the
    // image picked comes into view.
    if (stacked()) V.ui.viewerSection.scrollIntoView({ block: "start" });
  });
  li.dataset.search = [c.palette, c.layout || "", c.error || "", c.valid_images ? "" : "no images"]
    .join(" ").toLowerCase();
  return { li, thumb, what };
}

// A failed decode: the message takes the thumbnail's place.
function markFailed(n, message) {
  V.state.failed.set(n, message);
  const row = V.state.rows[n];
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
  const words = V.ui.filter.value.toLowerCase().trim().split(/\s+/).filter(Boolean);
  let shown = 0;
  V.state.costumes.forEach((c, n) => {
    const row = V.state.rows[n];
    row.li.hidden = !matches(c, words, row.li.dataset.search);
    shown += row.li.hidden ? 0 : 1;
  });
  markTabStop();
  const all = V.plural(V.state.costumes.length, "costume", "costumes");
  V.ui.filterCount.textContent = !words.length ? all
    : shown ? `${shown} of ${all}`
    : `0 of ${all}: none matches every word. Empty the filter (Esc in it) to see them all.`;
}
V.ui.filter.addEventListener("input", applyFilter);
V.ui.filter.addEventListener("search", applyFilter);  // Esc empties the field

// The costumes the list shows that can be selected, in order.
const shownCostumes = () => V.state.costumes.map((c, n) => n).filter((n) => !V.state.rows[n].li.hidden && hasImages(n));

// The list's one tab stop: the selected costume, or the first shown.
function markTabStop() {
  const shownNow = shownCostumes();
  const stop = shownNow.includes(V.state.c) ? V.state.c : shownNow.length ? shownNow[0] : -1;
  V.state.rows.forEach((row, n) => { row.li.tabIndex = n === stop ? 0 : -1; });
}

// Up and Down in the list: the costume shown above or below; Home and
// End: the first and the last shown. The other keys are the viewer's.
V.ui.list.addEventListener("keydown", (e) => {
  if (V.busy || e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
  const shownNow = shownCostumes();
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
  const row = V.state.rows[V.state.c];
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
  while (thumbQueue.length && performance.now() < until && !V.busy) {
    const n = thumbQueue.shift();
    const d = V.detailOf(n);
    if (!d) continue;
    const table = d.tables[0], slot = table.slots[0];
    const canvas = V.imageCanvas(n, table.table, slot, V.transparentIndex());
    if (canvas) V.state.rows[n].thumb.replaceChildren(canvas);
  }
  thumbsPending = thumbQueue.length > 0;
  if (thumbsPending) setTimeout(drawThumbs, V.busy ? 200 : 0);
}

function markRow() {
  V.state.rows.forEach((row, n) => row.li.setAttribute("aria-selected", String(n === V.state.c)));
  markTabStop();
  if (V.ui.list.contains(document.activeElement)) focusSelectedRow();
  const row = V.state.rows[V.state.c];
  if (!row || row.li.hidden) return;
  // Keeps the row in view inside the list alone, not the page.
  const list = V.ui.list, top = row.li.offsetTop - list.offsetTop, bottom = top + row.li.offsetHeight;
  if (top < list.scrollTop) list.scrollTop = top;
  else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
}

Object.assign(V, { applyFilter, buildList, focusSelectedRow, hasImages, listRow, markFailed, markRow, thumbs });
