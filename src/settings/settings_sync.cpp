#include "settings/settings_sync.h"

#include "session/service_client.h"

SettingsSync::SettingsSync(ServiceClient &service, QObject *parent)
    : QObject(parent), _service(service) {
}

QCoro::Task<> SettingsSync::_loadSettings() {
    QPointer<SettingsSync> self(this);
    const FetchResult reply = co_await _service.getSettings();
    if (!self || !reply.ok() || !reply.json.isObject() || !_settings)
        co_return;
    _settings->applyRecord(reply.json.object());
}
