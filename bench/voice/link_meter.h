#pragma once

// The links of a voice channel as a recorder hears them: one speaker's mouth, one
// listener's ear. Waits on what the recording shows (clicks spoken and heard), never on a
// clock alone.
#include "click_pairs.h"
#include "pulse_recorder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace voicebench {

struct Link {
    QString label; // "ours->ours" and the like
    QString mouth; // the speaker's recorded source
    QString ear;   // the listener's recorded source
    double hz = 0; // the tone of the speaker's clicks, which tells them apart at the ear
};

class LinkMeter {
public:
    LinkMeter(const PulseRecorder &recorder, qint64 windowNs)
        : _recorder(recorder), _windowNs(windowNs) {}

    // The link's clicks spoken in [fromNs, untilNs).
    LinkClicks clicks(const Link &link, qint64 fromNs, qint64 untilNs) const;
    // Waits until, among the clicks spoken from `sinceNs` on, each link has heard the last
    // `inARow` ones, with latencies no more than `spreadMs` apart; returns the links that
    // had not when the time ran out.
    QList<Link> waitUntilHeard(const QList<Link> &links, qint64 sinceNs, int inARow,
                               double spreadMs, int timeoutMs) const;
    // Each link's clicks (by label) among the next `count` its speaker speaks, once the
    // listener's recording is past the window of the last one; nothing when that takes
    // longer than the timeout.
    std::optional<QHash<QString, LinkClicks>> nextRound(const QList<Link> &links, int count,
                                                        int timeoutMs) const;
    qint64 windowNs() const { return _windowNs; }

private:
    const PulseRecorder &_recorder;
    qint64 _windowNs;
};

} // namespace voicebench
