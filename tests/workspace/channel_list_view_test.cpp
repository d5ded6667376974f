// The channel list of the sidebar through the real QML offscreen: which rows the server
// records give, what each row shows, and that a row's key is the one the workspace state
// uses when the row is opened or when the service announces a voice channel's members.
#include "voice_join.h"
#include "workspace_fixture.h"

#include "test_skip.h"

#include <QtTest>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

class ChannelListViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorkspaceFixture> w;

    // Ids as numbers and as texts, records without an id or a name, limits of every shape.
    static QJsonArray servers() {
        const QJsonArray text{
            QJsonObject{{"id", 10}, {"name", "genel"}},
            QJsonObject{{"id", "a7"}, {"name", "duyuru"}},
            QJsonObject{{"name", "kimliksiz"}},
            QJsonObject{{"id", QJsonValue()}, {"name", "boş kimlik"}},
            QJsonObject{{"id", 12}},
            QJsonObject{{"id", 13}, {"name", 42}},
        };
        const QJsonArray voice{
            QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 4}},
            QJsonObject{{"id", "x9"}, {"name", "Oda"}},
            QJsonObject{{"id", 6}, {"name", "Kesirli"}, {"maxUsers", 3.7}},
            QJsonObject{{"id", 7}, {"name", "Metin"}, {"maxUsers", "8"}},
            QJsonObject{{"name", "Sessiz"}, {"maxUsers", 2}},
        };
        return {QJsonObject{{"id", 1},
                            {"name", "ekip"},
                            {"ownerUsername", "ali"},
                            {"channels", text},
                            {"voiceChannels", voice}},
                // No name and no channel lists at all.
                QJsonObject{{"id", "s2"}, {"ownerUsername", "veli"}}};
    }

    QQuickItem *item(const QString &name) const { return w->item(name); }
    void click(QQuickItem *i) {
        QVERIFY2(i, "no such item");
        QTRY_VERIFY(i->isVisible());
        w->settle();
        w->app->click(i);
    }
    void selectServer(const QString &id) {
        click(item(u"serverIcon:"_s + id));
        QTRY_COMPARE(w->state->conversation()->serverId(), id);
        w->settle();
    }
    // The visible rows of the channel list whose name starts with `prefix`, top to bottom.
    QList<QQuickItem *> rows(const QString &prefix) const {
        QList<QQuickItem *> found;
        QList<QQuickItem *> queue{item(u"channelList"_s)};
        while (!queue.isEmpty()) {
            QQuickItem *i = queue.takeFirst();
            if (!i)
                continue;
            if (i->objectName().startsWith(prefix) && i->isVisible())
                found << i;
            queue << i->childItems();
        }
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        return found;
    }
    QStringList names(const QList<QQuickItem *> &items) const {
        QStringList out;
        for (QQuickItem *i : items)
            out << i->objectName();
        return out;
    }
    bool shown(const QString &name) const {
        auto *i = item(name);
        return i && i->isVisible();
    }

private slots:
    void init() { w = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { w.reset(); }

    // Every record with an id gives one row in the record's order, with its name (or
    // nothing) and, for a voice channel, its limit when it is a number.
    void rowsFromTheRecords() {
        QVERIFY(w->open(u"ali"_s, friendsReply({}), servers()));
        selectServer(u"1"_s);
        QCOMPARE(w->textOf(item(u"serverName"_s)), u"ekip"_s);

        const QList<QQuickItem *> text = rows(u"channelRow:"_s);
        QCOMPARE(names(text), (QStringList{u"channelRow:genel"_s, u"channelRow:duyuru"_s,
                                           u"channelRow:"_s, u"channelRow:42"_s}));
        const QStringList keys{u"ch:10"_s, u"ch:a7"_s, u"ch:12"_s, u"ch:13"_s};
        const QStringList shownNames{u"genel"_s, u"duyuru"_s, u""_s, u"42"_s};
        for (qsizetype i = 0; i < text.size(); ++i) {
            QCOMPARE(text[i]->property("channelKey").toString(), keys[i]);
            QCOMPARE(w->textOf(WorkspaceFixture::findUnder(text[i], u"channelName"_s)),
                     shownNames[i]);
        }

        const QList<QQuickItem *> voice = rows(u"voiceRow:"_s);
        QCOMPARE(names(voice), (QStringList{u"voiceRow:Sohbet"_s, u"voiceRow:Oda"_s,
                                            u"voiceRow:Kesirli"_s, u"voiceRow:Metin"_s}));
        const QStringList voiceKeys{u"vc:5"_s, u"vc:x9"_s, u"vc:6"_s, u"vc:7"_s};
        const QStringList occupancy{u"0/4"_s, u"0/0"_s, u"0/3"_s, u"0/0"_s};
        for (qsizetype i = 0; i < voice.size(); ++i) {
            QCOMPARE(voice[i]->property("channelKey").toString(), voiceKeys[i]);
            QCOMPARE(w->textOf(WorkspaceFixture::findUnder(voice[i], u"voiceOccupancy"_s)),
                     occupancy[i]);
        }
        QVERIFY(!shown(u"noChannelsHint"_s));
        QVERIFY(!shown(u"noVoiceChannelsHint"_s));

        // A server without a name or channel lists: "?" and both hints, no row left over.
        selectServer(u"s2"_s);
        QCOMPARE(w->textOf(item(u"serverName"_s)), u"?"_s);
        QTRY_VERIFY(shown(u"noChannelsHint"_s));
        QVERIFY(shown(u"noVoiceChannelsHint"_s));
        QCOMPARE(rows(u"channelRow:"_s).size(), 0);
        QCOMPARE(rows(u"voiceRow:"_s).size(), 0);
    }

    // A row opened by a click or from the keyboard is the conversation the state opens, and
    // shows as active; a voice row follows the members the service announces under its key.
    void rowKeysAreTheStatesKeys() {
        QVERIFY(w->open(u"ali"_s, friendsReply({}), servers()));
        selectServer(u"1"_s);
        QQuickItem *duyuru = item(u"channelRow:duyuru"_s);
        QQuickItem *genel = item(u"channelRow:genel"_s);
        QVERIFY(duyuru && genel);

        w->stub.enqueue(200, "[]");
        click(duyuru);
        QTRY_COMPARE(w->state->conversation()->channel(), u"ch:a7"_s);
        QTRY_VERIFY(duyuru->property("active").toBool());
        QVERIFY(!genel->property("active").toBool());
        QVERIFY(w->barrier());
        QCOMPARE(w->stub.requests.last().path, QByteArray("/channels/ch:a7/messages"));

        w->stub.enqueue(200, "[]");
        genel->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(w->app->window(), Qt::Key_Return);
        QTRY_COMPARE(w->state->conversation()->channel(), u"ch:10"_s);
        QTRY_VERIFY(genel->property("active").toBool());
        QVERIFY(!duyuru->property("active").toBool());

        VoiceSession *voice = w->state->voice();
        voice->onVoiceChannelUpdate(
            QJsonObject{{"voiceChannel", "vc:x9"}, {"users", QJsonArray{"veli", "ayse"}}});
        QTRY_COMPARE(w->textOf(w->itemIn(u"voiceRow:Oda"_s, u"voiceOccupancy"_s)), u"2/0"_s);
        QVERIFY(w->itemIn(u"voiceRow:Oda"_s, u"voiceOccupant:veli"_s));
        QVERIFY(w->itemIn(u"voiceRow:Oda"_s, u"voiceOccupant:ayse"_s));
        QCOMPARE(w->textOf(w->itemIn(u"voiceRow:Sohbet"_s, u"voiceOccupancy"_s)), u"0/4"_s);

        QVERIFY(joinVoice(*w->state, u"5"_s, u"Sohbet"_s));
        QTRY_VERIFY(item(u"voiceRow:Sohbet"_s)->property("joined").toBool());
        QVERIFY(!item(u"voiceRow:Oda"_s)->property("joined").toBool());
        // Left to its end, so no release is still waiting when the workspace goes.
        QVERIFY(leaveVoice(*voice));
    }
};

TAVRI_TEST_MAIN(ChannelListViewTest)
#include "channel_list_view_test.moc"
