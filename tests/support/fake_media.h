#pragma once

#include "platform/media/media_engine.h"
#include "platform/media/media_stream.h"
#include "platform/media/media_track.h"
#include "platform/media/peer_connection.h"
#include "platform/media/rtp_sender.h"

#include <QStringList>
#include <memory>

// A scripted WebRTC engine, for the voice session's logic and for views that need an engine
// where no real one should run: every operation completes on a later turn of the event loop
// (so handlers really interleave) and writes one line to a shared log, which the tests read
// for the order of things. Each failure a real engine can report is a switch. An operation
// whose object was deleted while it waited throws, as a real engine's does.
namespace fakemedia {

struct Log {
    QStringList lines;
    void add(const QString &line) { lines << line; }
    qsizetype indexOf(const QString &line, qsizetype from = 0) const {
        return lines.indexOf(line, from);
    }
    qsizetype count(const QString &prefix) const;
};

class Track : public MediaTrack {
    Q_OBJECT
public:
    Track(QString id, bool remote, std::shared_ptr<Log> log, QObject *parent)
        : MediaTrack(parent), _id(std::move(id)), _remote(remote), _log(std::move(log)) {}
    QString id() const override { return _id; }
    bool isRemote() const override { return _remote; }
    bool isLive() const override { return _live; }
    bool isEnabled() const override { return _enabled; }
    void setEnabled(bool enabled) override { _enabled = enabled; }
    bool setVolume(double gain) override;
    void stop() override;
    double volume = 1.0;

private:
    QString _id;
    bool _remote;
    std::shared_ptr<Log> _log;
    bool _live = true;
    bool _enabled = true;
};

class Stream : public MediaStream {
    Q_OBJECT
public:
    Stream(QString id, std::shared_ptr<Log> log, QObject *parent)
        : MediaStream(std::move(id), parent), _log(std::move(log)) {}
    QCoro::Task<> release() override;

private:
    std::shared_ptr<Log> _log;
};

class Peer;

class Sender : public RtpSender {
    Q_OBJECT
public:
    Sender(MediaTrack *track, Peer *peer, std::shared_ptr<Log> log);
    MediaTrack *track() const override { return _track; }
    QCoro::Task<> replaceTrack(MediaTrack *track) override;

private:
    QPointer<MediaTrack> _track;
    QPointer<Peer> _peer;
    std::shared_ptr<Log> _log;
};

class Peer : public PeerConnection {
    Q_OBJECT
public:
    Peer(QString name, std::shared_ptr<Log> log, QObject *parent)
        : PeerConnection(parent), name(std::move(name)), _log(std::move(log)) {}
    QCoro::Task<RtpSender *> addTrack(MediaTrack *track, MediaStream *stream) override;
    QList<RtpSender *> senders() const override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;
    State connectionState() const override { return _state; }
    QCoro::Task<> close() override;

    // What the remote side would do: deliver its audio as a track of a new stream.
    Stream *deliverTrack();
    void setState(State state) {
        _state = state;
        emit connectionStateChanged(state);
    }

    QString name;
    QString remoteSdp;
    QList<IceCandidate> candidates;
    bool closed = false;
    // Adding a track throws (from the engine's switch when the connection was made).
    bool failAddTrack = false;
    // Replacing the track of any of this connection's senders throws.
    bool failReplace = false;

private:
    std::shared_ptr<Log> _log;
    QList<QPointer<Sender>> _senders;
    State _state = State::New;
};

class Engine : public MediaEngine {
    Q_OBJECT
public:
    Engine() : log(std::make_shared<Log>()) {}
    QCoro::Task<MediaStream *> getUserMedia(QVariantMap request) override;
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override;
    QCoro::Task<> setAudioOutput(QString deviceId) override;
    QCoro::Task<PeerConnection *> createPeerConnection(QVariantMap configuration = {}) override;

    // Lets a held enumeration answer.
    void releaseDevices() {
        holdDevices = false;
        emit devicesReleased();
    }

    std::shared_ptr<Log> log;
    QList<MediaDeviceInfo> devices;
    bool failCapture = false;
    bool failEnumeration = false;
    bool failOutput = false;
    bool failPeerConnection = false;
    // Connections made from now on fail to add tracks.
    bool failAddTrack = false;
    // An enumeration waits until releaseDevices().
    bool holdDevices = false;
    QList<QPointer<Peer>> peers;
    QList<QPointer<Stream>> captures;
    QVariantMap lastConfiguration;
    QVariantMap lastCapture;
    int captureCount = 0;

signals:
    void devicesReleased();
};

} // namespace fakemedia
