// The viewer page in Debian's chromium, served on a free port of 127.0.0.1:
// what a reader sees and does, checked against the native converter.
"use strict";
const assert = require("node:assert/strict");
const fs = require("fs");
const path = require("path");
const { after, afterEach, before, describe, test } = require("node:test");
const { serve } = require("../../viewer/serve.js");
const s = require("./support.js");

const collapse = (text) => text.replace(/\s+/g, " ").trim();
// A test that hangs fails on its own instead of holding up the rest.
const LIMIT = { timeout: 120000 };

describe("viewer page", () => {
  let server, browser, page, origin, docs, downloads;
  const requests = [];

  before(async () => {
    fs.mkdirSync(s.artifacts, { recursive: true });
    docs = s.scratchDir("docs");
    downloads = s.scratchDir("downloads");
    for (const n of s.exampleNames) fs.copyFileSync(path.join(s.examples, n), path.join(docs, n));
    // Files that are no documents: one the filter refuses itself, one it
    // would open (a header byte 5 below 64) and read garbage from.
    fs.writeFileSync(path.join(docs, "notes.txt"), "Just some notes, not a document.\n");
    fs.writeFileSync(path.join(docs, "lines.txt"), "Notes\x05" + "A line of plain text, as an editor writes it.\r\n".repeat(40));
    // The same, larger than the slice the page shows its first screen from.
    fs.writeFileSync(path.join(docs, "many-lines.txt"), "Notes\x05" + "A line of plain text, as an editor writes it.\r\n".repeat(40000));
    // A document larger than that slice too.
    let large = "ruler left=0 right=70\n";
    for (let i = 1; i <= 25000; i++) large += "para Line " + i + " of a document of more than a MiB.\n";
    s.compose(large, path.join(docs, "large.ewp"));
    // Long enough for the page to hold only part of it: 6000 paragraphs on
    // 120 pages, with a tabbed line on each page.
    let description = "ruler left=0 right=70 tabs=20,40:decimal\n";
    for (let i = 1; i <= 6000; i++) {
      description += "para Paragraph " + i + " of the long document, {b}bold " + i + "{/b}.\n";
      if (i % 50 === 0) description += "para Row " + i + "\\t" + i + ".5\\tend\npage\n";
    }
    s.compose(description, path.join(docs, "long.ewp"));

    server = await serve({ root: s.viewerDir, docs });
    origin = "http://127.0.0.1:" + server.address().port;
    browser = await s.launchBrowser();
    page = await openPage("/");
  }, LIMIT);

  // Tabs a test opens besides the main one; closed after each test, also
  // after a failure, so that the main tab is in front again.
  const opened = [];
  afterEach(async () => {
    for (const p of opened.splice(0)) if (!p.isClosed()) await p.close();
    await page?.bringToFront();
  });

  // A tab of its own on the page at `url`, every request it makes noted;
  // `prepare` sees the tab before the page loads.
  async function openPage(url, prepare = async () => {}) {
    const p = await browser.newPage();
    if (page) opened.push(p);
    p.on("request", (r) => requests.push(r.url()));
    await p.setViewport({ width: 1280, height: 900 });
    // Downloads go to a folder of the test's own, named by their guid, so
    // that a file is whole when the browser says it is done.
    const cdp = await p.createCDPSession();
    await cdp.send("Browser.setDownloadBehavior", {
      behavior: "allowAndName", downloadPath: downloads, eventsEnabled: true,
    });
    const done = new Map();
    cdp.on("Browser.downloadWillBegin", (e) => done.set(e.guid, { name: e.suggestedFilename }));
    cdp.on("Browser.downloadProgress", (e) => {
      if (e.state !== "inProgress" && done.has(e.guid)) done.get(e.guid).state = e.state;
    });
    // Clicks `selector` and gives the name and bytes of what it downloads.
    p.download = async (selector) => {
      const known = new Set(done.keys());
      await p.click(selector);
      for (let i = 0; i < 400; i++) {
        const fresh = [...done].find(([guid, d]) => !known.has(guid) && d.state);
        if (fresh) {
          const [guid, d] = fresh;
          assert.equal(d.state, "completed", d.name);
          return { name: d.name, bytes: fs.readFileSync(path.join(downloads, guid)) };
        }
        await new Promise((r) => setTimeout(r, 25));
      }
      assert.fail(selector + " downloaded nothing");
    };
    await prepare(p);
    await p.goto(origin + url, { waitUntil: "load" });
    await p.evaluate(() => window.viewer.ready);
    return p;
  }

  // The page at ?open=docs/NAME, once the document is read through.
  async function openDocument(name) {
    const p = await openPage("/?open=docs/" + encodeURIComponent(name));
    await p.waitForFunction(() => window.viewer.current && (window.viewer.current.surveyed || window.viewer.current.status !== 0));
    return p;
  }

  after(async () => {
    await browser?.close();
    server?.close();
  });

  // Drops files on the page as a file manager would.
  async function drop(names) {
    const files = names.map((n) => ({ name: n, data: fs.readFileSync(path.join(docs, n)).toString("base64") }));
    await page.evaluate(async (files) => {
      const dt = new DataTransfer();
      for (const f of files)
        dt.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
      const before = window.viewer.docs.length;
      document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true }));
      while (window.viewer.docs.length < before + files.length) await new Promise((r) => setTimeout(r, 20));
    }, files);
  }

  async function selectTab(name) {
    await page.evaluate(async (name) => {
      const doc = window.viewer.docs.find((d) => d.name === name);
      doc.button.click();
      while (doc.status === 0 && !doc.surveyed) await new Promise((r) => setTimeout(r, 20));
    }, name);
  }

  const shot = (name) => page.screenshot({ path: path.join(s.artifacts, name + ".png") });
  // The text of every paragraph shown; a read may deliver several.
  const paragraphs = () => page.$$eval("#units .p", (l) => l.map((p) => p.innerText));
  const messages = (p = page) => p.$$eval("#message p", (l) => l.map((e) => e.textContent));

  test("every example, dropped, shows the converter's text and its state", LIMIT, async () => {
    await drop(s.exampleNames);
    for (const name of s.exampleNames) {
      await selectTab(name);
      const text = s.convert(path.join(docs, name), "text");
      assert.equal(collapse((await paragraphs()).join(" ")), collapse(text.stdout.toString()), name);
      const info = await page.$$eval("#info-list dd", (l) => Object.fromEntries(l.map((d) => [d.dataset.key, d.textContent])));
      assert.equal(info.accepted, "yes");
      // The counts ewpconv --info gives.
      const told = Object.fromEntries([...s.convert(path.join(docs, name), "text", ["--info"]).stdout.toString()
        .split(name + ":")[1].matchAll(/^ {2}([^:]+): (.*)$/gm)].map((m) => [m[1], m[2]]));
      for (const key of ["first record at", "records", "paragraphs", "characters"])
        assert.equal(info[key].replace(/,/g, ""), told[key], name + ": " + key);
      const damaged = text.status !== 0;
      assert.match(info.end, damaged ? /damaged/ : /whole/, name);
      assert.equal(await page.$eval("#units .end", (e) => e.textContent),
        damaged ? "— the document breaks off here —" : "— end of the document —", name);
      const said = await messages();
      if (damaged) {
        // The converter's warning, up to what each does about it.
        const warning = text.stderr.trim().replace(/^ewpconv: /, "").split(";")[0];
        assert.deepEqual(said.map((m) => m.split(";")[0]), [warning]);
      } else {
        assert.deepEqual(said, []);
      }
      await shot("example-" + path.basename(name, ".ewp"));
    }
  });

  test("every example's lines break where the converter's text breaks them", LIMIT, async () => {
    for (const name of s.exampleNames) {
      await selectTab(name);
      // The text of each line on the screen: a line ends where the next
      // character stands lower.
      const shown = await page.evaluate(() => {
        const lines = [];
        for (const p of document.querySelectorAll("#units .p")) {
          const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
          let top = null;
          let line = "";
          for (let t = walker.nextNode(); t; t = walker.nextNode())
            for (let i = 0; i < t.data.length; i++) {
              const r = document.createRange();
              r.setStart(t, i);
              r.setEnd(t, i + 1);
              const rect = r.getClientRects()[0];
              if (!rect) continue;
              if (top !== null && rect.top > top + 1) {
                lines.push(line);
                line = "";
              }
              top = rect.top;
              line += t.data[i];
            }
          lines.push(line);
        }
        return lines;
      });
      // Up to the spaces a justified or tabbed line is laid out with.
      const lines = (list) => list.map(collapse).filter(Boolean);
      const want = lines(s.convert(path.join(docs, name), "text").stdout.toString().split("\n"));
      assert.deepEqual(lines(shown), want, name);
    }
  });

  test("chosen spans carry their document's styles", LIMIT, async () => {
    const cases = [
      { doc: "pricelist.ewp", text: "HARBOUR LANE STATIONERS", css: "fontWeight", want: "700" },
      { doc: "pricelist.ewp", text: "Price list, spring 1992", css: "textDecorationLine", want: "underline" },
      { doc: "report.ewp", text: "Prepared for the board, 9 April 1992", css: "fontStyle", want: "italic" },
      { doc: "report.ewp", text: "2 % above our forecast", css: "className", want: "h" },
      { doc: "report.ewp", text: "QUARTERLY REPORT", css: "textDecorationLine", want: "underline" },
    ];
    for (const c of cases) {
      await selectTab(c.doc);
      const got = await page.evaluate((c) => {
        // The innermost span that holds exactly this text.
        const span = [...document.querySelectorAll("#units span")].filter((e) => e.textContent === c.text).pop();
        if (!span) return null;
        const style = getComputedStyle(span);
        return c.css === "className"
          ? { value: span.className, background: style.backgroundColor, paper: getComputedStyle(document.getElementById("units")).backgroundColor }
          : { value: style[c.css] };
      }, c);
      assert.ok(got, c.text + " is a span of its own");
      if (c.css === "className") {
        assert.equal(got.value, c.want);
        assert.notEqual(got.background, got.paper, "highlight shows");
      } else {
        assert.equal(got.value, c.want, c.text);
      }
    }
    // Centred and justified paragraphs, marks.
    await selectTab("report.ewp");
    const report = await page.evaluate(() => ({
      justified: [...document.querySelectorAll("#units .p.j")].map((p) => getComputedStyle(p).textAlign),
      marks: document.querySelectorAll("#units .mk").length,
      breaks: document.querySelectorAll("#units .pg").length,
    }));
    assert.ok(report.justified.length > 0 && report.justified.every((a) => a === "justify"));
    assert.ok(report.marks > 0);
    assert.ok(report.breaks >= 2);
  });

  test("tabbed rows keep their columns, monospaced and proportional", LIMIT, async () => {
    await selectTab("pricelist.ewp");
    // The x of the decimal point in each price column, and of the left edge
    // of the text after a left stop, for every row that has them.
    const columns = () => page.evaluate(() => {
      const xOf = (seg, ch) => {
        const walker = document.createTreeWalker(seg, NodeFilter.SHOW_TEXT);
        for (let t = walker.nextNode(); t; t = walker.nextNode()) {
          const at = ch ? t.data.indexOf(ch) : 0;
          if (at < 0) continue;
          const r = document.createRange();
          r.setStart(t, at);
          r.setEnd(t, at + 1);
          return r.getBoundingClientRect().left;
        }
        return null;
      };
      const rows = { price: [], dozen: [], terms: [] };
      for (const p of document.querySelectorAll("#units .p.tabbed")) {
        const segs = p.querySelectorAll(".seg");
        if (segs.length === 3 && /^\d*\.\d\d$/.test(segs[1].textContent.trim())) {
          rows.price.push(xOf(segs[1], "."));
          rows.dozen.push(xOf(segs[2], "."));
        } else if (segs.length === 1 && /^\d\.$/.test(p.firstChild.textContent)) {
          rows.terms.push(xOf(segs[0], null));
        }
      }
      return rows;
    });
    for (const proportional of [false, true]) {
      await page.evaluate((on) => {
        const box = document.getElementById("proportional");
        if (box.checked !== on) box.click();
      }, proportional);
      const rows = await columns();
      assert.equal(rows.price.length, 10);
      assert.equal(rows.terms.length, 3);
      for (const [k, xs] of Object.entries(rows))
        // At one x, up to the rounding of sub-pixel widths.
        assert.ok(Math.max(...xs) - Math.min(...xs) < 0.5, k + " column at one x: " + xs.join(" ") + (proportional ? " (proportional)" : ""));
      if (proportional) await shot("pricelist-proportional");
    }
    await page.click("#proportional");

    // Centred lines (a centre stop) share their middle, to the half column a
    // monospaced page rounds to.
    await selectTab("report.ewp");
    const centred = await page.evaluate(() => {
      const col = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--col"));
      const middles = [...document.querySelectorAll('#units .tab[data-t$="c"]')].map((tab) => {
        const r = tab.nextElementSibling.getBoundingClientRect();
        return (r.left + r.right) / 2;
      });
      return { col, middles };
    });
    assert.equal(centred.middles.length, 3);
    assert.ok(Math.max(...centred.middles) - Math.min(...centred.middles) <= centred.col / 2 + 0.5,
      "centred on one x: " + centred.middles.join(" "));

    // Text after a last left stop that is too long for the line wraps under
    // its own first line, in both fonts.
    const lines = await page.evaluate(() => {
      const seg = [...document.querySelectorAll("#units .seg")].find((e) => e.textContent.startsWith("To renew the lease"));
      const r = document.createRange();
      r.selectNodeContents(seg);
      const tops = new Map();
      for (const rect of r.getClientRects()) if (!tops.has(rect.top)) tops.set(rect.top, rect.left);
      return [...tops.values()];
    });
    assert.ok(lines.length >= 2, "wraps: " + lines.join(" "));
    assert.ok(Math.max(...lines) - Math.min(...lines) < 0.5, "lines start under each other: " + lines.join(" "));
  });

  test("find counts every match and steps through them", LIMIT, async () => {
    await selectTab("letter.ewp");
    const text = s.convert(path.join(docs, "letter.ewp"), "text").stdout.toString().toLowerCase();
    const want = text.split("paper").length - 1;
    assert.ok(want >= 2);
    await page.click("#find-text", { clickCount: 3 });
    await page.keyboard.type("Paper");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => /of \d+ match/.test(document.getElementById("find-count").value));
    const count = () => page.$eval("#find-count", (o) => o.value);
    const hit = () => page.evaluate(() => {
      const h = CSS.highlights.get("find-hit");
      return h ? [...h][0].toString() : null;
    });
    assert.equal(await count(), "1 of " + want + " matches");
    assert.equal(await hit(), "paper");
    await page.click("#find-prev");
    assert.equal(await count(), want + " of " + want + " matches");
    assert.match(await hit(), /^paper$/i);
    await page.keyboard.press("F3");
    assert.equal(await count(), "1 of " + want + " matches");
  });

  test("save as text, HTML and Markdown gives the converter's bytes", LIMIT, async () => {
    // A tab per document: Chromium drops a quick burst of downloads from one.
    for (const name of s.exampleNames) {
      const p = await openDocument(name);
      for (const [button, format, extension] of [[0, "text", ".txt"], [1, "html", ".html"], [2, "markdown", ".md"]]) {
        const saved = await p.download('[data-save="' + button + '"]');
        assert.equal(saved.name, path.basename(name, ".ewp") + extension);
        assert.ok(s.convert(path.join(docs, name), format).stdout.equals(saved.bytes), name + " as " + format);
      }
      await p.close();
    }
  });

  test("the character set chosen shows and saves the text as ewpconv --charset does", LIMIT, async () => {
    const p = await openDocument("letter.ewp");
    const shown = new Set();
    for (const [value, charset] of [["1", "cp850"], ["2", "cp1252"], ["3", "latin1"], ["0", "cp437"]]) {
      await p.select("#charset", value);
      const text = collapse((await p.$$eval("#units .p", (l) => l.map((e) => e.innerText))).join(" "));
      const want = s.convert(path.join(docs, "letter.ewp"), "text", ["--charset", charset]).stdout;
      assert.equal(text, collapse(want.toString()), charset);
      assert.ok((await p.download('[data-save="0"]')).bytes.equals(want), charset + " saved");
      shown.add(text);
    }
    assert.ok(shown.size > 1, "the letter reads differently in some character set");
    await p.close();
  });

  test("copy puts the document's text on the clipboard", LIMIT, async () => {
    await browser.defaultBrowserContext().overridePermissions(origin, ["clipboard-read", "clipboard-sanitized-write"]);
    const p = await openDocument("report.ewp");
    await p.bringToFront();
    await p.click("#copy");
    await p.waitForFunction(() => document.getElementById("copy").textContent !== "Copy text");
    assert.equal(await p.$eval("#copy", (b) => b.textContent), "Copied");
    const copied = await p.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, s.convert(path.join(docs, "report.ewp"), "text").stdout.toString());
    await p.close();
  });

  test("a file larger than its first slice is shown from that slice, then whole", LIMIT, async () => {
    assert.ok(fs.statSync(path.join(docs, "large.ewp")).size > 1024 * 1024);
    // Whether the document was still being read when its first paragraph
    // was shown.
    const p = await openPage("/?open=docs/large.ewp", (p) => p.evaluateOnNewDocument(() => {
      new MutationObserver((_, observer) => {
        if (!document.querySelector("#units .unit")) return;
        window.shownWhileReading = window.viewer.current.loading;
        observer.disconnect();
      }).observe(document, { childList: true, subtree: true });
    }));
    await p.waitForFunction(() => window.viewer.current && window.viewer.current.surveyed);
    assert.equal(await p.evaluate(() => window.shownWhileReading), true);
    assert.equal(await p.$eval("#units .unit", (e) => e.textContent), "Line 1 of a document of more than a MiB.");
    const want = s.convert(path.join(docs, "large.ewp"), "text").stdout;
    await p.$eval("#find-text", (e) => (e.value = "Line 25000 "));
    await p.click("#find-next");
    await p.waitForFunction(() => /match/.test(document.getElementById("find-count").value));
    assert.equal(await p.$eval("#find-count", (e) => e.value), "1 of 1 match");
    assert.deepEqual(await messages(p), []);
    assert.ok((await p.download('[data-save="0"]')).bytes.equals(want), "saved whole");
  });

  test("a long document: bounded window, pages, slider, remembered place, find, keys", LIMIT, async () => {
    // In a tab of its own, opened by link, as a collection would open it.
    const page = await openDocument("long.ewp");
    const shot = (name) => page.screenshot({ path: path.join(s.artifacts, name + ".png") });
    // The unit at the top of the view, as a function the tab itself knows.
    await page.evaluate(() => {
      window.unitOnTop = () => {
        const sheet = document.getElementById("sheet").getBoundingClientRect().top;
        return [...document.querySelectorAll("#units .unit")].find((u) => u.getBoundingClientRect().bottom > sheet + 1);
      };
    });
    const top = () => page.evaluate(() => window.unitOnTop().textContent);
    // A key that scrolls the document, as a reader presses it: the view
    // moves its way, and the next key comes after the page has had a frame
    // to see the scroll and read on. Each press must move the view the
    // key's way, never back.
    const scroll = async (key, times) => {
      await page.focus("#sheet");
      const on = key === "PageDown";
      for (let i = 0; i < times; i++) {
        const from = await page.evaluate(() => Number(window.unitOnTop().dataset.u));
        await page.keyboard.press(key);
        await page.waitForFunction((from, on) => {
          const u = Number(window.unitOnTop().dataset.u);
          return on ? u > from : u < from;
        }, { polling: "raf", timeout: 10000 }, from, on).catch(async () =>
          assert.fail(key + " " + (i + 1) + " moved the view from unit " + from + " to " + (await page.evaluate(() => window.unitOnTop().dataset.u))));
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      }
    };
    assert.equal(await page.$eval("#page-count", (e) => e.textContent), "121");
    // Scroll down through a good part of it, a screen at a time.
    await scroll("PageDown", 60);
    const held = await page.$$eval("#units .unit", (l) => l.length);
    assert.ok(held <= 400, held + " units held");
    const there = await top();
    assert.match(there, /^Paragraph \d+ /);
    assert.notEqual(there, "Paragraph 1 of the long document, bold 1.");
    await page.click("#remember");
    assert.equal(await top(), there, "remembering does not move the view");
    await shot("long-remembered");

    // The window is always a run of consecutive reads.
    const contiguous = async () => {
      const us = await page.$$eval("#units .unit", (l) => l.map((u) => Number(u.dataset.u)));
      assert.ok(us.every((u, i) => i === 0 || u === us[i - 1] + 1), "consecutive units: " + us[0] + ".." + us[us.length - 1]);
    };
    await contiguous();
    const number = async () => Number((await top()).match(/^Paragraph (\d+) /)[1]);

    // Away: a page far on, back up from there a few screens, then the end
    // by the slider.
    // A page by its number, typed, and one by the page's own call.
    await page.focus("#page-number");
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.keyboard.type("50");
    await page.keyboard.press("Enter");
    assert.match(await top(), /^Paragraph 2451 /);
    await page.evaluate(() => window.viewer.goToPage(90));
    assert.match(await top(), /^Paragraph 4451 /);
    await scroll("PageUp", 10);
    const above = await number();
    assert.ok(above < 4451 && above > 4000, "scrolled back to paragraph " + above);
    await contiguous();
    await page.evaluate(() => {
      const s = document.getElementById("slider");
      s.value = s.max;
      s.dispatchEvent(new Event("change"));
    });
    assert.match(collapse(await page.$eval("#units", (e) => e.textContent)), /Paragraph 6000 .*end of the document/);

    // And back.
    await page.click("#return");
    assert.equal(await top(), there);
    await contiguous();
    await shot("long-returned");

    // A find far from the window brings its match into view, near the end
    // and in the middle of the document.
    for (const query of ["bold 5999.", "bold 3000."]) {
      await page.click("#find-text", { clickCount: 3 });
      await page.keyboard.type(query);
      await page.keyboard.press("Enter");
      await page.waitForFunction((query) => document.getElementById("find-count").value === "1 of 1 match" &&
        CSS.highlights.get("find-hit") && [...CSS.highlights.get("find-hit")][0].toString() === query, {}, query);
      const inView = await page.evaluate(() => {
        const r = [...CSS.highlights.get("find-hit")][0].getBoundingClientRect();
        const s = document.getElementById("sheet").getBoundingClientRect();
        // With the lines that lead up to it in view too.
        return r.top >= s.top + s.height / 4 && r.bottom <= s.bottom;
      });
      assert.ok(inView, query + " in view");
      await contiguous();
    }

    // Ctrl+Home: the start again.
    await page.focus("#sheet");
    await page.keyboard.down("Control");
    await page.keyboard.press("Home");
    await page.keyboard.up("Control");
    assert.equal(await top(), "Paragraph 1 of the long document, bold 1.");
    await page.close();
  });

  test("files that are no documents are refused as the converter refuses them", LIMIT, async () => {
    const names = ["notes.txt", "lines.txt", "many-lines.txt"];
    await drop(names);
    for (const name of names) {
      await selectTab(name);
      const r = s.convert(path.join(docs, name), "text");
      assert.notEqual(r.status, 0);
      // The converter's words, but for what it writes.
      assert.deepEqual(await messages(), [r.stderr.trim().replace(/^ewpconv: /, "").replace(/; nothing written$/, "")]);
      assert.equal(await page.$$eval("#units .unit", (l) => l.length), 0);
      await shot("refused-" + path.basename(name, ".txt"));
    }
  });

  test("dark colour scheme and 400% zoom", LIMIT, async () => {
    await selectTab("report.ewp");
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    const luminance = await page.evaluate(() => {
      const [r, g, b] = getComputedStyle(document.getElementById("units")).backgroundColor.match(/\d+/g).map(Number);
      return (r + g + b) / 3;
    });
    assert.ok(luminance < 64, "dark paper: " + luminance);
    await shot("dark");
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    // 400% of a 1280-pixel window: 320 CSS pixels, each four device pixels.
    await page.setViewport({ width: 320, height: 600, deviceScaleFactor: 4 });
    const fit = await page.evaluate(() => ({
      page: document.documentElement.scrollWidth,
      width: innerWidth,
      height: innerHeight,
      text: document.getElementById("units").getBoundingClientRect().width,
      sheet: document.getElementById("sheet").getBoundingClientRect().height,
    }));
    assert.ok(fit.page <= fit.width, "no sideways scrolling of the page: " + JSON.stringify(fit));
    assert.ok(fit.text > 200, "the text keeps most of the width: " + JSON.stringify(fit));
    assert.ok(fit.sheet > fit.height * 0.8, "the document keeps most of a screen: " + JSON.stringify(fit));
    await page.$eval("#sheet", (e) => e.scrollIntoView());
    await shot("zoom-400");
    // Lines of one tab (a label and its text, a centred line) stay on the
    // paper, which a table of several tabs may leave; a ruled line stays
    // whole, as the converter keeps it.
    for (const name of s.exampleNames) {
      await selectTab(name);
      const broken = await page.$$eval("#units .p", (list) => list
        .filter((p) => /^[\u2500-\u257f=_-]{3,}$/.test(p.textContent.replace(/\s/g, "")))
        .filter((p) => {
          const r = document.createRange();
          r.selectNodeContents(p);
          return new Set([...r.getClientRects()].map((rect) => rect.top)).size > 1;
        }).map((p) => p.textContent));
      assert.deepEqual(broken, [], name + ": ruled lines broken");
      const outside = await page.evaluate(() => {
        const units = document.getElementById("units");
        const right = units.getBoundingClientRect().right - parseFloat(getComputedStyle(units).paddingRight);
        const lines = [...document.querySelectorAll("#units .p")].filter((p) => p.querySelectorAll(".tab").length === 1);
        // Any of its characters but the spaces a wrapped line ends in.
        const past = (p) => {
          const walker = document.createTreeWalker(p, NodeFilter.SHOW_TEXT);
          for (let t = walker.nextNode(); t; t = walker.nextNode())
            for (let i = 0; i < t.data.length; i++) {
              if (/\s/.test(t.data[i])) continue;
              const r = document.createRange();
              r.setStart(t, i);
              r.setEnd(t, i + 1);
              if (r.getBoundingClientRect().right > right + 0.5) return true;
            }
          return false;
        };
        return lines.filter(past).map((p) => p.textContent);
      });
      assert.deepEqual(outside, [], name);
    }
    await page.setViewport({ width: 1280, height: 900 });
  });

  test("the keyboard reaches every control and the document", LIMIT, async () => {
    await page.keyboard.down("Control");
    await page.keyboard.press("f");
    await page.keyboard.up("Control");
    assert.equal(await page.evaluate(() => document.activeElement.id), "find-text");
    const reached = new Set();
    const unseen = new Set();
    await page.focus("#choose");
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press("Tab");
      const at = await page.evaluate(() => {
        const e = document.activeElement;
        // The focus shows on the control, or for the file input, which is
        // not seen, on the label that stands for it.
        const ring = (x) => Boolean(x) && getComputedStyle(x).outlineStyle !== "none";
        return {
          name: e.id || e.dataset.save || e.className || e.tagName,
          shown: e === document.body || (e.classList.contains("hidden-input") ? ring(e.labels[0]) : ring(e)),
        };
      });
      reached.add(at.name);
      if (!at.shown) unseen.add(at.name);
    }
    for (const id of ["choose", "charset", "proportional", "find-text", "find-next", "page-number", "slider", "remember", "return", "copy", "0", "1", "2", "sheet"])
      assert.ok(reached.has(id), id + " reached by Tab");
    assert.deepEqual([...unseen], [], "focus not shown");

    // Ctrl+O chooses a file to open.
    const opened = await page.evaluate(() => window.viewer.docs.length);
    const [chooser] = await Promise.all([page.waitForFileChooser(), (async () => {
      await page.keyboard.down("Control");
      await page.keyboard.press("o");
      await page.keyboard.up("Control");
    })()]);
    await chooser.accept([path.join(docs, "pricelist.ewp")]);
    await page.waitForFunction((n) => window.viewer.docs.length === n + 1 && window.viewer.current.surveyed, {}, opened);
    assert.equal(await page.evaluate(() => window.viewer.current.name), "pricelist.ewp");
  });

  test("a link opens only a document of the page's own site, and says what failed", LIMIT, async () => {
    const cases = [
      { open: "docs/missing.ewp", says: "missing.ewp: cannot be fetched (HTTP 404)" },
      // Refused before any request: the test of requests below would see one.
      { open: "http://192.0.2.1/far.ewp", says: "far.ewp: only documents from this page's own site are opened (http://192.0.2.1 is another)" },
    ];
    for (const c of cases) {
      const p = await openPage("/?open=" + encodeURIComponent(c.open));
      await p.waitForFunction(() => document.querySelector("#message p"));
      assert.deepEqual(await messages(p), [c.says]);
      assert.equal(await p.$$eval("#units .unit", (l) => l.length), 0);
    }
  });

  test("opened from a file, which Chromium does not let load its module, the page says why", LIMIT, async () => {
    const p = await browser.newPage();
    opened.push(p);
    await p.goto("file://" + path.join(s.viewerDir, "index.html"), { waitUntil: "load" });
    await p.waitForFunction(() => document.querySelector("#message p"));
    assert.match(await p.$eval("#message p", (e) => e.textContent), /could not load its WebAssembly module .*serve the folder/);
  });

  test("no request went beyond the page's own 127.0.0.1 server", LIMIT, () => {
    assert.ok(requests.length > 0);
    const elsewhere = requests.filter((u) => !u.startsWith(origin + "/") && !u.startsWith("blob:") && !u.startsWith("data:"));
    assert.deepEqual(elsewhere, []);
  });
});
