// The desktop's notifications where they come from the tray icon (Windows, macOS).
#include "platform/tray_notifier.h"

Notifier *createDesktopNotifier(const QDir &, const QString &iconAssetPath, QObject *parent) {
    return new TrayNotifier(iconAssetPath, parent);
}
