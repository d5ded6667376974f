// CPU of one client in a voice channel of the reference service, on the user's real audio
// path: our workspace (voice session and GStreamer engine, loopback ICE) captures speech
// from the sound server (a PulseAudio null sink that the bench plays speech into) and plays
// to another null sink, whose monitor it meters to check that it hears every member. It
// joins last and calls the other members, which run in another process on synthetic tones,
// each talking or muted as the scenario says. The client runs in a process of its own; its
// CPU time (user + system, all threads, from /proc/<pid>/stat) is read over a few windows and
// the figure is their median, in percent of one core, next to its memory. Exits non-zero
// when a goal is missed or the call breaks down.
//
//   VoiceMeshCpuBench [windows] [seconds per window] [scenario]   (3 windows of 10 s, all)
//   --synthetic as the first argument: the client on synthetic devices too.
#include "voice_bench_members.h"
#include "voice_bench_speech.h"
#include "voice_mesh_roles.h"

#include "pulse_daemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Scenario {
    const char *name;
    int others;       // members besides the client
    int talking;      // of them, how many talk; the rest are muted
    bool clientTalks; // else the client is muted: a listener
    double goal;      // percent of one core; NaN: a figure for reference
    bool silentLinks; // check that muted members send next to nothing
};

const double kNoGoal = std::nan("");
const Scenario kScenarios[] = {
    {"8 members, everyone talking", 7, 7, true, 10.0, false},
    {"8 members, one talking, the client listening", 7, 1, false, 5.0, true},
    {"listener, one remote speaker", 1, 1, false, 5.0, false},
    {"listener, four remote speakers", 4, 4, false, 8.0, false},
    {"sender, one member listening", 1, 0, true, kNoGoal, true},
    {"sender, four members listening", 4, 0, true, kNoGoal, true},
};

// At most this many packets a second on the link of a member who does not talk.
constexpr double kSilentLinkGoal = 5.0;
constexpr int kClientTone = 1400;
// Away from the meter's reference frequencies (310, 530, 1230 and 1570 Hz).
const QList<int> kMemberTones{380, 440, 660, 760, 880, 990, 1100};

// CPU seconds (user + system) of each thread of the process, by thread id; the thread's
// name with its digits dropped comes along, so per-peer threads fall into one class. And how
// often each thread has been switched to (each switch after a sleep is a wake-up).
struct ThreadTimes {
    QHash<QString, double> seconds;
    QHash<QString, QString> kind;
    QHash<QString, qint64> switches;
};

qint64 contextSwitches(const QString &statusFile) {
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    qint64 total = 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") ||
            line.startsWith("nonvoluntary_ctxt_switches:"))
            total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return total;
}

ThreadTimes threadTimes(qint64 pid) {
    static const QRegularExpression digits(u"\\d+"_s);
    ThreadTimes times;
    const QDir tasks(u"/proc/%1/task"_s.arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + u"/stat"_s));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || fields.size() <= 12)
            continue;
        times.seconds[task] = double(fields[11].toLongLong() + fields[12].toLongLong()) /
                              double(sysconf(_SC_CLK_TCK));
        times.kind[task] = QString::fromUtf8(text.mid(open + 1, close - open - 1))
                               .replace(digits, u"#"_s)
                               .trimmed();
        times.switches[task] = contextSwitches(tasks.filePath(task + u"/status"_s));
    }
    return times;
}

// A line of /proc/<pid>/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(qint64 pid, const char *key) {
    QFile file(u"/proc/%1/status"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toDouble() /
                   1024;
    return 0;
}

QString loadAverage() {
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return u"?"_s;
    return QString::fromUtf8(file.readAll()).section(u' ', 0, 2);
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Setting {
    ReferenceService *service;
    bool pulse;
    int windows;
    int seconds;
};

// Runs one scenario; false when a goal is missed or the call broke down.
bool runScenario(const Setting &setting, const Scenario &scenario, int number) {
    ReferenceService &service = *setting.service;
    const QString clientName = u"olcum%1"_s.arg(number);
    const QString clientToken = service.createUser(clientName);
    const auto channel = voicebench::createVoiceChannel(service, clientToken);
    if (clientToken.isEmpty() || !channel) {
        std::printf("%s: cannot set up the channel\n", scenario.name);
        return false;
    }
    QJsonArray accounts, heard;
    for (int i = 0; i < scenario.others; ++i) {
        const QString name = u"uye%1x%2"_s.arg(number).arg(i + 1);
        const QString token = service.createUser(name);
        if (token.isEmpty() ||
            !voicebench::admit(service, *channel, clientName, clientToken, name, token))
            return false;
        const bool talks = i < scenario.talking;
        accounts.append(QJsonObject{{u"name"_s, name},
                                    {u"token"_s, token},
                                    {u"tone"_s, kMemberTones[i]},
                                    {u"muted"_s, !talks}});
        if (talks)
            heard.append(kMemberTones[i]);
    }
    const QString url = service.url().toString();
    QJsonObject clientSetup{{u"url"_s, url},
                            {u"voiceId"_s, channel->voiceId},
                            {u"name"_s, clientName},
                            {u"token"_s, clientToken},
                            {u"tone"_s, kClientTone},
                            {u"hear"_s, heard},
                            {u"peers"_s, scenario.others},
                            {u"muted"_s, !scenario.clientTalks}};
    if (setting.pulse)
        clientSetup.insert(u"pulse"_s, QJsonObject{{u"mic"_s, u"bench_mic.monitor"_s},
                                                   {u"speaker"_s, u"bench_out"_s},
                                                   {u"monitor"_s, u"bench_out.monitor"_s}});

    voicebench::Child members, client;
    if (!members.start(
            u"--members"_s,
            {{u"url"_s, url}, {u"voiceId"_s, channel->voiceId}, {u"members"_s, accounts}}) ||
        !members.waitFor(u"ready"_s, 90000)) {
        std::printf("%s: the other members did not get into the channel\n", scenario.name);
        return false;
    }
    const auto hearing = client.start(u"--client"_s, clientSetup)
                             ? client.waitFor(u"hearing"_s, 90000)
                             : std::nullopt;
    if (!hearing) {
        std::printf("%s: the client does not hear the %lld members who talk\n", scenario.name,
                    static_cast<long long>(heard.size()));
        return false;
    }
    client.send({{u"cmd"_s, u"quiet"_s}});
    if (!client.waitFor(u"quiet"_s, 10000))
        return false;
    QTest::qWait(2000); // settle

    // What the members have received from the client so far.
    const auto memberCounts = [&members]() -> std::optional<QList<double>> {
        members.send({{u"cmd"_s, u"count"_s}});
        const auto reply = members.waitFor(u"count"_s, 10000);
        if (!reply)
            return std::nullopt;
        QList<double> counts;
        for (const QJsonValue &count : reply->value(u"counts"_s).toArray())
            counts.append(count.toDouble());
        return counts;
    };
    const auto countsBefore = memberCounts();
    QElapsedTimer measuring;
    measuring.start();

    QList<double> shares;
    QHash<QString, double> byKind;
    QStringList windows;
    qint64 switches = 0;
    for (int w = 0; w < setting.windows; ++w) {
        const ThreadTimes before = threadTimes(client.pid());
        QTest::qWait(setting.seconds * 1000);
        const ThreadTimes after = threadTimes(client.pid());
        double total = 0;
        for (auto it = after.seconds.cbegin(); it != after.seconds.cend(); ++it) {
            const double used = it.value() - before.seconds.value(it.key(), 0);
            total += used;
            byKind[after.kind.value(it.key())] += used;
            switches += after.switches.value(it.key()) - before.switches.value(it.key(), 0);
        }
        shares.append(100 * total / setting.seconds);
        windows << u"%1 %"_s.arg(shares.last(), 0, 'f', 1);
    }
    const auto countsAfter = memberCounts();
    // Each member's packets a second from the client over the measurement: one who talks is
    // heard by all of them (its speech has pauses, in which it sends next to nothing).
    QList<double> fromClient;
    if (countsBefore && countsAfter && countsBefore->size() == countsAfter->size())
        for (qsizetype i = 0; i < countsAfter->size(); ++i)
            fromClient.append(((*countsAfter)[i] - (*countsBefore)[i]) * 1000.0 /
                              double(std::max<qint64>(1, measuring.elapsed())));
    const double quietest =
        fromClient.isEmpty() ? 0 : *std::min_element(fromClient.cbegin(), fromClient.cend());
    const bool clientHeard = !scenario.clientTalks ||
                             (fromClient.size() == scenario.others && quietest > kSilentLinkGoal);
    const double rss = statusMegabytes(client.pid(), "VmRSS:");
    const double peak = statusMegabytes(client.pid(), "VmHWM:");
    client.send({{u"cmd"_s, u"check"_s}});
    const auto check = client.waitFor(u"check"_s, 20000);
    const bool stillHearing = check && check->value(u"ok"_s).toBool();

    QList<QPair<double, QString>> kinds;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        kinds.append({it.value(), it.key()});
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    QStringList threads;
    for (qsizetype i = 0; i < std::min<qsizetype>(kinds.size(), 5); ++i)
        threads << u"%1 %2 %"_s.arg(kinds[i].second)
                       .arg(100 * kinds[i].first / (setting.seconds * setting.windows), 0, 'f', 1);

    // Received packets per second on each link: those of members who talk carry ~50.
    QList<double> rates;
    if (check)
        for (const QJsonValue &rate : check->value(u"packetRates"_s).toArray())
            rates.append(rate.toDouble());
    // A member who never sent anything has no received stream at all: a rate of 0.
    while (rates.size() < scenario.others)
        rates.append(0);
    std::sort(rates.begin(), rates.end());
    const qsizetype silent = scenario.others - scenario.talking;
    const double loudestSilent = silent > 0 ? rates[silent - 1] : 0;
    const bool linksOk = !scenario.silentLinks || silent == 0 ||
                         (rates.size() == scenario.others && loudestSilent <= kSilentLinkGoal);

    const double figure = median(shares);
    const bool hasGoal = !std::isnan(scenario.goal);
    const bool ok = stillHearing && clientHeard && linksOk && (!hasGoal || figure < scenario.goal);
    std::printf("%s: %.1f %% of one core", scenario.name, figure);
    if (hasGoal)
        std::printf(" (goal: under %.0f %%) %s", scenario.goal,
                    figure < scenario.goal ? "ok" : "MISSED");
    else
        std::printf(" (for reference)");
    const double wakeups = double(switches) / (setting.seconds * setting.windows);
    std::printf("\n  windows %s, load average %s; memory %.1f MB (peak %.1f MB)\n  by thread: %s\n"
                "  thread wake-ups: %.0f a second in all, %.0f per other member\n",
                qPrintable(windows.join(u", "_s)), qPrintable(loadAverage()), rss, peak,
                qPrintable(threads.join(u", "_s)), wakeups, wakeups / scenario.others);
    if (!rates.isEmpty())
        std::printf("  received packets a second on each link: %s\n", qPrintable([&] {
                        QStringList texts;
                        for (double rate : rates)
                            texts << QString::number(rate, 'f', 1);
                        return texts.join(u", "_s);
                    }()));
    if (scenario.silentLinks && silent > 0)
        std::printf("  packets a second from the %lld silent members: at most %.1f (goal: at most "
                    "%.0f) %s\n",
                    static_cast<long long>(silent), loudestSilent, kSilentLinkGoal,
                    linksOk ? "ok" : "MISSED");
    if (scenario.clientTalks)
        std::printf("  packets a second from the client at each member: at least %.1f (goal: more "
                    "than %.0f, it talks) %s\n",
                    quietest, kSilentLinkGoal, clientHeard ? "ok" : "MISSED");
    if (!stillHearing)
        std::printf("  the client no longer heard every member who talks after the measurement\n");
    std::fflush(stdout);
    client.finish();
    members.finish();
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("TAVRI_FAKE_AUDIO", "1");
    qputenv("TAVRI_STUN_SERVER", "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QString role = arguments.value(0);
    if (role == u"--members"_s)
        return voicebench::runMembers(app);
    if (role == u"--client"_s)
        return voicebench::runClient(app);
    const bool pulse = !arguments.removeAll(u"--synthetic"_s);
    Setting setting{nullptr, pulse, std::max(1, arguments.value(0, u"3"_s).toInt()),
                    std::max(1, arguments.value(1, u"10"_s).toInt())};
    const QString only = arguments.value(2);

    if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 2;
    }
    // The client's microphone says words; its speaker is a sink of its own.
    std::unique_ptr<mediatest::PulseDaemon> daemon;
    std::unique_ptr<voicebench::SpeechFeed> speech;
    if (pulse) {
        daemon = std::make_unique<mediatest::PulseDaemon>(
            QStringList{u"module-null-sink sink_name=bench_mic rate=48000 channels=1"_s,
                        u"module-null-sink sink_name=bench_out rate=48000 channels=1"_s});
        if (!daemon->isRunning()) {
            std::fprintf(stderr, "cannot run: %s\n", qPrintable(daemon->failure()));
            return 2;
        }
        speech = std::make_unique<voicebench::SpeechFeed>(u"bench_mic"_s);
        if (const QString why = speech->failure(); !why.isEmpty()) {
            std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
            return 2;
        }
    }
    ReferenceService service;
    if (!service.start())
        return 2;
    setting.service = &service;
    std::printf("CPU of one client in a voice channel, share of one core, %d windows of %d s, "
                "client on %s\n",
                setting.windows, setting.seconds,
                pulse ? "PulseAudio (speech in, null sink out)" : "synthetic devices");
    std::fflush(stdout);
    bool ok = true;
    int number = 0;
    for (const Scenario &scenario : kScenarios) {
        ++number;
        if (!only.isEmpty() && !QString::fromUtf8(scenario.name).contains(only))
            continue;
        ok = runScenario(setting, scenario, number) && ok;
    }
    std::printf("%s\n", ok ? "every goal met" : "a goal was MISSED");
    return ok ? 0 : 1;
}
