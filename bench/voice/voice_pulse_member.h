#pragma once

// One of our members in the PulseAudio latency benchmark, in a child process of its own
// (see voice_bench_child.h): a whole workspace on the GStreamer engine with real audio
// devices, loopback ICE and no STUN server.
//
// Setup line: {"url", "name", "token", "voiceId", "microphone", "speaker"}, the devices
// being PulseAudio names (a source, a sink). Once its realtime connection is up it prints
// {"event":"connected"}. Commands:
//   {"cmd":"join"}   joins the channel; {"event":"joined"} once the service lists it there
//   {"cmd":"leave"}  leaves it; {"event":"left"} once the service no longer lists it
//   {"cmd":"peers"}  {"event":"peers","states":{name: connection state}}
// A step that fails prints {"event":"failed","why":...}. The child leaves the channel and
// ends when its standard input closes.
#include <QApplication>

namespace voicebench {

int runPulseMember(QApplication &app);

} // namespace voicebench
