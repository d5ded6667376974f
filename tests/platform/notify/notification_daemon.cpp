/*
 * Runs a notification service as a child process and talks to it over pipes: commands go to its
 * standard input as text lines, and its standard output comes back as one JSON object per line,
 * kept in arrival order. Lookups take the caller's index into that list, so a test notes the
 * count, acts, then waits for what follows. Records are dropped at the next start, not at stop, so
 * they can still be read once the process is gone.
 */
#include "notification_daemon.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

NotificationDaemon::NotificationDaemon() = default;

NotificationDaemon::~NotificationDaemon() {
    stop();
}

QString NotificationDaemon::unavailableReason() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus (run through with_notification_bus.sh)");
    // An unset variable gives an empty path, which is not executable, so it ends here too.
    if (!QFileInfo(qEnvironmentVariable("TAVRI_PYTHON")).isExecutable())
        return QStringLiteral("TAVRI_PYTHON names no Python (run through "
                              "with_notification_bus.sh)");
    return {};
}

bool NotificationDaemon::start(const QStringList &capabilities) {
    stop();
    _records.clear();
    _partial.clear();
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, _process.get(),
                     [this] { read(); });
    _process->start(qEnvironmentVariable("TAVRI_PYTHON"),
                    {QStringLiteral(TAVRI_NOTIFICATION_DAEMON), QStringLiteral("--capabilities"),
                     capabilities.join(u',')});
    QProcess *process = _process.get();
    // The wait also ends when the process exits, so a failed launch does not cost the full 15
    // seconds; the check below tells that case from the ready record.
    const bool ready = QTest::qWaitFor(
        [&] {
            for (const QJsonObject &r : std::as_const(_records))
                if (r.value(QLatin1String("event")) == QLatin1String("ready"))
                    return true;
            return process->state() == QProcess::NotRunning;
        },
        15000);
    if (!ready || process->state() == QProcess::NotRunning) {
        stop();
        return false;
    }
    return true;
}

void NotificationDaemon::stop() {
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        _process->write("quit\n");
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
}

void NotificationDaemon::read() {
    _partial += _process->readAllStandardOutput();
    qsizetype end;
    // A read can end in the middle of a line: after {"a":1}, a newline and {"b", the first object
    // is recorded and {"b" stays in _partial until its rest comes. A line that is not a JSON
    // object is dropped.
    while ((end = _partial.indexOf('\n')) >= 0) {
        const QByteArray line = _partial.left(end);
        _partial.remove(0, end + 1);
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (doc.isObject())
            _records.append(doc.object());
    }
}

QList<QJsonObject> NotificationDaemon::records() {
    if (_process)
        read();
    return _records;
}

// Moves `from` only on a match: one at index 4 leaves 5, so the next call cannot return the same
// record. A miss leaves it unchanged for the next poll.
std::optional<QJsonObject> NotificationDaemon::find(const QString &name, qsizetype &from) {
    const QList<QJsonObject> all = records();
    for (qsizetype i = from; i < all.size(); ++i)
        if (all[i].value(QLatin1String("call")).toString() == name ||
            all[i].value(QLatin1String("signal")).toString() == name) {
            from = i + 1;
            return all[i];
        }
    return std::nullopt;
}

std::optional<QJsonObject> NotificationDaemon::next(const QString &name, qsizetype &from,
                                                    int timeoutMs) {
    std::optional<QJsonObject> found;
    // Nothing found by the time limit leaves `found` empty.
    (void)QTest::qWaitFor(
        [&] {
            found = find(name, from);
            return found.has_value();
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject>
NotificationDaemon::nextOutsideEventLoop(const QString &name, qsizetype &from, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (_process) {
        if (auto found = find(name, from))
            return found;
        // Blocks on the child's pipe alone, for at least 1 ms even if the time ran out since the
        // check.
        if (deadline.hasExpired() ||
            !_process->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
    }
    // Looks once more, for output that came in as the wait ended.
    return _process ? find(name, from) : std::nullopt;
}

bool NotificationDaemon::clickNextShown() {
    if (!_process)
        return false;
    // Counted before the command goes out, so an "armed" record of an earlier call is not taken
    // for this one.
    const qsizetype from = records().size();
    _process->write("click-next\n");
    return QTest::qWaitFor(
        [&] {
            const QList<QJsonObject> all = records();
            for (qsizetype i = from; i < all.size(); ++i)
                if (all[i].value(QLatin1String("event")) == QLatin1String("armed"))
                    return true;
            return false;
        },
        15000);
}

void NotificationDaemon::invoke(uint id, const QString &action) {
    if (_process)
        _process->write(QStringLiteral("invoke %1 %2\n").arg(id).arg(action).toUtf8());
}
