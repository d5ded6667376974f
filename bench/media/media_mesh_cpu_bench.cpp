// CPU of one client in a mesh with 1, 4 and 8 remote peers, everyone talking. The remote
// peers run in a child process (one engine each), so only the client's own work is
// measured; signalling travels as JSON lines over the child's stdin and stdout.
#include "bench_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <thread>
#include <unistd.h>

using namespace mediabench;

namespace {

// The capture figure comes from counters that advance in clock ticks: at 100 ticks a second, one
// tick over 10 s is 0.1 % of a core. A shorter window makes that figure coarser.
constexpr int kMeasureSeconds = 10;

// Compact JSON escapes the line breaks inside strings, such as those of an SDP, so the one raw
// newline ends the message. The readers on both sides of the pipe depend on that.
QByteArray line(const QJsonObject &message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// Unset optionals are left out rather than sent as empty values, so candidateFrom can restore them
// as nullopt; an index of 0 is a real media line and must stay distinct from no index.
QJsonObject candidateMessage(int peer, const IceCandidate &candidate) {
    QJsonObject message{{"peer", peer}, {"type", "candidate"}, {"candidate", candidate.candidate}};
    if (candidate.sdpMid)
        message.insert("mid", *candidate.sdpMid);
    if (candidate.sdpMLineIndex)
        message.insert("index", *candidate.sdpMLineIndex);
    return message;
}

IceCandidate candidateFrom(const QJsonObject &message) {
    IceCandidate candidate{message.value("candidate").toString(), std::nullopt, std::nullopt};
    if (message.contains("mid"))
        candidate.sdpMid = message.value("mid").toString();
    if (message.contains("index"))
        candidate.sdpMLineIndex = message.value("index").toInt();
    return candidate;
}

// Callers drop the returned task, so the coroutine may outlive the call: both parameters are held
// by value, and the QPointer turns null if the connection is deleted first. The candidate is then
// ignored.
QCoro::Task<> addCandidate(QPointer<PeerConnection> connection, IceCandidate candidate) {
    if (connection)
        co_await connection->addIceCandidate(candidate);
}

// ---- the remote side: one engine per peer, answering the client's offers ----

QCoro::Task<> answer(MediaEngine *engine, MediaStream *microphone, int peer, QString sdp,
                     QHash<int, QPointer<PeerConnection>> *connections) {
    PeerConnection *connection = co_await engine->createPeerConnection();
    // Registered before the descriptions are exchanged, so that candidates handled while the
    // awaits below are suspended already find the connection.
    connections->insert(peer, connection);
    QObject::connect(connection, &PeerConnection::iceCandidate, [peer](const IceCandidate &c) {
        std::fputs(line(candidateMessage(peer, c)).constData(), stdout);
        // A piped stdout is block-buffered; without the flush the client would wait for lines
        // still sitting in this process.
        std::fflush(stdout);
    });
    // Added before createAnswer so that the answer can offer this peer's audio. The client
    // measures only once it has seen one track per peer.
    co_await connection->addTrack(microphone->audioTracks().value(0), microphone);
    // Named: GCC 12 mishandles temporaries inside co_await expressions.
    const SessionDescription offered{QStringLiteral("offer"), sdp};
    // The offer has to be applied before an answer can be created, and the answer is sent only
    // after it has become the local description.
    co_await connection->setRemoteDescription(offered);
    const SessionDescription reply = co_await connection->createAnswer();
    co_await connection->setLocalDescription(reply);
    std::fputs(line({{"peer", peer}, {"type", "answer"}, {"sdp", reply.sdp}}).constData(), stdout);
    std::fflush(stdout);
}

int remoteMain(QCoreApplication &app, int peers) {
    std::vector<std::unique_ptr<GstMediaEngine>> engines;
    QList<MediaStream *> microphones;
    for (int i = 0; i < peers; ++i) {
        // Each peer gets its own engine and its own tone: synthetic-tone-300 for peer 0, up to
        // synthetic-tone-720 for peer 7.
        engines.push_back(std::make_unique<GstMediaEngine>(loopbackConfig()));
        microphones.append(run(engines.back()->getUserMedia(
            captureOf(QStringLiteral("synthetic-tone-%1").arg(300 + 60 * i)))));
    }
    QHash<int, QPointer<PeerConnection>> connections;
    // Runs on the main thread. The coroutines are started and not awaited: each runs to its first
    // suspension here and continues from the event loop, so several peers can negotiate at once.
    const std::function<void(const QJsonObject &)> handle = [&](const QJsonObject &message) {
        const int peer = message.value("peer").toInt();
        if (message.value("type") == QLatin1String("offer") && peer < peers)
            answer(engines[peer].get(), microphones[peer], peer, message.value("sdp").toString(),
                   &connections);
        else if (message.value("type") == QLatin1String("candidate"))
            addCandidate(connections.value(peer), candidateFrom(message));
    };
    // Lines from the client are read on a thread of their own and handled on this one.
    std::thread reader([&app, &handle] {
        std::string text;
        // Blocks until a line arrives and ends at end of input, which is how the client tells this
        // process to stop.
        while (std::getline(std::cin, text)) {
            const QJsonObject message =
                QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
            // The application object lives on the main thread, so the call is queued there. The
            // message is copied into the call; the handler is only referenced, and it outlives
            // this thread because of the join below.
            QMetaObject::invokeMethod(&app, [message, &handle] { handle(message); });
        }
        // Queued behind the messages posted before it, so those are handled before the loop quits.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    // The loop normally ends because the reader posted the quit as its last act, so this returns
    // at once. Destroying a thread that is still joinable would terminate the process.
    reader.join();
    return 0;
}

// ---- the client: one engine, one microphone, a connection to every remote peer ----

double processCpuSeconds() {
    timespec now{};
    // Counts user and system time of all threads in this process but not of the child, so the
    // result can grow faster than wall time when several cores are busy.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CPU seconds of the threads whose name starts with the prefix (the capture's streaming
// thread runs source, processing and encoder).
double threadCpuSeconds(const QString &prefix) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The comm file holds the thread's name. A thread that ended after the directory was
        // listed fails to open and is skipped.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix.toUtf8()))
            continue;
        QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The name in stat stands in parentheses and may itself contain spaces or parentheses, so
        // splitting starts after the last one. Index 0 is then the state, the third field of the
        // line, and indexes 11 and 12 are fields 14 and 15, user and system ticks. With 100 ticks
        // a second, 150 and 50 ticks give 2 s.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += double(fields[11].toLongLong() + fields[12].toLongLong()) /
                     double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// Both values are CPU seconds per second of wall time: 1.0 is one core fully used, and clientShare
// can exceed it.
struct Figures {
    double clientShare = 0;
    double captureShare = 0;
};

// The raw pointers are sound because measure runs this task to its end while both objects are
// alive.
QCoro::Task<> offer(PeerConnection *connection, int peer, QProcess *remote) {
    const SessionDescription description = co_await connection->createOffer();
    co_await connection->setLocalDescription(description);
    remote->write(line({{"peer", peer}, {"type", "offer"}, {"sdp", description.sdp}}));
}

// Gives nullopt when the child does not start within 5 s or the mesh is not complete within 60 s;
// main ends the benchmark on either.
std::optional<Figures> measure(int peers) {
    QProcess remote;
    remote.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same executable again; main recognises the --remote argument and runs remoteMain
    // instead of measuring.
    remote.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--remote"), QString::number(peers)});
    if (!remote.waitForStarted(5000))
        return std::nullopt;

    GstMediaEngine engine(loopbackConfig());
    MediaStream *microphone =
        run(engine.getUserMedia(captureOf(QStringLiteral("synthetic-tone-440"))));
    QList<QPointer<PeerConnection>> connections;
    int tracks = 0;
    for (int i = 0; i < peers; ++i) {
        PeerConnection *connection = run(engine.createPeerConnection());
        connections.append(connection);
        QObject::connect(connection, &PeerConnection::track, [&tracks] { ++tracks; });
        QObject::connect(
            connection, &PeerConnection::iceCandidate,
            [i, &remote](const IceCandidate &c) { remote.write(line(candidateMessage(i, c))); });
        run(connection->addTrack(microphone->audioTracks().value(0), microphone));
        run(offer(connection, i, &remote));
    }
    QObject::connect(&remote, &QProcess::readyReadStandardOutput, [&] {
        // One signal may bring several lines or part of one. Complete lines are drained here; a
        // partial one stays buffered until its rest arrives.
        while (remote.canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(remote.readLine()).object();
            // An index outside the list yields a null pointer, and the message is skipped.
            PeerConnection *connection = connections.value(message.value("peer").toInt());
            if (!connection)
                continue;
            // The lambda captures nothing and takes its values as parameters, because those are
            // kept in the coroutine's frame while captures would die with the lambda at the end of
            // this statement.
            if (message.value("type") == QLatin1String("answer"))
                [](QPointer<PeerConnection> c, QString sdp) -> QCoro::Task<> {
                    const SessionDescription answered{QStringLiteral("answer"), sdp};
                    if (c)
                        co_await c->setRemoteDescription(answered);
                }(connection, message.value("sdp").toString());
            else if (message.value("type") == QLatin1String("candidate"))
                addCandidate(connection, candidateFrom(message));
        }
    });
    const bool connected = QTest::qWaitFor(
        [&] {
            // Both conditions matter: a connected transport alone does not show that the peer's
            // audio track has arrived. The wait keeps the event loop running, so signalling goes
            // on meanwhile.
            return tracks == peers &&
                   std::all_of(connections.cbegin(), connections.cend(), [](const auto &c) {
                       return c && c->connectionState() == PeerConnection::State::Connected;
                   });
        },
        60000);
    std::optional<Figures> figures;
    if (connected) {
        // Keeps the CPU spent on setting up the connections out of the measured window.
        QTest::qWait(2000); // settle
        const double cpuBefore = processCpuSeconds();
        const double captureBefore = threadCpuSeconds(QStringLiteral("mic"));
        QTest::qWait(kMeasureSeconds * 1000);
        // For example, 3.2 CPU seconds used within the 10 s window give a share of 0.32, printed
        // as 32.0 %.
        figures =
            Figures{(processCpuSeconds() - cpuBefore) / kMeasureSeconds,
                    (threadCpuSeconds(QStringLiteral("mic")) - captureBefore) / kMeasureSeconds};
    }
    // Runs after a failed connection too, so the child is told to stop in either case.
    for (const auto &connection : std::as_const(connections))
        if (connection)
            run(connection->close());
    run(microphone->release());
    // Closing the pipe gives the child's reader its end of input, which makes the child quit by
    // itself; the kill is for one that has not done so after 10 s.
    remote.closeWriteChannel();
    if (!remote.waitForFinished(10000))
        remote.kill();
    return figures;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--remote")
        return remoteMain(app, std::atoi(argv[2]));

    std::printf("CPU of one client, share of one core, %d s per figure, everyone talking\n",
                kMeasureSeconds);
    // The peer counts may be given on the command line; 1, 4 and 8 by default.
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(std::atoi(argv[i]));
    if (counts.isEmpty())
        counts = {1, 4, 8};
    std::optional<Figures> single;
    for (int peers : std::as_const(counts)) {
        const auto figures = measure(peers);
        if (!figures) {
            std::printf("%d peers: the mesh did not connect\n", peers);
            return 1;
        }
        // The baseline for the per-peer cost exists only once a count of 1 has been measured, so
        // with counts given as 4 1 the row for 4 shows no such cost.
        if (peers == 1)
            single = figures;
        std::printf("%d peer%s: client %.1f %%, capture + processing + encoder thread %.1f %%",
                    peers, peers == 1 ? "" : "s", 100 * figures->clientShare,
                    100 * figures->captureShare);
        // For example, 12 % with one peer and 33 % with eight give (33 - 12) / 7 = 3.00 % per
        // added peer.
        if (peers > 1 && single)
            std::printf(", per added peer %.2f %%",
                        100 * (figures->clientShare - single->clientShare) / (peers - 1));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
