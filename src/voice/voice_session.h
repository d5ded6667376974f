#pragma once

#include "platform/media/media_stream.h"
#include "platform/media/media_types.h"
#include "platform/media/peer_connection.h"
#include "voice/insertion_map.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

class VoiceHost;

// "MM:SS" of an elapsed time: whole minutes (not reduced modulo 60) and seconds modulo 60,
// each at least two digits.
QString formatVoiceElapsed(qint64 seconds);

// The voice part of the workspace: the joined voice channel, the local capture, one peer
// connection per other member (a full mesh; the joining side offers), the received streams
// and their volumes, the occupancy of every voice channel and the elapsed-time clock.
//
// Joins do not overlap: a join requested while another one is still leaving, capturing or
// applying the output is ignored, so one capture, one clock and one "join_voice" remain.
class VoiceSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(QString voiceChannel READ voiceChannel NOTIFY channelChanged)
    Q_PROPERTY(QString voiceChannelName READ voiceChannelName NOTIFY channelChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QString voiceElapsed READ voiceElapsed NOTIFY elapsedChanged)
    Q_PROPERTY(QVariantMap voiceUsers READ voiceUsers NOTIFY voiceUsersChanged)
    Q_PROPERTY(QVariantMap peerVolumes READ peerVolumesMap NOTIFY peerVolumesChanged)
public:
    explicit VoiceSession(QObject *parent = nullptr);
    ~VoiceSession() override;

    void setHost(VoiceHost *host) { _host = host; }
    // STUN server of every connection ("stun:host:port"); empty: host candidates only.
    QString stunServer() const { return _stunServer; }
    void setStunServer(const QString &uri) { _stunServer = uri; }

    QString voiceChannel() const { return _voiceChannel; }
    QString voiceChannelName() const { return _voiceChannelName; }
    bool muted() const { return _muted; }
    QString voiceElapsed() const { return _voiceElapsed; }
    QVariantMap voiceUsers() const { return _voiceUsers; }
    QVariantMap peerVolumesMap() const;
    double peerVolume(const QString &username) const { return _peerVolumes.value(username, 1.0); }
    bool inVoice() const { return !_voiceChannel.isNull(); }
    bool joining() const { return _joining; }
    MediaStream *localStream() const { return _localStream; }
    QList<QString> peerNames() const { return _peers.keys(); }
    PeerConnection *peerOf(const QString &username) const { return _peers.value(username); }
    MediaStream *remoteStreamOf(const QString &username) const {
        return _remoteStreams.value(username);
    }

    // Joins the voice channel with that id (leaving another one first).
    QCoro::Task<> _joinVoice(QString id, QString name);
    // Leaves the joined channel; "leave_voice" goes out before the first wait.
    QCoro::Task<> _leaveVoice();
    // Makes the connection to one member; with `offer` also makes and sends the offer.
    // False when an engine step failed or the session moved on meanwhile.
    QCoro::Task<bool> _peer(QString username, bool offer);

    // Devices and volume.
    QCoro::Task<> _switchMic(QString deviceId, QString label);
    QCoro::Task<> _micMenu(QPointF position);
    void _setPeerVolume(const QString &username, double volume);
    void _applyPeerVolume(const QString &username);
    // Mutes or unmutes the own microphone (every local audio track follows).
    void setMuted(bool muted);
    // A push-to-talk edge: true when the key went down.
    void _onPttChange(bool down);
    // The mic button: mutes an open microphone and opens a muted one, in either mode.
    void _toggleMute();

    // Handlers of the received voice events, in the order the workspace registers them.
    void onVoiceChannelUpdate(const QJsonValue &payload);
    QCoro::Task<> onVoiceExistingUsers(QJsonValue payload);
    void onVoiceUserLeft(const QJsonValue &payload);
    QCoro::Task<> onWebrtcSignal(QJsonValue payload);

    // The realtime connection came up. Every time after the first it is a reconnection: the
    // service took this member out of its channel when the connection dropped, so while in
    // voice the mesh is made anew and the channel announced again.
    void onRealtimeConnected();
    // The service refused a request. A refused "join_voice" of the joined channel leaves
    // voice. True when it refused the announcement after a reconnection; the user has been
    // told why then, and the workspace shows nothing more.
    bool onRequestRefused(const QJsonValue &payload);

    Q_INVOKABLE void joinVoice(const QString &id, const QString &name) { _joinVoice(id, name); }
    Q_INVOKABLE void leaveVoice() { _leaveVoice(); }
    Q_INVOKABLE void toggleMute() { _toggleMute(); }
    Q_INVOKABLE void micMenu(QPointF position) { _micMenu(position); }
    Q_INVOKABLE void setPeerVolume(const QString &username, double volume) {
        _setPeerVolume(username, volume);
    }

signals:
    // Each view binds to the part it shows, so the clock's tick or a volume change does
    // not re-evaluate the rest.
    void channelChanged();
    void mutedChanged();
    void elapsedChanged();
    void voiceUsersChanged();
    // One member's volume changed.
    void peerVolumeChanged(const QString &username);
    void peerVolumesChanged();
    // A connection to that member was made and entered (tests and diagnostics).
    void peerMade(const QString &username, bool offer);

private:
    void tick();
    void emitSignal(const QString &target, const QJsonObject &signal);
    QVariantMap peerConfiguration() const;
    void installNotifications(PeerConnection *pc, const QString &username);
    void replaceFailed(const QString &username);
    QCoro::Task<> answerOffer(QString from, QString sdp);
    QCoro::Task<> releaseStream(QPointer<MediaStream> stream);
    QCoro::Task<> rejoin();
    // Empties the peer maps, so nothing that arrives later finds (or adds to) a connection
    // of the old mesh, and gives their connections, which closePeers then ends in turn.
    QList<QPointer<PeerConnection>> takePeers();
    QCoro::Task<> closePeers(QList<QPointer<PeerConnection>> peers);

    VoiceHost *_host = nullptr;
    QString _stunServer;

    QString _voiceChannel;
    QString _voiceChannelName;
    std::optional<QDateTime> _voiceSince;
    QTimer *_voiceTimer = nullptr;
    QString _voiceElapsed = QStringLiteral("00:00");
    bool _muted = false;
    QPointer<MediaStream> _localStream;
    InsertionMap<QPointer<PeerConnection>> _peers;
    InsertionMap<QPointer<MediaStream>> _remoteStreams;
    QHash<QString, double> _peerVolumes;
    QVariantMap _voiceUsers;

    bool _joining = false;
    bool _leaving = false;
    // Counts joins and leaves: work that started in an earlier one is stale.
    quint64 _generation = 0;
    // Members this side offered to in the current channel: it replaces their connection
    // with a new offer when ICE fails.
    QHash<QString, int> _offeredTo;
    // Times the realtime connection came up, and the channel announced again after the
    // latest reconnection while the service has not answered that announcement yet.
    int _realtimeConnections = 0;
    QString _rejoining;
};
