// The keychain as a user without a working one meets it: a session bus with no Secret
// Service, and a Secret Service that never answers. Either way every operation fails, and
// none waits longer than the storage's time limit.
#include "platform/keychain_storage.h"

#include <QCoroTask>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {
struct Outcome {
    std::optional<bool> written;
    std::optional<std::optional<QString>> read;
};

QCoro::Task<> exercise(KeychainStorage &storage, Outcome &outcome) {
    outcome.written = co_await storage.write(QStringLiteral("token"), QStringLiteral("t"));
    outcome.read = co_await storage.read(QStringLiteral("token"));
}
} // namespace

class KeychainFailureTest : public QObject {
    Q_OBJECT

    // Runs a write then a read and waits until both have ended.
    static bool run(KeychainStorage &storage, Outcome &outcome) {
        exercise(storage, outcome);
        return QTest::qWaitFor([&] { return outcome.read.has_value(); }, 120000);
    }

private slots:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
                 "run on a private session bus (with_bare_bus.sh)");
    }

    // No Secret Service on the bus: the operations fail at once. The time limit is far
    // beyond the test's own, so only the keychain's answer can end them.
    void noSecretServiceFails() {
        KeychainStorage storage(QStringLiteral("Tavri Chat test"), nullptr, 600s);
        Outcome outcome;
        QVERIFY(run(storage, outcome));
        QCOMPARE(*outcome.written, false);
        QVERIFY(!outcome.read->has_value());
    }

    // A Secret Service that takes calls and never answers: the time limit ends each one.
    void silentSecretServiceTimesOut() {
        QProcess silent;
        silent.start(QStringLiteral(TAVRI_SILENT_SECRETS), {});
        QVERIFY(silent.waitForStarted());
        QVERIFY(silent.waitForReadyRead(30000));
        QCOMPARE(silent.readLine().trimmed(), QByteArray("ready"));

        KeychainStorage storage(QStringLiteral("Tavri Chat test"), nullptr, 300ms);
        Outcome outcome;
        QVERIFY(run(storage, outcome));
        QCOMPARE(*outcome.written, false);
        QVERIFY(!outcome.read->has_value());
        // The service was still there, silent, all along.
        QCOMPARE(silent.state(), QProcess::Running);
        silent.kill();
        silent.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(KeychainFailureTest)
#include "keychain_failure_test.moc"
