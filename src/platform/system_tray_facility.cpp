#include "platform/system_tray_facility.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>

SystemTrayFacility::SystemTrayFacility(QDir assetRoot, QObject *parent)
    : TrayFacility(parent), m_assetRoot(std::move(assetRoot)) {
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayFacility::onActivated);
}

SystemTrayFacility::~SystemTrayFacility() {
    m_icon.setContextMenu(nullptr);
}

bool SystemTrayFacility::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QCoro::Task<bool> SystemTrayFacility::setIcon(QString assetPath) {
    const QString file = m_assetRoot.filePath(assetPath);
    if (!QFileInfo(file).isFile())
        co_return false;
    QIcon icon;
    QImageReader reader(file);
    do {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    if (icon.isNull())
        co_return false;
    m_icon.setIcon(icon);
    m_icon.show();
    co_return true;
}

QCoro::Task<bool> SystemTrayFacility::setToolTip(QString text) {
    m_icon.setToolTip(text);
    co_return true;
}

QCoro::Task<bool> SystemTrayFacility::setContextMenu(QList<TrayMenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        QAction *action = item.separator ? menu->addSeparator() : menu->addAction(item.label);
        action->setEnabled(!item.disabled && !item.separator);
        if (!item.separator)
            connect(action, &QAction::triggered, this,
                    [this, key = item.key] { emit menuItemClicked(key); });
    }
    m_icon.setContextMenu(menu.get());
    m_menu = std::move(menu);
    co_return true;
}

QCoro::Task<> SystemTrayFacility::popUpContextMenu() {
    // Where the platform opens the menu on a secondary click by itself, it is already open.
    if (!m_menu || m_menu->isVisible())
        co_return;
    const QRect at = m_icon.geometry();
    m_menu->popup(at.isValid() ? at.center() : QCursor::pos());
}

QRect SystemTrayFacility::iconGeometry() const {
    return m_icon.isVisible() ? m_icon.geometry() : QRect();
}

bool SystemTrayFacility::iconVisible() const {
    return m_icon.isVisible();
}

void SystemTrayFacility::onActivated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit iconPressed(Qt::LeftButton);
        break;
    case QSystemTrayIcon::Context:
        emit iconPressed(Qt::RightButton);
        break;
    case QSystemTrayIcon::MiddleClick:
        emit iconPressed(Qt::MiddleButton);
        break;
    case QSystemTrayIcon::DoubleClick: // its first press already came as a Trigger
    case QSystemTrayIcon::Unknown:
        break;
    }
}
