#pragma once

// The streams on the PulseAudio server that PULSE_SERVER names, as pactl lists them: which
// device each capture and each playback is on, and which process opened it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace voicebench {

struct PulseStream {
    QString device; // a source's name for a capture, a sink's for a playback
    qint64 pid = 0;
    QString application;
    bool ofModule = false; // a module's own stream (a remapped sink's into its master)
};

struct PulseStreams {
    QList<PulseStream> captures;
    QList<PulseStream> playbacks;
};

// Nothing, with the reason in `why`, when pactl fails or answers what cannot be read.
std::optional<PulseStreams> listPulseStreams(QString *why);

// A variable of the environment of a process or, when it shows none, of its closest
// ancestor that does (Chromium's child processes write their titles over their environment,
// so theirs is read off the browser's). Empty when none of them has it.
QByteArray inheritedEnvironment(qint64 pid, const QByteArray &name);

// Runs pactl with those arguments; its output, or nothing when it fails.
std::optional<QByteArray> runPactl(const QStringList &arguments);

} // namespace voicebench
