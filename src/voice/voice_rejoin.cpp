// Voice across a reconnection of the realtime connection, and refused joins.
#include "platform/media/media_types.h"
#include "voice/voice_host.h"
#include "voice/voice_session.h"

#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

void VoiceSession::onRealtimeConnected() {
    if (++_realtimeConnections == 1)
        return;
    // A join under way announces itself when it completes, a leave has already said so.
    if (!inVoice() || _joining || _leaving || !_host)
        return;
    rejoin();
}

// The connections of the channel are ended and the channel announced again, as a join does
// it: the service answers with the members to call, and those who come back later call.
// Whoever was heard before the connection dropped is called anew, so no connection is left
// to a member who is gone, and none is doubled.
QCoro::Task<> VoiceSession::rejoin() {
    // Work of the old mesh still under way (an offer being answered, members being called)
    // ends at its next step.
    ++_generation;
    QList<QPointer<PeerConnection>> peers = takePeers();
    _rejoining = _voiceChannel;
    _host->emitVoiceEvent(u"join_voice"_s, {{u"voiceChannel"_s, _voiceChannel}});
    QCoro::Task<> closing = closePeers(std::move(peers));
    co_await closing;
}

QList<QPointer<PeerConnection>> VoiceSession::takePeers() {
    const QList<QPointer<PeerConnection>> peers = _peers.values();
    _peers.clear();
    _remoteStreams.clear();
    _offeredTo.clear();
    return peers;
}

QCoro::Task<> VoiceSession::closePeers(QList<QPointer<PeerConnection>> peers) {
    QPointer<VoiceSession> self(this);
    for (const QPointer<PeerConnection> &pc : peers) {
        if (!pc)
            continue;
        try {
            co_await pc->close();
        } catch (const MediaError &) {
        }
        if (!self)
            co_return;
    }
}

bool VoiceSession::onRequestRefused(const QJsonValue &payload) {
    const QJsonValue event = payload[u"event"_s];
    const QJsonValue key = payload[u"voiceChannel"_s];
    if (!payload.isObject() || event != QJsonValue(u"join_voice"_s) || !key.isString() ||
        key.toString().isEmpty())
        return false;
    const QString channel = key.toString();
    const bool rejoinRefused = channel == _rejoining;
    if (rejoinRefused)
        _rejoining.clear();
    // The service does not count this member in the channel: showing it there would leave
    // it alone in a channel that the others see without it.
    if (channel == _voiceChannel && !_joining && !_leaving)
        _leaveVoice();
    if (!rejoinRefused || !_host)
        return false;
    const QJsonValue why = payload[u"hata"_s];
    QString text = u"Bağlantı koptu, sesli kanala geri dönülemedi"_s;
    if (why.isString() && !why.toString().trimmed().isEmpty())
        text += u": "_s + why.toString().trimmed();
    _host->voiceToast(text, false);
    return true;
}
