#pragma once

#include <QDir>
#include <QObject>
#include <QString>

class TrayFacility;

// Desktop notifications: a short plain-text message outside the window, and the user's click
// on it. Each notification is named by a cookie its caller chooses; a later notification with
// the same cookie takes the earlier one's place where the desktop allows it. A notifier that
// cannot reach the desktop's notification service drops the notification without a word.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Notifier() override;

    // Shows `title` over `body`. Both are plain text, shown as they are: nothing in them is
    // read as markup.
    virtual void notify(const QString &title, const QString &body, const QString &cookie) = 0;
    // Takes the notification off the screen where the desktop allows it; a click on it does
    // nothing any more.
    virtual void close(const QString &cookie) = 0;
    // The application's tray icon, for a desktop whose notifications come from it; ignored
    // elsewhere.
    virtual void useTray(TrayFacility *tray);

signals:
    // The user clicked the notification (its default action).
    void activated(const QString &cookie);
    // The notification is gone from the screen and can no longer be clicked.
    void closed(const QString &cookie);
};

// This platform's notifier. The application's icon is `iconAssetPath` under `assetRoot`.
Notifier *createDesktopNotifier(const QDir &assetRoot, const QString &iconAssetPath,
                                QObject *parent);
