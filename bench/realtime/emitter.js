'use strict';
// Socket.IO 4 server for the realtime benchmark: once CLIENTS clients have connected it emits
// RATE "tick" events a second for SECONDS seconds to all of them, each stamped with the send
// time in microseconds of the monotonic clock, then "done" with the number sent.
//   node emitter.js RATE SECONDS CLIENTS
// First stdout line: "listening http://127.0.0.1:PORT". Loopback only; exits by itself.

const http = require('node:http');
const path = require('node:path');

const modules = path.join(__dirname, '..', '..', 'service', 'node_modules');
const { Server } = require(path.join(modules, 'socket.io'));

const rate = Number(process.argv[2] ?? 1000);
const seconds = Number(process.argv[3] ?? 10);
const clients = Number(process.argv[4] ?? 2);
const total = Math.round(rate * seconds);
const nowUs = () => Number(process.hrtime.bigint() / 1000n);

// Never outlive a benchmark that went wrong.
setTimeout(() => process.exit(1), (seconds + 90) * 1000).unref();

const server = http.createServer();
const io = new Server(server, { transports: ['websocket'], serveClient: false });
let joined = 0;
io.on('connection', () => {
  joined += 1;
  if (joined === clients) setTimeout(run, 500);
});

function run() {
  let sent = 0;
  const startUs = nowUs();
  // A 1 ms timer is not precise, so each turn sends every event that is due by now.
  const timer = setInterval(() => {
    const due = Math.min(total, Math.floor(((nowUs() - startUs) * rate) / 1e6) + 1);
    while (sent < due) {
      io.emit('tick', { seq: sent, t: nowUs() });
      sent += 1;
    }
    if (sent >= total) {
      clearInterval(timer);
      setTimeout(() => io.emit('done', { sent }), 1000);
      setTimeout(() => process.exit(0), 5000);
    }
  }, 1);
}

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening http://127.0.0.1:${server.address().port}\n`);
});
