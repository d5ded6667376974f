#include "app/app_services.h"

#include <QQmlEngine>

namespace {
QPointer<AppServices> current;
}

AppServices::AppServices(SecureStorage *storage, WindowFacility *window, QUrl serviceUrl,
                         QObject *parent)
    : QObject(parent), _navigator(new Navigator(this)), _settings(new UserSettings(this)),
      _storage(storage), _window(window), _serviceUrl(std::move(serviceUrl)) {
    current = this;
}

AppServices::~AppServices() = default;

void AppServices::setTray(TrayFacility *tray) {
    if (_tray == tray)
        return;
    _tray = tray;
    emit trayChanged();
}

void AppServices::setLauncher(ProcessLauncher *launcher) {
    if (_launcher == launcher)
        return;
    _launcher = launcher;
    emit launcherChanged();
}

AppServices *AppServices::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT(current);
    // The process owns it, not the engine.
    QQmlEngine::setObjectOwnership(current, QQmlEngine::CppOwnership);
    return current;
}
