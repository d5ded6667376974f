#pragma once

#include "platform/tray_facility.h"

#include <QDir>
#include <QRect>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;

// TrayFacility on QSystemTrayIcon. Nothing appears in the notification area until an icon
// is set. Asset paths are resolved against `assetRoot` (the folder of the executable in the
// installed application).
class SystemTrayFacility final : public TrayFacility {
    Q_OBJECT
public:
    explicit SystemTrayFacility(QDir assetRoot, QObject *parent = nullptr);
    ~SystemTrayFacility() override;

    bool isAvailable() const override;
    QCoro::Task<bool> setIcon(QString assetPath) override;
    QCoro::Task<bool> setToolTip(QString text) override;
    QCoro::Task<bool> setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<bool> showMessage(QString title, QString body) override;

    // Where the icon sits on the screen; empty while it is not shown.
    QRect iconGeometry() const;
    bool iconVisible() const;

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);

    QDir _assetRoot;
    QSystemTrayIcon _icon;
    std::unique_ptr<QMenu> _menu; // a top-level widget: owned here, not by a parent
};
