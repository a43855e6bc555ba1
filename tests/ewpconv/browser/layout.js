// Checks what a reader of an HTML page from ewpconv would notice at this
// window width, and gives one line per fault ("FAIL: ...") and a last line
// "checked: ...":
//   - nothing but rows of tabs (div.tabs, which scroll) is wider than the
//     window;
//   - every character of a row stands on the page's column grid, at its
//     column (the indent and its place in the row) times the character
//     width: tab-laid columns line up in every row, and no row wraps;
//   - the spaces of a tab are as wide as they are many (justification does
//     not stretch them), and lie outside any highlight, mark or underline;
//   - no highlight, mark or underline runs on past the text of a line;
//   - every line of a hanging paragraph after its lead starts at one x.
(() => {
  const faults = [];
  const fail = (what) => faults.length < 40 && faults.push('FAIL: ' + what);
  const near = (a, b) => Math.abs(a - b) <= 1;
  const measure = document.createElement('span');
  measure.textContent = '0'.repeat(100);
  measure.style.whiteSpace = 'pre';
  document.body.append(measure);
  const w = measure.getBoundingClientRect().width / 100;
  measure.remove();
  const bodyLeft = document.body.getBoundingClientRect().left + parseFloat(getComputedStyle(document.body).paddingLeft);
  const label = (p) => JSON.stringify(p.textContent.trim().slice(0, 30));
  const charsOf = (root) => {
    const out = [];
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode())
      for (let i = 0; i < n.data.length; ++i) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 1);
        const box = r.getBoundingClientRect();
        out.push({ ch: n.data[i], x: box.left, top: box.top, width: box.width, node: n });
      }
    return out;
  };
  let rows = 0, paragraphs = 0, hanging = 0, tabs = 0;

  if (document.documentElement.scrollWidth > window.innerWidth)
    fail(`the page is ${document.documentElement.scrollWidth}px wide in a ${window.innerWidth}px window`);
  for (const p of document.querySelectorAll('p')) {
    if (p.closest('div.tabs')) continue;
    ++paragraphs;
    if (p.scrollWidth > p.clientWidth + 1 || p.getBoundingClientRect().right > window.innerWidth + 0.5)
      fail(`paragraph ${label(p)} is wider than the window`);
  }
  // A space that ends a line inside a highlight, mark, underline or strikeout
  // would draw it on past the line's text.
  for (const p of document.querySelectorAll('p')) {
    const chars = charsOf(p);
    chars.forEach((c, i) => {
      const lineEnd = i + 1 === chars.length || !near(chars[i + 1].top, c.top);
      const styled = c.node.parentElement.closest('mark, u, s, .ewp-mark');
      if (lineEnd && /\s/.test(c.ch) && c.width > 0.5 && styled)
        fail(`paragraph ${label(p)}: ${styled.tagName.toLowerCase()} runs on past the text of a line`);
    });
  }
  for (const p of document.querySelectorAll('div.tabs p')) {
    ++rows;
    const indent = parseFloat(p.style.marginLeft || '0');
    const chars = charsOf(p);
    const bad = chars.findIndex((c, k) => !near(c.x, bodyLeft + (indent + k) * w) || !near(c.top, chars[0].top));
    if (bad >= 0)
      fail(`row ${label(p)}: column ${indent + bad} ("${chars[bad].ch}") at x ${chars[bad].x.toFixed(1)}, ` +
           `not ${(bodyLeft + (indent + bad) * w).toFixed(1)}, or on another line`);
  }
  for (const tab of document.querySelectorAll('span.tab')) {
    ++tabs;
    const width = tab.getBoundingClientRect().width;
    if (!near(width, tab.textContent.length * w))
      fail(`a tab of ${tab.textContent.length} spaces is ${width.toFixed(1)}px wide, not ${(tab.textContent.length * w).toFixed(1)}`);
    if (tab.parentElement.closest('mark, u, s, .ewp-mark'))
      fail(`a tab's spaces inside ${tab.parentElement.closest('mark, u, s, .ewp-mark').outerHTML.slice(0, 40)}`);
  }
  for (const p of document.querySelectorAll('p.hang')) {
    ++hanging;
    const lead = p.querySelector('span.lead');
    const start = p.getBoundingClientRect().left + parseFloat(getComputedStyle(p).paddingLeft);
    const after = charsOf(p).filter((c) => !(lead && lead.contains(c.node)) && c.ch !== ' ');
    let lineTop = null;
    for (const c of after) {
      if (lineTop !== null && near(c.top, lineTop)) continue;
      lineTop = c.top;
      if (!near(c.x, start) && c.x > start)
        // The first line may start past the stop when the lead is wider.
        if (c !== after[0]) fail(`hanging paragraph ${label(p)}: a line starts at x ${c.x.toFixed(1)}, not ${start.toFixed(1)}`);
      if (c.x < start - 1) fail(`hanging paragraph ${label(p)}: a line starts left of its stop`);
    }
  }
  return [...faults, `${window.innerWidth} px: checked ${paragraphs} paragraphs, ${rows} rows, ${hanging} hanging, ${tabs} tabs`].join('\n') + '\n';
})();
