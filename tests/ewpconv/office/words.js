// The words of a word-processing file's XML as pandoc wrote it, each with
// its styles, in the form of browser/words.js ("word<TAB>styles", styles
// of b bold, i italic, u underline, s strikeout, "-" for none):
//
//   node words.js docx < word/document.xml
//   node words.js odt < content.xml
//
// Paragraphs, line breaks, tabs and table cells separate words; words drawn
// only with box-drawing characters are left out, as there.
'use strict';
const fs = require('fs');
const path = require('path');
const ewpWordLines = require(path.join(__dirname, '..', 'word-lines.js'));

const kind = process.argv[2];
const xml = fs.readFileSync(0, 'utf8');
const token = /<(\/?)([\w:.-]+)((?:\s+[\w:.-]+\s*=\s*"[^"]*")*)\s*(\/?)>|([^<]+)/g;
const attrs = (text) => Object.fromEntries([...text.matchAll(/([\w:.-]+)\s*=\s*"([^"]*)"/g)].map((m) => [m[1], m[2]]));
const decode = (text) => text.replace(/&(#x[0-9a-f]+|#\d+|amp|lt|gt|quot|apos);/gi, (_, e) =>
  e[0] === '#' ? String.fromCodePoint(parseInt(e[1] === 'x' ? e.slice(2) : e.slice(1), e[1] === 'x' ? 16 : 10))
    : { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" }[e.toLowerCase()]);
const letters = (on) => ['b', 'i', 'u', 's'].filter((k) => on[k]).join('') || '-';

const chars = []; // [ch, styles]
const apart = () => chars.push([' ', '-']);

if (kind === 'docx') {
  const separators = new Set(['w:p', 'w:br', 'w:tab', 'w:tc', 'w:cr']);
  let inProps = false, inText = false, run = {};
  for (const m of xml.matchAll(token)) {
    const [, close, name, attrText, selfClose, text] = m;
    if (text !== undefined) {
      if (inText) for (const ch of decode(text)) chars.push([ch, letters(run)]);
      continue;
    }
    const a = attrs(attrText || '');
    if (separators.has(name)) apart();
    if (name === 'w:r' && !close) run = {};
    else if (name === 'w:rPr') inProps = !close && !selfClose;
    else if (name === 'w:t') inText = !close && !selfClose;
    else if (inProps && !close) {
      const on = a['w:val'] === undefined || !['0', 'false', 'none'].includes(a['w:val']);
      if (name === 'w:b') run.b = on;
      if (name === 'w:i') run.i = on;
      if (name === 'w:u') run.u = on;
      if (name === 'w:strike') run.s = on;
    }
  }
} else if (kind === 'odt') {
  const styles = {};
  let current = null;
  const separators = new Set(['text:p', 'text:h', 'text:line-break', 'text:tab', 'table:table-cell']);
  const stack = [{}];
  let inBody = false;
  for (const m of xml.matchAll(token)) {
    const [, close, name, attrText, selfClose, text] = m;
    if (text !== undefined) {
      if (inBody) for (const ch of decode(text)) chars.push([ch, letters(stack[stack.length - 1])]);
      continue;
    }
    const a = attrs(attrText || '');
    if (name === 'style:style' && !close) current = styles[a['style:name']] = {};
    if (name === 'style:text-properties' && current) {
      if (a['fo:font-weight'] === 'bold') current.b = true;
      if (a['fo:font-style'] === 'italic') current.i = true;
      if (a['style:text-underline-style'] && a['style:text-underline-style'] !== 'none') current.u = true;
      if (a['style:text-line-through-style'] && a['style:text-line-through-style'] !== 'none') current.s = true;
    }
    if (name === 'office:body') inBody = !close;
    if (!inBody) continue;
    if (separators.has(name)) apart();
    if (name === 'text:s') chars.push([' ', '-']);
    if (name === 'text:span') {
      if (close) stack.pop();
      else if (!selfClose) stack.push({ ...stack[stack.length - 1], ...(styles[a['text:style-name']] || {}) });
    }
  }
} else {
  console.error('usage: node words.js docx|odt < XML');
  process.exit(2);
}

process.stdout.write(ewpWordLines(chars));
