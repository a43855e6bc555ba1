// Reads a page back as its reader sees it: the words in order, each with the
// styles it is shown in, as ../word-lines.js gives them (load it first with
// drive.js --load). Styles are
// letters of window.ewpProbeStyles (default all): b bold, i italic,
// u underline, s strikeout, h highlight; a word in mixed styles lists each
// character's, "-" standing for none. Blocks, cells and line breaks separate
// words. Words drawn only with box-drawing characters (rules) are left out:
// a rule under a table's heading row has no text in every format.
(() => {
  const wanted = window.ewpProbeStyles || 'biush';
  const cache = new Map();
  const stylesOf = (el) => {
    if (cache.has(el)) return cache.get(el);
    const cs = getComputedStyle(el);
    const on = { b: parseInt(cs.fontWeight, 10) >= 600, i: cs.fontStyle === 'italic' };
    for (let e = el; e && e !== document.body; e = e.parentElement) {
      const line = getComputedStyle(e).textDecorationLine;
      on.u = on.u || line.includes('underline');
      on.s = on.s || line.includes('line-through');
      on.h = on.h || e.tagName === 'MARK';
    }
    const styles = [...wanted].filter((k) => on[k]).join('') || '-';
    cache.set(el, styles);
    return styles;
  };
  const chars = [];
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) {
        const styles = stylesOf(child.parentElement);
        for (const ch of child.data) chars.push([ch, styles]);
      } else if (child.nodeType === Node.ELEMENT_NODE && !['SCRIPT', 'STYLE'].includes(child.tagName)) {
        const apart = child.tagName === 'BR' || getComputedStyle(child).display !== 'inline';
        if (apart) chars.push([' ', '-']);
        walk(child);
        if (apart) chars.push([' ', '-']);
      }
    }
  };
  walk(document.body);
  return ewpWordLines(chars);
})();
