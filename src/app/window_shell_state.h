#pragma once

#include "platform/secure_storage.h"
#include "platform/tray_facility.h"
#include "platform/window_facility.h"
#include "ui/navigator.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QtQml/qqmlregistration.h>
#include <optional>

// State of the window shell around a page: turns a close request of the main window into
// quitting or hiding to the tray (asking once, and remembering the answer when told to),
// sets the tray icon up at the first hide, and answers the tray's clicks. Only the shell of
// the page the navigator shows (`active`) handles requests, so each is handled once.
class WindowShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SecureStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(WindowFacility *window READ window WRITE setWindow NOTIFY dependenciesChanged)
    Q_PROPERTY(TrayFacility *tray READ tray WRITE setTray NOTIFY dependenciesChanged)
    Q_PROPERTY(Navigator *navigator READ navigator WRITE setNavigator NOTIFY dependenciesChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool trayReady READ trayReady NOTIFY trayReadyChanged)
    Q_PROPERTY(bool closeDialogOpen READ closeDialogOpen NOTIFY closeDialogOpenChanged)
    Q_PROPERTY(bool dontAskAgain READ dontAskAgain WRITE setDontAskAgain NOTIFY dontAskAgainChanged)
public:
    static constexpr auto askedKey = "closeBehaviorAsked";
    static constexpr auto behaviorKey = "closeBehavior";
    static constexpr auto trayIconPath = "windows/runner/resources/app_icon.ico";

    explicit WindowShellState(QObject *parent = nullptr);
    ~WindowShellState() override;

    SecureStorage *storage() const { return _storage; }
    void setStorage(SecureStorage *storage);
    WindowFacility *window() const { return _window; }
    void setWindow(WindowFacility *window);
    TrayFacility *tray() const { return _tray; }
    void setTray(TrayFacility *tray);
    Navigator *navigator() const { return _navigator; }
    void setNavigator(Navigator *navigator);
    bool active() const { return _active; }
    void setActive(bool active);

    bool trayReady() const { return _trayReady; }
    bool closeDialogOpen() const { return _answer.has_value(); }
    // The dialog's "Bir daha sorma" mark.
    bool dontAskAgain() const { return _dontAskAgain; }
    void setDontAskAgain(bool value);
    Q_INVOKABLE void toggleDontAskAgain();
    // Closes the dialog with "hide" or "close"; anything else closes it without an answer.
    Q_INVOKABLE void answerCloseDialog(const QString &answer);

    // The tray icon's menu, in its order.
    static QList<TrayMenuItem> trayMenu();

    // Reads the remembered behaviour, asks when there is none, then hides or quits.
    QCoro::Task<> handleCloseRequest();
    QCoro::Task<> _hideToTray();
    QCoro::Task<> _ensureTray();
    QCoro::Task<> _restoreWindow();
    QCoro::Task<> _quitApp();

signals:
    void dependenciesChanged();
    void activeChanged();
    void trayReadyChanged();
    void closeDialogOpenChanged();
    void dontAskAgainChanged();

private:
    void onCloseRequested();
    void onIconPressed(Qt::MouseButton button);
    void onMenuItemClicked(const QString &key);
    // Shows the dialog with the mark set; gives the answer, empty when it closed without one.
    QCoro::Task<QString> askCloseBehavior();
    void finishDialog(const QString &answer);

    QPointer<SecureStorage> _storage;
    QPointer<WindowFacility> _window;
    QPointer<TrayFacility> _tray;
    QPointer<Navigator> _navigator;
    QMetaObject::Connection _closeConnection;
    QList<QMetaObject::Connection> _trayConnections;
    bool _active = true;
    bool _trayReady = false;
    bool _handlingClose = false;
    bool _dontAskAgain = true;
    std::optional<QPromise<QString>> _answer; // set while the dialog is open
};
