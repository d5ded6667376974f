'use strict';
// The npm socket.io-client side of the realtime benchmark: receives "tick" events until "done"
// and prints one JSON line: sent, received (distinct), p50/p99/max latency in microseconds.
//   node js_client.js URL

const path = require('node:path');

const modules = path.join(__dirname, '..', '..', 'service', 'node_modules');
const { io } = require(path.join(modules, 'socket.io-client'));

const nowUs = () => Number(process.hrtime.bigint() / 1000n);
const latencies = [];
const seen = new Set();

setTimeout(() => process.exit(1), 120 * 1000).unref();

function percentile(sorted, p) {
  if (sorted.length === 0) return 0;
  return sorted[Math.max(0, Math.ceil(p * sorted.length) - 1)];
}

const socket = io(process.argv[2], { transports: ['websocket'], auth: { role: 'js' } });
socket.on('tick', (m) => {
  latencies.push(nowUs() - m.t);
  seen.add(m.seq);
});
socket.on('done', ({ sent }) => {
  const sorted = Float64Array.from(latencies).sort();
  process.stdout.write(
    `${JSON.stringify({
      sent,
      received: seen.size,
      p50Us: percentile(sorted, 0.5),
      p99Us: percentile(sorted, 0.99),
      maxUs: percentile(sorted, 1),
    })}\n`,
  );
  socket.close();
  process.exit(0);
});
