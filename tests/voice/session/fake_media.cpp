/*
 * Carries out the session's media requests in memory, with a wait of one event-loop turn inside
 * each asynchronous operation. An Engine makes streams with one track for captures and makes peers
 * for connections; a Peer makes the senders, and all of them write to the Engine's log. Capture,
 * release and close log before their wait, so those lines mark the request, while the other
 * operations log after it and mark completion. Scripted failures are thrown after the wait, in
 * place of the completion line.
 */
#include "fake_media.h"

#include <QCoroTimer>
#include <chrono>

namespace fakemedia {
namespace {
// One turn of the event loop, as a real engine's operations take.
QCoro::Task<> turn() {
    // The timer lives in the coroutine frame, so it lasts until the await is over. Its timeout
    // needs the event loop, so it cannot fire between start() and co_await.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(0));
    co_await timer;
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
    // A local or stopped track refuses the gain and keeps its old volume.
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
    // Logged before the tracks stop, so the "stop" lines written by this call come after its
    // "release" line.
    _log->add(QStringLiteral("release ") + id());
    co_await turn();
    for (MediaTrack *t : tracks())
        t->stop();
    // Deletion waits for the event loop because this coroutine is still running on the object. The
    // tracks are children and go with the stream.
    deleteLater();
}

QCoro::Task<> Sender::replaceTrack(MediaTrack *track) {
    co_await turn();
    // Checked after the wait, so a track that ended in the meantime is refused as well. The sender
    // then keeps its previous track.
    if (!track || !track->isLive())
        throw MediaError(QStringLiteral("ended track"));
    _track = track;
    _log->add(QStringLiteral("replace ") + _peer + QStringLiteral(" ") + track->id());
}

// The sender is a child of the peer and lives as long as it does. The stream argument is not used.
QCoro::Task<RtpSender *> Peer::addTrack(MediaTrack *track, MediaStream *) {
    co_await turn();
    auto *sender = new Sender(track, name, _log, this);
    _senders << sender;
    _log->add(QStringLiteral("addTrack ") + name);
    co_return sender;
}

QList<RtpSender *> Peer::senders() const {
    // Senders that have been deleted are left out, so the list holds no null pointers.
    QList<RtpSender *> list;
    for (const auto &s : _senders)
        if (s)
            list << s;
    return list;
}

QCoro::Task<SessionDescription> Peer::createOffer() {
    co_await turn();
    _log->add(QStringLiteral("createOffer ") + name);
    co_return SessionDescription{QStringLiteral("offer"), QStringLiteral("offer-sdp-") + name};
}

QCoro::Task<SessionDescription> Peer::createAnswer() {
    co_await turn();
    // An answer needs an accepted remote description first; remoteSdp stays empty until
    // setRemoteDescription() succeeds.
    if (remoteSdp.isEmpty())
        throw MediaError(QStringLiteral("no offer"));
    _log->add(QStringLiteral("createAnswer ") + name);
    co_return SessionDescription{QStringLiteral("answer"), QStringLiteral("answer-sdp-") + name};
}

QCoro::Task<> Peer::setLocalDescription(SessionDescription description) {
    co_await turn();
    _log->add(QStringLiteral("setLocal ") + name + QStringLiteral(" ") + description.type);
}

QCoro::Task<> Peer::setRemoteDescription(SessionDescription description) {
    co_await turn();
    // The text "bad" scripts a refusal. It throws before remoteSdp is stored and before the log
    // line, so the peer stays as it was.
    if (description.sdp == QStringLiteral("bad"))
        throw MediaError(QStringLiteral("rejected SDP"));
    remoteSdp = description.sdp;
    _log->add(QStringLiteral("setRemote ") + name + QStringLiteral(" ") + description.type);
}

QCoro::Task<> Peer::addIceCandidate(IceCandidate candidate) {
    co_await turn();
    candidates << candidate;
    _log->add(QStringLiteral("candidate ") + name + QStringLiteral(" ") + candidate.candidate);
}

QCoro::Task<> Peer::close() {
    // Set before the wait, so a caller that starts close() without awaiting it still finds the
    // peer closed at once.
    closed = true;
    _log->add(QStringLiteral("close ") + name);
    co_await turn();
}

Stream *Peer::deliverTrack() {
    auto *stream = new Stream(QStringLiteral("remote-") + name, _log, this);
    auto *track = new Track(QStringLiteral("remote-track-") + name, true, _log, stream);
    // The track joins the stream before the signal goes out, so a handler already finds the audio
    // in it.
    stream->addTrack(track);
    // The "this->" is needed because the local variable hides the signal of the same name.
    emit this->track(track, {stream});
    return stream;
}

QCoro::Task<MediaStream *> Engine::getUserMedia(QVariantMap request) {
    lastCapture = request;
    // The number is taken before the wait, so overlapping captures get different ones. A failed
    // capture uses up its number too: if capture 2 fails, the next stream is "mic-3".
    const int n = ++captureCount;
    log->add(QStringLiteral("capture ") + QString::number(n));
    co_await turn();
    if (failCapture)
        throw MediaError(QStringLiteral("no microphone"));
    auto *stream = new Stream(QStringLiteral("mic-") + QString::number(n), log, this);
    stream->addTrack(
        new Track(QStringLiteral("mic-track-") + QString::number(n), false, log, stream));
    captures << stream;
    co_return stream;
}

QCoro::Task<QList<MediaDeviceInfo>> Engine::enumerateDevices() {
    co_await turn();
    if (failEnumeration)
        throw MediaError(QStringLiteral("no devices"));
    log->add(QStringLiteral("enumerate"));
    co_return devices;
}

QCoro::Task<> Engine::setAudioOutput(QString deviceId) {
    co_await turn();
    if (failOutput)
        throw MediaError(QStringLiteral("no such output"));
    log->add(QStringLiteral("output ") + deviceId);
}

QCoro::Task<PeerConnection *> Engine::createPeerConnection(QVariantMap configuration) {
    lastConfiguration = configuration;
    // Named and listed before the wait, so two overlapping calls get "pc1" and "pc2", not the same
    // name twice.
    const QString name = QStringLiteral("pc") + QString::number(peers.size() + 1);
    auto *peer = new Peer(name, log, this);
    peers << peer;
    co_await turn();
    log->add(QStringLiteral("create ") + name);
    co_return peer;
}

} // namespace fakemedia
