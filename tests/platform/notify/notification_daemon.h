#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <optional>

// The scripted notification service (notification_daemon.py) as a child process on the
// session bus of the test: what it was called with and what it signalled, in order, and the
// user's click on a notification.
class NotificationDaemon {
public:
    static QStringList markupCapabilities() {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    }

    NotificationDaemon();
    ~NotificationDaemon();

    // Empty when the service can run here (a session bus and a Python with its modules, as
    // with_notification_bus.sh provides); otherwise why it cannot.
    static QString unavailableReason();

    // Starts the service and waits until it owns the name; false on failure.
    bool start(const QStringList &capabilities = markupCapabilities());
    // Ends it and waits for the end.
    void stop();

    // Every record so far: calls ("call"), signals ("signal") and events ("event").
    QList<QJsonObject> records();
    // Waits for the first record at `from` or later whose "call" or "signal" is `name`;
    // `from` is moved past it.
    std::optional<QJsonObject> next(const QString &name, qsizetype &from, int timeoutMs = 15000);
    // As next, but without running the event loop of this thread: whatever the bus delivers
    // meanwhile stays queued for it.
    std::optional<QJsonObject> nextOutsideEventLoop(const QString &name, qsizetype &from,
                                                    int timeoutMs = 15000);
    // The next notification shown is clicked as soon as it is shown: its ActionInvoked and
    // NotificationClosed follow the answer to its Notify at once. False when the service did
    // not take the command.
    bool clickNextShown();
    // The user clicks notification `id`: ActionInvoked with `action`.
    void invoke(uint id, const QString &action = QStringLiteral("default"));

private:
    void read();
    std::optional<QJsonObject> find(const QString &name, qsizetype &from);

    std::unique_ptr<QProcess> _process;
    QList<QJsonObject> _records;
    QByteArray _partial;
};
