/*
 * Carries JSON objects, one to a line, between the benchmark and its child processes. In the
 * child, readSetup() takes the first line and serveLines() the rest, so they must run in that
 * order; emitLine() writes the answers. In the benchmark, Child starts the process, sends the
 * setup and buffers the output until waitFor() finds its event.
 */
#include "voice_bench_child.h"

#include <QJsonDocument>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sys/prctl.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

QJsonObject readSetup() {
    std::string text;
    std::getline(std::cin, text);
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

void emitLine(const QJsonObject &message) {
    std::fputs((QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n').constData(), stdout);
    // Output to a pipe is held back until a buffer fills; without the flush the benchmark would
    // wait for an event already written.
    std::fflush(stdout);
}

int serveLines(QCoreApplication &app, const std::function<void(const QJsonObject &)> &handle,
               const std::function<void()> &closed) {
    // Reading blocks, so it has a thread of its own and each message is queued to the
    // application's thread. The captured references hold because join() comes before this function
    // returns, which also means that it returns only once the input has ended.
    std::thread reader([&app, &handle, &closed] {
        std::string text;
        while (std::getline(std::cin, text)) {
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
            QMetaObject::invokeMethod(&app, [message, &handle] { handle(message); });
        }
        QMetaObject::invokeMethod(&app, [&closed] { closed(); });
    });
    const int code = app.exec();
    reader.join();
    return code;
}

bool Child::start(const QString &role, const QJsonObject &setup) {
    _pending.clear(); // what an earlier process of this child left unread
    _failure.clear();
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs between fork and exec, and the setting outlasts the exec. The signal is tied to the
    // thread that starts the child, so that thread has to live as long as the child is needed.
    _process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    _process.start(QCoreApplication::applicationFilePath(), {role});
    if (!_process.waitForStarted(5000))
        return false;
    _process.write(QJsonDocument(setup).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

std::optional<QJsonObject> Child::waitFor(const QString &event, int timeoutMs) {
    std::optional<QJsonObject> found;
    const bool ended = QTest::qWaitFor(
        [&] {
            _pending += _process.readAllStandardOutput();
            qsizetype end;
            // Stops at the first match and leaves later lines in _pending for the next call:
            // waiting for "b" in a, b, c drops a and keeps c.
            while (!found && (end = _pending.indexOf('\n')) >= 0) {
                const QJsonObject message = QJsonDocument::fromJson(_pending.left(end)).object();
                _pending.remove(0, end + 1);
                const QString name = message.value(u"event"_s).toString();
                if (name == event || name == u"failed"_s)
                    found = message;
            }
            return found.has_value() || _process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (found && found->value(u"event"_s).toString() == event) {
        _failure.clear();
        return found;
    }
    if (found)
        _failure = u"failed: "_s + found->value(u"why"_s).toString();
    else if (!ended)
        _failure = u"no \"%1\" within %2 s"_s.arg(event).arg(timeoutMs / 1000);
    else
        _failure = u"ended before \"%1\""_s.arg(event);
    return std::nullopt;
}

void Child::send(const QJsonObject &command) {
    _process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void Child::finish() {
    if (_process.state() == QProcess::NotRunning)
        return;
    // The end of its input is the child's cue to finish, through `closed` in serveLines(); it is
    // killed if it is still running after 20 seconds.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(20000))
        _process.kill();
}

} // namespace voicebench
