#include "platform/keychain_storage.h"

#include <QTest>

// The keychain backend against a real Secret Service (gnome-keyring on a private session
// bus, started by the test's wrapper). Skips where no such service can run.
class KeychainStorageTest : public QObject {
    Q_OBJECT
private slots:
    void writeReadRemove() {
        KeychainStorage storage(QStringLiteral("Tavri Chat test"));
        if (!QCoro::waitFor(storage.write(QStringLiteral("token"), QStringLiteral("t-1"))))
            QSKIP("no Secret Service could be reached on this machine");
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), QStringLiteral("t-1"));
        QVERIFY(QCoro::waitFor(storage.write(QStringLiteral("token"), QStringLiteral("t-2"))));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), QStringLiteral("t-2"));
        QVERIFY(QCoro::waitFor(storage.remove(QStringLiteral("token"))));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), std::nullopt);
        // Removing what is not there is not a failure.
        QVERIFY(QCoro::waitFor(storage.remove(QStringLiteral("token"))));
    }
};

QTEST_GUILESS_MAIN(KeychainStorageTest)
#include "keychain_storage_test.moc"
