/*
 * Takes the user into a voice channel and out again, and keeps the mute state, the clock and the
 * channel occupancy. A join first leaves the channel in use, then captures the microphone and
 * applies the speaker, and only then fills in the channel state and sends "join_voice". These
 * steps are coroutines: _joining and _leaving hold back overlapping calls, and raising _generation
 * makes work of the earlier mesh stop. The session can be destroyed during a wait, so a weak
 * pointer is tested before members are used again.
 */
#include "voice/voice_session.h"

#include "platform/media/audio_devices.h"
#include "platform/media/media_engine.h"
#include "session/channel_keys.h"
#include "settings/user_settings.h"
#include "voice/voice_host.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

QString formatVoiceElapsed(qint64 seconds) {
    // The system clock can be set back while in voice, which makes the difference negative; it
    // then shows as 00:00. For example, 3725 seconds give 62:05.
    if (seconds < 0)
        seconds = 0;
    const auto pad = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    return pad(seconds / 60) + u':' + pad(seconds % 60);
}

VoiceSession::VoiceSession(QObject *parent) : QObject(parent), _voiceTimer(new QTimer(this)) {
    _voiceTimer->setInterval(1000);
    connect(_voiceTimer, &QTimer::timeout, this, &VoiceSession::tick);
}

VoiceSession::~VoiceSession() = default;

QVariantMap VoiceSession::peerVolumesMap() const {
    QVariantMap map;
    for (auto it = _peerVolumes.cbegin(); it != _peerVolumes.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QCoro::Task<> VoiceSession::_joinVoice(QString id, QString name) {
    const QString key = voiceChannelKey(id);
    if (_voiceChannel == key || _joining || _leaving || !_host)
        co_return;
    QPointer<VoiceSession> self(this);
    _joining = true;
    if (inVoice()) {
        co_await _leaveVoice();
        if (!self)
            co_return;
    }
    QPointer<MediaEngine> engine = _host->mediaEngine();
    UserSettings *settings = _host->userSettings();
    QPointer<MediaStream> stream;
    if (engine) {
        try {
            const QVariantMap request =
                captureRequest(settings ? settings->selectedMicId() : QString());
            stream = co_await engine->getUserMedia(request);
        } catch (const MediaError &) {
        }
    }
    if (!self)
        co_return;
    // The workspace may have been disposed during the capture. The stream is then released without
    // a toast; the toast is for a missing stream.
    if (!stream || !_host->workspaceShown()) {
        _joining = false;
        if (stream)
            releaseStream(stream);
        else
            _host->voiceToast(u"Mikrofona erişilemedi"_s, false);
        co_return;
    }
    _localStream = stream;
    const UserSettings *chosen = _host->userSettings();
    // Named, not a temporary: GCC 12 mishandles temporaries inside co_await expressions.
    const QString speakerId = chosen ? chosen->selectedSpeakerId() : QString();
    co_await applyAudioOutput(engine, speakerId);
    if (!self)
        co_return;

    // Read again after the waits, as the push-to-talk mode may have changed. The tracks are
    // silenced before the channel is announced, so no peer connection starts with an open
    // microphone in that mode.
    settings = _host->userSettings();
    const bool muted = settings && settings->pushToTalkActive();
    if (muted && _localStream)
        for (MediaTrack *track : _localStream->audioTracks())
            track->setEnabled(false);

    ++_generation;
    _offeredTo.clear();
    _rejoining.clear();
    _voiceChannel = key;
    _voiceChannelName = name;
    _muted = muted;
    _voiceSince = QDateTime::currentDateTime();
    _voiceElapsed = u"00:00"_s;
    emit channelChanged();
    emit mutedChanged();
    emit elapsedChanged();
    _voiceTimer->start();
    _joining = false;
    // Sent last: onVoiceExistingUsers ignores the service's answer unless inVoice() already holds,
    // and answerOffer also needs _localStream.
    _host->emitVoiceEvent(u"join_voice"_s, {{u"voiceChannel"_s, key}});
}

QCoro::Task<> VoiceSession::_leaveVoice() {
    if (_voiceChannel.isNull() || _leaving)
        co_return;
    QPointer<VoiceSession> self(this);
    // _voiceChannel stays set until the end, so inVoice() is still true during the waits below;
    // the signal handlers therefore test _leaving as well.
    _leaving = true;
    ++_generation;
    if (_host)
        _host->emitVoiceEvent(u"leave_voice"_s, QJsonObject());

    // The maps are emptied before the first wait.
    QCoro::Task<> closing = closePeers(takePeers());
    co_await closing;
    if (!self)
        co_return;
    if (_localStream) {
        const QPointer<MediaStream> stream = _localStream;
        for (MediaTrack *track : stream->tracks())
            track->stop();
        co_await releaseStream(stream);
        if (!self)
            co_return;
        _localStream = nullptr;
    }
    _voiceTimer->stop();
    // Has to be a null string, because inVoice() tests isNull() and an empty but non-null one
    // would still count as joined.
    _voiceChannel = QString();
    _voiceChannelName = QString();
    _voiceSince.reset();
    _leaving = false;
    if (_host && _host->workspaceShown())
        emit channelChanged();
}

QCoro::Task<> VoiceSession::releaseStream(QPointer<MediaStream> stream) {
    if (!stream)
        co_return;
    try {
        co_await stream->release();
    } catch (const MediaError &) {
    }
}

void VoiceSession::tick() {
    if (!_voiceSince)
        return;
    // Computed from the start time instead of counted up, so late or missed ticks add no error.
    _voiceElapsed = formatVoiceElapsed(_voiceSince->secsTo(QDateTime::currentDateTime()));
    emit elapsedChanged();
}

void VoiceSession::setMuted(bool muted) {
    _muted = muted;
    if (_localStream)
        for (MediaTrack *track : _localStream->audioTracks())
            track->setEnabled(!muted);
    emit mutedChanged();
}

void VoiceSession::onVoiceChannelUpdate(const QJsonValue &payload) {
    const QJsonValue key = payload[u"voiceChannel"_s];
    const QJsonValue users = payload[u"users"_s];
    if (!payload.isObject() || !key.isString() || !users.isArray())
        return;
    QStringList names;
    for (const QJsonValue &u : users.toArray())
        if (u.isString())
            names << u.toString();
    _voiceUsers.insert(key.toString(), names);
    emit voiceUsersChanged();
}

void VoiceSession::onVoiceUserLeft(const QJsonValue &payload) {
    const QJsonValue name = payload[u"username"_s];
    if (!payload.isObject() || !name.isString())
        return;
    const QString username = name.toString();
    if (QPointer<PeerConnection> pc = _peers.value(username))
        pc->close();
    // With the entry gone, later notifications of that connection are ignored. Dropping the count
    // as well lets a member who returns and is offered to again start at 0.
    _peers.remove(username);
    _remoteStreams.remove(username);
    _offeredTo.remove(username);
}
