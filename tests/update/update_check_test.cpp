// The update check against a scripted service: silent failures, the offer, the download with
// its progress and failures, and the hand-over to the updater.
#include "flag_window_facility.h"
#include "session/service_client.h"
#include "stub_http_server.h"
#include "ui/dialog_broker.h"
#include "update/update_check.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Starts programs on paper only.
class RecordingLauncher final : public ProcessLauncher {
public:
    // Notes the program and its arguments as one list, program first, so a test can compare a
    // whole command line at once. The call is recorded even when `starts` is false and the answer
    // is a failure.
    bool startDetached(const QString &program, const QStringList &arguments) override {
        started << (QStringList{program} + arguments);
        return starts;
    }
    // Returns to its caller, unlike a real exit, so a test can still look at the state afterwards.
    // An empty `exitCode` means that no exit was asked for.
    void exitNow(int code) override { exitCode = code; }

    bool starts = true;
    QList<QStringList> started;
    std::optional<int> exitCode;
};

// Answers each request with `reply` as it stands and closes the connection.
class RawServer : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, and url() reads the chosen one back, so servers of
    // different tests cannot collide.
    explicit RawServer(QByteArray reply) : _reply(std::move(reply)) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // The socket is also the context object, so this connection ends with it. The reply
            // waits for the blank line that closes the request's headers.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++served;
                socket->write(_reply);
                // Closes only after the pending bytes are written, so the whole reply goes out.
                // The close is itself part of the reply: it ends a body without a length, and it
                // cuts short one whose Content-Length promises more.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/a.zip").arg(serverPort())); }
    // Downloads from this server do not show in the stub's `requests`, so they are counted here.
    int served = 0;

private:
    QByteArray _reply;
};

// A reply of `body` without a length: it ends when the connection closes.
QByteArray unsized(const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

// Each case builds its own Setup, queues the service's replies, starts the check, answers the
// dialog if one is asked for, and waits for `done` before it looks at the outcome. Nothing is
// shared between cases, as the archive, the toasts and the recorded launches all live in the
// Setup.
class UpdateCheckTest : public QObject {
    Q_OBJECT

    struct Setup : UpdateHost {
        // The order of these members matters: the service is built from the stub's address, the
        // check from the service, the dialogs and this host, and the spy from the dialogs.
        // Destruction runs the other way, so the check goes before what it refers to.
        StubHttpServer stub;
        QTemporaryDir dir;
        ServiceClient service{stub.url()};
        DialogBroker dialogs;
        QStringList toasts;
        RecordingLauncher launcher;
        FlagWindowFacility window;
        UpdateCheck check{service, dialogs, *this, nullptr};
        QSignalSpy asked{&dialogs, &DialogBroker::dialogRequested};
        // Set when the check's coroutine has run to its end, whichever way it ended.
        bool done = false;

        // The prefix puts `ok` into the recorded text, so comparing one string covers both the
        // wording and the kind of toast.
        void updateToast(const QString &text, bool ok) override {
            toasts << (ok ? QStringLiteral("ok: ") : QStringLiteral("error: ")) + text;
        }

        // Without `withUpdater` the paths are the same but no file stands at the updater's. An
        // empty file is enough otherwise, since the recording launcher never runs it.
        explicit Setup(bool withUpdater = true) {
            stub.scriptsVersion = true;
            const UpdatePaths paths{dir.path(), dir.filePath("updater/updater"),
                                    dir.filePath("tavri-chat"), dir.filePath("update.zip")};
            if (withUpdater) {
                // The folder has to come first: opening a QFile for writing creates the file but
                // not its directory.
                QDir(dir.path()).mkpath("updater");
                QFile updater(paths.updater);
                updater.open(QIODevice::WriteOnly);
            }
            check.setPaths(paths);
            check.setLauncher(&launcher);
            check.setWindow(&window);
            // Fixed, so that the offered 1.0.1 is newer and the row with 1.0.0 is the same
            // version.
            check.setRunningVersion("1.0.0");
        }
        void startCheck() {
            // The Setup is passed as a parameter and not captured: a coroutine keeps its
            // parameters in its own frame, while captures would die with this temporary lambda at
            // the first suspension. The task is not waited for, so the test goes on and can answer
            // the dialog the check is suspended on.
            [](Setup &s) -> QCoro::Task<> {
                co_await s.check._checkForUpdate();
                s.done = true;
            }(*this);
        }
        // Queues the service's answer to the version request. Replies are taken in order, so a
        // test that also serves the archive from the stub queues it after this. The blanks around
        // the version and the notes are there to be trimmed by the check.
        void offer(const QByteArray &url = {}) {
            const QByteArray address =
                url.isEmpty() ? stub.url().toString().toUtf8() + "/files/tavri.zip" : url;
            stub.enqueue(200, "{\"version\":\" 1.0.1 \",\"downloadUrl\":\"" + address +
                                  "\",\"releaseNotes\":\"  Yenilikler  \"}");
        }
    };

private slots:
    void silentWhenNothingToOffer_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 500 << QByteArray("{\"version\":\"9\"}");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("not an object") << 200 << QByteArray("[]");
        QTest::newRow("no version") << 200 << QByteArray("{\"downloadUrl\":\"http://x/a.zip\"}");
        QTest::newRow("blank version")
            << 200 << QByteArray("{\"version\":\"  \",\"downloadUrl\":\"http://x/a.zip\"}");
        QTest::newRow("no download address") << 200 << QByteArray("{\"version\":\"2.0\"}");
        QTest::newRow("version not a text")
            << 200 << QByteArray("{\"version\":2,\"downloadUrl\":\"http://x/a.zip\"}");
        // The version is newer and an address is given, so only the number in place of the notes
        // is left to silence the offer.
        QTest::newRow("notes not a text")
            << 200
            << QByteArray("{\"version\":\"2.0\",\"downloadUrl\":\"http://x\",\"releaseNotes\":1}");
        QTest::newRow("same version")
            << 200 << QByteArray("{\"version\":\"1.0.0\",\"downloadUrl\":\"http://x/a.zip\"}");
    }
    void silentWhenNothingToOffer() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        Setup s;
        s.stub.enqueue(status, body);
        s.startCheck();
        // Waiting for the end comes first: a missing dialog or toast proves nothing while the
        // check is still running.
        QTRY_VERIFY(s.done);
        QCOMPARE(s.asked.size(), 0);
        QVERIFY(s.toasts.isEmpty());
        QCOMPARE(s.stub.requests.size(), 1);
        QCOMPARE(s.stub.requests[0].path, QByteArray("/version"));
        // The version is asked for without credentials.
        QVERIFY(!s.stub.requests[0].headers.contains("authorization"));
    }

    // A service that never answers: the check gives up at its time limit.
    void silentWhenTheServiceDoesNotAnswer() {
        Setup s;
        s.stub.enqueue(StubHttpServer::Reply{200, "{\"version\":\"9\"}", "application/json", true});
        s.startCheck();
        // Longer than the five seconds QTRY_VERIFY waits by default, to leave room for the check's
        // own time limit to run out.
        QTRY_VERIFY_WITH_TIMEOUT(s.done, 30000);
        QCOMPARE(s.asked.size(), 0);
        QVERIFY(s.toasts.isEmpty());
    }

    void declinedOfferDownloadsNothing() {
        Setup s;
        s.offer();
        s.startCheck();
        // The check is suspended on its dialog here, and there is nothing to resolve until the
        // request has arrived.
        QTRY_COMPARE(s.asked.size(), 1);
        QCOMPARE(s.asked[0][0].toString(), "update");
        const QVariantMap args = s.asked[0][1].toMap();
        QCOMPARE(args.value("version").toString(), "1.0.1");
        QCOMPARE(args.value("current").toString(), "1.0.0");
        QCOMPARE(args.value("notes").toString(), "Yenilikler");
        s.dialogs.resolveDialog({{"accepted", false}});
        QTRY_VERIFY(s.done);
        // The one request is the version's; a download would have been a second.
        QCOMPARE(s.stub.requests.size(), 1);
        QVERIFY(s.launcher.started.isEmpty());
    }

    void acceptedOfferDownloadsAndHandsOver() {
        Setup s;
        s.offer();
        const QByteArray archive(300000, 'z');
        s.stub.enqueue(200, archive, "application/zip");
        QList<QVariant> progress;
        // Connected before the check starts, so no change is missed. The signal is used without a
        // value, so the handler reads the property at that moment.
        connect(&s.check, &UpdateCheck::progressChanged, this,
                [&] { progress << s.check.progress(); });
        // Keeps every change in order, so the comparison below also fails if the state flips more
        // than once.
        QList<bool> downloading;
        connect(&s.check, &UpdateCheck::downloadingChanged, this,
                [&] { downloading << s.check.downloading(); });
        s.startCheck();
        QTRY_COMPARE(s.asked.size(), 1);
        s.dialogs.resolveDialog({{"accepted", true}});
        QTRY_VERIFY(s.done);
        // The dialog opened for the download and closed before the hand-over.
        QCOMPARE(downloading, QList<bool>({true, false}));
        QCOMPARE(s.stub.requests[1].path, QByteArray("/files/tavri.zip"));
        QVERIFY(!progress.isEmpty());
        QVERIFY(progress.contains(QVariant(1.0)));
        QVERIFY(!s.check.downloading());
        QFile written(s.dir.filePath("update.zip"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), archive);
        QCOMPARE(s.launcher.started.size(), 1);
        // The launcher records the program first; then come the updater's arguments in the order
        // it takes them: archive, client, installation folder.
        QCOMPARE(s.launcher.started[0],
                 QStringList({s.dir.filePath("updater/updater"), s.dir.filePath("update.zip"),
                              s.dir.filePath("tavri-chat"), s.dir.path()}));
        QVERIFY(!s.window.prevented);
        // An empty optional does not equal 0, so this also proves that the exit was asked for.
        QCOMPARE(s.launcher.exitCode, 0);
        QVERIFY(s.toasts.isEmpty());
    }

    void unknownSizeShowsNoPercentage() {
        Setup s;
        // No Content-Length, so the total is unknown and no fraction can be worked out; the
        // closing connection alone marks the end of the 200000 bytes.
        RawServer files(unsized(QByteArray(200000, 'u')));
        s.offer(files.url().toString().toUtf8());
        QStringList texts;
        connect(&s.check, &UpdateCheck::progressChanged, this,
                [&] { texts << s.check.progressText(); });
        s.startCheck();
        QTRY_COMPARE(s.asked.size(), 1);
        s.dialogs.resolveDialog({{"accepted", true}});
        QTRY_VERIFY(s.done);
        QCOMPARE(QFileInfo(s.dir.filePath("update.zip")).size(), 200000);
        // This is the text that progressTextOf gives for a progress without a value.
        for (const auto &text : texts)
            QCOMPARE(text, "Başlatılıyor...");
        QCOMPARE(s.launcher.started.size(), 1);
    }

    void failuresEndInTheirToast_data() {
        QTest::addColumn<bool>("withUpdater");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("requests");
        // One request only: the updater is looked for before the download, so nothing is fetched
        // that could not be installed.
        QTest::newRow("no updater")
            << false << 200 << true << "error: updater.exe bulunamadı, güncelleme yapılamıyor" << 1;
        QTest::newRow("not found") << true << 404 << true << "error: Güncelleme indirilemedi" << 2;
        QTest::newRow("updater does not start")
            << true << 200 << false << "error: Güncelleyici başlatılamadı" << 2;
    }
    void failuresEndInTheirToast() {
        QFETCH(bool, withUpdater);
        QFETCH(int, status);
        QFETCH(bool, starts);
        QFETCH(QString, toast);
        QFETCH(int, requests);
        Setup s(withUpdater);
        s.launcher.starts = starts;
        s.offer();
        // Queued in every row; where the updater is missing it is never asked for, which the
        // request count of 1 shows.
        s.stub.enqueue(status, "archive", "application/zip");
        s.startCheck();
        QTRY_COMPARE(s.asked.size(), 1);
        s.dialogs.resolveDialog({{"accepted", true}});
        QTRY_VERIFY(s.done);
        QCOMPARE(s.toasts, QStringList{toast});
        QCOMPARE(s.stub.requests.size(), requests);
        QVERIFY(!s.check.downloading());
        // After any of these failures the application stays: no exit is asked for, and the
        // window's flag remains set, where a successful hand-over clears it.
        QVERIFY(!s.launcher.exitCode);
        QVERIFY(s.window.prevented);
    }

    // A download that fails leaves no archive behind, and one from an earlier download as it
    // was: neither an error page nor the start of a reply cut short is taken for the archive.
    void failedDownloadLeavesNoArchive_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("earlier");
        // The length matches the 12 bytes of the body, so the reply is complete and only its
        // status tells of the failure.
        const QByteArray refused = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                   "Content-Length: 12\r\nConnection: close\r\n\r\n<h1>Yok</h1>";
        // The opposite case: the status is a success, but 5000 of the promised 100000 bytes
        // arrive, so only the length gives it away.
        const QByteArray cutShort = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n"
                                    "Connection: close\r\n\r\n" +
                                    QByteArray(5000, 'c');
        QTest::newRow("refused") << refused << false;
        QTest::newRow("refused, earlier archive") << refused << true;
        QTest::newRow("cut short") << cutShort << false;
        QTest::newRow("cut short, earlier archive") << cutShort << true;
    }
    void failedDownloadLeavesNoArchive() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, earlier);
        Setup s;
        RawServer files(reply);
        // Differs from both replies in length and content, so an overwritten, shortened or
        // extended archive would show.
        const QByteArray earlierArchive(70000, 'e');
        if (earlier) {
            QFile file(s.dir.filePath("update.zip"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlierArchive);
        }
        s.offer(files.url().toString().toUtf8());
        s.startCheck();
        QTRY_COMPARE(s.asked.size(), 1);
        s.dialogs.resolveDialog({{"accepted", true}});
        QTRY_VERIFY(s.done);
        // Proves that the failure came from this reply, and that the download was not tried a
        // second time.
        QCOMPARE(files.served, 1);
        QCOMPARE(s.toasts, QStringList{"error: Güncelleme indirilemedi"});
        QVERIFY(s.launcher.started.isEmpty());
        // Nothing written aside stays either.
        const QStringList left = QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden);
        // Hidden files are listed too, so a partial file under a dotted name would be found. The
        // updater sits in a subfolder and does not appear.
        QCOMPARE(left, earlier ? QStringList{"update.zip"} : QStringList());
        if (earlier) {
            QFile file(s.dir.filePath("update.zip"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlierArchive);
        }
    }

    // The fraction is multiplied by 100 and rounded to the nearest whole number, halves upwards:
    // 0.425 gives 42.5 and so %43, while 0.0049 gives 0.49 and so %0. A QVariant column is used
    // because it can also hold no value at all.
    void progressTexts_data() {
        QTest::addColumn<QVariant>("progress");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << QVariant() << "Başlatılıyor...";
        QTest::newRow("nothing yet") << QVariant(0.0) << "%0";
        QTest::newRow("a half percent rounds up") << QVariant(0.005) << "%1";
        QTest::newRow("just below a half") << QVariant(0.0049) << "%0";
        QTest::newRow("42.5 rounds up") << QVariant(0.425) << "%43";
        QTest::newRow("all") << QVariant(1.0) << "%100";
    }
    void progressTexts() {
        QFETCH(QVariant, progress);
        QFETCH(QString, text);
        // An invalid variant stands for an unknown size and becomes an empty optional, which is
        // not the same as 0.0.
        const auto value = progress.isValid() ? std::optional(progress.toDouble()) : std::nullopt;
        QCOMPARE(UpdateCheck::progressTextOf(value), text);
    }
};

// Runs the cases under a QCoreApplication: sockets and coroutines need an event loop, but no
// display is needed.
QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "update_check_test.moc"
