#include "app/app_services.h"

#include <QQmlEngine>

namespace {
QPointer<AppServices> current;
}

AppServices::AppServices(SecureStorage *storage, WindowFacility *window, QUrl serviceUrl,
                         QObject *parent)
    : QObject(parent), m_navigator(new Navigator(this)), m_settings(new UserSettings(this)),
      m_storage(storage), m_window(window), m_serviceUrl(std::move(serviceUrl)) {
    current = this;
}

AppServices::~AppServices() = default;

void AppServices::setTray(TrayFacility *tray) {
    if (m_tray == tray)
        return;
    m_tray = tray;
    emit trayChanged();
}

AppServices *AppServices::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT(current);
    // The process owns it, not the engine.
    QQmlEngine::setObjectOwnership(current, QQmlEngine::CppOwnership);
    return current;
}
