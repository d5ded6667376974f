// The peer mesh: making connections, the offer/answer exchange and ICE candidates.
#include "platform/media/media_engine.h"
#include "voice/voice_host.h"
#include "voice/voice_session.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace {
// How often a member whose connection failed is offered a new one within one channel.
constexpr int maxReplacements = 3;

// Made here, outside the coroutines: GCC 12 destroys the temporaries of a braced aggregate
// initialisation inside a coroutine twice.
SessionDescription description(QString type, QString sdp) {
    SessionDescription made;
    made.type = std::move(type);
    made.sdp = std::move(sdp);
    return made;
}

// Reads a candidate sent by the other side. The text must be a string; sdpMid and sdpMLineIndex
// may be missing or null and then stay unset, but a value of another type refuses the whole
// candidate. installNotifications sends unset fields as null, so null has to pass here.
std::optional<IceCandidate> candidateFrom(const QJsonValue &v) {
    if (!v.isObject() || !v[u"candidate"_s].isString())
        return std::nullopt;
    const QJsonValue mid = v[u"sdpMid"_s];
    const QJsonValue index = v[u"sdpMLineIndex"_s];
    if (!(mid.isString() || mid.isNull() || mid.isUndefined()) ||
        !(index.isDouble() || index.isNull() || index.isUndefined()))
        return std::nullopt;
    IceCandidate c;
    c.candidate = v[u"candidate"_s].toString();
    if (mid.isString())
        c.sdpMid = mid.toString();
    if (index.isDouble())
        c.sdpMLineIndex = index.toInt();
    return c;
}
} // namespace

// With "stun:host:port" set, the map holds iceServers = [{urls: "stun:host:port"}]; with no server
// the key stays and holds an empty list.
QVariantMap VoiceSession::peerConfiguration() const {
    QVariantList servers;
    if (!_stunServer.isEmpty())
        servers << QVariantMap{{u"urls"_s, _stunServer}};
    return {{u"iceServers"_s, servers}};
}

void VoiceSession::emitSignal(const QString &target, const QJsonObject &signal) {
    if (_host)
        _host->emitVoiceEvent(u"webrtc_signal"_s,
                              {{u"targetUsername"_s, target}, {u"signal"_s, signal}});
}

// Enters the new connection in _peers before adding tracks and offering, so that signals arriving
// meanwhile find it. During a wait the session may be destroyed, the channel left or the
// connection replaced, so what the next step needs is tested again afterwards. The name is taken
// by value because the coroutine can outlive the caller's argument.
QCoro::Task<bool> VoiceSession::_peer(QString username, bool offer) {
    QPointer<VoiceSession> self(this);
    QPointer<MediaEngine> engine = _host ? _host->mediaEngine() : nullptr;
    if (!engine)
        co_return false;
    const quint64 generation = _generation;
    QPointer<PeerConnection> pc;
    try {
        const QVariantMap configuration = peerConfiguration();
        pc = co_await engine->createPeerConnection(configuration);
    } catch (const MediaError &) {
    }
    // Comes before the other tests: _generation and _peers are members, and none may be touched
    // once the session is gone.
    if (!self)
        co_return false;
    if (!pc)
        co_return false;
    // A leave, join or rejoin happened during the wait. The connection is not in _peers yet, so
    // takePeers could not collect it and it has to be closed here.
    if (generation != _generation) {
        pc->close();
        co_return false;
    }
    // A connection this one replaces is closed, not left running unheard.
    if (QPointer<PeerConnection> old = _peers.value(username); old && old != pc)
        old->close();
    _peers.insert(username, pc);
    if (offer)
        _offeredTo.insert(username, _offeredTo.value(username));
    emit peerMade(username, offer);

    try {
        // Tracks are added before the offer is made, so that its SDP describes them. The local
        // pointer stays with the same stream across the waits even if _localStream changes, and
        // turns null if that stream is destroyed.
        if (_localStream) {
            const QPointer<MediaStream> stream = _localStream;
            for (MediaTrack *track : stream->tracks()) {
                co_await pc->addTrack(track, stream);
                if (!self || !pc || !stream)
                    co_return false;
            }
        }
        // Must come before setLocalDescription, which starts the gathering of candidates: one
        // reported before the slots are connected would be lost. The same holds for an incoming
        // offer, where answerOffer waits for _peer first.
        installNotifications(pc, username);
        if (offer) {
            const SessionDescription description = co_await pc->createOffer();
            if (!self || !pc)
                co_return false;
            co_await pc->setLocalDescription(description);
            // The offer goes out only while pc is still the entered connection, since the answer
            // is matched by name and would otherwise reach another one.
            if (!self || !pc || _peers.value(username) != pc)
                co_return false;
            emitSignal(username, {{u"type"_s, u"offer"_s}, {u"sdp"_s, description.sdp}});
        }
    } catch (const MediaError &) {
        co_return false;
    }
    co_return true;
}

// The slots hold pc weakly and compare it with the entry in _peers, so late notifications of a
// replaced or removed connection change nothing.
void VoiceSession::installNotifications(PeerConnection *pc, const QString &username) {
    const QPointer<PeerConnection> guard(pc);
    connect(pc, &PeerConnection::track, this,
            [this, guard, username](MediaTrack *, const QList<MediaStream *> &streams) {
                if (streams.isEmpty() || !guard || _peers.value(username) != guard)
                    return;
                _remoteStreams.insert(username, streams.first());
                _applyPeerVolume(username);
            });
    connect(
        pc, &PeerConnection::iceCandidate, this, [this, guard, username](const IceCandidate &c) {
            if (!guard || _peers.value(username) != guard)
                return;
            QJsonObject candidate{{u"candidate"_s, c.candidate},
                                  {u"sdpMid"_s, c.sdpMid ? QJsonValue(*c.sdpMid) : QJsonValue()},
                                  {u"sdpMLineIndex"_s,
                                   c.sdpMLineIndex ? QJsonValue(*c.sdpMLineIndex) : QJsonValue()}};
            emitSignal(username, {{u"type"_s, u"ice-candidate"_s}, {u"candidate"_s, candidate}});
        });
    connect(pc, &PeerConnection::connectionStateChanged, this,
            [this, guard, username](PeerConnection::State state) {
                if (state == PeerConnection::State::Failed && guard &&
                    _peers.value(username) == guard)
                    replaceFailed(username);
            });
}

void VoiceSession::replaceFailed(const QString &username) {
    // Only the side that made the first offer makes the new one, so the two never cross.
    if (!_offeredTo.contains(username) || _leaving || !inVoice())
        return;
    // The counts 0, 1 and 2 each allow one more offer and are stored as 1, 2 and 3; the next
    // failure finds 3 and stops. takePeers, a new join and the member's leaving forget the count.
    const int replaced = _offeredTo.value(username);
    if (replaced >= maxReplacements)
        return;
    _offeredTo.insert(username, replaced + 1);
    _peer(username, true);
}

QCoro::Task<> VoiceSession::onVoiceExistingUsers(QJsonValue payload) {
    const QJsonValue users = payload[u"users"_s];
    if (!payload.isObject() || !users.isArray() || !inVoice() || _leaving)
        co_return;
    // The answer to the latest announcement: it was taken.
    _rejoining.clear();
    QPointer<VoiceSession> self(this);
    // Members are called one after another; a leave or rejoin in between raises _generation, and
    // the rest of the list is then dropped.
    const quint64 generation = _generation;
    for (const QJsonValue &user : users.toArray()) {
        if (!user.isString() || user.toString().isEmpty())
            continue;
        // Kept out of a condition: GCC 12 mishandles co_await in one.
        const QString name = user.toString();
        const bool made = co_await _peer(name, true);
        if (!made)
            co_return;
        if (!self || generation != _generation)
            co_return;
    }
}

QCoro::Task<> VoiceSession::onWebrtcSignal(QJsonValue payload) {
    const QJsonValue from = payload[u"fromUsername"_s];
    const QJsonValue signal = payload[u"signal"_s];
    if (!payload.isObject() || !from.isString() || from.toString().isEmpty() ||
        !signal.isObject() || !signal[u"type"_s].isString())
        co_return;
    const QString sender = from.toString();
    const QString type = signal[u"type"_s].toString();
    if (type == u"offer"_s) {
        const QString sdp = signal[u"sdp"_s].toString();
        if (signal[u"sdp"_s].isString())
            co_await answerOffer(sender, sdp);
    } else if (type == u"answer"_s) {
        // An answer needs a connection already entered for its sender; without one it is dropped,
        // and none is made for it.
        const QPointer<PeerConnection> pc = _peers.value(sender);
        if (!pc || !signal[u"sdp"_s].isString())
            co_return;
        try {
            const SessionDescription answer = description(u"answer"_s, signal[u"sdp"_s].toString());
            co_await pc->setRemoteDescription(answer);
        } catch (const MediaError &) {
        }
    } else if (type == u"ice-candidate"_s) {
        const std::optional<IceCandidate> candidate = candidateFrom(signal[u"candidate"_s]);
        if (!candidate)
            co_return;
        const QPointer<PeerConnection> pc = _peers.value(sender);
        if (!pc)
            co_return;
        // No member is used after this wait, so the session needs no guard here.
        try {
            co_await pc->addIceCandidate(*candidate);
        } catch (const MediaError &) {
        }
    }
}

// Answers on a new connection: _peer closes the one already entered for the sender and puts the
// new one in its place. Answering adds no entry to _offeredTo, which leaves the replacing of a
// failed connection to the side that offered.
QCoro::Task<> VoiceSession::answerOffer(QString from, QString sdp) {
    if (!inVoice() || !_localStream || _leaving)
        co_return;
    QPointer<VoiceSession> self(this);
    const quint64 generation = _generation;
    // A connection that could not be made, or that does not carry the microphone, answers
    // nothing; the earlier connection of the sender is never handed this offer.
    const bool made = co_await _peer(from, false);
    if (!made || !self || generation != _generation)
        co_return;
    const QPointer<PeerConnection> pc = _peers.value(from);
    if (!pc)
        co_return;
    try {
        const SessionDescription offer = description(u"offer"_s, sdp);
        // The offer is set first because createAnswer needs it, and the answer is set locally
        // before it is sent.
        co_await pc->setRemoteDescription(offer);
        if (!self || !pc)
            co_return;
        const SessionDescription answer = co_await pc->createAnswer();
        if (!self || !pc)
            co_return;
        co_await pc->setLocalDescription(answer);
        if (!self || !pc || _peers.value(from) != pc)
            co_return;
        emitSignal(from, {{u"type"_s, u"answer"_s}, {u"sdp"_s, answer.sdp}});
    } catch (const MediaError &) {
    }
}
