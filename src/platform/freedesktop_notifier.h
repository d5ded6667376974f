#pragma once

#include "platform/notifier.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <optional>

class QDBusServiceWatcher;

// Notifier on the desktop's notification service (org.freedesktop.Notifications on the
// session bus). Calls go out one after another, in the order they were asked for; the bus is
// first used at the first notification. Signals are taken only from the service's owner and
// only for notifications this notifier showed.
class FreedesktopNotifier final : public Notifier {
    Q_OBJECT
public:
    static constexpr int callTimeoutMs = 5000;
    // Notifications still waiting for the service beyond this many: the oldest are dropped.
    static constexpr int maxWaiting = 16;

    // `appIcon`: an icon name or a file URL; empty for none.
    explicit FreedesktopNotifier(QString appIcon, QObject *parent = nullptr);
    ~FreedesktopNotifier() override;

    void notify(const QString &title, const QString &body, const QString &cookie) override;
    void close(const QString &cookie) override;

    // `text` with &, < and > written as entities, for a service that reads markup in bodies.
    static QString escapeMarkup(const QString &text);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Request {
        QString title;
        QString body;
        QString cookie;
        bool close = false;
    };

    bool listen();
    void enqueue(Request request);
    QCoro::Task<> drain();
    QCoro::Task<bool> learnCapabilities();
    void remember(const QString &cookie, uint id);
    void forgetAll();

    QString _appIcon;
    QList<Request> _waiting;
    bool _draining = false;
    bool _listening = false;
    // Whether the service reads markup in bodies; none until it said.
    std::optional<bool> _bodyMarkup;
    QHash<QString, uint> _ids;     // by cookie
    QHash<uint, QString> _cookies; // by the service's id
    QDBusServiceWatcher *_watcher = nullptr;
};
