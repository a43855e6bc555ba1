// What browser/words.js (in a page) and office/words.js (in node) give: the
// words of styled characters, one line each, "word<TAB>styles", the styles
// of a word in mixed styles listed a character each, "/" between. `chars` is
// a list of [character, styles]; white space separates words, and words
// drawn only with box-drawing characters (rules) are left out: a rule under
// a table's heading row has no text in every format.
function ewpWordLines(chars) {
  const words = [];
  let word = [];
  for (const c of [...chars, [' ', '-']]) {
    if (/\s/.test(c[0])) {
      if (word.length) words.push(word);
      word = [];
    } else {
      word.push(c);
    }
  }
  const lines = words
    .filter((w) => !w.every(([ch]) => ch >= '\u2500' && ch <= '\u257f'))
    .map((w) => {
      const styles = w.map((c) => c[1]);
      const same = styles.every((s) => s === styles[0]);
      return w.map((c) => c[0]).join('') + '\t' + (same ? styles[0] : styles.join('/'));
    });
  return lines.join('\n') + '\n';
}
if (typeof module !== 'undefined') module.exports = ewpWordLines;
