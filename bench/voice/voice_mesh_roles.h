#pragma once

// The two child processes of the voice mesh CPU benchmark and the JSON-line protocol that
// the benchmark drives them with (their standard input and output; tokens travel there,
// never on a command line).
//
// "--members": the other members of the channel. Each is a voice session of its own (with
// its own engine and tone) that joins the channel and answers the offers it gets, but calls
// nobody, so the members hold no connections among themselves and load the machine little;
// each sends as it would to every other member of a full mesh (longer packets in a large one).
// A member set "muted" joins with its push-to-talk key up. Prints {"event":"ready"} once
// the service lists all of them in the channel.
//
// "--client": the measured client, a whole workspace, on synthetic devices or (with
// "pulse": {"mic", "speaker", "monitor"}) on the sound server, its output metered through
// the speaker's monitor. It joins last, so it calls every member, mutes itself when set
// "muted", and prints {"event":"hearing"} once it hears every tone of "hear". Then, on
// {"cmd":"quiet"} it stops metering its output (so that only the client's own work is
// measured) and answers {"event":"quiet"}; on {"cmd":"check"} it meters again and answers
// {"event":"check","ok":...,"packetRates":[...]}: whether it still hears every tone, and
// the packets per second each received stream carried since "quiet".
//
// Either child leaves the channel and ends when its standard input closes.
#include "voice_bench_child.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace voicebench {

int runMembers(QApplication &app);
int runClient(QApplication &app);

} // namespace voicebench
