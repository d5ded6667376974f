// What the workspace loads before it is used: with no conversation open it holds neither Qt
// Quick Controls (its menus, dialogs, pop-ups, composer bar and scroll bar are made on first
// use) nor the TLS library (a plain-http service needs none). Its own process, so that no other
// test has loaded either before.
#include "workspace_fixture.h"

#include <QFile>
#include <QTest>

namespace {
// Whether a library whose file name contains `name` is mapped into this process.
bool mapped(const char *name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}
} // namespace

class LazyPartsTest : public QObject {
    Q_OBJECT
private slots:
    void controlsAndTlsWaitForFirstUse() {
        QVERIFY(QFile::exists(QStringLiteral("/proc/self/maps")));
        const QJsonObject server{
            {"id", 1},
            {"name", "Tavri Kahvesi"},
            {"ownerUsername", "ali"},
            {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}}};
        WorkspaceFixture w;
        const QJsonObject veli{{"username", "veli"}, {"online", true}};
        QVERIFY(w.open(QStringLiteral("ali"), friendsReply({veli}), QJsonArray{server}));
        // A friend row with its menu button is on screen.
        QTRY_VERIFY(w.itemIn(QStringLiteral("friendRow:veli"), QStringLiteral("friendMenuButton")));
        w.settle();
        QVERIFY(!mapped("libQt6QuickTemplates2"));
        QVERIFY(!mapped("libssl"));
        QVERIFY(!mapped("libcrypto"));

        // The first conversation brings its composer bar, and the controls with it.
        w.stub.enqueue(200, WorkspaceFixture::json(QJsonArray{}));
        w.state->conversation()->openServerChannel(QStringLiteral("1"),
                                                   {{QStringLiteral("id"), 10}});
        QTRY_VERIFY(w.item(QStringLiteral("composerField")));
        QVERIFY(mapped("libQt6QuickTemplates2"));
        QVERIFY(!mapped("libssl"));
    }
};

QTEST_MAIN(LazyPartsTest)
#include "lazy_parts_test.moc"
