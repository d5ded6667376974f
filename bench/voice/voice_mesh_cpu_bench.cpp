// CPU of one client in an eight-member voice channel of the reference service, everyone
// talking: our workspace (voice session and GStreamer engine, synthetic tone, loopback ICE)
// joins last and calls the seven other members, which run in another process. The client
// runs in a process of its own, and its CPU time (user + system, all threads, from
// /proc/<pid>/stat) is read over a few windows; the figure is their median, in percent of
// one core. Exits non-zero when the goal is missed or the call breaks down.
//
//   VoiceMeshCpuBench [windows] [seconds per window]     (3 windows of 10 s by default)
#include "voice_bench_members.h"
#include "voice_mesh_roles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kGoalPercent = 15.0;
constexpr int kOtherMembers = 7;
constexpr int kClientTone = 1400;
// Away from the meter's reference frequencies (310, 530, 1230 and 1570 Hz).
const QList<int> kMemberTones{380, 440, 660, 760, 880, 990, 1100};

// CPU seconds (user + system) of each thread of the process, by thread id; the thread's
// name with its digits dropped comes along, so per-peer threads fall into one class.
struct ThreadTimes {
    QHash<QString, double> seconds;
    QHash<QString, QString> kind;
};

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
    }
    return times;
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

} // namespace

int main(int argc, char **argv) {
    qputenv("TAVRI_FAKE_AUDIO", "1");
    qputenv("TAVRI_STUN_SERVER", "");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString role = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (role == u"--members"_s)
        return voicebench::runMembers(app);
    if (role == u"--client"_s)
        return voicebench::runClient(app);
    const int windows = std::max(1, argc > 1 ? std::atoi(argv[1]) : 3);
    const int seconds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 10);

    if (const QString why = ReferenceService::unavailableReason(); !why.isEmpty()) {
        std::fprintf(stderr, "cannot run: %s\n", qPrintable(why));
        return 2;
    }
    ReferenceService service;
    if (!service.start())
        return 2;
    const QString clientName = u"olcum"_s;
    const QString clientToken = service.createUser(clientName);
    const auto channel = voicebench::createVoiceChannel(service, clientToken);
    if (clientToken.isEmpty() || !channel)
        return 2;
    QJsonArray accounts, tones;
    for (int i = 0; i < kOtherMembers; ++i) {
        const QString name = u"uye%1"_s.arg(i + 1);
        const QString token = service.createUser(name);
        if (token.isEmpty() ||
            !voicebench::admit(service, *channel, clientName, clientToken, name, token))
            return 2;
        accounts.append(
            QJsonObject{{u"name"_s, name}, {u"token"_s, token}, {u"tone"_s, kMemberTones[i]}});
        tones.append(kMemberTones[i]);
    }
    const QString url = service.url().toString();

    voicebench::Child members, client;
    if (!members.start(
            u"--members"_s,
            {{u"url"_s, url}, {u"voiceId"_s, channel->voiceId}, {u"members"_s, accounts}}) ||
        !members.waitFor(u"ready"_s, 90000)) {
        std::printf("the other members did not get into the channel\n");
        return 1;
    }
    if (!client.start(u"--client"_s, {{u"url"_s, url},
                                      {u"voiceId"_s, channel->voiceId},
                                      {u"name"_s, clientName},
                                      {u"token"_s, clientToken},
                                      {u"tone"_s, kClientTone},
                                      {u"hear"_s, tones}}) ||
        !client.waitFor(u"hearing"_s, 90000)) {
        std::printf("the client does not hear all %d members\n", kOtherMembers);
        return 1;
    }
    client.send({{u"cmd"_s, u"quiet"_s}});
    if (!client.waitFor(u"quiet"_s, 10000))
        return 1;
    QTest::qWait(2000); // settle

    std::printf("CPU of one client in an %d-member voice channel, everyone talking, share of one "
                "core, %d windows of %d s\n",
                kOtherMembers + 1, windows, seconds);
    QList<double> shares;
    QHash<QString, double> byKind;
    for (int w = 0; w < windows; ++w) {
        const ThreadTimes before = threadTimes(client.pid());
        QTest::qWait(seconds * 1000);
        const ThreadTimes after = threadTimes(client.pid());
        double total = 0;
        for (auto it = after.seconds.cbegin(); it != after.seconds.cend(); ++it) {
            const double used = it.value() - before.seconds.value(it.key(), 0);
            total += used;
            byKind[after.kind.value(it.key())] += used;
        }
        shares.append(100 * total / seconds);
        std::printf("  window %d: %.1f %% (load average %s)\n", w + 1, shares.last(),
                    qPrintable(loadAverage()));
        std::fflush(stdout);
    }
    client.send({{u"cmd"_s, u"check"_s}});
    const auto check = client.waitFor(u"check"_s, 20000);
    const bool stillHearing = check && check->value(u"ok"_s).toBool();

    QList<QPair<double, QString>> kinds;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        kinds.append({it.value(), it.key()});
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    std::printf("  by thread (all windows): ");
    for (qsizetype i = 0; i < std::min<qsizetype>(kinds.size(), 10); ++i)
        std::printf("%s%s %.1f %%", i ? ", " : "", qPrintable(kinds[i].second),
                    100 * kinds[i].first / (seconds * windows));
    std::printf("\n");

    const double figure = median(shares);
    const bool ok = stillHearing && figure < kGoalPercent;
    std::printf("client CPU, median: %.1f %% of one core (goal: under %.0f %%) %s\n", figure,
                kGoalPercent, ok ? "ok" : "MISSED");
    if (!stillHearing)
        std::printf("the client no longer heard every member after the measurement\n");
    client.finish();
    members.finish();
    return ok ? 0 : 1;
}
