#include "fake_media.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <chrono>

namespace fakemedia {
namespace {
// One turn of the event loop, as a real engine's operations take.
QCoro::Task<> turn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(0));
    co_await timer;
}

// One turn, after which an operation whose object was deleted meanwhile fails.
QCoro::Task<> turnKeeping(QPointer<QObject> object) {
    co_await turn();
    if (!object)
        throw MediaError(QStringLiteral("deleted while the operation waited"));
}
} // namespace

qsizetype Log::count(const QString &prefix) const {
    qsizetype n = 0;
    for (const QString &l : lines)
        if (l.startsWith(prefix))
            ++n;
    return n;
}

bool Track::setVolume(double gain) {
    if (!_remote || !_live)
        return false;
    volume = gain;
    return true;
}

void Track::stop() {
    _live = false;
    _log->add(QStringLiteral("stop ") + _id);
}

QCoro::Task<> Stream::release() {
    _log->add(QStringLiteral("release ") + id());
    const QPointer<Stream> self(this);
    co_await turn();
    if (!self)
        co_return;
    for (MediaTrack *t : tracks())
        t->stop();
    deleteLater();
}

Sender::Sender(MediaTrack *track, Peer *peer, std::shared_ptr<Log> log)
    : RtpSender(peer), _track(track), _peer(peer), _log(std::move(log)) {
}

QCoro::Task<> Sender::replaceTrack(MediaTrack *track) {
    co_await turnKeeping(this);
    if (!_peer)
        throw MediaError(QStringLiteral("connection gone"));
    if (!track || !track->isLive())
        throw MediaError(QStringLiteral("ended track"));
    if (_peer->failReplace)
        throw MediaError(QStringLiteral("replacement refused"));
    _track = track;
    _log->add(QStringLiteral("replace ") + _peer->name + QStringLiteral(" ") + track->id());
}

QCoro::Task<RtpSender *> Peer::addTrack(MediaTrack *track, MediaStream *) {
    co_await turnKeeping(this);
    if (failAddTrack)
        throw MediaError(QStringLiteral("track refused"));
    auto *sender = new Sender(track, this, _log);
    _senders << sender;
    _log->add(QStringLiteral("addTrack ") + name);
    co_return sender;
}

QList<RtpSender *> Peer::senders() const {
    QList<RtpSender *> list;
    for (const auto &s : _senders)
        if (s)
            list << s;
    return list;
}

QCoro::Task<SessionDescription> Peer::createOffer() {
    co_await turnKeeping(this);
    _log->add(QStringLiteral("createOffer ") + name);
    co_return SessionDescription{QStringLiteral("offer"), QStringLiteral("offer-sdp-") + name};
}

QCoro::Task<SessionDescription> Peer::createAnswer() {
    co_await turnKeeping(this);
    if (remoteSdp.isEmpty())
        throw MediaError(QStringLiteral("no offer"));
    _log->add(QStringLiteral("createAnswer ") + name);
    co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("answer-sdp-") + name};
}

QCoro::Task<> Peer::setLocalDescription(SessionDescription description) {
    co_await turnKeeping(this);
    _log->add(QStringLiteral("setLocal ") + name + QStringLiteral(" ") + description.type);
}

QCoro::Task<> Peer::setRemoteDescription(SessionDescription description) {
    co_await turnKeeping(this);
    if (description.sdp == QStringLiteral("bad"))
        throw MediaError(QStringLiteral("rejected SDP"));
    remoteSdp = description.sdp;
    _log->add(QStringLiteral("setRemote ") + name + QStringLiteral(" ") + description.type);
}

QCoro::Task<> Peer::addIceCandidate(IceCandidate candidate) {
    co_await turnKeeping(this);
    candidates << candidate;
    _log->add(QStringLiteral("candidate ") + name + QStringLiteral(" ") + candidate.candidate);
}

QCoro::Task<> Peer::close() {
    closed = true;
    _log->add(QStringLiteral("close ") + name);
    co_await turn();
}

Stream *Peer::deliverTrack() {
    auto *stream = new Stream(QStringLiteral("remote-") + name, _log, this);
    auto *track = new Track(QStringLiteral("remote-track-") + name, true, _log, stream);
    stream->addTrack(track);
    emit this->track(track, {stream});
    return stream;
}

QCoro::Task<MediaStream *> Engine::getUserMedia(QVariantMap request) {
    lastCapture = request;
    const int n = ++captureCount;
    log->add(QStringLiteral("capture ") + QString::number(n));
    co_await turnKeeping(this);
    if (failCapture)
        throw MediaError(QStringLiteral("no microphone"));
    auto *stream = new Stream(QStringLiteral("mic-") + QString::number(n), log, this);
    stream->addTrack(
        new Track(QStringLiteral("mic-track-") + QString::number(n), false, log, stream));
    captures << stream;
    co_return stream;
}

QCoro::Task<QList<MediaDeviceInfo>> Engine::enumerateDevices() {
    if (holdDevices)
        co_await qCoro(this, &Engine::devicesReleased);
    co_await turnKeeping(this);
    if (failEnumeration)
        throw MediaError(QStringLiteral("no devices"));
    log->add(QStringLiteral("enumerate"));
    // A copy: QCoro moves from an lvalue that is co_returned.
    co_return QList<MediaDeviceInfo>(devices);
}

QCoro::Task<> Engine::setAudioOutput(QString deviceId) {
    co_await turnKeeping(this);
    if (failOutput)
        throw MediaError(QStringLiteral("no such output"));
    log->add(QStringLiteral("output ") + deviceId);
}

QCoro::Task<PeerConnection *> Engine::createPeerConnection(QVariantMap configuration) {
    lastConfiguration = configuration;
    if (failPeerConnection) {
        log->add(QStringLiteral("create refused"));
        co_await turn();
        throw MediaError(QStringLiteral("no connection"));
    }
    const QString name = QStringLiteral("pc") + QString::number(peers.size() + 1);
    const QPointer<Peer> peer = new Peer(name, log, this);
    peer->failAddTrack = failAddTrack;
    peers << peer;
    co_await turnKeeping(peer.data());
    log->add(QStringLiteral("create ") + name);
    co_return peer.data();
}

} // namespace fakemedia
