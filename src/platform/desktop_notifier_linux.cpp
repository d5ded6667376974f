// The desktop's notifications on Linux: the freedesktop notification service.
#include "platform/freedesktop_notifier.h"

#include <QFileInfo>
#include <QUrl>

Notifier *createDesktopNotifier(const QDir &assetRoot, const QString &iconAssetPath,
                                QObject *parent) {
    const QString icon = assetRoot.filePath(iconAssetPath);
    return new FreedesktopNotifier(
        QFileInfo(icon).isFile() ? QUrl::fromLocalFile(icon).toString() : QString(), parent);
}
