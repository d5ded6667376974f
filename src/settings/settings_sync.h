#pragma once

#include "settings/user_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class MediaEngine;
class ServiceClient;

// What the sync asks of the workspace that owns it.
class SettingsSyncHost {
public:
    // The engine whose device list the stored labels are matched against (made on first
    // use); null when none can be made.
    virtual MediaEngine *mediaEngine() = 0;

protected:
    ~SettingsSyncHost() = default;
};

// Keeps the process-wide settings in step with the record the service keeps for the user.
// Both directions are silent: nothing is shown on success or failure.
class SettingsSync : public QObject {
    Q_OBJECT
public:
    SettingsSync(ServiceClient &service, SettingsSyncHost &host, QObject *parent);

    void setSettings(UserSettings *settings) { _settings = settings; }
    UserSettings *settings() const { return _settings; }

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
    SettingsSyncHost &_host;
};
