#pragma once

#include "platform/keys/push_to_talk.h"
#include "platform/media/media_engine.h"
#include "platform/secure_storage.h"
#include "settings/user_settings.h"
#include "ui/toast_queue.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <vector>

// State of the settings page. It edits the process-wide UserSettings through the settings'
// own edits (it keeps no copy of its own), which the workspace saves. It reads the audio
// devices once, arms the push-to-talk key capture and logs out.
class SettingsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(UserSettings *settings READ settings WRITE setSettings NOTIFY dependenciesChanged)
    Q_PROPERTY(SecureStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    // The process's push-to-talk, through which a new key is captured.
    Q_PROPERTY(
        PushToTalk *pushToTalk READ pushToTalk WRITE setPushToTalk NOTIFY dependenciesChanged)
    // The workspace's WebRTC engine; without one the device lists stay empty.
    Q_PROPERTY(MediaEngine *engine READ engine WRITE setEngine NOTIFY dependenciesChanged)
    // One map per device, in the engine's order: "deviceId", "kind", "label" (as the engine
    // gave it, maybe empty) and "name" (the label, or "Mikrofon" / "Hoparlör" when empty).
    Q_PROPERTY(QVariantList mics READ mics NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY devicesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    // The row shown as selected in each list; -1 when none is.
    Q_PROPERTY(int selectedMicIndex READ selectedMicIndex NOTIFY viewChanged)
    Q_PROPERTY(int selectedSpeakerIndex READ selectedSpeakerIndex NOTIFY viewChanged)
    // A global key hook is installed, so a key can be captured.
    Q_PROPERTY(bool pttAvailable READ pttAvailable NOTIFY viewChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY viewChanged)
    Q_PROPERTY(bool pttEnabled READ pttEnabled NOTIFY viewChanged)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY viewChanged)
    Q_PROPERTY(QString keyName READ keyName NOTIFY viewChanged)
    Q_PROPERTY(QString keyButtonText READ keyButtonText NOTIFY viewChanged)
    Q_PROPERTY(QString modeLine READ modeLine NOTIFY viewChanged)
    Q_PROPERTY(QString pttHint READ pttHint NOTIFY viewChanged)
    Q_PROPERTY(ToastQueue *toasts READ toasts CONSTANT)
public:
    explicit SettingsScreenState(QObject *parent = nullptr);
    // Ends a capture this page armed, so a key pressed later is not taken as the new key.
    ~SettingsScreenState() override;

    UserSettings *settings() const { return _settings; }
    void setSettings(UserSettings *settings);
    SecureStorage *storage() const { return _storage; }
    void setStorage(SecureStorage *storage);
    PushToTalk *pushToTalk() const { return _pushToTalk; }
    void setPushToTalk(PushToTalk *pushToTalk);
    MediaEngine *engine() const { return _engine; }
    void setEngine(MediaEngine *engine);

    QVariantList mics() const { return _mics; }
    QVariantList speakers() const { return _speakers; }
    bool loading() const { return _loading; }
    bool capturing() const { return _capturing; }
    int selectedMicIndex() const;
    int selectedSpeakerIndex() const;
    bool pttAvailable() const;
    bool hasKey() const { return _settings && _settings->pttKeyCode().has_value(); }
    bool pttEnabled() const { return _settings && _settings->pttEnabled(); }
    bool notificationsEnabled() const { return _settings && _settings->notificationsEnabled(); }
    QString keyName() const;
    QString keyButtonText() const;
    QString modeLine() const;
    QString pttHint() const;
    ToastQueue *toasts() { return &_toasts; }

    // Starts reading the devices, once; the page calls it when it is complete.
    Q_INVOKABLE void start();
    QCoro::Task<> _load();

    // A tap on a row of the input list: that device becomes the microphone of the next capture.
    Q_INVOKABLE void chooseMic(int index);
    // A tap on a row of the output list: stores the device and switches the playback to it;
    // a failed switch shows "Bu çıkış cihazına geçilemedi" (the choice stays).
    Q_INVOKABLE void chooseSpeaker(int index) { _chooseSpeaker(index); }
    QCoro::Task<> _chooseSpeaker(int index);
    Q_INVOKABLE void setNotifications(bool enabled);
    // A tap on a mode tab (false: "Otomatik", true: "Bas-Konuş"); ignored without a key.
    Q_INVOKABLE void _modeTab(bool value);
    // The clear button: no key, and so back to "Otomatik".
    Q_INVOKABLE void clearKey();
    // The key button: arms or cancels the capture; does nothing without a key hook.
    Q_INVOKABLE void tapKeyButton();
    QCoro::Task<> _togglePttCapture();
    Q_INVOKABLE void logout() { _logout(); }
    QCoro::Task<> _logout();

    void classBegin() override {}
    void componentComplete() override { start(); }

    static constexpr int escapeKey = 27;

signals:
    void dependenciesChanged();
    void devicesChanged();
    void loadingChanged();
    void capturingChanged();
    void viewChanged();
    // The session keys are deleted; the application shows a new login page.
    void loggedOut();

private:
    struct Device {
        MediaDeviceInfo info;
        QVariantMap map;
    };

    void _keyCaptured(int virtualKey);
    // Keeps the microphones and the outputs of the engine's list, in its order.
    void setDevices(const QList<MediaDeviceInfo> &devices);
    void setLoading(bool loading);
    void setCapturing(bool capturing);
    void cancelPttCapture();
    int selectedIndex(const std::vector<Device> &devices, const QString &selectedId) const;

    QPointer<UserSettings> _settings;
    QPointer<SecureStorage> _storage;
    QPointer<PushToTalk> _pushToTalk;
    QMetaObject::Connection _pushToTalkConnection;
    QPointer<MediaEngine> _engine;
    QMetaObject::Connection _settingsConnection;
    std::vector<Device> _micDevices;
    std::vector<Device> _speakerDevices;
    QVariantList _mics;
    QVariantList _speakers;
    bool _loading = true;
    bool _capturing = false;
    bool _started = false;
    ToastQueue _toasts;
};
