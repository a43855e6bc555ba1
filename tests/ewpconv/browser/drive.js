// Drives Debian's chromium, headless, over the DevTools protocol on a pipe
// (no network port, no package beyond node): loads a page at a window width,
// runs scripts in it, takes screenshots and prints it to PDF.
//
//   node drive.js WORK STEP...
//
// Steps, in order:
//   --page FILE        load FILE (and again after every --width)
//   --width N          lay the page out in a window N px wide (default 1200)
//   --eval SCRIPT      run SCRIPT (a file holding one expression) and write
//                      the string it gives to standard output
//   --set NAME=VALUE   window[NAME] = VALUE before each later --eval
//   --load SCRIPT      run SCRIPT (declarations) before each later --eval
//   --screenshot PNG   the whole page, as laid out at the width
//   --pdf FILE         the page printed (A4, backgrounds, no header/footer)
//
// WORK holds the browser's profile and log. Exits non-zero when the browser
// cannot be started, a step fails or nothing happens for kStepSeconds.
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const kStepSeconds = 60;
const [work, ...args] = process.argv.slice(2);
if (!work || args.length === 0) {
  console.error('usage: node drive.js WORK STEP...');
  process.exit(2);
}
fs.mkdirSync(work, { recursive: true });

// No sandbox: tests may run as root, in a container whose /dev/shm is small.
const browser = spawn(
  'chromium',
  ['--headless', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--hide-scrollbars', '--no-first-run',
   '--disable-extensions', '--remote-debugging-pipe', `--user-data-dir=${path.join(work, 'profile')}`],
  { stdio: ['ignore', 'ignore', fs.openSync(path.join(work, 'browser.log'), 'a'), 'pipe', 'pipe'] });
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];

let nextId = 1;
const waiting = new Map(); // id -> {resolve, reject}
const listeners = [];      // {method, resolve}
let pending = Buffer.alloc(0);
fromBrowser.on('data', (chunk) => {
  pending = Buffer.concat([pending, chunk]);
  for (let end = pending.indexOf(0); end >= 0; end = pending.indexOf(0)) {
    const message = JSON.parse(pending.subarray(0, end).toString('utf8'));
    pending = pending.subarray(end + 1);
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      if (message.error) reject(new Error(JSON.stringify(message.error)));
      else resolve(message.result);
    } else if (message.method) {
      for (let i = listeners.length - 1; i >= 0; --i)
        if (listeners[i].method === message.method) listeners.splice(i, 1)[0].resolve(message.params);
    }
  }
});

let session;
const send = (method, params = {}, withSession = true) =>
  new Promise((resolve, reject) => {
    const id = nextId++;
    waiting.set(id, { resolve, reject });
    const message = { id, method, params };
    if (withSession && session) message.sessionId = session;
    toBrowser.write(JSON.stringify(message) + '\0');
  });
const event = (method) => new Promise((resolve) => listeners.push({ method, resolve }));

const timer = setTimeout(() => fail(`no answer within ${kStepSeconds} s`), kStepSeconds * 1000);
function fail(why) {
  console.error(`drive.js: ${why}`);
  browser.kill();
  process.exit(1);
}
browser.on('error', (e) => fail(`cannot start chromium: ${e.message}`));

async function main() {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' }, false);
  ({ sessionId: session } = await send('Target.attachToTarget', { targetId, flatten: true }, false));
  await send('Page.enable');
  let page = null;
  let width = 1200;
  const globals = {};
  const preludes = [];
  const load = async () => {
    await send('Emulation.setDeviceMetricsOverride', { width, height: 900, deviceScaleFactor: 1, mobile: false });
    const loaded = event('Page.loadEventFired');
    await send('Page.navigate', { url: 'file://' + path.resolve(page) });
    await loaded;
  };
  for (let i = 0; i < args.length; i += 2) {
    timer.refresh();
    const [step, value] = [args[i], args[i + 1]];
    if (value === undefined) throw new Error(`${step} needs a value`);
    if (step === '--page') {
      page = value;
      await load();
    } else if (step === '--width') {
      width = Number(value);
      if (page) await load();
    } else if (step === '--set') {
      const [name, ...rest] = value.split('=');
      globals[name] = rest.join('=');
    } else if (step === '--load') {
      preludes.push(fs.readFileSync(value, 'utf8'));
    } else if (step === '--eval') {
      const setup = Object.entries(globals).map(([k, v]) => `window[${JSON.stringify(k)}] = ${JSON.stringify(v)};`).join('');
      const expression = setup + preludes.join(';\n') + ';\n' + fs.readFileSync(value, 'utf8');
      const { result, exceptionDetails } = await send('Runtime.evaluate', { expression, returnByValue: true });
      if (exceptionDetails) throw new Error(`${value}: ${JSON.stringify(exceptionDetails.exception || exceptionDetails)}`);
      process.stdout.write(String(result.value));
    } else if (step === '--screenshot') {
      const { result } = await send('Runtime.evaluate', { expression: 'document.documentElement.scrollHeight', returnByValue: true });
      const { data } = await send('Page.captureScreenshot', {
        format: 'png', captureBeyondViewport: true, clip: { x: 0, y: 0, width, height: result.value, scale: 1 } });
      fs.writeFileSync(value, Buffer.from(data, 'base64'));
    } else if (step === '--pdf') {
      const { data } = await send('Page.printToPDF', { printBackground: true, displayHeaderFooter: false, paperWidth: 8.27, paperHeight: 11.69 });
      fs.writeFileSync(value, Buffer.from(data, 'base64'));
    } else {
      throw new Error(`unknown step ${step}`);
    }
  }
  await send('Browser.close', {}, false).catch(() => {});
}

main().then(
  () => {
    clearTimeout(timer);
    browser.kill();
  },
  (e) => fail(e.message));
