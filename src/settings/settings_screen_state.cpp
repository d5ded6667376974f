#include "settings/settings_screen_state.h"

#include "platform/keys/ptt_key_name.h"
#include "platform/media/audio_devices.h"
#include "platform/media/media_engine.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString micFallback = u"Mikrofon"_s;
const QString speakerFallback = u"Hoparlör"_s;
const QString outputFailed = u"Bu çıkış cihazına geçilemedi"_s;
const QString captureWaiting = u"Tuşa bas..."_s;
const QString captureHint = u"Şimdi bir tuşa bas..."_s;
const QString hookHint = u"Basılı tutunca konuş. Oyun önde olsa bile çalışır."_s;
#ifdef Q_OS_WIN
const QString noHookHint = u"Yalnızca Windows masaüstünde kullanılabilir"_s;
#else
const QString noHookHint = u"Bu sistemde push-to-talk kullanılamıyor"_s;
#endif
const QString noKeyLine = u"Önce aşağıdan bir push-to-talk tuşu seç"_s;
const QString pushToTalkLine = u" tuşuna basılı tutunca mikrofon açılır"_s;
const QString openMicLine = u"Mikrofon sürekli açık, elle kapatabilirsin"_s;
const QStringList sessionKeys{u"token"_s, u"username"_s, u"isAdmin"_s};

// A text the engine left null is stored as the empty text: "none" means no choice was made.
QString present(const QString &text) {
    return text.isNull() ? QString(u""_s) : text;
}
} // namespace

SettingsScreenState::SettingsScreenState(QObject *parent) : QObject(parent) {
}

SettingsScreenState::~SettingsScreenState() {
    // The waiting capture resumes at once and finds the page closing.
    if (std::exchange(_capturing, false) && _pushToTalk)
        _pushToTalk->cancelCapture();
}

void SettingsScreenState::setSettings(UserSettings *settings) {
    if (_settings == settings)
        return;
    // Without this, changed() of the previous settings would go on refreshing the page.
    disconnect(_settingsConnection);
    _settings = settings;
    if (settings)
        _settingsConnection =
            connect(settings, &UserSettings::changed, this, &SettingsScreenState::viewChanged);
    emit dependenciesChanged();
    emit viewChanged();
}

void SettingsScreenState::setStorage(SecureStorage *storage) {
    _storage = storage;
    emit dependenciesChanged();
}

void SettingsScreenState::setPushToTalk(PushToTalk *pushToTalk) {
    if (_pushToTalk == pushToTalk)
        return;
    disconnect(_pushToTalkConnection);
    _pushToTalk = pushToTalk;
    if (pushToTalk)
        _pushToTalkConnection = connect(pushToTalk, &PushToTalk::availableChanged, this,
                                        &SettingsScreenState::viewChanged);
    emit dependenciesChanged();
    emit viewChanged();
}

void SettingsScreenState::setEngine(MediaEngine *engine) {
    _engine = engine;
    emit dependenciesChanged();
}

// With devices "a" and "b", a choice of "b" gives 1, a null choice gives 0, and "c", a device no
// longer present, gives -1. An empty but non-null id is compared like the others, so it does not
// fall back to the first device.
int SettingsScreenState::selectedIndex(const std::vector<Device> &devices,
                                       const QString &selectedId) const {
    if (devices.empty())
        return -1;
    if (selectedId.isNull())
        return 0; // nothing chosen: the first device stands for the default
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i].info.deviceId == selectedId)
            return static_cast<int>(i);
    return -1;
}

int SettingsScreenState::selectedMicIndex() const {
    return selectedIndex(_micDevices, _settings ? _settings->selectedMicId() : QString());
}

int SettingsScreenState::selectedSpeakerIndex() const {
    return selectedIndex(_speakerDevices, _settings ? _settings->selectedSpeakerId() : QString());
}

bool SettingsScreenState::pttAvailable() const {
    return _pushToTalk && _pushToTalk->available();
}

QString SettingsScreenState::keyName() const {
    return QString::fromStdString(
        keys::pttKeyName(_settings ? _settings->pttKeyCode() : std::nullopt));
}

QString SettingsScreenState::keyButtonText() const {
    return _capturing ? captureWaiting : keyName();
}

QString SettingsScreenState::modeLine() const {
    if (!hasKey())
        return noKeyLine;
    return pttEnabled() ? keyName() + pushToTalkLine : openMicLine;
}

QString SettingsScreenState::pttHint() const {
    if (_capturing)
        return captureHint;
    return pttAvailable() ? hookHint : noHookHint;
}

void SettingsScreenState::start() {
    if (_started)
        return;
    _started = true;
    emit viewChanged(); // the hook may have come since the page was made
    _load();
}

QCoro::Task<> SettingsScreenState::_load() {
    QPointer<SettingsScreenState> self(this);
    QPointer<MediaEngine> engine = _engine;
    QList<MediaDeviceInfo> devices;
    bool read = false;
    if (engine) {
        try {
            const QList<MediaDeviceInfo> found = co_await engine->enumerateDevices();
            devices = found;
            read = true;
        } catch (const std::exception &) {
            // The lists stay empty.
        }
    }
    if (!self)
        co_return;
    // After a failed or skipped enumeration the lists keep what they had, but loading ends either
    // way, so the page does not wait for good.
    if (read)
        setDevices(devices);
    setLoading(false);
}

// Each device goes into a vector and into the list for the view at the same position. chooseMic
// and _chooseSpeaker rely on this: an index from the view is used directly on the vector, so
// filtering or sorting one alone would select the wrong device.
void SettingsScreenState::setDevices(const QList<MediaDeviceInfo> &devices) {
    _micDevices.clear();
    _speakerDevices.clear();
    _mics.clear();
    _speakers.clear();
    for (const MediaDeviceInfo &device : devices) {
        const bool input = device.kind == u"audioinput"_s;
        // Other kinds, such as videoinput, are left out.
        if (!input && device.kind != u"audiooutput"_s)
            continue;
        QVariantMap map;
        map.insert(u"deviceId"_s, present(device.deviceId));
        map.insert(u"kind"_s, device.kind);
        map.insert(u"label"_s, present(device.label));
        // label stays as the engine gave it, while name is for showing: an input without a label
        // reads "Mikrofon".
        if (device.label.isEmpty())
            map.insert(u"name"_s, input ? micFallback : speakerFallback);
        else
            map.insert(u"name"_s, device.label);
        (input ? _micDevices : _speakerDevices).push_back(Device{device, map});
        (input ? _mics : _speakers) << map;
    }
    emit devicesChanged();
    emit viewChanged();
}

void SettingsScreenState::chooseMic(int index) {
    if (!_settings || index < 0 || static_cast<std::size_t>(index) >= _micDevices.size())
        return;
    const MediaDeviceInfo &device = _micDevices[static_cast<std::size_t>(index)].info;
    _settings->chooseMic(present(device.deviceId), present(device.label));
}

QCoro::Task<> SettingsScreenState::_chooseSpeaker(int index) {
    if (!_settings || index < 0 || static_cast<std::size_t>(index) >= _speakerDevices.size())
        co_return;
    const MediaDeviceInfo &device = _speakerDevices[static_cast<std::size_t>(index)].info;
    _settings->chooseSpeaker(present(device.deviceId), present(device.label));

    QPointer<SettingsScreenState> self(this);
    QPointer<MediaEngine> engine = _engine;
    const QString speakerId = _settings->selectedSpeakerId(); // named: see applyAudioOutput
    const bool switched = co_await applyAudioOutput(engine, speakerId);
    if (!self)
        co_return;
    if (!switched)
        _toasts.show(outputFailed, false);
}

void SettingsScreenState::setNotifications(bool enabled) {
    if (!_settings)
        return;
    _settings->setNotificationsEnabled(enabled);
}

void SettingsScreenState::_modeTab(bool value) {
    if (!_settings || !_settings->pttKeyCode() || _settings->pttEnabled() == value)
        return;
    _settings->setPttEnabled(value);
}

void SettingsScreenState::clearKey() {
    if (!_settings)
        return;
    _settings->clearPttKey();
}

void SettingsScreenState::tapKeyButton() {
    if (!pttAvailable())
        return;
    _togglePttCapture();
}

QCoro::Task<> SettingsScreenState::_togglePttCapture() {
    if (_capturing) {
        cancelPttCapture(); // nothing is saved
        co_return;
    }
    if (!_pushToTalk)
        co_return;
    setCapturing(true);
    QPointer<SettingsScreenState> self(this);
    const std::optional<int> key = co_await _pushToTalk->captureKey();
    // Cancelled by a second tap, the logout or the page closing: nothing is saved.
    if (!self || !_capturing)
        co_return;
    if (!key) { // cancelled elsewhere (the workspace went): nothing is saved either
        setCapturing(false);
        co_return;
    }
    _keyCaptured(*key);
}

void SettingsScreenState::_keyCaptured(int virtualKey) {
    setCapturing(false);
    if (!_settings)
        return;
    if (virtualKey == escapeKey)
        _settings->keepPttKey();
    else
        _settings->setPttKeyCode(virtualKey);
}

QCoro::Task<> SettingsScreenState::_logout() {
    QPointer<SettingsScreenState> self(this);
    cancelPttCapture();
    QPointer<SecureStorage> storage = _storage;
    for (const QString &key : sessionKeys) {
        if (!storage)
            break;
        co_await storage->remove(key);
    }
    if (self)
        emit self->loggedOut();
}

void SettingsScreenState::setLoading(bool loading) {
    if (_loading == loading)
        return;
    _loading = loading;
    emit loadingChanged();
}

// The waiting capture resumes at once, finds the page no longer capturing and saves nothing.
void SettingsScreenState::cancelPttCapture() {
    setCapturing(false);
    if (_pushToTalk)
        _pushToTalk->cancelCapture();
}

void SettingsScreenState::setCapturing(bool capturing) {
    if (_capturing == capturing)
        return;
    _capturing = capturing;
    emit capturingChanged();
    // The key button's text and the hint depend on the capture flag, so the view must read them
    // again.
    emit viewChanged();
}
