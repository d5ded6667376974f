// A browser member of a voice channel: speaks the service's voice events over Socket.IO,
// keeps one RTCPeerConnection per other member (the later arrival offers), plays every
// received stream and measures which tone each one carries. Its microphone is a WebAudio
// oscillator, so no capture device is needed.
//
// With realAudio the page is a plain web client on the machine's devices instead: it
// captures the default microphone with echo cancellation, noise suppression and gain
// control, plays every received stream through an audio element on the default output,
// and measures nothing (no WebAudio at all).
//
// The driver exposes window.tavriReport(event) and calls start() and join(). Reported events:
//   {event: 'connected'}                         the realtime connection is up
//   {event: 'joined', existing: [names]}         the service took the join
//   {event: 'peer', with: name, offer: bool}     a connection to that member was made
//   {event: 'state', with: name, state: text}    its connection state changed
//   {event: 'hears', from: name, hz: number|null} the dominant tone of that member's stream
//   {event: 'microphone', label: text, settings: {...}}  with realAudio: the captured track
//   {event: 'error', what: text, message: text}
'use strict';

const analysisIntervalMs = 100;
const lowestHz = 100;
const highestHz = 4000;

let audio = null; // AudioContext; none with real audio
let microphone = null; // MediaStream of the oscillator, or of the real microphone
let socket = null;
let queue = Promise.resolve(); // received events, handled one after another
const peers = new Map(); // username -> RTCPeerConnection
// username -> {element, source, analyser, bins, hz}; with real audio {element} alone
const meters = new Map();

function report(event) {
  window.tavriReport(event);
}

function fail(what, error) {
  report({ event: 'error', what, message: String(error && error.message ? error.message : error) });
}

// Handles received events in arrival order, each to its end before the next, so a candidate
// always finds the connection that its offer made.
function inOrder(what, handler) {
  return (payload) => {
    queue = queue.then(() => handler(payload)).catch((error) => fail(what, error));
  };
}

// Only loopback candidates are signalled or used: every member runs on this machine.
function isLoopback(line) {
  const address = typeof line === 'string' ? line.split(' ')[4] : undefined;
  return address === '::1' || /^127\./.test(address || '');
}

function signal(targetUsername, body) {
  socket.emit('webrtc_signal', { targetUsername, signal: body });
}

function makePeer(username, offer) {
  const earlier = peers.get(username);
  if (earlier) earlier.close();
  const pc = new RTCPeerConnection({ iceServers: [] });
  peers.set(username, pc);
  for (const track of microphone.getAudioTracks()) pc.addTrack(track, microphone);
  pc.ontrack = (e) => {
    if (e.streams.length > 0) listen(username, e.streams[0]);
  };
  pc.onicecandidate = (e) => {
    if (!e.candidate || !isLoopback(e.candidate.candidate)) return;
    const { candidate, sdpMid, sdpMLineIndex } = e.candidate;
    signal(username, { type: 'ice-candidate', candidate: { candidate, sdpMid, sdpMLineIndex } });
  };
  pc.onconnectionstatechange = () => {
    if (peers.get(username) === pc) report({ event: 'state', with: username, state: pc.connectionState });
  };
  report({ event: 'peer', with: username, offer });
  return pc;
}

async function offerTo(username) {
  const pc = makePeer(username, true);
  const offer = await pc.createOffer();
  await pc.setLocalDescription(offer);
  signal(username, { type: 'offer', sdp: offer.sdp });
}

async function onSignal({ fromUsername, signal: body }) {
  if (!body || typeof fromUsername !== 'string') return;
  if (body.type === 'offer') {
    const pc = makePeer(fromUsername, false);
    await pc.setRemoteDescription({ type: 'offer', sdp: body.sdp });
    const answer = await pc.createAnswer();
    await pc.setLocalDescription(answer);
    signal(fromUsername, { type: 'answer', sdp: answer.sdp });
  } else if (body.type === 'answer') {
    const pc = peers.get(fromUsername);
    if (pc) await pc.setRemoteDescription({ type: 'answer', sdp: body.sdp });
  } else if (body.type === 'ice-candidate') {
    const pc = peers.get(fromUsername);
    const c = body.candidate || {};
    if (pc && isLoopback(c.candidate)) {
      await pc.addIceCandidate({ candidate: c.candidate, sdpMid: c.sdpMid, sdpMLineIndex: c.sdpMLineIndex });
    }
  }
}

function forget(username) {
  const pc = peers.get(username);
  if (pc) pc.close();
  peers.delete(username);
  dropMeter(username);
}

function dropMeter(username) {
  const meter = meters.get(username);
  if (!meter) return;
  if (meter.source) meter.source.disconnect();
  meter.element.srcObject = null;
  meters.delete(username);
}

// Plays the stream and analyses it. The element also makes Chromium deliver a remote
// stream's audio to WebAudio at all.
function listen(username, stream) {
  dropMeter(username);
  const element = new Audio();
  element.srcObject = stream;
  element.play().catch((error) => fail('play', error));
  if (!audio) {
    meters.set(username, { element });
    return;
  }
  const source = audio.createMediaStreamSource(stream);
  const analyser = audio.createAnalyser();
  analyser.fftSize = 8192;
  analyser.smoothingTimeConstant = 0;
  source.connect(analyser);
  meters.set(username, {
    element, source, analyser, bins: new Float32Array(analyser.frequencyBinCount), hz: undefined,
  });
}

// The frequency of the spectrum's clear peak, or null when there is none (silence, noise).
function dominantTone(analyser, bins) {
  analyser.getFloatFrequencyData(bins);
  const binHz = audio.sampleRate / analyser.fftSize;
  const first = Math.ceil(lowestHz / binHz);
  const last = Math.min(bins.length - 2, Math.floor(highestHz / binHz));
  let best = first;
  for (let i = first; i <= last; ++i) if (bins[i] > bins[best]) best = i;
  const band = Array.from(bins.subarray(first, last + 1)).sort((a, b) => a - b);
  const median = band[band.length >> 1];
  const level = bins[best];
  if (!(level > -50) || !(level - Math.max(median, -140) > 30)) return null;
  // Parabolic interpolation between the neighbouring bins.
  const [l, c, r] = [bins[best - 1], level, bins[best + 1]];
  const denominator = l - 2 * c + r;
  const shift = denominator !== 0 && Number.isFinite(denominator) ? (0.5 * (l - r)) / denominator : 0;
  return Math.round((best + shift) * binHz);
}

function analyse() {
  for (const [username, meter] of meters) {
    if (!meter.analyser) continue;
    const hz = dominantTone(meter.analyser, meter.bins);
    const changed = meter.hz === undefined || (hz === null) !== (meter.hz === null) ||
      (hz !== null && Math.abs(hz - meter.hz) > 3);
    if (changed) {
      meter.hz = hz;
      report({ event: 'hears', from: username, hz });
    }
  }
}

async function openMicrophone() {
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
  });
  const track = stream.getAudioTracks()[0];
  report({ event: 'microphone', label: track.label, settings: track.getSettings() });
  return stream;
}

async function start({ serviceUrl, token, toneHz, realAudio }) {
  if (realAudio) {
    microphone = await openMicrophone();
  } else {
    audio = new AudioContext({ sampleRate: 48000 });
    await audio.resume();
    const oscillator = audio.createOscillator();
    oscillator.frequency.value = toneHz;
    const gain = audio.createGain();
    gain.gain.value = 0.3;
    const destination = audio.createMediaStreamDestination();
    oscillator.connect(gain).connect(destination);
    oscillator.start();
    microphone = destination.stream;
  }

  socket = io(serviceUrl, { transports: ['websocket'], auth: { token } });
  socket.on('connect', () => report({ event: 'connected' }));
  socket.on('connect_error', (error) => fail('connect', error));
  socket.on('request_refused', (p) => fail('refused', JSON.stringify(p)));
  socket.on('voice_existing_users', inOrder('existing', async ({ users }) => {
    report({ event: 'joined', existing: users });
    for (const username of users) await offerTo(username);
  }));
  socket.on('voice_user_left', inOrder('left', async ({ username }) => forget(username)));
  socket.on('webrtc_signal', inOrder('signal', onSignal));
  if (audio) setInterval(analyse, analysisIntervalMs);
}

function join(voiceChannel) {
  socket.emit('join_voice', { voiceChannel });
}
