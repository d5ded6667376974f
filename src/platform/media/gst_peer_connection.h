/*
 * Wraps one webrtcbin, with its state divided by the thread that uses it. When webrtcbin adds a
 * source pad, onPadAdded() passes it to buildReceiveChain(), which runs on a streaming thread and
 * builds the decoding chain under _receiveMutex. That posts the mixer pad and ids to the Qt
 * thread, where addRemoteTrack() creates the track, puts it in a stream and announces it.
 */
#pragma once

#include "platform/media/peer_connection.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <gst/gst.h>

class GstAudioGraph;
class GstSender;
class GstRemoteStream;
class GstRemoteTrack;

struct PeerSettings {
    QString stunUri; // webrtcbin form, or empty
    int jitterLatencyMs = 20;
    bool decodeInbandFec = false;
    QStringList iceLocalAddresses;
};

// One webrtcbin in the engine's pipeline. webrtcbin calls back on its own threads; those
// callbacks copy what they need and post it to the Qt thread.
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
    QCoro::Task<> close() override;

private:
    // An Opus pad gets a depayloader and a decoder, in flow order, plus its mixer pad; another
    // encoding gets a lone fakesink and a null mixerPad.
    struct ReceiveChain {
        QList<GstElement *> elements;
        GstPad *mixerPad = nullptr;
    };

    static void onIceCandidate(GstElement *webrtc, guint lineIndex, gchar *line, gpointer self);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer self);
    static void onConnectionState(GObject *webrtc, GParamSpec *, gpointer self);

    QCoro::Task<QString> runPromise(const char *signal, const SessionDescription *description);
    void buildReceiveChain(GstPad *pad);
    // Takes over the mixerPad reference and gives it to the new track. With no stream id known,
    // mid "1" yields "stream-1" and an empty mid "stream-0".
    void addRemoteTrack(GstPad *mixerPad, const QString &mid, const QString &padStreamId);
    QString withStreamNames(const QString &sdp) const;
    void emitLocalCandidate(int lineIndex, const QString &line);
    void applyRemoteCandidate(const IceCandidate &candidate);
    void setState(State state);

    GstAudioGraph *_graph;
    PeerSettings _settings;
    GstElement *_webrtc = nullptr;
    QList<GstSender *> _senders;
    State _state = State::New;
    // Once set, addRemoteTrack() still creates a track to own the pad reference, but ends it
    // unannounced.
    bool _closing = false;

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
