// Microphone choice while in voice and the playback volume of each member.
#include "platform/media/audio_devices.h"
#include "platform/media/media_engine.h"
#include "settings/user_settings.h"
#include "voice/voice_host.h"
#include "voice/voice_session.h"

using namespace Qt::Literals::StringLiterals;

QCoro::Task<> VoiceSession::_micMenu(QPointF position) {
    QPointer<VoiceSession> self(this);
    QPointer<MediaEngine> engine = _host ? _host->mediaEngine() : nullptr;
    if (!engine)
        co_return;
    QList<MediaDeviceInfo> microphones;
    try {
        const QList<MediaDeviceInfo> devices = co_await engine->enumerateDevices();
        for (const MediaDeviceInfo &d : devices)
            if (d.kind == u"audioinput"_s)
                microphones << d;
    } catch (const MediaError &) {
        co_return;
    }
    if (!self || microphones.isEmpty() || !_host->workspaceShown())
        co_return;
    const UserSettings *settings = _host->userSettings();
    const QString selected = settings ? settings->selectedMicId() : QString();
    const std::optional<QString> chosen =
        co_await _host->chooseMicrophone(position, microphones, selected);
    if (!self || !chosen)
        co_return;
    for (const MediaDeviceInfo &d : microphones)
        if (d.deviceId == *chosen) {
            const QString id = d.deviceId;
            const QString label = d.label.isEmpty() ? u"Mikrofon"_s : d.label;
            co_await _switchMic(id, label);
            co_return;
        }
}

QCoro::Task<> VoiceSession::_switchMic(QString deviceId, QString label) {
    if (!_host)
        co_return;
    if (UserSettings *settings = _host->userSettings())
        settings->chooseMic(deviceId, label); // an edit: saved before the capture switches
    if (!_localStream)
        co_return;
    QPointer<VoiceSession> self(this);
    QPointer<MediaEngine> engine = _host->mediaEngine();
    const quint64 generation = _generation;
    const auto fail = [&] { _host->voiceToast(u"Mikrofon değiştirilemedi"_s, false); };
    QPointer<MediaStream> fresh;
    try {
        if (engine) {
            const UserSettings *settings = _host->userSettings();
            const QVariantMap request =
                captureRequest(settings ? settings->selectedMicId() : QString());
            fresh = co_await engine->getUserMedia(request);
        }
    } catch (const MediaError &) {
    }
    if (!self)
        co_return;
    if (!fresh) {
        fail();
        co_return;
    }
    // The channel was left meanwhile: the new capture is not needed.
    if (generation != _generation || !_localStream) {
        releaseStream(fresh);
        co_return;
    }
    const QList<MediaTrack *> audio = fresh->audioTracks();
    if (audio.isEmpty()) {
        releaseStream(fresh);
        fail();
        co_return;
    }
    const QPointer<MediaTrack> track = audio.first();
    track->setEnabled(!_muted);
    // The senders already swapped, each with the track it sent before.
    QList<std::pair<QPointer<RtpSender>, QPointer<MediaTrack>>> swapped;
    bool refused = false;
    try {
        for (const QPointer<PeerConnection> &pc : _peers.values()) {
            if (!pc)
                continue;
            for (RtpSender *sender : pc->senders()) {
                const QPointer<RtpSender> s(sender);
                if (!s->track() || s->track()->kind() != u"audio"_s)
                    continue;
                const QPointer<MediaTrack> previous = s->track();
                co_await s->replaceTrack(track);
                if (!self)
                    co_return;
                swapped.append(std::make_pair(s, previous));
            }
        }
    } catch (const MediaError &) {
        refused = true;
    }
    if (refused) {
        // The old microphone stays the one that every connection sends and that mute
        // switches: the senders already swapped get it back, and the new capture is closed
        // (a sender that could not get the old track back sends nothing once it has stopped).
        for (const auto &entry : swapped) {
            if (!entry.first || !entry.second)
                continue;
            try {
                co_await entry.first->replaceTrack(entry.second);
            } catch (const MediaError &) {
            }
            if (!self)
                co_return;
        }
        if (fresh)
            for (MediaTrack *t : fresh->tracks())
                t->stop();
        co_await releaseStream(fresh);
        if (self)
            fail();
        co_return;
    }
    const QPointer<MediaStream> old = _localStream;
    if (old) {
        for (MediaTrack *t : old->tracks())
            t->stop();
        co_await releaseStream(old);
        if (!self)
            co_return;
    }
    _localStream = fresh;
    _host->voiceToast(u"Mikrofon: "_s + label, true);
}

void VoiceSession::_setPeerVolume(const QString &username, double volume) {
    // Stored within 0.0 to 2.0, so 2.5 becomes 2.0. The value is kept even when the member has no
    // stream yet.
    _peerVolumes.insert(username, qBound(0.0, volume, 2.0));
    emit peerVolumeChanged(username);
    emit peerVolumesChanged();
    _applyPeerVolume(username);
}

void VoiceSession::_applyPeerVolume(const QString &username) {
    const QPointer<MediaStream> stream = _remoteStreams.value(username);
    if (!stream)
        return;
    // A member whose volume was never set plays at 1.0.
    const double volume = _peerVolumes.value(username, 1.0);
    for (MediaTrack *track : stream->audioTracks())
        if (!track->setVolume(volume))
            return;
}
