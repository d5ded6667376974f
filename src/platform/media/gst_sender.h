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

    MediaTrack *track() const override { return m_track.data(); }
    QCoro::Task<> replaceTrack(MediaTrack *track) override;

    // Sends Opus under this payload type from now on (and offers it so).
    void setPayloadType(int payloadType);
    void setStreamId(const QString &streamId);
    QString streamId() const { return m_streamId; }
    int payloadType() const { return m_payloadType; }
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

    GstAudioGraph *m_graph;
    GstElement *m_webrtc;
    QPointer<GstLocalTrack> m_track;
    int m_payloadType = kDefaultPayloadType;
    QString m_streamId;
    GstElement *m_queue = nullptr;
    GstElement *m_payloader = nullptr;
    GstElement *m_capsFilter = nullptr;
    GstPad *m_webrtcPad = nullptr;
    GstPad *m_branch = nullptr; // the tee pad feeding m_queue
    QPointer<GstLocalTrack> m_branchOwner;
};
