/*
 * Synthesises a few spoken sentences once, converts them to raw samples in memory and streams them
 * in an endless loop to a playback process. The constructor does everything in order and stops at
 * the first error, leaving its text in _failure. After that a 50 ms timer calls feed(), which
 * compares elapsed time with the bytes already written, so the timer needs an event loop that
 * keeps running.
 */
#include "voice_bench_speech.h"

#include <QFile>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

// 48000 mono samples of 2 bytes each, so 96 bytes per millisecond.
constexpr qint64 kBytesPerSecond = 48000 * 2;
constexpr qint64 kAheadMs = 200;

// Runs a program to its end; empty on success, else what went wrong.
QString run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // is reported here too.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return u"%1 failed: %2"_s.arg(program,
                                      QString::fromLocal8Bit(process.readAllStandardError()));
    return {};
}

} // namespace

SpeechFeed::SpeechFeed(const QString &sink) {
    const QString wav = _dir.filePath(u"speech.wav"_s);
    const QString raw = _dir.filePath(u"speech.raw"_s);
    const QString words = u"Merhaba arkadaşlar, bugün akşam oyuna girecek miyiz? Ben hazırım, "
                          u"sadece biraz bekleyin. Sesim geliyor mu, beni duyabiliyor musunuz? "
                          u"Tamam, şimdi başlayalım, herkes yerini alsın."_s;
    _failure = run(u"espeak-ng"_s, {u"-v"_s, u"tr"_s, u"-s"_s, u"150"_s, u"-w"_s, wav, words});
    if (_failure.isEmpty())
        _failure = run(u"sox"_s, {wav, u"-r"_s, u"48000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s,
                                  u"-e"_s, u"signed-integer"_s, u"-t"_s, u"raw"_s, raw});
    QFile file(raw);
    if (_failure.isEmpty() && file.open(QIODevice::ReadOnly))
        _speech = file.readAll();
    // Less than a second of sound counts as failure. This also catches a raw file that could not
    // be read, and keeps feed() from taking a remainder by zero.
    if (_failure.isEmpty() && _speech.size() < kBytesPerSecond)
        _failure = u"espeak-ng made no speech"_s;
    if (!_failure.isEmpty())
        return;
    // Has the kernel kill the player if this process dies without running the destructor.
    _player.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    _player.start(u"pacat"_s, {u"--playback"_s, u"--device="_s + sink, u"--raw"_s,
                               u"--format=s16le"_s, u"--rate=48000"_s, u"--channels=1"_s});
    if (!_player.waitForStarted(5000)) {
        _failure = u"pacat does not start"_s;
        return;
    }
    _clock.start();
    QObject::connect(&_timer, &QTimer::timeout, [this] { feed(); });
    _timer.start(50);
    feed();
}

SpeechFeed::~SpeechFeed() {
    _timer.stop();
    if (_player.state() != QProcess::NotRunning) {
        _player.kill();
        _player.waitForFinished(5000);
    }
}

// Keeps the player a little ahead of real time, looping over the speech.
void SpeechFeed::feed() {
    // Total bytes that should have been written by now: 50 ms after the start it is 250 * 96 =
    // 24000.
    const qint64 due = (_clock.elapsed() + kAheadMs) * kBytesPerSecond / 1000 & ~qint64(1);
    while (_written < due) {
        const qint64 at = _written % _speech.size();
        // Stops at the end of the speech, and the next pass starts over: with 100000 bytes of
        // speech, 99000 written and 103800 due, it writes 1000, then 3800.
        const qint64 length = std::min(due - _written, qint64(_speech.size()) - at);
        _player.write(_speech.constData() + at, length);
        _written += length;
    }
}

} // namespace voicebench
