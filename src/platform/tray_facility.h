#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One entry of the tray icon's context menu: a labelled item named by its key, or a
// separator.
struct TrayMenuItem {
    QString key;
    QString label;
    bool separator = false;
    bool disabled = false;

    friend bool operator==(const TrayMenuItem &, const TrayMenuItem &) = default;
};

// The application's icon in the desktop's notification area. Set-up steps report whether
// they succeeded; clicks on the icon and on its menu come back as signals.
class TrayFacility : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the application")
public:
    using QObject::QObject;
    ~TrayFacility() override;

    // Whether the desktop has a notification area at all (some Linux desktops have none).
    virtual bool isAvailable() const = 0;
    // The icon is an asset path, relative to the application's asset folder.
    virtual QCoro::Task<bool> setIcon(QString assetPath) = 0;
    virtual QCoro::Task<bool> setToolTip(QString text) = 0;
    virtual QCoro::Task<bool> setContextMenu(QList<TrayMenuItem> items) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
    // A short plain-text message from the icon (a balloon or toast). False when it was not
    // shown: the icon is not in the notification area, or this tray shows no messages.
    virtual QCoro::Task<bool> showMessage(QString title, QString body);

signals:
    void iconPressed(Qt::MouseButton button);
    void iconReleased(Qt::MouseButton button);
    // The key of the menu item the user chose.
    void menuItemClicked(const QString &key);
    // The user clicked the message last shown.
    void messageClicked();
};
