#include "platform/keychain_storage.h"
#include "test_skip.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

// The keychain backend against a real Secret Service (gnome-keyring on a private session
// bus, started by the test's wrapper). Skips only where the session bus has no Secret Service,
// neither running nor activatable; once one is there, every failed call is a failure.
class KeychainStorageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString secrets = QStringLiteral("org.freedesktop.secrets");
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        if (!bus)
            TAVRI_SKIP("no D-Bus session bus");
        const bool owned = bus->isServiceRegistered(secrets).value();
        const bool activatable = bus->activatableServiceNames().value().contains(secrets);
        if (!owned && !activatable)
            TAVRI_SKIP("no Secret Service on the session bus");
    }

    void writeReadRemove() {
        KeychainStorage storage(QStringLiteral("Tavri Chat test"));
        QVERIFY(QCoro::waitFor(storage.write(QStringLiteral("token"), QStringLiteral("t-1"))));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), QStringLiteral("t-1"));
        QVERIFY(QCoro::waitFor(storage.write(QStringLiteral("token"), QStringLiteral("t-2"))));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), QStringLiteral("t-2"));
        QVERIFY(QCoro::waitFor(storage.remove(QStringLiteral("token"))));
        QCOMPARE(QCoro::waitFor(storage.read(QStringLiteral("token"))), std::nullopt);
        // Removing what is not there is not a failure.
        QVERIFY(QCoro::waitFor(storage.remove(QStringLiteral("token"))));
    }
};

TAVRI_TEST_GUILESS_MAIN(KeychainStorageTest)
#include "keychain_storage_test.moc"
