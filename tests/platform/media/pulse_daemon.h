#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace mediatest {

// A private PulseAudio daemon for one test: its own runtime directory and socket, the
// given modules, and nothing else; stopped (and waited for) on destruction. While it runs,
// PULSE_SERVER points this process at it. `settings` are lines of its daemon.conf (for
// example "default-sample-rate = 48000"); none by default.
class PulseDaemon {
public:
    explicit PulseDaemon(const QStringList &modules, const QStringList &settings = {});
    ~PulseDaemon();

    bool isRunning() const { return m_running; }
    QString failure() const { return m_failure; }

    // Records a source (for example a null sink's monitor) as 48 kHz mono samples.
    std::unique_ptr<QProcess> record(const QString &source) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_previousServer;
    bool m_running = false;
    QString m_failure;
};

} // namespace mediatest
