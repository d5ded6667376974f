#!/usr/bin/env node
// Runs browser members of a voice channel in headless Chromium for the interop test (and,
// with --real-audio, on a PulseAudio server's devices for the latency benchmark).
//
//   node driver.js --service http://127.0.0.1:PORT [--chromium /usr/bin/chromium] [--real-audio]
//
// Reads one JSON command per line on stdin:
//   {"cmd": "open", "name": N, "token": T, "toneHz": HZ}  a page for user N, connected with T
//   with --real-audio instead:
//   {"cmd": "open", "name": N, "token": T, "source": S, "sink": K}
//                                   a page in a browser of its own that captures PulseAudio's
//                                   source S and plays on its sink K (see openBrowser)
//   {"cmd": "join", "name": N, "voiceChannel": "vc:ID"}     that page joins the voice channel
//   {"cmd": "quit"}                                         closes the browser and exits
// and writes one JSON event per line on stdout: {"event": "ready"} once the browser runs
// (with --real-audio once the driver runs: each page's browser starts with its "open"),
// then every event a page reports (see peer.js) with "name" set to its user, and
// {"event": "error", ...} for a command or page that failed. The token is never written.
// The driver ends when its stdin closes.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const readline = require('node:readline');
const { parseArgs } = require('node:util');
const { chromium } = require('playwright-core');

const { values: options } = parseArgs({
  options: {
    service: { type: 'string' },
    chromium: { type: 'string', default: process.env.TAVRI_CHROMIUM || '/usr/bin/chromium' },
    'real-audio': { type: 'boolean', default: false },
  },
});

const files = {
  '/peer.html': [path.join(__dirname, 'peer.html'), 'text/html; charset=utf-8'],
  '/peer.js': [path.join(__dirname, 'peer.js'), 'text/javascript; charset=utf-8'],
  '/socket.io.js': [require.resolve('socket.io-client/dist/socket.io.js'), 'text/javascript; charset=utf-8'],
};

function emit(event) {
  process.stdout.write(`${JSON.stringify(event)}\n`);
}

// Serves the page and its scripts on loopback; any other path is 404.
function servePage() {
  const server = http.createServer((req, res) => {
    const file = files[new URL(req.url, 'http://127.0.0.1').pathname];
    if (!file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': file[1], 'Cache-Control': 'no-store' });
    fs.createReadStream(file[0]).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

const browserArgs = [
  '--use-fake-ui-for-media-stream',
  '--autoplay-policy=no-user-gesture-required',
  // Members meet on 127.0.0.1, with their real addresses (no mDNS names) in candidates.
  '--allow-loopback-in-peer-connection',
  '--disable-features=WebRtcHideLocalIpsWithMdns',
];

// A browser for one real-audio page. Chromium lists no monitor source as a microphone and
// picks no device by PulseAudio name, but its default devices are libpulse's, which
// PULSE_SOURCE and PULSE_SINK set for the whole browser: so each such page gets a browser
// of its own with both in its environment, and the page's user as TAVRI_BROWSER_MEMBER so
// that its streams on the sound server can be told apart. (The sound server must also offer
// at least one source that is not a monitor, or Chromium finds no microphone at all.)
// Playwright mutes headless browsers; these must be heard.
function openBrowser({ name, source, sink }) {
  if (typeof source !== 'string' || typeof sink !== 'string') {
    throw new Error('a real-audio page needs a source and a sink');
  }
  return chromium.launch({
    executablePath: options.chromium,
    headless: true,
    args: browserArgs,
    ignoreDefaultArgs: ['--mute-audio'],
    env: { ...process.env, PULSE_SOURCE: source, PULSE_SINK: sink, TAVRI_BROWSER_MEMBER: name },
  });
}

async function main() {
  if (!options.service) throw new Error('--service is required');
  const realAudio = options['real-audio'];
  const server = await servePage();
  const pageUrl = `http://127.0.0.1:${server.address().port}/peer.html`;
  const browsers = [];
  const shared = realAudio ? null : await chromium.launch({
    executablePath: options.chromium,
    headless: true,
    args: browserArgs,
  });
  if (shared) browsers.push(shared);
  const pages = new Map();

  async function open({ name, token, toneHz, source, sink }) {
    let browser = shared;
    if (realAudio) {
      browser = await openBrowser({ name, source, sink });
      browsers.push(browser);
    }
    const context = await browser.newContext();
    const page = await context.newPage();
    pages.set(name, page);
    page.on('console', (m) => process.stderr.write(`[${name}] ${m.type()}: ${m.text()}\n`));
    page.on('pageerror', (e) => emit({ event: 'error', name, what: 'page', message: String(e) }));
    await page.exposeFunction('tavriReport', (event) => emit({ ...event, name }));
    await page.goto(pageUrl);
    await page.evaluate((o) => start(o), { serviceUrl: options.service, token, toneHz, realAudio });
  }

  async function join({ name, voiceChannel }) {
    const page = pages.get(name);
    if (!page) throw new Error(`no page for ${name}`);
    await page.evaluate((key) => join(key), voiceChannel);
  }

  let closing = null;
  function quit() {
    if (!closing) {
      closing = Promise.all(browsers.map((b) => b.close().catch(() => {}))).finally(() => {
        server.close();
        process.exit(0);
      });
    }
    return closing;
  }

  const commands = { open, join, quit };
  const input = readline.createInterface({ input: process.stdin });
  input.on('line', (line) => {
    let command;
    try {
      command = JSON.parse(line);
    } catch {
      emit({ event: 'error', what: 'command', message: 'not JSON' });
      return;
    }
    const run = commands[command && command.cmd];
    if (!run) {
      emit({ event: 'error', what: 'command', message: `unknown command ${command && command.cmd}` });
      return;
    }
    run(command).catch((e) =>
      emit({ event: 'error', name: command.name, what: command.cmd, message: String(e && e.message) }));
  });
  input.on('close', quit);
  emit({ event: 'ready' });
}

main().catch((e) => {
  emit({ event: 'error', what: 'start', message: String(e && e.message) });
  process.exit(1);
});
