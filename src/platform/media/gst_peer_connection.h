#pragma once

#include "platform/media/peer_connection.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <gst/gst.h>
#include <memory>

class GstAudioGraph;
class PlayoutStream;
class GstSender;
class GstRemoteStream;
class GstRemoteTrack;

struct PeerSettings {
    QString stunUri; // webrtcbin form, or empty
    QStringList iceLocalAddresses;
};

// One webrtcbin in the engine's pipeline. webrtcbin calls back on its own threads; those
// callbacks copy what they need and post it to the Qt thread. Received audio goes to the
// engine's playout undelayed (its own jitter buffer holds it there), and once the
// connection is up its socket is read on the playout's thread.
class GstPeerConnection : public PeerConnection {
    Q_OBJECT
public:
    GstPeerConnection(GstAudioGraph *graph, const PeerSettings &settings, QObject *parent);
    ~GstPeerConnection() override;

    // Adds the webrtcbin to the pipeline and starts it off the Qt thread; throws MediaError.
    QCoro::Task<> start();

    QCoro::Task<RtpSender *> addTrack(MediaTrack *track, MediaStream *stream) override;
    QList<RtpSender *> senders() const override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;
    State connectionState() const override { return _state; }
    // What the peer's latest receiver report says it lost of our packets, in percent.
    int reportedLossPercent() const;
    bool asksForPortMappings() const;
    QCoro::Task<> close() override;

private:
    struct ReceiveChain {
        QList<GstElement *> elements;
        std::shared_ptr<PlayoutStream> stream; // none for what is not audio
        // The passthrough that hands the stream's packets to it (a reference), if any.
        GstElement *feeder = nullptr;
    };
    static void stopFeeding(ReceiveChain &chain);

    static void onIceCandidate(GstElement *webrtc, guint lineIndex, gchar *line, gpointer self);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer self);
    static void onConnectionState(GObject *webrtc, GParamSpec *, gpointer self);
    static GstElement *onJitterBufferWanted(GstElement *rtpbin, guint session, gpointer self);

    QCoro::Task<QString> runPromise(const char *signal, const SessionDescription *description);
    void buildReceiveChain(GstPad *pad);
    void addRemoteTrack(const std::shared_ptr<PlayoutStream> &playout, const QString &mid,
                        const QString &padStreamId);
    void configureIceAgent();
    QList<GstElement *> iceSources() const;
    void receiveOnPlayout();
    QCoro::Task<> stopReceivingOnPlayout();
    QString withStreamNames(const QString &sdp) const;
    void emitLocalCandidate(int lineIndex, const QString &line);
    void applyRemoteCandidate(const IceCandidate &candidate);
    void setState(State state);

    GstAudioGraph *_graph;
    PeerSettings _settings;
    GstElement *_webrtc = nullptr;
    QList<GstSender *> _senders;
    State _state = State::New;
    bool _closing = false;
    bool _receivingOnPlayout = false;

    QStringList _localMids;
    bool _localSet = false;
    QList<QPair<int, QString>> _pendingLocal;
    QStringList _remoteMids;
    QHash<QString, QString> _remoteStreamIds; // by mid
    bool _remoteSet = false;
    QList<IceCandidate> _pendingRemote;

    QHash<QString, GstRemoteStream *> _remoteStreams;
    QList<QPointer<GstRemoteTrack>> _remoteTracks;

    // Shared with webrtcbin's streaming threads.
    QMutex _receiveMutex;
    // Checked under _receiveMutex before a chain is built; pads arriving later are ignored.
    bool _tearingDown = false;
    QList<ReceiveChain> _receiveChains;
};
