/*
 * Boots the application for a chosen user, drives it with mouse and keys, and checks three things:
 * the items on screen, the state objects behind them and the requests that reached the stub. A
 * test queues the stub's replies before the click or key that needs them, because requests follow
 * at once. Effects arrive through the event loop, so they are awaited with the QTRY macros. To
 * show that nothing was sent, a test makes a round trip with barrier() and compares the request
 * count with the one taken before.
 */
#include "workspace_fixture.h"
#include <algorithm>

#include "test_skip.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>

// The workspace views through the real QML offscreen: what each user sees and what their
// clicks and keys send.
class WorkspaceViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorkspaceFixture> w;

    // One server with one text and one voice channel. The ids come back in expected values: 1 in
    // "serverIcon:1" and the request paths, 10 in "ch:10", 5 in the voice channel's path, and
    // maxUsers in "0/4". The owner's name decides which controls the user gets.
    static QJsonObject server(const QString &owner) {
        return {{"id", 1},
                {"name", "ekip"},
                {"ownerUsername", owner},
                {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}},
                {"voiceChannels",
                 QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 4}}}}};
    }
    // Passing Undefined leaves the "online" key out, which is a different case from sending false.
    static QJsonObject friendRecord(const QString &name, QJsonValue online) {
        QJsonObject f{{"username", name}};
        if (!online.isUndefined())
            f.insert("online", online);
        return f;
    }
    // The three forms of presence a record can have: online, offline and not stated.
    static QJsonArray threeFriends() {
        return {friendRecord("ayse", true), friendRecord("can", false),
                friendRecord("deniz", QJsonValue::Undefined)};
    }

    // The server belongs to "ali", so opening as "ali" gives the owner's view and another name
    // gives a member's. No server is selected yet; tests that need its channels call
    // selectServer() next.
    bool open(const QString &user, QJsonArray friends = {}, QJsonArray incoming = {},
              QJsonArray outgoing = {}, bool admin = false) {
        return w->open(user, friendsReply(friends, incoming, outgoing), QJsonArray{server("ali")},
                       admin);
    }
    QQuickItem *item(const QString &name) const { return w->item(name); }
    // Waits for the item to be visible, then draws a frame so that its position is final before
    // the click is aimed at it.
    void click(QQuickItem *i) {
        QVERIFY2(i, "no such item");
        QTRY_VERIFY(i->isVisible());
        w->settle();
        w->app->click(i);
    }
    void clickNamed(const QString &name) { click(item(name)); }
    // An item that does not exist counts as not shown, so !shown() holds for a hidden item and for
    // one never built. A wrong name would pass there too.
    bool shown(const QString &name) const {
        auto *i = item(name);
        return i && i->isVisible();
    }
    // Needs a finished open(). It returns once the conversation has taken the server, as the
    // channel rows clicked afterwards belong to it. The id is the number 1 in the reply and text
    // in the state.
    void selectServer() {
        clickNamed("serverIcon:1");
        QTRY_COMPARE(w->state->conversation()->serverId(), "1");
    }
    // Opens a menu through its button and picks the entry of that name.
    void choose(QQuickItem *button, const QString &entryScope, const QString &entry) {
        // entryScope must be an object the entry hangs under: the menu itself, as with
        // "serverMenu", or the row that owns the menu, as with "channelRow:genel".
        click(button);
        QQuickItem *choice = w->itemIn(entryScope, entry);
        QVERIFY2(choice, qPrintable(entry));
        QTRY_VERIFY(choice->isVisible());
        // The menu has just appeared, so a frame is drawn to put its entries in place before the
        // second click.
        w->settle();
        w->app->click(choice);
    }
    QString toastText() { return w->state->toasts()->text(); }
    // The opacity the item is drawn with, its own and its ancestors'.
    static qreal opacityOf(QQuickItem *item) {
        // Opacities multiply down the tree: an item at 0.5 inside a parent at 0.5 is drawn at
        // 0.25.
        qreal opacity = 1;
        for (; item; item = item->parentItem())
            opacity *= item->opacity();
        return opacity;
    }
    // Returned as a plain object because a Qt Quick popup is not a QQuickItem, and item() would
    // give null for it.
    QObject *dialog(const QString &name) const { return w->find(name); }
    // "opened" is true only while the popup is fully open, with no enter or exit transition
    // running. Waiting for it to be true therefore also waits for the opening animation, while it
    // turns false as soon as closing begins.
    bool dialogOpen(const QString &name) const {
        auto *d = dialog(name);
        return d && d->property("opened").toBool();
    }
    // The key goes to the window, which hands it to the item with active focus. Tests therefore
    // wait for a dialog's field to have focus first.
    void pressEnter() { QTest::keyClick(w->app->window(), Qt::Key_Return); }
    QQuickItem *channelRow() const { return item("channelRow:genel"); }

private slots:
    // Runs before every test and every data row, so no requests, replies or selection carry over.
    void init() { w = std::make_unique<WorkspaceFixture>(); }
    // Members are destroyed in reverse order, so the application goes before the stub it talks to.
    void cleanup() { w.reset(); }

    // The owner sees delete and every add and channel control; any other member (an
    // administrator too) sees leave and nothing else.
    void ownerVersusMemberControls_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("owner");
        QTest::newRow("owner") << "ali" << false << true;
        QTest::newRow("member") << "veli" << false << false;
        // The same user as the row above with only the admin flag changed, so a difference in the
        // controls could come from nothing else.
        QTest::newRow("administrator") << "veli" << true << false;
    }
    void ownerVersusMemberControls() {
        QFETCH(QString, user);
        QFETCH(bool, admin);
        QFETCH(bool, owner);
        QVERIFY(open(user, {}, {}, {}, admin));
        selectServer();
        QCOMPARE(w->textOf(item("serverName")), "ekip");
        QCOMPARE(shown("addChannelButton"), owner);
        QCOMPARE(shown("addVoiceChannelButton"), owner);
        // For a member the row buttons exist but are hidden. They are looked up inside their row
        // and used directly, so they have to be built for both kinds of user.
        QCOMPARE(w->itemIn("channelRow:genel", "channelMenuButton")->isVisible(), owner);
        QCOMPARE(w->itemIn("voiceRow:Sohbet", "voiceDeleteButton")->isVisible(), owner);
        // Nobody is in the voice channel, and 4 is the server record's maxUsers.
        QCOMPARE(w->textOf(w->itemIn("voiceRow:Sohbet", "voiceOccupancy")), "0/4");

        click(item("serverMenuButton"));
        QTRY_VERIFY(w->itemIn("serverMenu", "menu:invite")->isVisible());
        QCOMPARE(w->textOf(w->itemIn("serverMenu", "menu:invite")), "Arkadaş davet et");
        // The entry after the invitation depends on the role: an owner can delete the server, a
        // member can leave it.
        auto *second = w->itemIn("serverMenu", owner ? "menu:delete" : "menu:leave");
        QVERIFY(second);
        QCOMPARE(w->textOf(second), owner ? "Sunucuyu sil" : "Sunucudan ayrıl");
        QTest::keyClick(w->app->window(), Qt::Key_Escape);
        // The server name's colours and label.
        QCOMPARE(w->textOf(w->itemIn("serverIcon:1", "serverLabel")), "E");
    }

    // ali, ali, ali, veli, ali: rows 1, 4 and 5 carry tile, author and time; 2 and 3 show
    // their time only under the pointer. Bodies are plain text.
    void messagesGroupedByAuthor() {
        QVERIFY(open("ali"));
        selectServer();
        // The second body holds markup, to show later that it is displayed as typed and not
        // rendered.
        QJsonArray messages;
        const char *authors[] = {"ali", "ali", "ali", "veli", "ali"};
        for (int i = 0; i < 5; ++i)
            messages.append(QJsonObject{{"username", authors[i]},
                                        {"message", i == 1 ? "<b>hi</b> <img src=x>" : "selam"},
                                        {"timestamp", QString("2024-01-31T2%1:59:00Z").arg(i)}});
        // Queued before the click, since opening the channel asks for its history.
        w->stub.enqueue(200, WorkspaceFixture::json(messages));
        click(channelRow());
        auto *list = item("messageList");
        QTRY_VERIFY(list && list->isVisible());
        QTRY_COMPARE(list->property("count").toInt(), 5);
        // Rows are measured and hovered below, so movement in the list must have ended first.
        QTRY_VERIFY(!WorkspaceFixture::animating(list));
        // The scroll bar, made when the list first shows, follows the list: all of it in view.
        auto *scrollBar = qvariant_cast<QQuickItem *>(list->property("scrollBar"));
        QVERIFY(scrollBar);
        // The size is the visible share of the content. At 1.0 all five rows fit, which the row
        // lookup below relies on.
        QTRY_COMPARE(scrollBar->property("size").toReal(), 1.0);

        QList<QQuickItem *> rows;
        for (int i = 0; i < 5; ++i) {
            QQuickItem *row = nullptr;
            // ListView has no public C++ class, so its itemAtIndex is called by name. It returns
            // null for a row that is not built at the moment.
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, i));
            QVERIFY(row);
            rows << row;
        }
        // The opposite of the model's grouped flag: a row that continues a run hides its tile and
        // author. The hover time starts hidden on every row, grouped or not.
        const QList<bool> tiles{true, false, false, true, true};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(rows[i]->findChild<QQuickItem *>("authorTile")->isVisible(), tiles[i]);
            QCOMPARE(rows[i]->findChild<QQuickItem *>("messageAuthor")->isVisible(), tiles[i]);
            QCOMPARE(rows[i]->findChild<QQuickItem *>("hoverTime")->isVisible(), false);
        }
        QCOMPARE(w->textOf(rows[0]->findChild<QObject *>("messageTime")), "23:59"); // 20:59Z, +3
        QCOMPARE(w->textOf(rows[3]->findChild<QObject *>("messageAuthor")), "veli");

        // Both checks are needed: the text is unchanged, and the item is set to show it as plain
        // text, so the tags stay visible.
        auto *body = rows[1]->findChild<QObject *>("messageBody");
        QCOMPARE(w->textOf(body), "<b>hi</b> <img src=x>");
        QCOMPARE(body->property("textFormat").toInt(), int(Qt::PlainText));

        // Hovering a grouped row shows its time; leaving hides it.
        auto *grouped = rows[2];
        // Mouse events take window coordinates, so the middle of the row is mapped from the row's
        // own coordinates to the scene.
        const QPoint centre =
            grouped->mapToScene(QPointF(grouped->width() / 2, grouped->height() / 2)).toPoint();
        QTest::mouseMove(w->app->window(), centre);
        auto *hoverTime = grouped->findChild<QQuickItem *>("hoverTime");
        QTRY_VERIFY(hoverTime->isVisible());
        QCOMPARE(w->textOf(hoverTime), "01:59"); // 22:59Z on the next day, local
        // Hovering did not rebuild the row.
        QQuickItem *same = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, same),
                                  Q_ARG(int, 2));
        QCOMPARE(same, grouped);
        // A point near the window's corner, away from the row, so that the pointer leaves it.
        QTest::mouseMove(w->app->window(), QPoint(5, 5));
        QTRY_VERIFY(!hoverTime->isVisible());
    }

    // A long channel opens at its newest message, building only the rows near the end
    // rather than every row on the way down.
    void longChannelOpensAtItsEndBuildingFewRows() {
        QVERIFY(open("ali"));
        selectServer();
        QJsonArray messages;
        // Every third message, starting with the first, is from "veli", so the list mixes grouped
        // rows with rows that carry an author.
        for (int i = 0; i < 5000; ++i)
            messages.append(QJsonObject{{"username", i % 3 ? "ali" : "veli"},
                                        {"message", QString("mesaj %1").arg(i)}});
        w->stub.enqueue(200, WorkspaceFixture::json(messages));
        // The list is there before a channel is opened, so counting can begin before the click and
        // covers the whole opening.
        auto *list = item("messageList");
        auto *content = list->property("contentItem").value<QQuickItem *>();
        int rowsAddedOrRemoved = 0;
        // The connection ends with this object. It is declared after the counter and so destroyed
        // before it, and the lambda cannot run on a counter that is gone.
        QObject counting;
        // Rows are children of the list's content item. The signal fires for each one added and
        // each one removed, so a row that is built and dropped again counts twice.
        connect(content, &QQuickItem::childrenChanged, &counting, [&] { ++rowsAddedOrRemoved; });
        click(channelRow());
        QTRY_COMPARE(list->property("count").toInt(), 5000);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_VERIFY(!WorkspaceFixture::animating(list)); // the scroll's animation
        // Checked again after the animation, because the end may be reached for a moment while the
        // list is still moving.
        QVERIFY(list->property("atYEnd").toBool());
        // The limit leaves room for the rows in view and some spare ones. Passing through the
        // whole channel would count thousands.
        QVERIFY2(rowsAddedOrRemoved < 150, qPrintable(QString::number(rowsAddedOrRemoved)));
        // The row with the highest index, 4999 of 5000, must really be built and visible, not just
        // be the position the list reports.
        QQuickItem *last = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, last),
                                  Q_ARG(int, 4999));
        QVERIFY(last && last->isVisible());
    }

    // Goes from nothing open to an empty direct conversation and then to an empty channel in one
    // run, so texts left over from the previous stage would show up.
    void emptyStatesAndHints() {
        QVERIFY(open("ali", {friendRecord("ayse", true)}));
        // Nothing open.
        QVERIFY(shown("headerHint"));
        QCOMPARE(w->textOf(item("headerHint")),
                 "Bir sunucu ve kanal seç, ya da bir arkadaşınla mesajlaş");
        QVERIFY(shown("noConversation"));
        QCOMPARE(w->textOf(item("noConversation")), "Bir kanal ya da arkadaş seç");
        QVERIFY(!shown("composer"));

        // An empty direct conversation.
        w->stub.enqueue(200, "[]");
        // A friend's row opens the direct conversation with one click; no server has to be
        // selected.
        clickNamed("friendRow:ayse");
        QTRY_COMPARE(w->state->conversation()->dmUser(), "ayse");
        QTRY_VERIFY(shown("emptyConversation"));
        QCOMPARE(w->textOf(item("emptyTitle")), "ayse ile burası boş");
        QCOMPARE(item("composerField")->property("placeholderText").toString(),
                 "ayse kişisine yaz");
        QCOMPARE(w->textOf(item("headerPeer")), "ayse");
        // The history request may still be on its way.
        QTRY_VERIFY(
            std::any_of(w->stub.requests.cbegin(), w->stub.requests.cend(), [](const auto &r) {
                // The path is decoded before comparing, since ":" and "|" may be sent as percent
                // escapes.
                return QUrl::fromPercentEncoding(r.path) == "/channels/dm:ali|ayse/messages";
            }));

        // An empty channel.
        selectServer();
        // An empty history, so the channel shows its opening title and not a message list.
        w->stub.enqueue(200, "[]");
        click(channelRow());
        QTRY_COMPARE(w->state->conversation()->channel(), "ch:10");
        // Waited for, because the title of the direct conversation may still stand until the
        // channel's own view is ready.
        QTRY_COMPARE(w->textOf(item("emptyTitle")), "#genel burada başlıyor");
        QCOMPARE(item("composerField")->property("placeholderText").toString(),
                 "#genel kanalına yaz");
        QVERIFY(shown("headerChannel"));
        QCOMPARE(w->textOf(item("headerChannel")), "genel");
    }

    // Covers refusing blanks, sending by Enter and sending by button. The state's composerText and
    // the text in the field are two values that have to stay in step.
    void composerSendsOnEnterAndKeepsBlanks() {
        QVERIFY(open("ali"));
        selectServer();
        w->stub.enqueue(200, "[]");
        click(channelRow());
        QTRY_VERIFY(shown("composerField"));
        auto *field = item("composerField");
        w->app->type(field, "   ");
        pressEnter();
        // Spaces alone are not sent and not thrown away either: the text stays as typed.
        QCOMPARE(w->state->conversation()->composerText(), "   ");
        w->app->type(field, " merhaba ");
        // type() replaces what the field held, so the three spaces from before are gone. The state
        // keeps the outer spaces of the new text as typed.
        QCOMPARE(w->state->conversation()->composerText(), " merhaba ");
        pressEnter();
        QTRY_COMPARE(w->state->conversation()->composerText(), "");
        QCOMPARE(field->property("text").toString(), "");
        // Focus stays in the field after sending, so the user can go on typing without a click.
        QVERIFY(field->hasActiveFocus());
        w->app->type(field, "tekrar");
        clickNamed("sendButton");
        QTRY_COMPARE(w->state->conversation()->composerText(), "");
    }

    // Nothing longer than the service takes fits in the composer.
    void composerHoldsAtMostWhatTheServiceTakes() {
        QVERIFY(open("ali"));
        selectServer();
        w->stub.enqueue(200, "[]");
        click(channelRow());
        QTRY_VERIFY(shown("composerField"));
        auto *field = item("composerField");
        // Inserts 4100 characters in one step, as a paste would, so the limit cannot depend on
        // handling single keys. The last 100 are dropped.
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 0),
                                  Q_ARG(QString, QString(4100, 'a')));
        QCOMPARE(field->property("text").toString().size(), 4000);
        // The state is checked as well as the field, since a longer text there would be what gets
        // sent.
        QCOMPARE(w->state->conversation()->composerText().size(), 4000);
    }

    // Two of three friends online; a record without "online" is offline; three requests.
    void friendsListCountsAndBadge() {
        // Four lists start filled: three friends, three incoming requests and one outgoing.
        // Presence, labels and badges are checked at rest first, then after a live change, then
        // after accepting a request.
        QVERIFY(open("ali", threeFriends(),
                     {QJsonObject{{"username", "ece"}}, QJsonObject{{"username", "fatma"}},
                      QJsonObject{{"username", "irem"}}},
                     {QJsonObject{{"username", "gul"}}}));
        // Only ayse counts: can is offline and deniz has no "online" field, so the number is 1.
        QCOMPARE(w->textOf(item("onlineCount")), "1 arkadaşın çevrimiçi");
        QVERIFY(!shown("noFriendsHint"));
        // The heading is expected with a plain capital I, like the initials, and not with the
        // dotted Turkish one.
        QCOMPARE(w->textOf(w->itemIn("incomingLabel", "eyebrowTitle")), "GELEN ISTEK");
        QCOMPARE(w->textOf(w->itemIn("incomingLabel", "eyebrowBadgeText")), "3");
        QCOMPARE(w->textOf(w->itemIn("pendingLabel", "eyebrowTitle")), "BEKLEYEN");
        // One request is pending, yet that label shows no badge; the number is kept for incoming
        // requests.
        QVERIFY(!w->itemIn("pendingLabel", "eyebrowBadge")->isVisible());
        QCOMPARE(w->textOf(w->itemIn("friendsLabel", "eyebrowTitle")), "ARKADAŞLAR");
        QVERIFY(shown("pendingRow:gul"));
        // Reads the dot's colour inside the friend's own row, as each row has a dot of the same
        // name. A friend without a stated presence gets the offline colour.
        const auto dotColour = [&](const QString &name) {
            return w->itemIn("friendRow:" + name, "presenceDot")->property("color").value<QColor>();
        };
        QCOMPARE(dotColour("ayse"), QColor("#3DDC97"));
        QCOMPARE(dotColour("can"), QColor("#5F5A80"));
        QCOMPARE(dotColour("deniz"), QColor("#5F5A80"));
        // The avatar's initial is the plain capital I.
        QCOMPARE(w->textOf(w->itemIn("requestRow:irem", "avatarInitial")), "I");

        // A live presence change moves the count and the dots, keeping the rows as they
        // are: a friend's menu open at that moment stays open.
        QPointer<QQuickItem> denizRow = item("friendRow:deniz");
        click(w->itemIn("friendRow:deniz", "friendMenuButton"));
        // Looked up below this row, because other friend rows may have a menu of the same name.
        auto *menu = qobject_cast<QObject *>(w->findUnder(denizRow, "friendMenu"));
        QTRY_VERIFY(menu && menu->property("opened").toBool());
        // Calls the handler directly, as the stub does not answer the realtime connection. The
        // list replaces the earlier presence. It also names the user, who is not a friend, so
        // three names give a count of 2.
        w->state->friends()->onOnlineUsers(QJsonArray{"ali", "ayse", "deniz"});
        QTRY_COMPARE(w->textOf(item("onlineCount")), "2 arkadaşın çevrimiçi");
        QCOMPARE(dotColour("deniz"), QColor("#3DDC97"));
        // Had the row been rebuilt, the guarded pointer would be null or point to another item,
        // and this would fail.
        QCOMPARE(item("friendRow:deniz"), denizRow.data());
        QVERIFY(menu->property("opened").toBool());
        QTest::keyClick(w->app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());

        // Accept and reject send without asking.
        w->stub.enqueue(200, R"({"mesaj":"Kabul edildi"})");
        // The second reply is the friends list fetched again after accepting, now without
        // requests.
        w->stub.enqueue(200, WorkspaceFixture::json(friendsReply(threeFriends())));
        click(w->itemIn("requestRow:ece", "acceptButton"));
        // Three requests from booting, then the acceptance and the refreshed list make five, so
        // the acceptance is at index 3.
        QTRY_COMPARE(w->stub.requests.size(), 5);
        QCOMPARE(w->stub.requests[3].path, QByteArray("/friends/accept"));
        QCOMPARE(QJsonDocument::fromJson(w->stub.requests[3].body).object(),
                 QJsonObject({{"username", "ece"}}));
        // The toast shows the "mesaj" text of the service's reply.
        QCOMPARE(toastText(), "Kabul edildi");
        QVERIFY(!dialogOpen("confirmDialog"));
        // With no incoming request left, the section's label disappears too.
        QTRY_VERIFY(!shown("incomingLabel"));
    }

    // The hint depends on the friends list alone: an incoming request does not hide it, and the
    // hint does not hide the request.
    void noFriendsHintAndRequestsStillShown() {
        QVERIFY(open("ali", {}, {QJsonObject{{"username", "ece"}}}));
        QVERIFY(shown("noFriendsHint"));
        QCOMPARE(w->textOf(item("noFriendsHint")),
                 "Henüz kimse yok. Sağ üstteki + ile birini ekle.");
        QCOMPARE(w->textOf(item("onlineCount")), "0 arkadaşın çevrimiçi");
        QVERIFY(shown("requestRow:ece"));
        QVERIFY(!shown("pendingLabel"));
    }

    // A three-dot button answers on its whole 22 x 22 box: a click beside the dots opens its
    // menu, not the row behind it, and the pointer over it shows the hover box.
    void menuButtonsAnswerOnTheirWholeBox_data() {
        // The offsets stay inside the box, whose centre is (11, 11): (0, -8) lands on (11, 3),
        // (-8, 8) on (3, 19) near a corner, and (-8, 0) on (3, 11).
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QPoint>("offset"); // from the button's centre, beside the dots
        QTest::newRow("friend") << "friendRow:ayse"
                                << "friendMenuButton"
                                << "friendMenu" << QPoint(0, -8);
        QTest::newRow("channel") << "channelRow:genel"
                                 << "channelMenuButton"
                                 << "channelMenu" << QPoint(-8, 8);
        // The server's button is not part of a row, so its scope is empty and it is searched for
        // in the whole window.
        QTest::newRow("server") << ""
                                << "serverMenuButton"
                                << "serverMenu" << QPoint(-8, 0);
    }
    void menuButtonsAnswerOnTheirWholeBox() {
        QFETCH(QString, scope);
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(QPoint, offset);
        QVERIFY(open("ali", {friendRecord("ayse", true)}));
        if (scope != "friendRow:ayse")
            selectServer();
        QQuickItem *box = scope.isEmpty() ? item(button) : w->itemIn(scope, button);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        w->settle();
        // The size is fixed here because the centre (11, 11) and the offsets are worked out from
        // it.
        QCOMPARE(box->size(), QSizeF(22, 22));
        const QPoint at = box->mapToScene(QPointF(11, 11)).toPoint() + offset;
        // The pointer is moved first and the hover state awaited, so hover is proved at the same
        // point that is then clicked.
        QTest::mouseMove(w->app->window(), at);
        QTRY_VERIFY(box->property("hover").toBool());
        QTest::mouseClick(w->app->window(), Qt::LeftButton, {}, at);
        QObject *opened = nullptr;
        // The menu is looked up again on each try, so it may also be created by the click.
        QTRY_VERIFY((opened = w->findUnder(box, menu)) && opened->property("opened").toBool());
        // The row behind did nothing: no conversation was opened.
        QVERIFY(w->state->conversation()->channel().isEmpty());
        QTest::keyClick(w->app->window(), Qt::Key_Escape);
    }

    // With no friends the entry explains itself with a toast marked as not ok, and the dialog
    // stays closed.
    void inviteNeedsFriends() {
        QVERIFY(open("ali"));
        selectServer();
        choose(item("serverMenuButton"), "serverMenu", "menu:invite");
        QTRY_COMPARE(toastText(), "Davet edebileceğin bir arkadaşın yok");
        QVERIFY(!w->state->toasts()->ok());
        QTRY_VERIFY(shown("toast"));
        QVERIFY(!dialogOpen("inviteDialog"));
    }

    // Every friend is listed, online or not; a click invites and keeps the dialog open.
    void inviteListsEveryFriend() {
        QVERIFY(open("ali", threeFriends()));
        selectServer();
        choose(item("serverMenuButton"), "serverMenu", "menu:invite");
        QTRY_VERIFY(dialogOpen("inviteDialog"));
        // Offline friends and those without a stated presence are listed as well. Rows are
        // awaited, as they may be built after the dialog opens.
        for (const char *name : {"ayse", "can", "deniz"})
            QTRY_VERIFY(w->itemIn("inviteDialog", QString("inviteRow:") + name));
        w->stub.enqueue(200, R"({"mesaj":"ok"})");
        click(w->itemIn("inviteDialog", "inviteRow:can"));
        // The text is put together by the application from the friend's name; the reply only said
        // "ok".
        QTRY_COMPARE(toastText(), "can davet edildi");
        QCOMPARE(w->requestLines().last(), "POST /servers/1/invite");
        QVERIFY(dialogOpen("inviteDialog"));
        // The toast is drawn above the open dialog and its dimming, in its own colour.
        QQuickItem *toast = item("toast");
        // Waits until the toast is fully faded in. While it is partly transparent, the colour
        // behind it would mix into the sample.
        QTRY_VERIFY(toast && toast->isVisible() && qFuzzyCompare(opacityOf(toast), 1.0));
        w->settle();
        const QImage shot = w->app->window()->grabWindow();
        // A point four units in from the left edge at half height, chosen to meet the toast's
        // background and not its text.
        const QPointF edge = toast->mapToScene(QPointF(4, toast->height() / 2));
        // The grabbed image is in device pixels. At a ratio of 2, the point (4, 20) is read at (8,
        // 40).
        const QColor drawn = shot.pixelColor((edge * shot.devicePixelRatio()).toPoint());
        const QColor own = toast->property("color").value<QColor>();
        // A difference of 2 per channel is allowed for rounding. If the dialog's dimming lay over
        // the toast, its colour would be changed by more than that.
        QVERIFY2(qAbs(drawn.red() - own.red()) <= 2 && qAbs(drawn.green() - own.green()) <= 2 &&
                     qAbs(drawn.blue() - own.blue()) <= 2,
                 qPrintable(drawn.name() + " drawn for " + own.name()));
        click(w->itemIn("inviteDialog", "dialogClose"));
        QTRY_VERIFY(!dialogOpen("inviteDialog"));
    }

    // Names are trimmed; a blank one creates nothing; Enter confirms.
    void createServerDialogTrimsAndRefusesBlank_data() {
        // An empty "sent" means that no server may be created.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trailing space, button") << "Oyun gecesi " << false << "Oyun gecesi";
        QTest::newRow("surrounding spaces, Enter") << "  Oyun gecesi  " << true << "Oyun gecesi";
        QTest::newRow("only spaces") << "   " << false << "";
    }
    void createServerDialogTrimsAndRefusesBlank() {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QString, sent);
        QVERIFY(open("ali"));
        clickNamed("createServerButton");
        QTRY_VERIFY(dialogOpen("createServerDialog"));
        auto *field = w->itemIn("createServerDialog", "dialogField");
        // The dialog gives its field focus by itself. Waiting for that matters, since Enter goes
        // to whichever item has it.
        QTRY_VERIFY(field->hasActiveFocus());
        const int before = w->stub.requests.size();
        // Two replies: one for creating the server, one for the server list that is fetched again
        // afterwards.
        w->stub.enqueue(200, R"({"mesaj":"ok","id":2})");
        w->stub.enqueue(200, WorkspaceFixture::json(QJsonArray{server("ali")}));
        w->app->type(field, typed);
        if (byEnter)
            pressEnter();
        else
            click(w->itemIn("createServerDialog", "dialogConfirm"));
        QTRY_VERIFY(!dialogOpen("createServerDialog"));
        // A missing request cannot be waited for. barrier() makes one round trip, which an earlier
        // request would have preceded, and removes its own entry, so the count must be unchanged.
        // The dialog closes in this case too.
        if (sent.isEmpty()) {
            QVERIFY(w->barrier());
            QCOMPARE(w->stub.requests.size(), before);
            return;
        }
        // The creation comes first and the refreshed list second, both on the same path; the body
        // tells that the name was trimmed.
        QTRY_COMPARE(w->stub.requests.size(), before + 2);
        QCOMPARE(w->stub.requests[before].path, QByteArray("/servers"));
        QCOMPARE(QJsonDocument::fromJson(w->stub.requests[before].body).object(),
                 QJsonObject({{"name", sent}}));
        QCOMPARE(w->stub.requests[before + 1].path, QByteArray("/servers"));
        // The new server is not selected.
        QVERIFY(w->state->conversation()->serverId().isEmpty());
    }

    void voiceDialogLimits_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("sent"); // -1: nothing sent
        // Limits that cannot be read are sent as 5, the parser's default, and the dialog raises no
        // error.
        QTest::newRow("emptied limit") << "Sohbet"
                                       << ""
                                       << "dialogConfirm" << 5;
        QTest::newRow("abc") << "Sohbet"
                             << "abc"
                             << "dialogConfirm" << 5;
        QTest::newRow("12") << "Sohbet"
                            << "12"
                            << "dialogConfirm" << 12;
        // A good limit does not make up for a missing name: nothing is sent, though the dialog
        // closes.
        QTest::newRow("empty name") << ""
                                    << "12"
                                    << "dialogConfirm" << -1;
        QTest::newRow("cancelled") << "Sohbet"
                                   << "12"
                                   << "dialogCancel" << -1;
    }
    void voiceDialogLimits() {
        QFETCH(QString, name);
        QFETCH(QString, limit);
        QFETCH(QString, button);
        QFETCH(int, sent);
        QVERIFY(open("ali"));
        selectServer();
        clickNamed("addVoiceChannelButton");
        QTRY_VERIFY(dialogOpen("addVoiceChannelDialog"));
        auto *nameField = w->itemIn("addVoiceChannelDialog", "voiceNameField");
        auto *limitField = w->itemIn("addVoiceChannelDialog", "voiceLimitField");
        QTRY_VERIFY(nameField->hasActiveFocus());
        // The limit field starts at 5, so a user who leaves it alone sends the default.
        QCOMPARE(limitField->property("text").toString(), "5");
        w->app->type(nameField, name);
        // type() replaces the preset 5; with an empty text it leaves the field empty.
        w->app->type(limitField, limit);
        // Enter does not close this dialog.
        pressEnter();
        // The round trip gives Enter time to take effect, so a dialog that is still open
        // afterwards has really ignored it.
        QVERIFY(w->barrier());
        QVERIFY(dialogOpen("addVoiceChannelDialog"));
        // The count and the two replies come after barrier(), which would otherwise have used up
        // the first of them.
        const int before = w->stub.requests.size();
        w->stub.enqueue(200, R"({"mesaj":"ok","id":7})");
        w->stub.enqueue(200, WorkspaceFixture::json(QJsonArray{server("ali")}));
        click(w->itemIn("addVoiceChannelDialog", button));
        QTRY_VERIFY(!dialogOpen("addVoiceChannelDialog"));
        if (sent < 0) {
            QVERIFY(w->barrier());
            QCOMPARE(w->stub.requests.size(), before);
            return;
        }
        QTRY_COMPARE(w->stub.requests.size(), before + 2);
        // The body carries the limit as a number, not as the text that was typed.
        QCOMPARE(w->stub.requests[before].path, QByteArray("/servers/1/voice-channels"));
        QCOMPARE(QJsonDocument::fromJson(w->stub.requests[before].body).object(),
                 QJsonObject({{"name", name}, {"maxUsers", sent}}));
        // The next opening starts fresh.
        clickNamed("addVoiceChannelButton");
        QTRY_VERIFY(dialogOpen("addVoiceChannelDialog"));
        // The fields found at the first opening are read again, so the same dialog is used anew
        // and has to clear what was typed before.
        QCOMPARE(nameField->property("text").toString(), "");
        QCOMPARE(limitField->property("text").toString(), "5");
    }

    // Enter in the add-channel, delete-user-messages and add-friend fields confirms.
    void enterConfirmsTextDialogs_data() {
        // The key is the name of the body field that must hold the typed text; it differs between
        // the dialogs.
        QTest::addColumn<QString>("dialogName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key");
        QTest::newRow("add channel") << "addChannelDialog"
                                     << "/servers/1/channels"
                                     << "name";
        QTest::newRow("delete user messages") << "clearUserMessagesDialog"
                                              << "/servers/1/channels/10/clear-user"
                                              << "username";
        QTest::newRow("add friend") << "addFriendDialog"
                                    << "/friends/request"
                                    << "username";
    }
    // Each dialog is reached by its own route, a button or a menu entry, but all share the field
    // name and the confirming key.
    void enterConfirmsTextDialogs() {
        QFETCH(QString, dialogName);
        QFETCH(QString, path);
        QFETCH(QString, key);
        QVERIFY(open("ali"));
        if (dialogName == "addChannelDialog") {
            selectServer();
            clickNamed("addChannelButton");
        } else if (dialogName == "clearUserMessagesDialog") {
            selectServer();
            // The menu belongs to the channel's row, so the row is the scope for both the button
            // and the entry.
            choose(w->itemIn("channelRow:genel", "channelMenuButton"), "channelRow:genel",
                   "menu:clear-user");
        } else {
            clickNamed("addFriendButton");
        }
        QTRY_VERIFY(dialogOpen(dialogName));
        auto *field = w->itemIn(dialogName, "dialogField");
        QTRY_VERIFY(field->hasActiveFocus());
        const int before = w->stub.requests.size();
        w->stub.enqueue(200, R"({"mesaj":"Tamam"})");
        w->stub.enqueue(200, "[]");
        // The spaces around the name must be gone in the request, as the last check expects
        // "veli".
        w->app->type(field, " veli ");
        pressEnter();
        QTRY_VERIFY(!dialogOpen(dialogName));
        // Only the first new request is examined; a list fetched afterwards may or may not have
        // arrived by now.
        QTRY_VERIFY(w->stub.requests.size() > before);
        QCOMPARE(QString::fromLatin1(w->stub.requests[before].path), path);
        QCOMPARE(QJsonDocument::fromJson(w->stub.requests[before].body).object().value(key),
                 QJsonValue("veli"));
    }

    // Cancelling a confirmation calls nothing; confirming calls the action once.
    void confirmationGuardsDestructiveEntries_data() {
        // Each row gives the way to the entry, the exact question asked and the one request that
        // confirming must send, written as method and path.
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("request");
        QTest::newRow("delete channel") << "channelRow:genel"
                                        << "menu:delete-channel"
                                        << "Kanalı sil"
                                        << "#genel kanalı silinecek."
                                        << "DELETE /servers/1/channels/10";
        QTest::newRow("clear channel") << "channelRow:genel"
                                       << "menu:clear"
                                       << "Tüm mesajları temizle"
                                       << "Bu kanaldaki tüm mesajlar kalıcı olarak silinecek."
                                       << "POST /servers/1/channels/10/clear";
        QTest::newRow("delete server")
            << "serverMenu"
            << "menu:delete"
            << "Sunucuyu sil"
            << "\"ekip\" sunucusu ve tüm kanalları kalıcı olarak silinecek."
            << "DELETE /servers/1";
        QTest::newRow("remove friend") << "friendRow:ayse"
                                       << "menu:remove-friend"
                                       << "Arkadaşlıktan çıkar"
                                       << "ayse arkadaşlığını sonlandırmak istediğine emin misin?"
                                       << "POST /friends/remove";
        // An empty entry means there is no menu: the voice row has a delete button of its own.
        QTest::newRow("delete voice channel") << "voiceRow:Sohbet"
                                              << ""
                                              << "Sesli kanalı sil"
                                              << "Sohbet sesli kanalı silinecek."
                                              << "DELETE /servers/1/voice-channels/5";
    }
    void confirmationGuardsDestructiveEntries() {
        QFETCH(QString, scope);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, request);
        QVERIFY(open("ali", {friendRecord("ayse", true)}));
        if (!scope.startsWith("friendRow"))
            selectServer();
        // Opens the question by the route of the row. It is run twice, once to cancel and once to
        // confirm.
        const auto ask = [&] {
            if (entry.isEmpty())
                click(w->itemIn(scope, "voiceDeleteButton"));
            else if (scope == "serverMenu")
                choose(item("serverMenuButton"), scope, entry);
            else
                choose(w->itemIn(scope, scope.startsWith("friendRow") ? "friendMenuButton"
                                                                      : "channelMenuButton"),
                       scope, entry);
            QTRY_VERIFY(dialogOpen("confirmDialog"));
        };
        ask();
        QCOMPARE(w->textOf(w->itemIn("confirmDialog", "confirmTitle")), title);
        QCOMPARE(w->textOf(w->itemIn("confirmDialog", "confirmMessage")), message);
        // Serves both passes. Cancelling must leave the count as it was, so in the second pass the
        // confirmed request is found at this same index.
        const int before = w->stub.requests.size();
        click(w->itemIn("confirmDialog", "confirmNo"));
        QTRY_VERIFY(!dialogOpen("confirmDialog"));
        // The round trip would let a request sent by mistake arrive before the count is compared.
        QVERIFY(w->barrier());
        QCOMPARE(w->stub.requests.size(), before);
        // The channel was not opened by the menu.
        QVERIFY(w->state->conversation()->channel().isEmpty());

        // Asking again also shows that a cancelled question can be opened once more.
        ask();
        w->stub.enqueue(200, R"({"mesaj":"Tamam"})");
        w->stub.enqueue(200, "[]");
        click(w->itemIn("confirmDialog", "confirmYes"));
        // The action's own request is the first new one; anything fetched after it comes at a
        // later index.
        QTRY_VERIFY(w->stub.requests.size() > before);
        QCOMPARE(w->requestLines()[before], request);
    }
};

TAVRI_TEST_MAIN(WorkspaceViewTest)
#include "workspace_view_test.moc"
