#pragma once

#include "platform/media/gst_local_track.h"
#include "platform/media/rtp_sender.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <gst/gst.h>

class GstAudioGraph;

// The part of one connection that sends a local track: a branch of the track's tee, a
// leaky queue (a peer that stalls never holds up the others), the Opus payloader and the
// webrtcbin sink pad with its transceiver.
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
    QPointer<GstLocalTrack> _branchOwner;
};
