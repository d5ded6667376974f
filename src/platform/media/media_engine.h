#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_types.h"
#include "platform/media/peer_connection.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

// Synthetic audio: with the environment variable TAVRI_FAKE_AUDIO=1 the engine offers tone
// generators as microphones ("synthetic-tone-440", "synthetic-tone-880"; any
// "synthetic-tone-<Hz>" is accepted, and "synthetic-ticks" gives short clicks) and a
// capturing sink as the output ("synthetic-output-1", "synthetic-output-2"), so voice runs
// end to end without sound hardware.
bool syntheticAudioRequested();

struct MediaEngineConfig {
    // STUN server as "stun:host:port"; empty means host candidates only.
    QString stunServer;
    // The delay from a microphone to a peer's ear is one Opus frame, the encoder's
    // look-ahead (6.5 ms), the time a packet waits for the next mix block, the jitter
    // buffer's hold (only what the network's jitter asks for) and the output's 5 ms, plus
    // the sound devices' own buffers and a few milliseconds of transport.
    //
    // The least time the jitter buffer holds received audio, in milliseconds; it holds
    // more when the packets' arrival jitters.
    int jitterMinDelayMs = 0;
    // Opus frame duration (10 or 20 ms): shorter frames lower the delay by their length and
    // cost more CPU per peer (twice the packets to packetize, encrypt, send and decode).
    int opusFrameMs = 20;
    // From this many connections on (0: never), the microphone goes out in 40 ms packets:
    // in a large full mesh the work per packet (payloading, encryption and sending here,
    // receiving and decryption at every peer) is most of a call's cost, and halving the
    // packets brings an 8-member call under a tenth of a core. It adds 20 ms of delay.
    int longFramesFromPeers = 5;
    // Effort of the Opus encoder (0 to 10): the microphone's encoding is the largest single
    // cost of a talking member. Speech at 32 kbit/s costs about twice as much at 8 to 10 as
    // at 5 (what browsers use on phones), for a difference that is hard to hear.
    int opusComplexity = 5;
    // Block the playback mix is made in (5 to 20 ms): a packet waits for the next block, so
    // half a block is added to the delay on average, and every block wakes the mixing
    // thread once (which then reads every peer's packets too). Longer blocks cost less but
    // make the delay depend more on how a peer's packets fall between blocks.
    int outputBlockMs = 10;
    bool syntheticAudio = syntheticAudioRequested();
    // Tone of the synthetic microphone when a capture names no device.
    int syntheticToneHz = 440;
    // When not empty, ICE gathers on these local addresses only (tests use 127.0.0.1).
    QStringList iceLocalAddresses;
};

// The WebRTC engine: microphone capture, devices, and peer connections. One engine serves
// the whole mesh: the microphone is captured, processed and encoded once, whatever the
// number of connections. Streams and connections it returns are owned by the engine until
// released or closed; hold them with QPointer. Every operation runs on the Qt thread that
// owns the engine, never blocks it, and throws MediaError when it fails.
//
// A voice session drives it like this:
//   std::unique_ptr<MediaEngine> engine = createMediaEngine({.stunServer = stunUri});
//   MediaStream *microphone = co_await engine->getUserMedia(
//       {{"video", false}, {"audio", constraints}});
//   co_await engine->setAudioOutput(speakerId);
//   PeerConnection *peer = co_await engine->createPeerConnection(configuration);
//   connect(peer, &PeerConnection::iceCandidate, ...);  // send each one as it comes
//   connect(peer, &PeerConnection::track, ...);         // keep streams.first(), set volume
//   co_await peer->addTrack(microphone->audioTracks().first(), microphone);
//   offerer:  offer = co_await peer->createOffer(); co_await peer->setLocalDescription(offer);
//   answerer: co_await peer->setRemoteDescription(offer);
//             answer = co_await peer->createAnswer(); co_await peer->setLocalDescription(answer);
//   each received candidate: co_await peer->addIceCandidate(candidate);
//   new microphone: co_await sender->replaceTrack(newTrack) on every peer's senders().
//   leave: co_await peer->close() for each; track->stop(); co_await microphone->release().
class MediaEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaEngine() override;

    // Captures audio. The request is {"audio": constraints, "video": false} or the audio
    // constraints alone: true, or a map with "mandatory" and "optional" (a list of
    // one-entry maps) or plain keys. "sourceId" (or "deviceId") picks the device;
    // "echoCancellation", "noiseSuppression" and "autoGainControl" and their "goog" forms
    // switch the processing (on unless set false). Resolves once audio flows; throws
    // MediaError when the capture cannot start.
    virtual QCoro::Task<MediaStream *> getUserMedia(QVariantMap request) = 0;

    virtual QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() = 0;

    // Plays all received audio on this output device (empty: the system default).
    virtual QCoro::Task<> setAudioOutput(QString deviceId) = 0;

    // The configuration may carry {"iceServers": [{"urls": "stun:host:port"}]}; without it
    // the engine's STUN server is used.
    virtual QCoro::Task<PeerConnection *> createPeerConnection(QVariantMap configuration = {}) = 0;
};

// The GStreamer engine, from its library beside the client, loaded on the first call. Where
// that library cannot be loaded, an engine whose every operation throws MediaError.
std::unique_ptr<MediaEngine> createMediaEngine(const MediaEngineConfig &config);
