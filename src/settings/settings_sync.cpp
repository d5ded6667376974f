#include "settings/settings_sync.h"

#include "platform/media/audio_devices.h"
#include "platform/media/media_engine.h"
#include "session/service_client.h"

#include <QJsonObject>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {
// An absent key and an explicit null count the same; recordJson writes null for an unset label or
// key.
bool missing(const QJsonValue &v) {
    return v.isUndefined() || v.isNull();
}

// The key a stored number names: its integer part (toward zero), or none when an int cannot
// hold that part (a code no keyboard sends).
std::optional<int> keyCodeOf(double number) {
    const double whole = std::trunc(number);
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(whole);
}

// The first device of that kind whose label is exactly the stored one.
const MediaDeviceInfo *findByLabel(const QList<MediaDeviceInfo> &devices, const QString &kind,
                                   const QString &label) {
    for (const MediaDeviceInfo &d : devices)
        if (d.kind == kind && d.label == label)
            return &d;
    return nullptr;
}
} // namespace

SettingsSync::SettingsSync(ServiceClient &service, SettingsSyncHost &host, QObject *parent)
    : QObject(parent), _service(service), _host(host) {
}

QCoro::Task<> SettingsSync::_loadSettings() {
    QPointer<SettingsSync> self(this);
    const FetchResult reply = co_await _service.getSettings();
    if (!self || !reply.ok() || !reply.json.isObject() || !_settings)
        co_return;
    const QJsonObject record = reply.json.object();
    const QJsonValue micLabel = record.value("micLabel"_L1);
    const QJsonValue speakerLabel = record.value("speakerLabel"_L1);
    const QJsonValue notifications = record.value("notifications"_L1);
    const QJsonValue keyCode = record.value("pttKeyCode"_L1);
    const QJsonValue enabled = record.value("pttEnabled"_L1);
    if (!(missing(micLabel) || micLabel.isString()) ||
        !(missing(speakerLabel) || speakerLabel.isString()))
        co_return;

    UserSettings &s = *_settings;
    if (!missing(notifications) && !notifications.isBool())
        co_return;
    s.loadNotificationsEnabled(missing(notifications) || notifications.toBool());
    if (!missing(keyCode) && !keyCode.isDouble())
        co_return;
    s.loadPttKeyCode(missing(keyCode) ? std::nullopt : keyCodeOf(keyCode.toDouble()));
    if (!missing(enabled) && !enabled.isBool())
        co_return;
    s.loadPttEnabled(!missing(enabled) && enabled.toBool());

    co_await matchDevices(micLabel, speakerLabel);
}

QCoro::Task<> SettingsSync::matchDevices(QJsonValue micLabel, QJsonValue speakerLabel) {
    // Without a stored label there is nothing to match, so the device list is not asked for.
    if (!micLabel.isString() && !speakerLabel.isString())
        co_return;
    QPointer<SettingsSync> self(this);
    QPointer<MediaEngine> engine = _host.mediaEngine();
    if (!engine)
        co_return;
    QList<MediaDeviceInfo> devices;
    try {
        devices = co_await engine->enumerateDevices();
    } catch (const MediaError &) {
        co_return;
    }
    if (!self || !_settings)
        co_return;
    UserSettings &s = *_settings;
    if (micLabel.isString()) {
        if (const MediaDeviceInfo *mic = findByLabel(devices, u"audioinput"_s, micLabel.toString()))
            s.loadMic(mic->deviceId, mic->label);
    }
    // A stored output that no device has leaves the system's default.
    if (speakerLabel.isString()) {
        const MediaDeviceInfo *out =
            findByLabel(devices, u"audiooutput"_s, speakerLabel.toString());
        s.loadSpeaker(out ? out->deviceId : QString(), out ? out->label : QString());
    }
    if (speakerLabel.isString() && engine) {
        const QString speakerId = s.selectedSpeakerId(); // named: see applyAudioOutput
        co_await applyAudioOutput(engine, speakerId);
    }
}

QCoro::Task<> SettingsSync::_saveSettings() {
    if (!_settings)
        co_return;
    co_await _service.saveSettings(_settings->recordJson());
}
