#pragma once

#include "settings/user_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ServiceClient;

// Keeps the process-wide settings in step with the record the service keeps for the user.
class SettingsSync : public QObject {
    Q_OBJECT
public:
    SettingsSync(ServiceClient &service, QObject *parent);

    void setSettings(UserSettings *settings) { _settings = settings; }
    UserSettings *settings() const { return _settings; }

    // Reads the record and applies it; a failed or unreadable reply keeps the settings.
    QCoro::Task<> _loadSettings();

private:
    ServiceClient &_service;
    QPointer<UserSettings> _settings;
};
