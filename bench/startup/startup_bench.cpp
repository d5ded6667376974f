// Start-up cost of the client: time from process start to the first frame of the login
// screen, next to a minimal Qt Quick window of the same build, and the client's peak memory
// at the login screen. Both programs run alternately and the figures are medians, in two
// sets: on the offscreen platform, and on a private X server (Xvfb) with each program's
// default scene graph backend, where OpenGL is Mesa's software rasterizer as on virtual
// machines and remote desktops. Exits 1 when a goal is missed in either set. Each set also
// prints, for reference and against no goal, the first frame of a QML window with one line of
// text: what any QML login screen pays before its own content.
//   startup-bench <tavri-chat> <minimal-window> <minimal-qml-window> [runs]
#include "xvfb_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr double ratioGoal = 1.5;
constexpr double peakGoalMb = 60;

struct Run {
    double ms = -1;
    long long peakKb = -1;
};

Run launch(const QString &program, const QStringList &args, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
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
        if (line.startsWith("peak-kb ") && run.peakKb < 0)
            run.peakKb = line.mid(8).toLongLong();
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// One set: both programs alternately on the platform the environment names.
bool measure(const char *title, const QString &client, const QString &minimal,
             const QString &minimalQml, int runs, const QProcessEnvironment &env) {
    std::vector<double> clientMs, minimalMs, minimalQmlMs;
    long long peak = -1;
    for (int i = 0; i < runs; ++i) {
        const Run c = launch(client, {QStringLiteral("--quit-after-first-frame")}, env);
        const Run m = launch(minimal, {}, env);
        const Run q = launch(minimalQml, {}, env);
        if (c.ms > 0)
            clientMs.push_back(c.ms);
        if (m.ms > 0)
            minimalMs.push_back(m.ms);
        if (q.ms > 0)
            minimalQmlMs.push_back(q.ms);
        peak = std::max(peak, c.peakKb);
    }
    const double c = median(clientMs), m = median(minimalMs), q = median(minimalQmlMs);
    const double ratio = m > 0 && c > 0 ? c / m : -1;
    std::printf("%s\n", title);
    std::printf("  client first frame (median of %zu): %.1f ms\n", clientMs.size(), c);
    std::printf("  minimal Qt Quick window (median of %zu): %.1f ms\n", minimalMs.size(), m);
    std::printf("  ratio: %.2f (goal: at most %.1f)\n", ratio, ratioGoal);
    std::printf("  client peak memory at the login screen: %.1f MB (goal: under %.0f MB)\n",
                peak / 1024.0, peakGoalMb);
    std::printf("  for reference, a QML window with one line of text (median of %zu): %.1f ms, "
                "ratio %.2f\n",
                minimalQmlMs.size(), q, m > 0 && q > 0 ? q / m : -1);
    const bool met = int(clientMs.size()) == runs && int(minimalMs.size()) == runs && ratio > 0 &&
                     ratio <= ratioGoal && peak > 0 && peak < peakGoalMb * 1024;
    if (!met)
        std::printf("  GOAL MISSED\n");
    return met;
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s <tavri-chat> <minimal-window> <minimal-qml-window> [runs]\n",
                     argv[0]);
        return 2;
    }
    const QString client = QString::fromLocal8Bit(argv[1]);
    const QString minimal = QString::fromLocal8Bit(argv[2]);
    const QString minimalQml = QString::fromLocal8Bit(argv[3]);
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;

    // Nothing of the caller's choice of platform or renderer reaches the programs.
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "QSG_RHI_BACKEND",
                             "TAVRI_QUICK_BACKEND", "LIBGL_ALWAYS_SOFTWARE", "DISPLAY"})
        base.remove(QString::fromLatin1(name));

    QProcessEnvironment offscreen = base;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    bool met = measure("offscreen platform:", client, minimal, minimalQml, runs, offscreen);

    XvfbServer server;
    std::string error;
    if (!XvfbServer::installed() || !server.start(error)) {
        std::printf("X11 (Xvfb): cannot run (%s)\nGOAL MISSED\n",
                    error.empty() ? "Xvfb is not installed" : error.c_str());
        return 1;
    }
    QProcessEnvironment x11 = base;
    x11.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    x11.insert(QStringLiteral("DISPLAY"), QString::fromStdString(server.display()));
    met = measure("X11 (Xvfb), each program's default backend:", client, minimal, minimalQml, runs,
                  x11) &&
          met;
    if (!met)
        std::printf("GOAL MISSED\n");
    return met ? 0 : 1;
}
