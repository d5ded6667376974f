/*
 * Drives one QSystemTrayIcon and the menu attached to it. setIcon() is the step that makes the
 * icon visible, and showMessage() and iconGeometry() have nothing to offer before it. Activations,
 * menu choices and message clicks are passed on as TrayFacility signals.
 */
#include "platform/system_tray_facility.h"

#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMenu>

SystemTrayFacility::SystemTrayFacility(QDir assetRoot, QObject *parent)
    : TrayFacility(parent), _assetRoot(std::move(assetRoot)) {
    connect(&_icon, &QSystemTrayIcon::activated, this, &SystemTrayFacility::onActivated);
    connect(&_icon, &QSystemTrayIcon::messageClicked, this, &TrayFacility::messageClicked);
}

SystemTrayFacility::~SystemTrayFacility() {
    // Members go in reverse order, so _menu is destroyed before _icon; detaching it first keeps
    // the icon from pointing at a deleted menu.
    _icon.setContextMenu(nullptr);
}

bool SystemTrayFacility::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QCoro::Task<bool> SystemTrayFacility::setIcon(QString assetPath) {
    const QString file = _assetRoot.filePath(assetPath);
    if (!QFileInfo(file).isFile())
        co_return false;
    QIcon icon;
    QImageReader reader(file);
    // A file may hold several images, as an .ico does with its sizes; each one that decodes
    // becomes a pixmap of the same icon. If none does, the icon stays null and the one already
    // shown is kept.
    do {
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    if (icon.isNull())
        co_return false;
    _icon.setIcon(icon);
    _icon.show();
    co_return true;
}

QCoro::Task<bool> SystemTrayFacility::setToolTip(QString text) {
    _icon.setToolTip(text);
    co_return true;
}

QCoro::Task<bool> SystemTrayFacility::setContextMenu(QList<TrayMenuItem> items) {
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        QAction *action = item.separator ? menu->addSeparator() : menu->addAction(item.label);
        action->setEnabled(!item.disabled && !item.separator);
        // The key is captured by value because items is gone by the time the action fires.
        if (!item.separator)
            connect(action, &QAction::triggered, this,
                    [this, key = item.key] { emit menuItemClicked(key); });
    }
    // The new menu is attached before the assignment destroys the old one, so the icon never
    // refers to a deleted menu.
    _icon.setContextMenu(menu.get());
    _menu = std::move(menu);
    co_return true;
}

QCoro::Task<> SystemTrayFacility::popUpContextMenu() {
    // Where the platform opens the menu on a secondary click by itself, it is already open.
    if (!_menu || _menu->isVisible())
        co_return;
    // Some platforms report no geometry for the icon; the menu then opens at the mouse pointer.
    const QRect at = _icon.geometry();
    _menu->popup(at.isValid() ? at.center() : QCursor::pos());
}

QCoro::Task<bool> SystemTrayFacility::showMessage(QString title, QString body) {
    if (!_icon.isVisible() || !QSystemTrayIcon::supportsMessages())
        co_return false;
    _icon.showMessage(title, body, _icon.icon());
    co_return true;
}

QRect SystemTrayFacility::iconGeometry() const {
    return _icon.isVisible() ? _icon.geometry() : QRect();
}

bool SystemTrayFacility::iconVisible() const {
    return _icon.isVisible();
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
