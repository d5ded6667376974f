/*
 * Measures mouth-to-ear latency between four voice members, two of our processes and two browsers,
 * over a PulseAudio daemon started for the run. exec() runs five stages in a fixed order, measures
 * rounds, then alternates rejoins and restarts of member a before the summary. Clicks go into the
 * mouth sinks, members carry them to the ear sinks, and one recorder hears both ends, so all times
 * share its clock. Stages return no value to go on or an exit code to stop: 1 for a missed goal or
 * failed step, 2 when the machine cannot run the benchmark.
 */
#include "pulse_latency_run.h"

#include "member_devices.h"
#include "pulse_streams.h"
#include "recording_check.h"
#include "voice_bench_members.h"

#include <QJsonDocument>
#include <QTest>
#include <cstdio>
#include <gst/gst.h>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

const QString kRoom = u"room"_s;
constexpr int kMouthThreshold = 8000; // the clicks are played at 70 % of full scale
constexpr int kEarThreshold = 3000;   // what the far end's processing leaves of them
// a and c take turns of five clicks, one click a period, each at a random point of its
// period's first 150 ms: one speaker at a time, as people talk. (When a member's clicks
// keep coming while it hears the other speaker's, Chromium's echo canceller soon takes
// them for an echo and cancels them.) Their tones tell them apart at the ears.
constexpr double kToneA = 800;
constexpr double kToneC = 2000;
constexpr qint64 kClickPeriodNs = 800'000'000;
// Puts neighbouring clicks of one turn 650 to 950 ms apart: a click 150 ms into its period
// followed by one at the very start of the next gives 800 - 150 = 650. Raising the spread to 300
// ms or more would let the gap shrink to the pairing window of 500 ms.
constexpr qint64 kClickSpreadNs = 150'000'000;
// A turn lasts 5 x 800 ms = 4 s, so each speaker is silent for about as long between its turns.
constexpr int kTurnClicks = 5;
// Shorter than the time between two clicks of one speaker (at least 650 ms).
constexpr qint64 kWindowNs = 500'000'000;
constexpr double kRecordingToleranceMs = 3.0;
// A link is heard when that many clicks in a row were, and has settled (its jitter buffer
// has found its depth) when that many in a row lie within kSettledMs.
constexpr int kHeardInARow = 3;
constexpr int kSettledInARow = 5;
constexpr double kSettledMs = 5.0;
constexpr int kSettleTimeoutMs = 60000;

constexpr int kConnectTimeoutMs = 30000;
constexpr int kJoinTimeoutMs = 30000;
constexpr int kHearTimeoutMs = 60000;

int cannotRun(const QString &why) {
    std::printf("cannot run: %s\n", qPrintable(why));
    return 2;
}

int failed(const QString &why) {
    std::printf("MISSED: %s\n", qPrintable(why));
    return 1;
}

QString labels(const QList<Link> &links) {
    QStringList names;
    for (const Link &link : links)
        names << link.label;
    return names.join(u", "_s);
}

// Returns the name of the first element that is absent, or an empty string. The registry can be
// searched only after gst_init, and gst_element_factory_find hands over a reference, which is
// given back here.
QString missingGstElement() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    for (const char *name : {"pulsesrc", "pulsesink", "appsrc", "appsink"}) {
        GstElementFactory *factory = gst_element_factory_find(name);
        if (!factory)
            return QString::fromLatin1(name);
        gst_object_unref(factory);
    }
    return {};
}

// The sinks whose monitors the benchmark records are one null sink's channels (the room's),
// each remapped to a sink of its own: their recordings come in the same buffers. Apart from
// the other sinks, each of those null sinks would run on a timer of its own and round each
// rendered chunk's duration down to whole microseconds, so the one that mixes Chromium's
// odd-sized writes ran some 170 ppm fast, its monitor's recording ahead of the others.
QStringList pulseModules(const QStringList &letters, const QStringList &recorded) {
    // The defaults come first: a sink and a source that no member uses. Chromium finds no
    // microphone on a server whose every source is a monitor.
    QStringList modules{
        u"module-null-sink sink_name=nowhere rate=48000 channels=1 "
        "sink_properties=device.description=Nowhere"_s,
        u"module-null-source source_name=no_microphone rate=48000 channels=1 "
        "description=No-microphone"_s,
        u"module-null-sink sink_name=%1 rate=48000 channels=%2 channel_map=%3 norewinds=1 "
        "sink_properties=device.description=Room"_s.arg(kRoom)
            .arg(PulseRecorder::kChannels)
            .arg(QString::fromLatin1(PulseRecorder::kChannelMap)),
    };
    // A recorded sink's index in `recorded` picks its channel of the room from this list. There
    // must be no more recorded sinks than channels, as value() gives an empty name past the end.
    const QStringList channels = QString::fromLatin1(PulseRecorder::kChannelMap).split(u',');
    for (const QString &m : letters)
        for (const QString &part : {u"mouth"_s, u"ear"_s}) {
            const QString sink = u"%1_%2"_s.arg(m, part);
            // -1 for a sink that is not recorded, such as a_ear or b_mouth, which then becomes a
            // null sink of its own.
            const qsizetype channel = recorded.indexOf(sink);
            if (channel >= 0)
                modules << u"module-remap-sink sink_name=%1 master=%2 channels=1 channel_map=mono "
                           "master_channel_map=%3 remix=no "
                           "sink_properties=device.description=%4-%5"_s.arg(
                               sink, kRoom, channels.value(channel), m, part);
            else
                modules << u"module-null-sink sink_name=%1 rate=48000 channels=1 "
                           "sink_properties=device.description=%2-%3"_s.arg(sink, m, part);
        }
    return modules;
}

} // namespace

PulseLatencyRun::PulseLatencyRun() {
    // a must stay first: it owns the channel in startMembers(), and rejoin(), restart() and
    // heardAgain() act on the first seat. The empty last field is the token, filled in once the
    // account is made.
    _seats = {{u"a"_s, u"ses_a"_s, true, {}},
              {u"b"_s, u"ses_b"_s, true, {}},
              {u"c"_s, u"web_c"_s, false, {}},
              {u"d"_s, u"web_d"_s, false, {}}};
    const auto mon = [](const QString &letter, const char *part) {
        return u"%1_%2.monitor"_s.arg(letter, QString::fromLatin1(part));
    };
    // Each link listens for the tone of the speaker at its mouth: at b's ear, where both speakers
    // arrive, 800 belongs to a and 2000 to c. heardAgain() picks links by the letter that starts
    // the mouth's name.
    _links = {{kOursToOurs, mon(u"a"_s, "mouth"), mon(u"b"_s, "ear"), kToneA},
              {kChromiumToChromium, mon(u"c"_s, "mouth"), mon(u"d"_s, "ear"), kToneC},
              {kOursToChromium, mon(u"a"_s, "mouth"), mon(u"d"_s, "ear"), kToneA},
              {kChromiumToOurs, mon(u"c"_s, "mouth"), mon(u"b"_s, "ear"), kToneC}};
}

// Covers the early returns of exec(); after a complete run everything is already released and the
// pointers are null.
PulseLatencyRun::~PulseLatencyRun() {
    teardown();
}

int PulseLatencyRun::exec() {
    for (const QString &why :
         {ReferenceService::unavailableReason(), BrowserPeers::unavailableReason()})
        if (!why.isEmpty())
            return cannotRun(why);
    if (const QString element = missingGstElement(); !element.isEmpty())
        return cannotRun(u"GStreamer has no %1 (gstreamer1.0-pulseaudio, "
                         "gstreamer1.0-plugins-base)"_s.arg(element));
    // Each stage builds on the ones before it: members need the sinks, joins need connected
    // members, and clicks reach the ears only once members have joined. checkDevices comes last,
    // when both ends of every link are known to carry sound.
    for (const auto &stage :
         {&PulseLatencyRun::startDevices, &PulseLatencyRun::startMembers, &PulseLatencyRun::joinAll,
          &PulseLatencyRun::startClicks, &PulseLatencyRun::checkDevices})
        if (const std::optional<int> code = (this->*stage)())
            return *code;

    std::printf("rounds of %d clicks from each speaker, taking turns of %d clicks, one every "
                "%lld ms:\n",
                clicksPerRound, kTurnClicks, static_cast<long long>(kClickPeriodNs / 1'000'000));
    const std::optional<QList<Round>> first = measureRounds(u"first join"_s, rounds);
    if (!first)
        return failed(u"the clicks of a round were not all recorded"_s);
    // How long a's clicks take to b depends a little on how its packets fall between b's
    // mix blocks, which is new at every join: rejoins are compared with first joins, a few
    // of each.
    QList<Round> freshJoins{*first}, after;
    // One more round into `into`; false when its clicks were not all recorded.
    const auto measureOne = [this](const QString &label, QList<Round> &into) {
        const std::optional<QList<Round>> round = measureRounds(label, 1);
        if (round)
            into += *round;
        return round.has_value();
    };
    // Each pass measures one round after a rejoin in the running process and one after a join from
    // a new process, so both lists grow equally. The restart also means that the next pass rejoins
    // in a process that has joined just once.
    for (int i = 1; i <= rejoins; ++i) {
        if (const std::optional<int> code = rejoin())
            return *code;
        if (!measureOne(u"after a's rejoin"_s, after))
            return failed(u"the clicks of a round were not all recorded"_s);
        if (const std::optional<int> code = restart())
            return *code;
        if (!measureOne(u"a's first join again"_s, freshJoins))
            return failed(u"the clicks of a round were not all recorded"_s);
    }
    // The recordings must still share their clock: checked again without the members,
    // whose relaying would add clicks of its own.
    _clicks->stop();
    stopMembers();
    const std::optional<int> drifted = checkRecording(u"after the rounds"_s);
    // Printed even when the recordings have drifted apart, so the figures are not lost; the drift
    // then decides the exit code, even over a summary that met its goals.
    const int code = printSummary(*first, freshJoins, after, _links);
    teardown();
    return drifted.value_or(code);
}

std::optional<int> PulseLatencyRun::startDevices() {
    QStringList letters;
    for (const Seat &seat : std::as_const(_seats))
        letters << seat.letter;
    // Chromium opens its streams at the server's default rate: the sinks' own, so nothing
    // is resampled.
    QStringList recorded;
    // Collected in link order without repeats: a_mouth, b_ear, c_mouth, d_ear. Both pulseModules()
    // and the recorder below take their channel numbers from this order, so the list must not
    // change between them.
    for (const Link &link : std::as_const(_links))
        for (const QString &monitor : {link.mouth, link.ear})
            if (const QString sink = monitor.section(u'.', 0, 0); !recorded.contains(sink))
                recorded << sink;
    _pulse = std::make_unique<mediatest::PulseDaemon>(
        pulseModules(letters, recorded),
        QStringList{u"default-sample-rate = 48000"_s, u"alternate-sample-rate = 48000"_s});
    if (!_pulse->isRunning())
        return cannotRun(u"no PulseAudio daemon: "_s + _pulse->failure());
    // Streams opened without naming a device go to the server's defaults. With the defaults on
    // devices that no member uses, such a stream shows up as a wrong route in checkDevices()
    // instead of passing for a right one.
    if (!runPactl({u"set-default-sink"_s, u"nowhere"_s}) ||
        !runPactl({u"set-default-source"_s, u"no_microphone"_s}))
        return cannotRun(u"pactl cannot set the default devices"_s);

    _recorder = std::make_unique<PulseRecorder>(kRoom + u".monitor"_s);
    // `channel` is the same number that pulseModules() used to place the sink in the room.
    // `_recorded` is filled in the same order, which lets checkRecording() match sinks with their
    // offsets by index.
    for (qsizetype channel = 0; channel < recorded.size(); ++channel) {
        const QString &sink = recorded[channel];
        _recorded.append({sink, sink + u".monitor"_s});
        _recorder->add(sink + u".monitor"_s, int(channel),
                       sink.endsWith(u"_mouth"_s) ? kMouthThreshold : kEarThreshold,
                       {kToneA, kToneC, kCheckTone});
    }
    if (const QString why = _recorder->start(); !why.isEmpty())
        return cannotRun(why);
    _meter = std::make_unique<LinkMeter>(*_recorder, kWindowNs);
    // Recording before the check: every source has delivered audio.
    if (!QTest::qWaitFor([&] { return _recorder->recordedUntil() > 500'000'000; }, 20000))
        return failed(u"the recorder gets no audio: "_s + _recorder->error());

    return checkRecording(u"before the members join"_s);
}

// Used before the members join and again after they have stopped. A spread of exactly 3.0 ms
// passes; a larger one gives 1, and so does a check that could not be completed, through failed().
std::optional<int> PulseLatencyRun::checkRecording(const QString &when) {
    QString why;
    const std::optional<RecordingSpread> spread = recordingSpread(*_recorder, _recorded, &why);
    if (!spread)
        return failed(u"recording check %1: %2"_s.arg(when, why));
    const bool ok = spread->spreadMs <= kRecordingToleranceMs;
    QStringList names;
    for (qsizetype i = 0; i < _recorded.size(); ++i)
        names << (verbose ? u"%1 (%2 ms)"_s.arg(_recorded[i].sink)
                                .arg(spread->offsetsMs.value(i), 0, 'f', 1)
                          : _recorded[i].sink);
    std::printf("recording check, %s: clicks played into %s at once are recorded %.1f ms apart "
                "at most (goal: within %.0f ms) %s\n",
                qPrintable(when), qPrintable(names.join(u", "_s)), spread->spreadMs,
                kRecordingToleranceMs, ok ? "ok" : "MISSED");
    std::fflush(stdout);
    if (!ok)
        return 1;
    return std::nullopt;
}

// Works in order of need: accounts first, since the channel and the admissions take their tokens;
// then the channel, then the admission of everyone but its owner; only then the processes and
// pages that connect with those tokens.
std::optional<int> PulseLatencyRun::startMembers() {
    _service = std::make_unique<ReferenceService>();
    if (!_service->start())
        return cannotRun(u"the reference service does not start"_s);
    for (Seat &seat : _seats) {
        seat.token = _service->createUser(seat.name);
        if (seat.token.isEmpty())
            return failed(u"no account for "_s + seat.name);
    }
    const Seat &owner = _seats.first();
    const std::optional<Channel> channel = createVoiceChannel(*_service, owner.token);
    if (!channel)
        return failed(u"no voice channel"_s);
    _voiceId = channel->voiceId;
    for (const Seat &seat : std::as_const(_seats).mid(1))
        if (!admit(*_service, *channel, owner.name, owner.token, seat.name, seat.token))
            return failed(u"%1 is not admitted to the channel"_s.arg(seat.name));

    // All are started before any is waited for, so the processes connect side by side and their
    // start-up times overlap.
    for (const Seat &seat : std::as_const(_seats))
        if (seat.ours)
            if (const std::optional<int> code = startOurs(seat))
                return code;
    for (const Seat &seat : std::as_const(_seats))
        if (seat.ours && !child(seat).waitFor(u"connected"_s, kConnectTimeoutMs))
            return failed(u"%1: %2"_s.arg(seat.name, child(seat).failure()));

    if (!_browsers.start(_service->url(), BrowserPeers::Audio::Real))
        return cannotRun(u"the browser driver does not start"_s);
    // What is played into a sink can be captured from its monitor, so the mouth's monitor serves
    // as the page's microphone.
    for (const Seat &seat : std::as_const(_seats))
        if (!seat.ours)
            _browsers.openOnDevices(seat.name, seat.token, seat.mouth() + u".monitor"_s,
                                    seat.ear());
    // One wait of up to 60 s for both pages together; a page counts once it is connected and has
    // its microphone. The verbose output below relies on this when it dereferences the
    // microphone's value.
    const bool pagesUp = _browsers.waitFor(
        [&] {
            return std::all_of(_seats.cbegin(), _seats.cend(), [&](const Seat &seat) {
                return seat.ours ||
                       (_browsers.connected(seat.name) && _browsers.microphone(seat.name));
            });
        },
        kConnectTimeoutMs * 2);
    if (!pagesUp)
        return failed(u"the browser members did not capture and connect; "_s +
                      _browsers.errors().join(u" | "_s));
    for (const Seat &seat : std::as_const(_seats))
        if (!seat.ours && verbose)
            std::printf("  %s's microphone: %s\n", qPrintable(seat.name),
                        QJsonDocument(*_browsers.microphone(seat.name))
                            .toJson(QJsonDocument::Compact)
                            .constData());
    return std::nullopt;
}

// Returns once the process is started, not once it is connected: callers wait for "connected"
// themselves. restart() uses it too, with the token and `_voiceId` from the first start, so both
// must be set before.
std::optional<int> PulseLatencyRun::startOurs(const Seat &seat) {
    if (!child(seat).start(u"--member"_s, {{u"url"_s, _service->url().toString()},
                                           {u"name"_s, seat.name},
                                           {u"token"_s, seat.token},
                                           {u"voiceId"_s, _voiceId},
                                           {u"microphone"_s, seat.mouth() + u".monitor"_s},
                                           {u"speaker"_s, seat.ear()}}))
        return failed(u"member %1 does not start"_s.arg(seat.name));
    return std::nullopt;
}

std::optional<int> PulseLatencyRun::joinAll() {
    // One at a time, each join confirmed before the next begins, so the members enter in seat
    // order: a, b, c, d.
    for (const Seat &seat : std::as_const(_seats)) {
        if (seat.ours) {
            child(seat).send({{u"cmd"_s, u"join"_s}});
            if (!child(seat).waitFor(u"joined"_s, kJoinTimeoutMs))
                return failed(u"%1 did not join: %2"_s.arg(seat.name, child(seat).failure()));
        } else {
            _browsers.join(seat.name, u"vc:"_s + _voiceId);
            if (!_browsers.waitFor([&] { return _browsers.existingAt(seat.name).has_value(); },
                                   kJoinTimeoutMs))
                return failed(u"%1 got no answer to its join"_s.arg(seat.name));
        }
    }
    return std::nullopt;
}

std::optional<int> PulseLatencyRun::startClicks() {
    // Taken before the click track starts, so that its first click already counts.
    _clicksFromNs = _recorder->recordedUntil();
    _clicks = std::make_unique<ClickTrack>(
        QList<ClickVoice>{{u"a_mouth"_s, kToneA, 0}, {u"c_mouth"_s, kToneC, 0}}, kClickPeriodNs,
        kClickSpreadNs);
    _clicks->setTurns(kTurnClicks);
    if (const QString why = _clicks->start(); !why.isEmpty())
        return failed(why);
    // Allowing the whole 500 ms window as spread leaves it to three heard clicks in a row to
    // decide; settle() afterwards asks for five within 5 ms.
    const QList<Link> unheard = _meter->waitUntilHeard(_links, _clicksFromNs, kHeardInARow,
                                                       kWindowNs / 1e6, kHearTimeoutMs);
    if (!unheard.isEmpty()) {
        // Asked here, while the members still run and can answer; the failure that follows ends
        // the run.
        describeMembers();
        return failed(
            u"not heard within %1 s: %2"_s.arg(kHearTimeoutMs / 1000).arg(labels(unheard)));
    }
    settle(_links, _clicksFromNs);
    return std::nullopt;
}

// Does not fail the run. After a rejoin it gets just the links from a and the time of that join,
// so that clicks from before it do not count as settled.
void PulseLatencyRun::settle(const QList<Link> &links, qint64 sinceNs) {
    const QList<Link> unsettled =
        _meter->waitUntilHeard(links, sinceNs, kSettledInARow, kSettledMs, kSettleTimeoutMs);
    // Measured all the same: the rounds show how far apart their clicks are.
    if (!unsettled.isEmpty())
        std::printf("not settled after %d s (%d clicks in a row within %.0f ms): %s\n",
                    kSettleTimeoutMs / 1000, kSettledInARow, kSettledMs,
                    qPrintable(labels(unsettled)));
}

std::optional<int> PulseLatencyRun::checkDevices() {
    QList<MemberDevices> members;
    // A pid of 0 makes checkMemberDevices() look for a browser member by the variable in its
    // processes' environment. Our pids are read now, from the processes that are running at this
    // moment.
    for (const Seat &seat : std::as_const(_seats))
        members.append({seat.name, seat.ours ? child(seat).pid() : 0, seat.mouth() + u".monitor"_s,
                        seat.ear()});
    QString routes;
    if (const QString problems = checkMemberDevices(members, &routes); !problems.isEmpty())
        return failed(u"devices: "_s + problems);
    std::printf("devices: %s ok\n", qPrintable(routes));
    return std::nullopt;
}

std::optional<QList<Round>> PulseLatencyRun::measureRounds(const QString &phase, int count) {
    QList<Round> measured;
    // a and c take turns: a round lasts twice its clicks' periods.
    const int timeoutMs = int(2 * clicksPerRound * kClickPeriodNs / 1'000'000) + 30000;
    for (int r = 1; r <= count; ++r) {
        // One round that fails drops the whole result, including rounds already printed.
        const std::optional<Round> round = _meter->nextRound(_links, clicksPerRound, timeoutMs);
        if (!round)
            return std::nullopt;
        printRound(phase, r, *round, _links);
        if (verbose)
            printPairs(*round, _links);
        measured.append(*round);
    }
    return measured;
}

// Keeps a's process alive, unlike restart(). "left" is awaited before the join is sent, so that
// the "joined" that follows belongs to a new join.
std::optional<int> PulseLatencyRun::rejoin() {
    const Seat &a = _seats.first();
    child(a).send({{u"cmd"_s, u"leave"_s}});
    if (!child(a).waitFor(u"left"_s, kJoinTimeoutMs))
        return failed(u"%1 did not leave: %2"_s.arg(a.name, child(a).failure()));
    child(a).send({{u"cmd"_s, u"join"_s}});
    if (!child(a).waitFor(u"joined"_s, kJoinTimeoutMs))
        return failed(u"%1 did not join again: %2"_s.arg(a.name, child(a).failure()));
    return heardAgain(u"left and joined again"_s);
}

std::optional<int> PulseLatencyRun::restart() {
    const Seat &a = _seats.first();
    // The old process has to end first, as the same Child is started again with the same name,
    // token and devices. As at the first start, "connected" must come before the join command.
    child(a).finish();
    if (const std::optional<int> code = startOurs(a))
        return code;
    if (!child(a).waitFor(u"connected"_s, kConnectTimeoutMs))
        return failed(u"%1: %2"_s.arg(a.name, child(a).failure()));
    child(a).send({{u"cmd"_s, u"join"_s}});
    if (!child(a).waitFor(u"joined"_s, kJoinTimeoutMs))
        return failed(u"%1 did not join from a new process: %2"_s.arg(a.name, child(a).failure()));
    return heardAgain(u"started over in a new process and joined"_s);
}

std::optional<int> PulseLatencyRun::heardAgain(const QString &how) {
    const Seat &a = _seats.first();
    // Clicks from before this point may have been heard through the old join and must not count.
    const qint64 joinedNs = _recorder->recordedUntil();
    QList<Link> fromA;
    // Picks ours->ours and ours->chromium; the links from c do not pass through a, so its new join
    // leaves them out.
    for (const Link &link : std::as_const(_links))
        if (link.mouth.startsWith(a.letter + u"_"_s))
            fromA << link;
    if (!_meter->waitUntilHeard(fromA, joinedNs, kHeardInARow, kWindowNs / 1e6, kHearTimeoutMs)
             .isEmpty()) {
        describeMembers();
        return failed(u"%1 is not heard after it %2"_s.arg(a.name, how));
    }
    std::printf("%s %s; heard again\n", qPrintable(a.name), qPrintable(how));
    settle(fromA, joinedNs);
    return std::nullopt;
}

void PulseLatencyRun::describeMembers() {
    for (const Seat &seat : std::as_const(_seats)) {
        if (!seat.ours)
            continue;
        child(seat).send({{u"cmd"_s, u"peers"_s}});
        // A member that does not answer within 10 s is left out of the report, so a stuck one
        // delays it but does not block it.
        if (const auto peers = child(seat).waitFor(u"peers"_s, 10000))
            std::printf("  %s: %s\n", qPrintable(seat.name),
                        QJsonDocument(peers->value(u"states"_s).toObject())
                            .toJson(QJsonDocument::Compact)
                            .constData());
    }
    std::printf("  browsers: %s\n", qPrintable(_browsers.describe()));
    if (!_browsers.errors().isEmpty())
        std::printf("  browser errors: %s\n", qPrintable(_browsers.errors().join(u" | "_s)));
}

// exec() calls this before the last recording check and teardown() calls it again, so finish() and
// stop() have to bear being repeated.
void PulseLatencyRun::stopMembers() {
    for (Child &member : _children)
        member.finish();
    _browsers.stop();
}

// Users go before what they use: clicks and members stop first, the meter is released before the
// recorder it was built on, and the daemon goes last because the sinks live in it. The null checks
// matter when an early stage failed and later objects were never made, and when the destructor
// calls this a second time.
void PulseLatencyRun::teardown() {
    if (_clicks)
        _clicks->stop();
    stopMembers();
    if (_recorder)
        _recorder->stop();
    _meter.reset();
    _clicks.reset();
    _recorder.reset();
    _service.reset();
    _pulse.reset();
}

} // namespace voicebench
