#pragma once

#include "settings/user_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

class MediaEngine;
class ServiceClient;

// Keeps the process-wide settings in step with the record the service keeps for the user.
// Both directions are silent: nothing is shown on success or failure.
class SettingsSync : public QObject {
    Q_OBJECT
public:
    SettingsSync(ServiceClient &service, QObject *parent);

    void setSettings(UserSettings *settings) { _settings = settings; }
    UserSettings *settings() const { return _settings; }
    // Where the device list comes from (the workspace's media engine, made on first use).
    void setMediaEngineSource(std::function<MediaEngine *()> source) {
        _engineSource = std::move(source);
    }

    // Reads the record and applies it step by step; a failing step ends the load and
    // keeps what the earlier steps assigned. Stored device labels are turned back into the
    // ids of this machine's devices.
    QCoro::Task<> _loadSettings();
    // Sends the whole record; callers do not wait, and the reply is not looked at.
    QCoro::Task<> _saveSettings();

private:
    QCoro::Task<> matchDevices(QJsonValue micLabel, QJsonValue speakerLabel);

    ServiceClient &_service;
    QPointer<UserSettings> _settings;
    std::function<MediaEngine *()> _engineSource;
};
