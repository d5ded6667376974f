#pragma once

#include "platform/keys/push_to_talk.h"
#include "platform/notifier.h"
#include "platform/process_launcher.h"
#include "platform/secure_storage.h"
#include "platform/tray_facility.h"
#include "platform/window_facility.h"
#include "settings/user_settings.h"
#include "ui/navigator.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the application's pages are given by the process: the navigator, the secure
// storage, push-to-talk, the window and tray facilities, the service's address, the STUN
// server and the running version. The process entry (or a
// test) makes one and hands it to QML as the singleton `AppServices`; pages pass its parts on
// to their state objects, which never look it up themselves. It also makes this platform's
// desktop notifier and gives it to the window facility, through which the workspace reaches
// it, and the tray to the notifier.
class AppServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Navigator *navigator READ navigator CONSTANT)
    Q_PROPERTY(SecureStorage *storage READ storage CONSTANT)
    Q_PROPERTY(WindowFacility *window READ window CONSTANT)
    Q_PROPERTY(TrayFacility *tray READ tray WRITE setTray NOTIFY trayChanged)
    Q_PROPERTY(PushToTalk *pushToTalk READ pushToTalk CONSTANT)
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl CONSTANT)
    Q_PROPERTY(QString stunServer READ stunServer CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(UserSettings *settings READ settings CONSTANT)
    Q_PROPERTY(ProcessLauncher *launcher READ launcher WRITE setLauncher NOTIFY launcherChanged)
public:
    // Where the application talks to and what it is, from the build or its environment.
    struct Setup {
        QUrl serviceUrl;
        QString stunServer; // empty: host candidates only
        QString version;    // of the running application
    };

    AppServices(SecureStorage *storage, WindowFacility *window, PushToTalk *pushToTalk, Setup setup,
                QObject *parent = nullptr);
    ~AppServices() override;

    Navigator *navigator() const { return _navigator; }
    SecureStorage *storage() const { return _storage; }
    WindowFacility *window() const { return _window; }
    // None until the process (or a test) gives one; the window shell then quits in place of
    // hiding, as it does on a desktop without a notification area.
    TrayFacility *tray() const { return _tray; }
    void setTray(TrayFacility *tray);
    PushToTalk *pushToTalk() const { return _pushToTalk; }
    QUrl serviceUrl() const { return _setup.serviceUrl; }
    QString stunServer() const { return _setup.stunServer; }
    QString version() const { return _setup.version; }
    UserSettings *settings() const { return _settings; }
    // Starts the updater and ends the process at the hand-over; none until the process (or a
    // test) gives one, and then the hand-over reports that the updater could not start.
    ProcessLauncher *launcher() const { return _launcher; }
    void setLauncher(ProcessLauncher *launcher);

    // The instance QML engines receive; set by the constructor.
    static AppServices *create(QQmlEngine *, QJSEngine *);

signals:
    void trayChanged();
    void launcherChanged();

private:
    Navigator *_navigator;   // owned as a child
    UserSettings *_settings; // owned as a child; outlives every workspace
    Notifier *_notifier;     // owned as a child
    QPointer<SecureStorage> _storage;
    QPointer<WindowFacility> _window;
    QPointer<TrayFacility> _tray;
    QPointer<ProcessLauncher> _launcher;
    QPointer<PushToTalk> _pushToTalk;
    Setup _setup;
};
