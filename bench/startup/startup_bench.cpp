// Start-up cost of the client: time from process start to the first frame of the login
// screen, next to a minimal Qt Quick window of the same build, and the client's peak memory
// at the login screen. Runs both alternately and prints medians.
//   startup-bench <tavri-chat> <minimal-window> [runs]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
struct Run {
    double ms = -1;
    long long peakKb = -1;
};

Run launch(const QString &program, const QStringList &args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    Run run;
    QByteArray out;
    while (process.waitForReadyRead(20000)) {
        out += process.readAllStandardOutput();
        if (run.ms < 0 && out.contains("first-frame"))
            run.ms = clock.nsecsElapsed() / 1e6;
        if (out.contains("peak-kb") || out.contains("first-frame\n"))
            break;
    }
    process.waitForFinished(20000);
    out += process.readAllStandardOutput();
    for (const auto &line : out.split('\n'))
        if (line.startsWith("peak-kb "))
            run.peakKb = line.mid(8).toLongLong();
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <tavri-chat> <minimal-window> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    std::vector<double> client, minimal;
    long long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const Run c =
            launch(QString::fromLocal8Bit(argv[1]), {QStringLiteral("--quit-after-first-frame")});
        const Run m = launch(QString::fromLocal8Bit(argv[2]), {});
        if (c.ms > 0)
            client.push_back(c.ms);
        if (m.ms > 0)
            minimal.push_back(m.ms);
        peak = std::max(peak, c.peakKb);
    }
    const double c = median(client), m = median(minimal);
    std::printf("client first frame (median of %zu): %.1f ms\n", client.size(), c);
    std::printf("minimal Qt Quick window (median of %zu): %.1f ms\n", minimal.size(), m);
    std::printf("ratio: %.2f (goal: at most 1.3)\n", m > 0 ? c / m : -1.0);
    std::printf("client peak memory at the login screen: %.1f MB (goal: under 80 MB)\n",
                peak / 1024.0);
    const bool met = m > 0 && c / m <= 1.3 && peak < 80 * 1024;
    if (!met)
        std::printf("GOAL MISSED\n");
    return met ? 0 : 1;
}
