#pragma once

// Child processes of a benchmark: this executable started again with a role argument,
// driven by JSON lines on its standard input and answering with JSON lines on its standard
// output. The first line it gets is its setup; tokens travel there, never on a command line.
// A child dies with the benchmark, even when the benchmark is killed.
#include <QCoreApplication>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <optional>

namespace voicebench {

// The child's end: its setup, the events it writes and the commands it reads.
QJsonObject readSetup();
void emitLine(const QJsonObject &message);
// Hands each line of standard input, parsed, to `handle` on the application's thread;
// then `closed` once the input ends. Runs the event loop until the application quits.
int serveLines(QCoreApplication &app, const std::function<void(const QJsonObject &)> &handle,
               const std::function<void()> &closed);

// The benchmark's end of one child.
class Child {
public:
    // Starts this executable with `role` and hands it `setup` as the first line.
    bool start(const QString &role, const QJsonObject &setup);
    // The next event of that name (earlier events of other names are dropped); nothing when
    // the child reports {"event":"failed"}, ends or does not answer in time.
    std::optional<QJsonObject> waitFor(const QString &event, int timeoutMs);
    void send(const QJsonObject &command);
    // Closes its input and waits for it to end.
    void finish();
    qint64 pid() const { return _process.processId(); }
    // Why the last waitFor() came back empty, for the benchmark's message.
    QString failure() const { return _failure; }

private:
    QProcess _process;
    QByteArray _pending;
    QString _failure;
};

} // namespace voicebench
