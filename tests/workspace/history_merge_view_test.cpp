// The message view when a history fetched again after a reconnection brings messages it
// lacked: a view scrolled up stays where it is, a view at the end follows them.
#include "workspace_fixture.h"

#include <QCoreApplication>
#include <QTest>

namespace {
QByteArray historyUpTo(int last) {
    QJsonArray history;
    for (int id = 1; id <= last; ++id)
        history.append(QJsonObject{
            {"id", id},
            {"channel", "dm:ali|veli"},
            {"username", id % 3 ? "veli" : "ali"},
            {"message", QStringLiteral("mesaj %1").arg(id)},
            {"timestamp",
             QStringLiteral("2024-05-01T10:%1:00Z").arg(id % 60, 2, 10, QLatin1Char('0'))}});
    return WorkspaceFixture::json(history);
}
} // namespace

class HistoryMergeViewTest : public QObject {
    Q_OBJECT

    // Lets every call the view queued run and the frame after it be drawn.
    static void drain(WorkspaceFixture &w) {
        QCoreApplication::processEvents();
        w.settle();
        QCoreApplication::processEvents();
    }

private slots:
    void scrollPositionIsHeldUnlessAtTheEnd() {
        WorkspaceFixture w;
        QVERIFY(w.open("ali", friendsReply({QJsonObject{{"username", "veli"}}}), {}));
        w.stub.enqueue(200, historyUpTo(60));
        w.state->conversation()->_openDm("veli");
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = w.item("messageList")) && list->property("atYEnd").toBool() &&
                    list->property("count").toInt() == 60);

        // Scrolled up to the start: the new messages do not move it.
        list->setProperty("contentY", list->property("originY"));
        drain(w);
        const qreal top = list->property("contentY").toReal();
        w.stub.enqueue(200, historyUpTo(62));
        QCoro::waitFor(w.state->conversation()->_refreshMessages());
        QCOMPARE(list->property("count").toInt(), 62);
        drain(w);
        QVERIFY(!WorkspaceFixture::animating(list));
        QCOMPARE(list->property("contentY").toReal(), top);
        QCOMPARE(w.state->conversation()->messages()->at(0).value("message").toString(), "mesaj 1");

        // At the end: it follows them.
        QVariant end;
        QVERIFY(QMetaObject::invokeMethod(list, "endY", Q_RETURN_ARG(QVariant, end)));
        list->setProperty("contentY", end);
        drain(w);
        QVERIFY(list->property("atYEnd").toBool());
        w.stub.enqueue(200, historyUpTo(70));
        QCoro::waitFor(w.state->conversation()->_refreshMessages());
        QCOMPARE(list->property("count").toInt(), 70);
        drain(w); // the new rows laid out: the end moved away before the view follows it
        QTRY_VERIFY(!WorkspaceFixture::animating(list) && list->property("atYEnd").toBool());
        QVERIFY(list->property("contentY").toReal() > top);
    }
};

QTEST_MAIN(HistoryMergeViewTest)
#include "history_merge_view_test.moc"
