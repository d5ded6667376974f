/*
 * Starts a PulseAudio daemon in a temporary directory and directs this process's clients to it
 * through environment variables. The constructor blocks until the daemon answers, exits or runs
 * out of time, and keeps a failure as text instead of throwing, so callers check isRunning()
 * first. record() starts a child that finds the daemon through the same variables, and the
 * destructor stops the daemon.
 */
#include "pulse_daemon.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

namespace mediatest {

PulseDaemon::PulseDaemon(const QStringList &modules, const QStringList &settings) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || !m_dir.isValid()) {
        m_failure = QStringLiteral("pulseaudio is not installed");
        return;
    }
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    const QString clientConfig = m_dir.filePath(QStringLiteral("client.conf"));
    // Keeps clients from starting a daemon of their own when this one cannot be reached.
    QFile config(clientConfig);
    if (config.open(QIODevice::WriteOnly))
        config.write("autospawn = no\n");
    config.close();

    // With -n the default script is skipped and only the modules given by -L load. Staying in the
    // foreground makes the QProcess child the daemon itself, so its state and terminate() apply to
    // it; the idle time of -1 keeps it up without clients.
    QStringList arguments{
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--use-pid-file=no"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)};
    for (const QString &module : modules)
        arguments << QStringLiteral("-L") << module;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Keeps the daemon away from the user's own PulseAudio files and, below, from the session bus.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!settings.isEmpty()) {
        const QString daemonConfig = m_dir.filePath(QStringLiteral("daemon.conf"));
        // Leaving this scope closes the file, so the lines are on disk before the daemon starts.
        QFile file(daemonConfig);
        if (file.open(QIODevice::WriteOnly))
            file.write((settings.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        environment.insert(QStringLiteral("PULSE_CONFIG"), daemonConfig);
    }
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon goes with the test even when the test is killed.
    m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(program, arguments);
    if (!m_daemon.waitForStarted(5000)) {
        m_failure = QStringLiteral("pulseaudio does not start: ") + m_daemon.errorString();
        return;
    }
    // Stays null if the variable was unset; the destructor then removes it rather than setting it
    // empty.
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:" + socket.toUtf8());
    qputenv("PULSE_CLIENTCONFIG", clientConfig.toUtf8());
    // Ready once the socket answers.
    m_running = QTest::qWaitFor(
        [&] {
            // A dead daemon ends the wait early with true, which is why the state is checked again
            // below before m_running is believed.
            if (m_daemon.state() != QProcess::Running)
                return true;
            QProcess probe;
            probe.start(QStringLiteral("pactl"), {QStringLiteral("info")});
            // A probe that hangs for 3 seconds or fails counts as not ready, and another is
            // started.
            return probe.waitForFinished(3000) && probe.exitCode() == 0;
        },
        15000);
    if (m_daemon.state() != QProcess::Running) {
        m_running = false;
        m_failure = QStringLiteral("pulseaudio exited: ") +
                    QString::fromLocal8Bit(m_daemon.readAll()).right(500);
    } else if (!m_running) {
        m_failure = QStringLiteral("pulseaudio does not answer");
    }
}

PulseDaemon::~PulseDaemon() {
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Asks first and kills only after 5 seconds, waiting each time so the process is gone
        // before its directory is removed.
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
    qunsetenv("PULSE_CLIENTCONFIG");
}

// The caller owns the recorder and reads its standard output: raw 16-bit samples, 96 bytes per
// millisecond. Destroying it while it runs kills the process.
std::unique_ptr<QProcess> PulseDaemon::record(const QString &source) const {
    auto recorder = std::make_unique<QProcess>();
    recorder->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    recorder->start(QStringLiteral("parec"),
                    {QStringLiteral("--device=") + source, QStringLiteral("--raw"),
                     QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                     QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    recorder->waitForStarted(5000);
    return recorder;
}

} // namespace mediatest
