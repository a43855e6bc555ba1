// The viewer page. It follows emscripten's loader in viewer.js, which defines
// createViewerModule. Everything happens in this page: a document's bytes go
// into the module's memory and are read there; nothing is sent anywhere.
//
// The page holds only a window of a document: the units (one read call of the
// filter, one paragraph) around where the reader is. Scrolling near either
// end of the window reads more there and lets go of the far end, so a large
// document costs no more memory or time to show than a small one.
(function () {
  "use strict";
  if (typeof document === "undefined") return; // under node: the module only

  const WINDOW_UNITS = 400; // units kept in the page at most
  const STEP_UNITS = 60; // units read at once at either end of the window
  const SURVEY_SLICE = 2 * 1024 * 1024; // bytes surveyed between two frames
  const FIND_SLICE = 2 * 1024 * 1024;
  const LOAD_CHUNK = 16 * 1024 * 1024; // bytes copied from a file at once
  const FIRST_SLICE = 1024 * 1024; // bytes in place before the first screen
  const HANG_MIN_COLUMNS = 20; // narrower than this, tabbed text runs on unwrapped
  const FORMATS = [
    { name: "text", extension: ".txt", type: "text/plain" },
    { name: "HTML", extension: ".html", type: "text/html" },
    { name: "Markdown", extension: ".md", type: "text/markdown" },
  ];
  // ewpv_status besides 0 (accepted) and the filter's own refusals.
  const NO_STREAM = -32768;
  const NOT_A_DOCUMENT = 1;

  const $ = (id) => document.getElementById(id);
  const sheet = $("sheet");
  const units = $("units");
  const tabs = $("tabs");
  const message = $("message");
  const slider = $("slider");
  const pageNumber = $("page-number");
  const findText = $("find-text");
  const findCount = $("find-count");

  let M = null; // the module
  const docs = [];
  let current = null;
  let busy = false; // a window change is in progress: scroll events wait

  // ---- The module ------------------------------------------------------------

  let SAVE_AREA = 0; // bytes of the filter's save area, as the module says
  // A page opened from a file may not load the module: most browsers refuse
  // a page from file:// anything but scripts. The page says so and opens
  // nothing.
  const ready = createViewerModule().then((m) => {
    M = m;
    SAVE_AREA = M._ewpv_save_size();
  }, (e) => {
    const p = document.createElement("p");
    p.className = "refused";
    p.textContent = "The viewer could not load its WebAssembly module (viewer.wasm): " +
      ((e && e.message) || String(e)) +
      (location.protocol === "file:" ? ". This browser does not let a page opened from a file " +
        "load it; serve the folder with scripts/viewer or any web server." : ".");
    message.replaceChildren(p);
  });

  function withString(s, f) {
    const n = M.lengthBytesUTF8(s) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(s, p, n);
    try {
      return f(p);
    } finally {
      M._free(p);
    }
  }

  function bytesAt(ptr, length) {
    return M.HEAPU8.subarray(ptr, ptr + length);
  }

  const utf8 = new TextDecoder("utf-8");

  // ---- Messages ------------------------------------------------------------------

  function say(doc) {
    message.replaceChildren();
    if (!doc) return;
    for (const m of doc.messages) {
      const p = document.createElement("p");
      p.className = m.kind;
      p.textContent = m.text;
      message.append(p);
    }
  }

  function note(doc, kind, text) {
    doc.messages.push({ kind, text });
    if (doc === current) say(doc);
  }

  // ---- Opening --------------------------------------------------------------------

  // A document the page shows, and one that is moreover all in memory: only
  // then can it be searched, saved, counted or jumped about in.
  const isShown = (doc) => Boolean(doc && doc.handle && doc.status === 0);
  const isLoaded = (doc) => isShown(doc) && !doc.loading;

  // Copies bytes [from, to) of a File or Blob into module memory at ptr, a
  // slice at a time, so that the page never holds a second whole copy. False
  // when `doc` was closed meanwhile (its memory is gone).
  async function copyIn(blob, ptr, from, to, doc) {
    for (let at = from; at < to; at += LOAD_CHUNK) {
      const chunk = new Uint8Array(await blob.slice(at, Math.min(to, at + LOAD_CHUNK)).arrayBuffer());
      if (doc && !doc.handle) return false;
      M.HEAPU8.set(chunk, ptr + at);
    }
    return true;
  }

  // A document that cannot be read after all: let go of it, say why.
  function refuse(doc, text) {
    if (doc.handle) M._ewpv_close(doc.handle);
    doc.handle = 0;
    doc.status = -1;
    note(doc, "refused", text);
    if (doc === current) select(doc);
  }

  // Opens a file: its first slice goes into memory and the first screen is
  // shown from it while the rest follows; then come the converter's check,
  // the messages, the whole document shown anew from where the reader is,
  // and the survey in the background.
  async function openBlob(blob, name) {
    await ready;
    if (!M) return null;
    const started = performance.now();
    const ptr = M._ewpv_alloc(blob.size);
    if (!ptr) {
      const doc = addDoc(name, 0, blob.size);
      note(doc, "refused", name + ": cannot be read: not enough memory for " + blob.size + " bytes");
      select(doc);
      return doc;
    }
    const first = Math.min(blob.size, FIRST_SLICE);
    try {
      await copyIn(blob, ptr, 0, first, null);
    } catch (e) {
      M._ewpv_free(ptr);
      const doc = addDoc(name, 0, blob.size);
      note(doc, "refused", name + ": cannot be read: " + e.message);
      select(doc);
      return doc;
    }
    const handle = M._ewpv_open(ptr, blob.size, first, Number($("charset").value));
    const doc = addDoc(name, handle, blob.size);
    doc.loading = first < blob.size;
    doc.status = M._ewpv_status(handle);
    // Shown before the rest is read; else once it is, and only if the reader
    // has not gone on to another document meanwhile.
    const early = doc.loading && doc.status === 0;
    if (early) {
      select(doc);
      doc.firstScreenMs = performance.now() - started;
    }
    if (doc.loading) {
      try {
        if (!(await copyIn(blob, ptr, first, blob.size, doc))) return doc;
      } catch (e) {
        doc.loading = false;
        refuse(doc, name + ": cannot be read: " + e.message);
        return doc;
      }
      const top = doc === current ? topUnit() : doc.top;
      doc.status = M._ewpv_complete(handle);
      doc.loading = false;
      doc.top = doc.status === 0 ? top : 0;
    }
    // The converter's words, but for what it writes.
    const reason = M.UTF8ToString(M._ewpv_check_reason(handle));
    if (doc.status !== 0) {
      note(doc, "refused",
        doc.status === NOT_A_DOCUMENT ? name + ": does not look like a document: " + reason
          : doc.status === NO_STREAM ? name + ": the filter could not start a stream"
          : name + ": not a document the filter reads (open status " + doc.status + ")");
    } else if (reason) {
      doc.brokenOff = true;
      note(doc, "damaged", name + ": warning: the document " + reason +
        " (damaged or cut short); shown up to there");
    }
    if (!early || doc === current) select(doc);
    if (doc.firstScreenMs === undefined) doc.firstScreenMs = performance.now() - started;
    doc.loadedMs = performance.now() - started;
    document.body.dataset.firstScreenMs = doc.firstScreenMs.toFixed(1);
    document.body.dataset.loadedMs = doc.loadedMs.toFixed(1);
    if (doc.status === 0) survey(doc);
    return doc;
  }

  async function openFiles(files) {
    let last = null;
    for (const f of files) last = await openBlob(f, f.name);
    return last;
  }

  async function openUrl(url) {
    const target = new URL(url, location.href);
    const name = decodeURIComponent(target.pathname.split("/").pop() || "document");
    if (target.origin !== location.origin) {
      const doc = addDoc(name, 0, 0);
      select(doc);
      note(doc, "refused", name + ": only documents from this page's own site are opened (" +
        target.origin + " is another)");
      return doc;
    }
    let response;
    try {
      response = await fetch(target, { credentials: "same-origin" });
    } catch (e) {
      response = null;
    }
    if (!response || !response.ok) {
      const doc = addDoc(name, 0, 0);
      select(doc);
      note(doc, "refused", name + ": cannot be fetched" +
        (response ? " (HTTP " + response.status + ")" : ""));
      return doc;
    }
    return openBlob(await response.blob(), name);
  }

  function addDoc(name, handle, size) {
    const doc = {
      name, handle, size, status: handle ? 0 : -1,
      first: 0, last: 0, ended: false, top: 0,
      messages: [], places: [], info: null, pages: 1, surveyed: false,
      hits: 0, kept: 0, hit: -1, finding: false, query: "",
    };
    docs.push(doc);
    const button = document.createElement("button");
    button.type = "button";
    button.className = "tab-button";
    button.setAttribute("role", "tab");
    button.textContent = name;
    const close = document.createElement("span");
    close.className = "close";
    close.textContent = "×";
    close.title = "Close " + name;
    close.setAttribute("aria-hidden", "true");
    button.append(close);
    button.addEventListener("click", (e) => {
      if (e.target === close) closeDoc(doc);
      else select(doc);
    });
    button.addEventListener("keydown", (e) => {
      if (e.key === "Delete") closeDoc(doc);
      else if (e.key === "ArrowRight" || e.key === "ArrowLeft") {
        const i = docs.indexOf(doc) + (e.key === "ArrowRight" ? 1 : -1);
        const next = docs[(i + docs.length) % docs.length];
        select(next);
        next.button.focus();
      }
    });
    doc.button = button;
    tabs.append(button);
    return doc;
  }

  function closeDoc(doc) {
    const i = docs.indexOf(doc);
    docs.splice(i, 1);
    doc.button.remove();
    if (doc.handle) M._ewpv_close(doc.handle);
    doc.handle = 0;
    if (current === doc) {
      current = null;
      select(docs[Math.min(i, docs.length - 1)] || null);
    }
  }

  function select(doc) {
    if (current && current !== doc) current.top = topUnit();
    current = doc;
    for (const d of docs) d.button.setAttribute("aria-selected", d === doc ? "true" : "false");
    $("welcome").hidden = docs.length > 0;
    say(doc);
    showInfo(doc);
    showPlaces(doc);
    units.replaceChildren();
    CSS.highlights && CSS.highlights.delete("find-hit");
    if (!doc) return;
    document.title = doc.name + " — Document viewer";
    slider.min = String(doc.handle ? M._ewpv_text_start(doc.handle) : 0);
    slider.max = String(Math.max(Number(slider.min), doc.size - 1));
    findCount.value = doc.query ? countText(doc) : "";
    if (isShown(doc)) renderFrom(doc, doc.top);
  }

  // ---- The survey: places, pages and counts, in slices --------------------------

  function survey(doc) {
    const step = () => {
      if (!doc.handle) return;
      doc.surveyed = M._ewpv_survey(doc.handle, SURVEY_SLICE) !== 0;
      doc.pages = M._ewpv_pages(doc.handle);
      if (doc === current) showPosition();
      if (!doc.surveyed) {
        setTimeout(step, 0);
        return;
      }
      doc.info = JSON.parse(M.UTF8ToString(M._ewpv_info(doc.handle)));
      if (doc.info.stalled)
        note(doc, "damaged", doc.name + ": the filter stopped moving through the document; " +
          "shown up to where it stopped");
      else if (!doc.info.whole && !doc.messages.length)
        note(doc, "damaged", doc.name + ": warning: the filter's reading did not end at the " +
          "end-of-text mark but at byte " + doc.info.filterEnd + ", where the data run out; " +
          "what is shown may hold stray text");
      document.body.dataset.surveyed = (Number(document.body.dataset.surveyed || 0) + 1).toString();
      if (doc === current) showInfo(doc);
    };
    setTimeout(step, 0);
  }

  function showInfo(doc) {
    const list = $("info-list");
    list.replaceChildren();
    if (!doc) return;
    const rows = [["file", doc.name], ["size", doc.size.toLocaleString("en") + " bytes"]];
    if (doc.status !== 0) {
      rows.push(["accepted", !doc.handle ? "no"
        : doc.status === NOT_A_DOCUMENT ? "no (not a document)"
        : "no (open status " + doc.status + ")"]);
    } else {
      rows.push(["accepted", "yes"]);
      const i = doc.info;
      if (!i) {
        rows.push(["counting", "…"]);
      } else {
        rows.push(["first record at", String(i.firstRecord)]);
        rows.push(["records", i.records.toLocaleString("en")]);
        rows.push(["paragraphs", i.paragraphs.toLocaleString("en")]);
        rows.push(["characters", i.characters.toLocaleString("en")]);
        rows.push(["pages", i.pages.toLocaleString("en")]);
        rows.push(["end", i.whole ? "at the end-of-text mark (whole)"
          : "breaks off without the end-of-text mark (damaged)"]);
      }
    }
    for (const [k, v] of rows) {
      const dt = document.createElement("dt");
      dt.textContent = k;
      const dd = document.createElement("dd");
      dd.textContent = v;
      dd.dataset.key = k;
      list.append(dt, dd);
    }
  }

  // ---- The window of units -------------------------------------------------------

  // Reads the unit the reading stream stands at into an element; null at the
  // end. Marks the document ended after its last unit.
  function readUnit(doc) {
    const unit = M._ewpv_unit(doc.handle);
    const position = M._ewpv_position(doc.handle);
    const r = M._ewpv_next(doc.handle);
    if (r === 0) {
      doc.ended = true;
      return null;
    }
    const div = document.createElement("div");
    div.className = "unit";
    div.dataset.u = String(unit);
    div.dataset.pos = String(position);
    div.innerHTML = utf8.decode(bytesAt(M._ewpv_html(doc.handle), M._ewpv_html_length(doc.handle)));
    if (r >= 2) doc.ended = true;
    if (r === 3) doc.stalled = true;
    return div;
  }

  function endNote(doc) {
    const end = document.createElement("p");
    end.className = "end";
    end.textContent = doc.loading ? "— reading the rest of the file… —"
      : doc.stalled ? "— the filter stopped here —"
      : doc.brokenOff ? "— the document breaks off here —" : "— end of the document —";
    return end;
  }

  // Shows the document from `unit` on, with that unit at the top of the view
  // and some of what comes before it above, to scroll back into. `there`
  // tells that the reading stream already stands at it (after a return to a
  // remembered place). Returns the unit's element.
  function renderFrom(doc, unit, there = false) {
    busy = true;
    units.replaceChildren();
    doc.ended = false;
    if (!there && !M._ewpv_move_to(doc.handle, unit) && unit > 0) {
      unit = 0;
      M._ewpv_move_to(doc.handle, 0);
    }
    doc.first = doc.last = unit;
    appendUnits(doc, STEP_UNITS);
    while (!doc.ended && units.offsetHeight < sheet.clientHeight * 3) appendUnits(doc, STEP_UNITS);
    prependUnits(doc, STEP_UNITS);
    const target = units.querySelector('.unit[data-u="' + unit + '"]');
    if (unit > 0 && target)
      sheet.scrollTop += target.getBoundingClientRect().top - sheet.getBoundingClientRect().top;
    else sheet.scrollTop = 0;
    busy = false;
    showPosition();
    return target;
  }

  function appendUnits(doc, n) {
    if (doc.ended) return;
    if (M._ewpv_unit(doc.handle) !== doc.last) M._ewpv_move_to(doc.handle, doc.last);
    const added = [];
    for (let i = 0; i < n; i++) {
      const div = readUnit(doc);
      if (!div) break;
      added.push(div);
      doc.last++;
      if (doc.ended) break;
    }
    units.append(...added);
    if (doc.ended) units.append(endNote(doc));
    added.forEach(layoutTabs);
  }

  function prependUnits(doc, n) {
    const from = Math.max(0, doc.first - n);
    if (from === doc.first) return;
    M._ewpv_move_to(doc.handle, from);
    const added = [];
    for (let u = from; u < doc.first; u++) {
      const div = readUnit(doc);
      if (!div) break;
      added.push(div);
    }
    doc.ended = false;
    const before = units.offsetHeight;
    units.prepend(...added);
    added.forEach(layoutTabs);
    sheet.scrollTop += units.offsetHeight - before;
    doc.first = from;
  }

  // Lets go of units far from the reader.
  function trim(doc) {
    const list = units.querySelectorAll(".unit");
    let excess = list.length - WINDOW_UNITS;
    if (excess <= 0) return;
    const top = topUnit();
    if (top - doc.first > doc.last - top) {
      const before = units.offsetHeight;
      for (let i = 0; i < excess; i++) list[i].remove();
      sheet.scrollTop -= before - units.offsetHeight;
      doc.first += excess;
    } else {
      for (let i = list.length - 1; excess > 0; i--, excess--) list[i].remove();
      units.querySelector(".end")?.remove();
      doc.last = doc.first + WINDOW_UNITS;
      doc.ended = false;
    }
  }

  // The unit at the top of the view.
  function topElement() {
    const top = sheet.getBoundingClientRect().top;
    for (const div of units.querySelectorAll(".unit"))
      if (div.getBoundingClientRect().bottom > top + 1) return div;
    return null;
  }
  function topUnit() {
    const div = topElement();
    return div ? Number(div.dataset.u) : current ? current.first : 0;
  }

  sheet.addEventListener("scroll", () => {
    const doc = current;
    if (!isShown(doc) || busy) return;
    busy = true;
    const view = sheet.clientHeight;
    if (sheet.scrollTop + view > sheet.scrollHeight - 2 * view && !doc.ended) {
      appendUnits(doc, STEP_UNITS);
      trim(doc);
    } else if (sheet.scrollTop < view && doc.first > 0) {
      prependUnits(doc, STEP_UNITS);
      trim(doc);
    }
    busy = false;
    showPosition();
  });

  function showPosition() {
    const doc = current;
    if (!isShown(doc)) return;
    $("page-count").textContent = doc.pages + (doc.surveyed ? "" : "+");
    pageNumber.max = String(doc.pages);
    const div = topElement();
    if (!div) return;
    const unit = Number(div.dataset.u);
    if (document.activeElement !== slider) slider.value = div.dataset.pos;
    if (document.activeElement !== pageNumber)
      pageNumber.value = String(M._ewpv_page_of(doc.handle, unit) + 1);
  }

  // ---- Tabs -------------------------------------------------------------------------

  // Stops as the page writer lists them: column, alignment letter, and for a
  // decimal stop its alignment character; one space between stops.
  function parseStops(text) {
    const stops = [];
    const chars = Array.from(text);
    let i = 0;
    while (i < chars.length) {
      let digits = "";
      while (i < chars.length && chars[i] >= "0" && chars[i] <= "9") digits += chars[i++];
      const align = chars[i++] || "l";
      let alignChar = ".";
      if (align === "d") alignChar = chars[i++] ?? ".";
      stops.push({ column: Number(digits), align, alignChar });
      i++; // the space between stops
    }
    return stops;
  }

  let columnWidth = 0;
  function measureColumn() {
    const probe = document.createElement("span");
    probe.style.cssText = "position:absolute;visibility:hidden;white-space:pre;font:1rem var(--mono)";
    probe.textContent = "0".repeat(100);
    units.append(probe);
    columnWidth = probe.getBoundingClientRect().width / 100;
    probe.remove();
    document.documentElement.style.setProperty("--col", columnWidth + "px");
  }

  function width(node) {
    const r = document.createRange();
    r.selectNodeContents(node);
    return r.getBoundingClientRect().width;
  }

  // The width of `seg`'s text before the first `ch`, or null without one.
  function widthBefore(seg, ch) {
    const walker = document.createTreeWalker(seg, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const at = t.data.indexOf(ch);
      if (at < 0) continue;
      const r = document.createRange();
      r.setStart(seg, 0);
      r.setEnd(t, at);
      return r.getBoundingClientRect().width;
    }
    return null;
  }

  // Places the text after each tab at the stop the tab reaches, as a page of
  // the time did in character columns: the nearest stop right of where the
  // tab stands; left text starts there, right text ends there, centred text
  // is centred on it, decimal text has its alignment character there. A tab
  // is always at least one column wide. The same rule works for a
  // proportional font, where columns keep their monospaced width.
  //
  // A paper narrower than a screen of the time (a narrow window, a high
  // zoom) would hide what stands past its edge. A line that is one tab to a
  // centre stop past the edge is centred on the middle of the line, as the
  // converter's text does at any width; and on a narrow paper the text after
  // a last left stop moves left until it has the room to wrap in, the same
  // for every line of a column.
  function layoutTabs(div) {
    if (!columnWidth) measureColumn();
    const mono = !sheet.classList.contains("prop");
    const screenColumns = Number(getComputedStyle(document.documentElement).getPropertyValue("--columns"));
    for (const p of div.querySelectorAll(".p")) {
      const list = p.querySelectorAll(".tab");
      if (!list.length) continue;
      p.classList.add("tabbed");
      const indent = Number(p.style.getPropertyValue("--ind") || 0);
      const origin = p.getBoundingClientRect().left - indent * columnWidth;
      const lineColumns = (p.getBoundingClientRect().right - origin) / columnWidth;
      const narrow = lineColumns < screenColumns - 0.5;
      // A paragraph that is one tab and its text.
      const centredLine = list.length === 1 && p.firstChild === list[0];
      let stops = [];
      let stop = null;
      const last = list[list.length - 1].nextElementSibling;
      if (last) {
        last.classList.remove("hang", "centred");
        last.style.maxWidth = "";
      }
      for (const tab of list) {
        if (tab.dataset.t !== undefined) stops = parseStops(tab.dataset.t);
        tab.style.width = "0px";
        const x = tab.getBoundingClientRect().left - origin;
        const column = x / columnWidth;
        stop = null;
        for (const s of stops)
          if (s.column > column + 0.01 && (!stop || s.column < stop.column)) stop = s;
        let w = columnWidth;
        if (stop) {
          const seg = tab.nextElementSibling;
          const segWidth = seg ? width(seg) : 0;
          if (centredLine && stop.align === "c" && stop.column > lineColumns)
            stop = { ...stop, column: Math.floor(lineColumns / 2) };
          else if (narrow && stop.align === "l" && tab === list[list.length - 1] &&
            stop.column + HANG_MIN_COLUMNS > lineColumns)
            stop = { ...stop, column: Math.max(Math.floor(lineColumns - HANG_MIN_COLUMNS), Math.ceil(column)) };
          let before = 0;
          if (stop.align === "r") before = segWidth;
          else if (stop.align === "c")
            before = mono ? Math.floor(Math.round(segWidth / columnWidth) / 2) * columnWidth
              : segWidth / 2;
          else if (stop.align === "d") before = (seg && widthBefore(seg, stop.alignChar)) ?? segWidth;
          w = Math.max(columnWidth, stop.column * columnWidth - before - x);
        }
        tab.style.width = w + "px";
      }
      // Text after a last left stop wraps under its own first line, as on a
      // screen of the time, where there is room enough for it to; on a
      // narrow paper in whatever room there is, rather than past its edge.
      if (last && (!stop || stop.align === "l")) {
        const room = p.getBoundingClientRect().right - last.getBoundingClientRect().left;
        if (room >= (narrow ? 1 : HANG_MIN_COLUMNS) * columnWidth) {
          last.classList.add("hang");
          last.style.maxWidth = room + "px";
        }
      } else if (last && centredLine && stop.align === "c") {
        // A centred line too long for the line is filled into lines, each
        // centred, as the converter's text fills it.
        const room = p.getBoundingClientRect().right - last.getBoundingClientRect().left;
        if (width(last) > room + 0.5) {
          last.classList.add("hang", "centred");
          last.style.maxWidth = room + "px";
        }
      }
    }
  }

  function relayout() {
    columnWidth = 0;
    units.querySelectorAll(".unit").forEach(layoutTabs);
  }
  let relayoutPending = false;
  window.addEventListener("resize", () => {
    if (relayoutPending) return;
    relayoutPending = true;
    requestAnimationFrame(() => {
      relayoutPending = false;
      relayout();
    });
  });

  // ---- Find -------------------------------------------------------------------------

  // ASCII letters folded, as the module folds them.
  function fold(s) {
    return s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  }

  function countText(doc) {
    if (!doc.query) return "";
    const n = doc.hits.toLocaleString("en");
    const at = doc.hit >= 0 ? (doc.hit + 1).toLocaleString("en") + " of " : "";
    return doc.finding ? n + " so far…" : doc.hits === 0 ? "no match" : at + n + (doc.hits === 1 ? " match" : " matches");
  }

  function startFind(doc, query, then) {
    doc.query = query;
    doc.hit = -1;
    doc.finding = true;
    withString(query, (p) => M._ewpv_find_begin(doc.handle, p));
    const step = () => {
      if (!doc.handle) return;
      const done = M._ewpv_find_step(doc.handle, FIND_SLICE);
      doc.hits = M._ewpv_find_count(doc.handle);
      doc.kept = M._ewpv_find_kept(doc.handle);
      if (done) doc.finding = false;
      if (doc === current) findCount.value = countText(doc);
      if (done) then();
      else setTimeout(step, 0);
    };
    step();
  }

  function find(forward) {
    const doc = current;
    if (!isLoaded(doc)) return;
    const query = findText.value;
    if (!query) return;
    if (query !== doc.query) {
      startFind(doc, query, () => find(forward));
      return;
    }
    if (doc.finding || doc.kept === 0) {
      findCount.value = countText(doc);
      return;
    }
    doc.hit = forward ? (doc.hit + 1) % doc.kept : (doc.hit - 1 + doc.kept) % doc.kept;
    const unit = M._ewpv_find_unit(doc.handle, doc.hit);
    const index = M._ewpv_find_index(doc.handle, doc.hit);
    let div = units.querySelector('.unit[data-u="' + unit + '"]');
    const shown = Boolean(div);
    if (!shown) {
      renderFrom(doc, unit);
      div = units.querySelector('.unit[data-u="' + unit + '"]');
    }
    findCount.value = countText(doc);
    if (div) showHit(div, query, index, shown);
  }

  // Highlights the index-th match of `query` in a unit and brings it into
  // view, a third of the way down so that what leads up to it shows too: when
  // it is out of view, or `inPlace` is false (the window was read anew, with
  // the unit at the top).
  function showHit(div, query, index, inPlace) {
    const nodes = [];
    let text = "";
    const walker = document.createTreeWalker(div, NodeFilter.SHOW_TEXT);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      nodes.push({ node: t, start: text.length });
      text += t.data;
    }
    const folded = fold(text);
    const q = fold(query);
    let at = -1;
    for (let i = 0, from = 0; i <= index; i++) {
      at = folded.indexOf(q, from);
      if (at < 0) return;
      from = at + q.length;
    }
    const locate = (offset) => {
      let n = nodes[0];
      for (const x of nodes) if (x.start <= offset) n = x;
      return [n.node, offset - n.start];
    };
    const range = document.createRange();
    range.setStart(...locate(at));
    range.setEnd(...locate(at + q.length));
    if (CSS.highlights) CSS.highlights.set("find-hit", new Highlight(range));
    const r = range.getBoundingClientRect();
    const s = sheet.getBoundingClientRect();
    if (!inPlace || r.top < s.top || r.bottom > s.bottom) sheet.scrollTop += r.top - s.top - s.height / 3;
    div.dataset.hit = "true";
  }

  $("find").addEventListener("submit", (e) => {
    e.preventDefault();
    find(true);
  });
  $("find-prev").addEventListener("click", () => find(false));

  // ---- Remembered places ------------------------------------------------------------

  function showPlaces(doc) {
    const select = $("places");
    select.replaceChildren();
    if (!doc) return;
    doc.places.forEach((place, i) => {
      const o = document.createElement("option");
      o.value = String(i);
      o.textContent = place.label;
      select.append(o);
    });
    select.value = String(doc.places.length - 1);
  }

  // The filter's own record of the place at the top of the view: where its
  // input stands and its save area, taken when the reading stream has
  // stopped there.
  function rememberPlace() {
    const doc = current;
    if (!isLoaded(doc)) return;
    const div = topElement();
    if (!div) return;
    const unit = Number(div.dataset.u);
    M._ewpv_move_to(doc.handle, unit);
    const p = M._malloc(SAVE_AREA);
    M._ewpv_take_place(doc.handle, p);
    const save = new Uint8Array(bytesAt(p, SAVE_AREA));
    M._free(p);
    const words = div.textContent.trim().replace(/\s+/g, " ").slice(0, 30);
    const page = M._ewpv_page_of(doc.handle, unit) + 1;
    doc.places.push({ unit, save, label: "p. " + page + ": " + (words || "(blank)") });
    showPlaces(doc);
  }

  function returnToPlace() {
    const doc = current;
    const i = Number($("places").value);
    if (!doc || !doc.places[i]) return;
    const place = doc.places[i];
    const p = M._malloc(SAVE_AREA);
    M.HEAPU8.set(place.save, p);
    M._ewpv_return_to(doc.handle, p, place.unit);
    M._free(p);
    renderFrom(doc, place.unit, true);
    sheet.focus();
  }

  $("remember").addEventListener("click", rememberPlace);
  $("return").addEventListener("click", returnToPlace);

  // ---- Position, page, slider -----------------------------------------------------

  slider.addEventListener("change", () => {
    const doc = current;
    if (!isLoaded(doc)) return;
    renderFrom(doc, M._ewpv_unit_at(doc.handle, Number(slider.value)));
  });

  function goToPage(n) {
    const doc = current;
    if (!isLoaded(doc)) return;
    n = Math.max(1, Math.min(doc.pages, Math.floor(n) || 1));
    const first = renderFrom(doc, M._ewpv_page_start(doc.handle, n - 1));
    if (n > 1 && first) {
      // The page begins after the break inside its first unit.
      const breaks = first.querySelectorAll(".pg");
      const mark = breaks[breaks.length - 1];
      if (mark) sheet.scrollTop += mark.getBoundingClientRect().bottom - sheet.getBoundingClientRect().top;
    }
    pageNumber.value = String(n);
  }
  pageNumber.addEventListener("change", () => goToPage(Number(pageNumber.value)));

  // ---- Character set, font -----------------------------------------------------------

  $("charset").addEventListener("change", () => {
    const doc = current;
    for (const d of docs) if (d.handle) M._ewpv_set_charset(d.handle, Number($("charset").value));
    if (isShown(doc)) {
      doc.query = "";
      renderFrom(doc, topUnit());
    }
  });
  $("proportional").addEventListener("change", (e) => {
    sheet.classList.toggle("prop", e.target.checked);
    relayout();
  });

  // ---- Copy and save -------------------------------------------------------------------

  function convert(doc, format) {
    const ptr = M._ewpv_doc_bytes(doc.handle);
    const outcome = withString(doc.name, (t) => M._ewpv_convert(ptr, doc.size, format, Number($("charset").value), t));
    const bytes = new Uint8Array(bytesAt(M._ewpv_converted(), M._ewpv_converted_length()));
    M._ewpv_converted_release();
    return { outcome, bytes };
  }

  function baseName(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(0, dot) : name;
  }

  function save(format) {
    const doc = current;
    if (!isLoaded(doc)) return;
    const { bytes } = convert(doc, format);
    const f = FORMATS[format];
    const url = URL.createObjectURL(new Blob([bytes], { type: f.type }));
    const a = document.createElement("a");
    a.href = url;
    a.download = baseName(doc.name) + f.extension;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  document.querySelectorAll("[data-save]").forEach((b) =>
    b.addEventListener("click", () => save(Number(b.dataset.save))));

  $("copy").addEventListener("click", async () => {
    const doc = current;
    if (!isLoaded(doc)) return;
    const selection = String(getSelection());
    const text = selection || utf8.decode(convert(doc, 0).bytes);
    try {
      await navigator.clipboard.writeText(text);
      $("copy").textContent = "Copied";
    } catch (e) {
      $("copy").textContent = "Copy refused";
    }
    setTimeout(() => ($("copy").textContent = "Copy text"), 1500);
  });

  $("info-toggle").addEventListener("click", (e) => {
    const info = $("info");
    info.hidden = !info.hidden;
    e.target.setAttribute("aria-expanded", String(!info.hidden));
  });

  // ---- Files in, keys -------------------------------------------------------------------

  $("choose").addEventListener("change", (e) => {
    openFiles(Array.from(e.target.files));
    e.target.value = "";
  });

  let dragDepth = 0;
  document.addEventListener("dragenter", (e) => {
    e.preventDefault();
    dragDepth++;
    $("drop-hint").hidden = false;
  });
  document.addEventListener("dragleave", () => {
    if (--dragDepth <= 0) $("drop-hint").hidden = true;
  });
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    dragDepth = 0;
    $("drop-hint").hidden = true;
    if (e.dataTransfer && e.dataTransfer.files.length) openFiles(Array.from(e.dataTransfer.files));
  });

  document.addEventListener("keydown", (e) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl && e.key === "f") {
      e.preventDefault();
      findText.focus();
      findText.select();
    } else if (e.key === "F3") {
      e.preventDefault();
      find(!e.shiftKey);
    } else if (ctrl && e.key === "o") {
      e.preventDefault();
      $("choose").click();
    } else if (ctrl && e.key === "m") {
      e.preventDefault();
      rememberPlace();
    } else if (e.target === sheet && isLoaded(current)) {
      if (e.key === "Home" && ctrl) {
        e.preventDefault();
        renderFrom(current, 0);
      } else if (e.key === "End" && ctrl) {
        e.preventDefault();
        renderFrom(current, M._ewpv_unit_at(current.handle, current.size));
      }
    }
  });

  // The page's state for tests and for people curious about it.
  window.viewer = {
    ready, openBlob, openUrl,
    get current() { return current; },
    docs, goToPage, rememberPlace, returnToPlace, find, relayout,
    // Bytes of WebAssembly memory: the documents' own bytes and the rest.
    memoryBytes: () => (M ? M.HEAPU8.length : 0),
  };

  const open = new URLSearchParams(location.search).get("open");
  if (open) ready.then(() => openUrl(open));
})();
