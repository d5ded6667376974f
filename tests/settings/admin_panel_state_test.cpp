// The admin panel against the reference service, and against a scripted one where the
// service's own replies cannot show a case.
#include "reference_service.h"
#include "settings/admin_panel_state.h"
#include "stub_http_server.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A key with every character a query string treats specially, and a blank.
const QString adminKey = QStringLiteral("k&e#y+5% x");
QStringList logged;

void keepMessages(QtMsgType, const QMessageLogContext &, const QString &text) {
    logged << text;
}

QStringList names(const AdminPanelScreenState &state) {
    QStringList list;
    for (const auto &entry : state.whitelist())
        list << entry.toMap().value("username").toString();
    return list;
}

bool usedOf(const AdminPanelScreenState &state, const QString &name) {
    for (const auto &entry : state.whitelist())
        if (entry.toMap().value("username").toString() == name)
            return entry.toMap().value("used").toBool();
    return false;
}
} // namespace

class AdminPanelStateTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ReferenceService> service;
    QTemporaryDir home;

    // Fetches and waits for the fetch to end.
    static bool fetch(AdminPanelScreenState &state) {
        QSignalSpy loading(&state, &AdminPanelScreenState::loadingChanged);
        state.load();
        return QTest::qWaitFor([&] { return loading.size() == 2; }, 20000);
    }
    // Waits for a command's reply and the reload that follows it.
    static bool settle(AdminPanelScreenState &state, QSignalSpy &loading) {
        return QTest::qWaitFor([&] { return loading.size() >= 2 && !state.loading(); }, 20000);
    }

private slots:
    void initTestCase() {
        // Everything the client might write goes under a folder of the test's own.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        qInstallMessageHandler(keepMessages);
        const QString reason = ReferenceService::unavailableReason();
        if (!reason.isEmpty())
            QFAIL(qPrintable(reason));
        service = std::make_unique<ReferenceService>();
        service->setAdminKey(adminKey);
        QVERIFY(service->start());
        QVERIFY(!service->createUser("deniz").isEmpty());
    }

    void cleanupTestCase() {
        service.reset();
        qInstallMessageHandler(nullptr);
        for (const auto &line : logged)
            QVERIFY2(!line.contains(adminKey), "the key reached the log");
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(adminKey.toUtf8()), qPrintable(file.fileName()));
        }
    }

    // A key with "&", "#", "+", "%" and a blank arrives whole; a wrong key keeps the list.
    void fetchThenWrongKey() {
        AdminPanelScreenState state;
        state.setServiceUrl(service->url());
        state.setKey(QStringLiteral("  ") + adminKey + QStringLiteral(" "));
        QVERIFY(fetch(state));
        QCOMPARE(state.message(), QString());
        QVERIFY(names(state).contains("deniz"));
        QVERIFY(usedOf(state, "deniz"));

        state.setKey(adminKey + "x");
        QVERIFY(fetch(state));
        QCOMPARE(state.message(), "Anahtar geçersiz");
        QVERIFY(names(state).contains("deniz"));
    }

    void addTrimsAndEmptiesTheFieldAtOnce() {
        AdminPanelScreenState state;
        state.setServiceUrl(service->url());
        state.setKey(adminKey);
        state.setName(QStringLiteral("  zeynep  "));
        QSignalSpy loading(&state, &AdminPanelScreenState::loadingChanged);
        QStringList messages;
        connect(&state, &AdminPanelScreenState::messageChanged, this,
                [&] { messages << state.message(); });
        state.add();
        QCOMPARE(state.name(), QString());
        QVERIFY(settle(state, loading));
        // The service's note is shown, then the fetch that follows clears it.
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].contains("zeynep"));
        QCOMPARE(state.message(), QString());
        QVERIFY(names(state).contains("zeynep"));
        QVERIFY(!usedOf(state, "zeynep"));
    }

    // No confirmation: the user goes, the list reloads without them.
    void deleteReloads() {
        QVERIFY(!service->createUser("silinecek").isEmpty());
        AdminPanelScreenState state;
        state.setServiceUrl(service->url());
        state.setKey(adminKey);
        QVERIFY(fetch(state));
        QVERIFY(names(state).contains("silinecek"));
        QSignalSpy loading(&state, &AdminPanelScreenState::loadingChanged);
        QSignalSpy message(&state, &AdminPanelScreenState::messageChanged);
        state.remove("silinecek");
        QVERIFY(settle(state, loading));
        QCOMPARE(message.size(), 2);
        QVERIFY(!names(state).contains("silinecek"));
    }

    // Only the JSON value true counts as used; the reply's order is kept.
    void usedOnlyWhenTrue() {
        StubHttpServer stub;
        stub.enqueue(200, R"([{"username":"a","used":true},{"username":"b","used":1},)"
                          R"({"username":"c","used":"true"},{"username":"d"},5])");
        AdminPanelScreenState state;
        state.setServiceUrl(stub.url());
        state.setKey("k");
        QVERIFY(fetch(state));
        QCOMPARE(names(state), QStringList({"a", "b", "c", "d", ""}));
        QList<bool> used;
        for (const auto &entry : state.whitelist())
            used << entry.toMap().value("used").toBool();
        QCOMPARE(used, QList<bool>({true, false, false, false, false}));
    }

    // An empty key fetches nothing; a command still goes, with the key empty, and shows the
    // reply's text; the reload after it fetches nothing either.
    void emptyKey() {
        StubHttpServer stub;
        AdminPanelScreenState state;
        state.setServiceUrl(stub.url());
        state.load();
        QVERIFY(!state.loading());
        QVERIFY(stub.requests.isEmpty());

        stub.enqueue(403, R"({"hata":"Anahtar yanlış"})");
        state.setName("can");
        state.add();
        QTRY_COMPARE(state.message(), "Anahtar yanlış");
        QCOMPARE(stub.requests.size(), 1);
        QCOMPARE(stub.requests[0].path, QByteArray("/admin/whitelist/add"));
        QCOMPARE(QJsonDocument::fromJson(stub.requests[0].body).object(),
                 QJsonObject({{"adminKey", ""}, {"username", "can"}}));
        QVERIFY(!stub.requests[0].headers.contains("authorization"));
    }

    void unreadableReplies_data() {
        QTest::addColumn<bool>("command");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("list not an array") << false << 200 << QByteArray(R"({"a":1})");
        QTest::newRow("list not JSON") << false << 200 << QByteArray("<html>");
        QTest::newRow("command not JSON") << true << 200 << QByteArray("tamam");
        QTest::newRow("command not an object") << true << 200 << QByteArray("[]");
    }
    void unreadableReplies() {
        QFETCH(bool, command);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        StubHttpServer stub;
        stub.enqueue(status, body);
        AdminPanelScreenState state;
        state.setServiceUrl(stub.url());
        state.setKey("k");
        if (command)
            state.remove("can");
        else
            state.load();
        QTRY_COMPARE(state.message(), "Sunucuya ulaşılamadı");
        QVERIFY(!state.loading());
        QCOMPARE(stub.requests.size(), 1); // a failed command does not reload
    }
};

QTEST_GUILESS_MAIN(AdminPanelStateTest)
#include "admin_panel_state_test.moc"
