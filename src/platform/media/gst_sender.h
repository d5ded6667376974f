#pragma once

#include "platform/media/gst_local_track.h"
#include "platform/media/rtp_sender.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <atomic>
#include <gst/gst.h>
#include <memory>

class GstAudioGraph;

// The part of one connection that sends a local track: a branch of the track's tee, a
// leaky queue (a peer that stalls never holds up the others), the Opus payloader and the
// webrtcbin sink pad with its transceiver.
//
// The queue's thread is only needed while webrtcbin holds the audio back (until the
// connection's keys are agreed): once a frame has gone all the way through and the queue
// is drained, the capture's thread hands every later frame to the payloader itself, which
// saves a thread wake-up per packet and peer. Past that point nothing in the peer's path
// waits, and its flow errors still never reach the shared encoder.
class GstSender : public RtpSender {
    Q_OBJECT
public:
    // Opus at 111, as browser engines offer it.
    static constexpr int kDefaultPayloadType = 111;

    GstSender(GstAudioGraph *graph, GstElement *webrtc, QObject *parent);
    ~GstSender() override;

    // Adds the elements to the pipeline and links them to a new webrtcbin sink pad.
    void build();

    MediaTrack *track() const override { return _track.data(); }
    QCoro::Task<> replaceTrack(MediaTrack *track) override;

    // Sends Opus under this payload type from now on (and offers it so).
    void setPayloadType(int payloadType);
    void setStreamId(const QString &streamId);
    QString streamId() const { return _streamId; }
    int payloadType() const { return _payloadType; }
    // Resolves true once caps with the current payload type have reached webrtcbin, false
    // when no audio flows (for example a stopped track) within the limit.
    QCoro::Task<bool> waitForCaps(int timeoutMs);

    // Stops sending; the elements are handed to the caller for teardown.
    QCoro::Task<> detach();
    QList<GstElement *> takeElements();

private:
    GstCaps *rtpCaps() const;
    QCoro::Task<> relink(GstLocalTrack *track);
    void isolateFromPeer();

    GstAudioGraph *_graph;
    GstElement *_webrtc;
    QPointer<GstLocalTrack> _track;
    int _payloadType = kDefaultPayloadType;
    QString _streamId;
    GstElement *_queue = nullptr;
    GstElement *_payloader = nullptr;
    GstElement *_capsFilter = nullptr;
    GstPad *_webrtcPad = nullptr;
    GstPad *_branch = nullptr; // the tee pad feeding _queue
    // Set once webrtcbin took a frame (shared with a pad probe).
    std::shared_ptr<std::atomic<bool>> _flowing = std::make_shared<std::atomic<bool>>(false);
    QPointer<GstLocalTrack> _branchOwner;
};
