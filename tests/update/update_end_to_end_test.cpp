// An update from start to finish on Linux: a workspace running 1.0.0 meets the reference
// service offering a signed 1.0.1, the user accepts, the archive downloads with progress, the
// real updater is started and the workspace hands over; the updater checks the signature,
// installs 1.0.1 and starts it, and the new client reports its version.
#include "flag_window_facility.h"
#include "memory_storage.h"
#include "reference_service.h"
#include "test_skip.h"
#include "workspace/home_screen_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Starts programs for real; records the exit in place of ending the test.
class HandOverLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override {
        // Program and arguments share one flat list, program first; a later start would replace
        // the list, not extend it.
        started = {program};
        started << arguments;
        return system.startDetached(program, arguments);
    }
    void exitNow(int code) override { exitCode = code; }
    SystemProcessLauncher system;
    QStringList started;
    std::optional<int> exitCode;
};

// True only for a program that started, ended within 60 seconds without crashing and returned 0.
// Its output goes to the test's own, where a failing script can be read.
bool run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool write(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) >= 0;
}

// An installation of the stand-in client at `version`, carrying the public key.
bool makeTree(const QString &folder, const QByteArray &version, const QString &publicKey) {
    // The folder must not hold these files yet, since QFile::copy() refuses to overwrite. The
    // version is written to two files, one of them in a subfolder, and the first failing step ends
    // the chain with false.
    QDir dir(folder);
    return dir.mkpath(QStringLiteral("updater")) && dir.mkpath(QStringLiteral("lib")) &&
           QFile::copy(qEnvironmentVariable("TAVRI_FAKE_CLIENT"), dir.filePath("tavri-chat")) &&
           QFile::copy(qEnvironmentVariable("TAVRI_UPDATER"), dir.filePath("updater/updater")) &&
           QFile::copy(publicKey, dir.filePath("updater/update_key.pub")) &&
           write(dir.filePath("version.txt"), version) &&
           write(dir.filePath("lib/core.txt"), version);
}
} // namespace

class UpdateEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void acceptedUpdateInstallsAndStartsTheNewVersion() {
        const QString reason = ReferenceService::unavailableReason();
        if (!reason.isEmpty())
            TAVRI_SKIP(qPrintable(reason));
        QTemporaryDir work;
        QDir dir(work.path());
        const QString release = qEnvironmentVariable("TAVRI_RELEASE_SCRIPT");
        QVERIFY(run(QStringLiteral("bash"),
                    {release, "keygen", dir.filePath("update.key"), dir.filePath("update.pub")}));
        // Both trees carry the public half of the key that signs the release below. "install" is
        // the copy that gets updated; "tree" is only the source the 1.0.1 archive is packed from.
        QVERIFY(makeTree(dir.filePath("install"), "1.0.0", dir.filePath("update.pub")));
        QVERIFY(makeTree(dir.filePath("tree"), "1.0.1", dir.filePath("update.pub")));
        QVERIFY(run(QStringLiteral("bash"),
                    {release, "--from", dir.filePath("tree"), "--version", "1.0.1", "--out",
                     dir.filePath("out"), "--key", dir.filePath("update.key")}));

        ReferenceService service;
        // Has to come before start(), which copies the settings into the new process's
        // environment.
        service.setEnvironment("TAVRI_VERSION_FILE", dir.filePath("out/version.json"));
        QVERIFY(service.start());
        const QString token = service.createUser("guncel");
        QVERIFY(!token.isEmpty());

        // The new client reports its version here; the updater and the client inherit it.
        const QString report = dir.filePath("report");
        QCOMPARE(mkfifo(report.toLocal8Bit().constData(), 0600), 0);
        // Set before the updater is launched, because a process takes over its parent's
        // environment when it starts.
        qputenv("TAVRI_FAKE_CLIENT_REPORT", report.toLocal8Bit());
        // Opened before any writer exists: without O_NONBLOCK this call would wait for one and the
        // test would hang here. With the reader in place, a client opening the pipe for writing
        // does not have to wait either.
        const int reader = ::open(report.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);

        MemoryStorage storage;
        // The entries of a user who is already logged in, with the token the service has just
        // issued.
        storage.values = {{"token", token}, {"username", "guncel"}, {"isAdmin", "false"}};
        HandOverLauncher launcher;
        FlagWindowFacility window;
        HomeScreenState state;
        state.setStorage(&storage);
        state.setServiceUrl(service.url());
        state.setLauncher(&launcher);
        state.setWindow(&window);
        // The archive is stored beside the installation folder, not in it, so it is no part of the
        // tree being replaced.
        const UpdatePaths paths{dir.filePath("install"), dir.filePath("install/updater/updater"),
                                dir.filePath("install/tavri-chat"),
                                dir.filePath("tavrichat_update.zip")};
        state.update()->setPaths(paths);
        state.update()->setRunningVersion("1.0.0");
        // The spy and the progress handler are connected before state.start(), so nothing emitted
        // early is lost.
        QSignalSpy asked(state.dialogs(), &DialogBroker::dialogRequested);
        QList<QVariant> progress;
        connect(state.update(), &UpdateCheck::progressChanged, this,
                [&] { progress << state.update()->progress(); });
        state.start();

        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
        QCOMPARE(asked[0][0].toString(), "update");
        QCOMPARE(asked[0][1].toMap().value("version").toString(), "1.0.1");
        QCOMPARE(asked[0][1].toMap().value("current").toString(), "1.0.0");
        state.dialogs()->resolveDialog({{"accepted", true}});
        // The launcher records the exit code and lets this process live on, so the test can go on
        // to watch the updater that was really started.
        QTRY_VERIFY_WITH_TIMEOUT(launcher.exitCode.has_value(), 60000);
        QCOMPARE(*launcher.exitCode, 0);
        QVERIFY(!window.prevented);
        QVERIFY(progress.contains(QVariant(1.0)));
        QCOMPARE(launcher.started,
                 QStringList({paths.updater, paths.archive, paths.executable, paths.installDir}));

        // The updater installs 1.0.1 and starts it; the new client says so.
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                char buffer[64];
                // A result of 0 means that no writer has the pipe open, -1 that nothing can be
                // read at the moment; both just lead to another try. A line that arrives in pieces
                // is joined until its newline.
                const ssize_t n = ::read(reader, buffer, sizeof buffer);
                if (n > 0)
                    said.append(buffer, n);
                return said.endsWith('\n');
            },
            60000));
        ::close(reader);
        QCOMPARE(said, QByteArray("1.0.1 1.0.1\n"));
        // The file held 1.0.0 before the update, so it shows the replacement on disk independently
        // of what the new client reports.
        QFile installed(dir.filePath("install/version.txt"));
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), QByteArray("1.0.1"));
    }
};

TAVRI_TEST_GUILESS_MAIN(UpdateEndToEndTest)
#include "update_end_to_end_test.moc"
