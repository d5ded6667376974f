// Realtime delivery benchmark. A socket.io 4 server (emitter.js) sends 1,000 timestamped events a
// second for 10 s to two clients at once: ours, in this process, and the npm socket.io-client in
// a Node process (js_client.js). Both measure the delay from the server's send to their handler
// on the same monotonic clock. Prints p50/p99/max latency and the events lost. Loopback only.
//   realtime_bench [RATE [SECONDS]]

#include "session/realtime/socket_io_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

double nowUs() {
    using namespace std::chrono;
    // steady_clock and Node's process.hrtime both read CLOCK_MONOTONIC on Linux.
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// The values arrive unsorted, despite the name, and are sorted in this copy. The rank is rounded
// up: 10,000 values and p 0.5 give rank 5,000, index 4,999. The lower bound of 0 covers a p of 0,
// and an empty list gives 0.
double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = qsizetype(std::ceil(p * double(sorted.size()))) - 1;
    return sorted[size_t(std::max<qsizetype>(0, rank))];
}

// A sent count of -1 means that no total has been reported yet; main replaces it before printing.
struct Figures {
    qint64 sent = -1;
    qint64 received = 0;
    double p50Us = 0, p99Us = 0, maxUs = 0;
};

void printRow(const char *name, const Figures &f) {
    std::printf("%-28s %9lld %9lld %8lld %9.3f %9.3f %9.3f\n", name, f.sent, f.received,
                f.sent - f.received, f.p50Us / 1000, f.p99Us / 1000, f.maxUs / 1000);
}

// The environment variable takes precedence over the path compiled in.
QString sourceDir() {
    const QString fromEnv = qEnvironmentVariable("TAVRI_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(TAVRI_SOURCE_DIR_FALLBACK) : fromEnv;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rate = args.size() > 1 ? args.at(1).toInt() : 1000;
    const int seconds = args.size() > 2 ? args.at(2).toInt() : 10;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QDir root(sourceDir());
    const QString benchDir = root.filePath(QStringLiteral("bench/realtime"));
    // Arguments that are not numbers convert to 0 and are rejected here too. Missing prerequisites
    // exit with 2, a failed start of the emitter with 1.
    if (node.isEmpty() || rate <= 0 || seconds <= 0 ||
        !QFileInfo::exists(
            root.filePath(QStringLiteral("service/node_modules/socket.io-client")))) {
        std::fprintf(stderr, "needs node, service/node_modules (npm ci in service/) and a positive "
                             "rate and duration\n");
        return 2;
    }

    QProcess emitter;
    emitter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    emitter.start(node, {QDir(benchDir).filePath(QStringLiteral("emitter.js")),
                         QString::number(rate), QString::number(seconds), QStringLiteral("2")});
    // The emitter's first line doubles as its ready signal, so neither client is started before
    // the server is listening.
    if (!emitter.waitForStarted() || !emitter.waitForReadyRead(30000) || !emitter.canReadLine()) {
        std::fprintf(stderr, "the emitter did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(emitter.readLine()).trimmed();
    // Everything after the first space is the address; the word before it is checked on the next
    // line.
    const QUrl url(line.section(u' ', 1));
    if (!line.startsWith(u"listening ") || !url.isValid()) {
        std::fprintf(stderr, "unexpected emitter output: %s\n", qPrintable(line));
        return 1;
    }

    // Widened before multiplying, so a high rate over a long run does not overflow int.
    const qint64 total = qint64(rate) * seconds;
    Figures ours;
    std::vector<double> latencies;
    // Reserved up front so that growing the list does not add delay inside the tick handler.
    latencies.reserve(size_t(total));
    std::vector<bool> seen(size_t(total), false);
    qint64 outOfOrder = 0, lastSeq = -1;
    bool oursDone = false;

    SocketIoClient client(url, QJsonObject{{"role", "tavri"}});
    client.on(QStringLiteral("tick"), [&](const QJsonValue &tick) {
        // The clock is read first, so the bookkeeping below is not counted as delivery time.
        const double latency = nowUs() - tick[u"t"].toDouble();
        const qint64 seq = tick[u"seq"].toInteger(-1);
        // A missing sequence number reads as -1 and is dropped, as is one outside the expected
        // range; this also keeps the index into the seen list valid.
        if (seq < 0 || seq >= total)
            return;
        latencies.push_back(latency);
        // A repeated event adds a latency sample but is counted as received once, so duplicates
        // cannot hide losses.
        if (!seen[size_t(seq)]) {
            seen[size_t(seq)] = true;
            ++ours.received;
        }
        // Compares with the event just before it, not the highest so far: 5, 7, 6, 8 counts one,
        // for the 6.
        if (seq < lastSeq)
            ++outOfOrder;
        lastSeq = seq;
    });
    client.on(QStringLiteral("done"), [&](const QJsonValue &done) {
        ours.sent = done[u"sent"].toInteger(-1);
        oursDone = true;
    });

    QProcess js;
    js.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    js.start(node, {QDir(benchDir).filePath(QStringLiteral("js_client.js")), url.toString()});

    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Both ends are needed: our client must have had the server's final event, and the Node
        // process must have exited so that its output is complete.
        if (oursDone && js.state() == QProcess::NotRunning)
            loop.quit();
    });
    check.start(50);
    // Allows a minute beyond the sending time. A timeout only ends the wait; whatever has arrived
    // is still evaluated and printed.
    QTimer::singleShot((seconds + 60) * 1000, &loop, [&] {
        std::fprintf(stderr, "timed out\n");
        loop.quit();
    });
    std::printf("realtime delivery: %d events/s for %d s over loopback, one socket.io 4 server "
                "feeding both clients\n",
                rate, seconds);
    std::fflush(stdout);
    loop.exec();
    client.disconnect();

    ours.p50Us = percentile(latencies, 0.5);
    ours.p99Us = percentile(latencies, 0.99);
    ours.maxUs = percentile(latencies, 1.0);
    // Without the final event the requested total stands in, so everything that did not arrive is
    // shown as lost.
    if (ours.sent < 0)
        ours.sent = total;

    Figures theirs;
    // Output that is empty or not a JSON object parses to an empty object. The row is then marked
    // as having no result and shows the whole total as lost.
    const QJsonObject result =
        QJsonDocument::fromJson(js.readAllStandardOutput().trimmed()).object();
    if (!result.isEmpty()) {
        theirs.sent = result.value(u"sent").toInteger();
        theirs.received = result.value(u"received").toInteger();
        theirs.p50Us = result.value(u"p50Us").toDouble();
        theirs.p99Us = result.value(u"p99Us").toDouble();
        theirs.maxUs = result.value(u"maxUs").toDouble();
    } else {
        theirs.sent = total;
    }

    std::printf("%-28s %9s %9s %8s %9s %9s %9s\n", "client", "sent", "received", "lost", "p50 ms",
                "p99 ms", "max ms");
    printRow("tavri SocketIoClient (Qt)", ours);
    printRow(result.isEmpty() ? "socket.io-client (no result)" : "socket.io-client (Node)", theirs);
    std::printf("out-of-order deliveries to tavri: %lld\n", outOfOrder);

    // The wait above does not cover the emitter, and after a timeout the Node client may be
    // running too. Both are ended here, before their QProcess objects are destroyed.
    js.kill();
    js.waitForFinished(5000);
    emitter.kill();
    emitter.waitForFinished(5000);
    return 0;
}
