#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

namespace voicebench {

// Speech played into a sink of the sound server without end, so that the sink's monitor is
// a microphone that talks: a few Turkish sentences from espeak-ng at 48 kHz, fed to pacat
// at the pace the sink plays them. Needs PULSE_SERVER to name the daemon.
class SpeechFeed {
public:
    explicit SpeechFeed(const QString &sink);
    ~SpeechFeed();

    // Empty while it plays; otherwise why it cannot.
    QString failure() const { return _failure; }

private:
    void feed();

    QTemporaryDir _dir;
    QByteArray _speech; // 48 kHz mono signed 16-bit samples
    QProcess _player;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _written = 0; // bytes
    QString _failure;
};

} // namespace voicebench
