#include "app/app_services.h"

#include "app/window_shell_state.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace {
// A QPointer turns null when the instance is destroyed, so no stale address is left behind.
QPointer<AppServices> current;
}

AppServices::AppServices(SecureStorage *storage, WindowFacility *window, PushToTalk *pushToTalk,
                         Setup setup, QObject *parent)
    : QObject(parent), _navigator(new Navigator(this)), _settings(new UserSettings(this)),
      // The icon is the tray's, in the asset folder beside the executable.
      _notifier(createDesktopNotifier(QDir(QCoreApplication::applicationDirPath()),
                                      QString::fromLatin1(WindowShellState::trayIconPath), this)),
      _storage(storage), _window(window), _pushToTalk(pushToTalk), _setup(std::move(setup)) {
    current = this;
    // The key that counts is the one the settings hold.
    if (_pushToTalk)
        _pushToTalk->setKeyCodeSource(
            [settings = QPointer<UserSettings>(_settings)]() -> std::optional<int> {
                return settings ? settings->pttKeyCode() : std::nullopt;
            });
    if (_window)
        _window->setNotifier(_notifier);
}

AppServices::~AppServices() = default;

void AppServices::setTray(TrayFacility *tray) {
    if (_tray == tray)
        return;
    _tray = tray;
    // The notifier has the new tray before the signal goes out, so listeners find the two in step.
    _notifier->useTray(tray);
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
