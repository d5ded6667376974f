// The workspace (its state, service client and realtime connection) against a hostile service,
// one mode at a time: list and version replies that never end or trickle in, realtime messages
// of 60 MB whole or in fragments, and a flood of 20,000 list-change notices. Each mode runs in
// a fresh process of its own, several times, modes taking turns; printed for each are the
// medians and spread of the process's peak memory, the longest stall of the interface thread
// (a 10 ms timer's lateness), the slowest pong to the service's ping and the pings left
// unanswered, with the mode's own figures, beside their goals. Exits 1 when a median misses a
// goal or a run did not come to its end.
//   hostile-service-bench [--runs N]        (5 runs by default)
//   hostile-service-bench --mode MODE       one run, figures on one line
#include "hostile_mode.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace {
struct Goal {
    QString figure;
    const char *label;
    double limit;      // a median at or above it misses (NaN: shown only)
    QString limitFrom; // or the mode's own figure of that name
};

// The goals of every mode, then those of some modes only.
std::vector<Goal> goalsOf(const QString &mode) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<Goal> goals{
        {QStringLiteral("peak_mb"), "peak memory (MB)", 200, {}},
        {QStringLiteral("stall_ms"), "longest interface stall (ms)", 100, {}},
        {QStringLiteral("pong_ms"), "slowest pong (ms)", hostile::pingTimeoutMs, {}},
        {QStringLiteral("unanswered"), "pings unanswered in time", 0, {}},
    };
    if (mode == u"version-trickle")
        goals.push_back({QStringLiteral("cut_s"), "cut after (s)", 8.5, {}});
    else if (mode == u"frame" || mode == u"fragments")
        goals.push_back({QStringLiteral("reconnect_ms"), "back after (ms)", none, {}});
    else if (mode == u"flood")
        goals.push_back({QStringLiteral("requests"), "list loads (GET)", none,
                         QStringLiteral("requests_goal")});
    if (mode != u"flood")
        goals.push_back({QStringLiteral("written_mb"), "sent before the cut (MB)", none, {}});
    return goals;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QMap<QString, double> parse(const QByteArray &output) {
    QMap<QString, double> figures;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &pair : line.mid(7).split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                figures.insert(QString::fromLatin1(pair.first(eq)), pair.mid(eq + 1).toDouble());
        }
    }
    return figures;
}

int runOne(const QString &mode) {
    const QMap<QString, double> figures = hostile::runMode(mode);
    if (figures.isEmpty()) {
        std::fprintf(stderr, "mode %s did not come to its end\n", qPrintable(mode));
        return 2;
    }
    QByteArray line = "RESULT";
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        line += ' ' + it.key().toLatin1() + '=' + QByteArray::number(it.value(), 'f', 3);
    std::printf("%s\n", line.constData());
    return 0;
}
} // namespace

int main(int argc, char *argv[]) {
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.value(0) == u"--mode") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return runOne(args.value(1));
    }
    QCoreApplication app(argc, argv);
    const int runs = args.value(0) == u"--runs" ? std::max(1, args.value(1).toInt()) : 5;

    QMap<QString, std::vector<QMap<QString, double>>> results;
    bool complete = true;
    for (int run = 0; run < runs; ++run) {
        for (const QString &mode : hostile::modes()) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--mode"), mode});
            const bool ended = child.waitForFinished(120000);
            const QMap<QString, double> figures = parse(child.readAllStandardOutput());
            if (!ended || child.exitCode() != 0 || figures.isEmpty()) {
                std::fprintf(stderr, "run %d of %s failed\n", run + 1, qPrintable(mode));
                complete = false;
                continue;
            }
            results[mode].push_back(figures);
        }
    }

    bool missed = !complete;
    std::printf("%d runs of each mode; median [min - max] and goal\n", runs);
    for (const QString &mode : hostile::modes()) {
        const auto &list = results.value(mode);
        std::printf("\n%s\n", qPrintable(mode));
        if (list.empty()) {
            std::printf("  no run came to its end\n");
            continue;
        }
        for (const Goal &goal : goalsOf(mode)) {
            std::vector<double> values, limits;
            for (const auto &figures : list) {
                values.push_back(figures.value(goal.figure));
                if (!goal.limitFrom.isEmpty())
                    limits.push_back(figures.value(goal.limitFrom));
            }
            const double m = median(values);
            const double limit = goal.limitFrom.isEmpty() ? goal.limit : median(limits);
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            QByteArray verdict;
            if (!std::isnan(limit)) {
                // None of the pings may go unanswered; every other figure stays under its goal.
                const bool none = goal.figure == u"unanswered";
                const bool ok = none ? m <= limit : m < limit;
                missed = missed || !ok;
                verdict =
                    (none ? QByteArray("goal 0") : "goal < " + QByteArray::number(limit, 'f', 1)) +
                    (ok ? "  ok" : "  MISSED");
            }
            std::printf("  %-30s %9.1f  [%8.1f - %8.1f]  %s\n", goal.label, m, *low, *high,
                        verdict.constData());
        }
    }
    return missed ? 1 : 0;
}
