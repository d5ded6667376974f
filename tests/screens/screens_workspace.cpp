// The workspace in its main states: home with friends, a server as owner and as member with
// their menus, a channel with grouped messages, empty conversations, one whose history is on
// its way and one whose history could not be fetched, the connection lost with messages
// waiting, every dialog, toasts.
#include "../workspace/workspace_fixture.h"
#include "screen_registry.h"

#include <QJsonArray>

namespace {
// Builds one server record. The records differ in id, name and owner only: the channel ids 10 to
// 12 and the voice channel ids 5 and 6 repeat in all of them. The id goes in as a JSON number,
// while the scenes select the server by its text form, such as "1".
QJsonObject server(QJsonValue id, const QString &name, const QString &owner) {
    return {{"id", id},
            {"name", name},
            {"ownerUsername", owner},
            {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}},
                                    QJsonObject{{"id", 11}, {"name", "oyun-gecesi"}},
                                    QJsonObject{{"id", 12}, {"name", "duyurular"}}}},
            {"voiceChannels",
             QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 5}},
                        QJsonObject{{"id", 6}, {"name", "Oyun odası"}, {"maxUsers", 8}}}}};
}

QJsonObject friends() {
    // The records cover three shapes: online true, online false (irem), and no "online" field at
    // all (deniz).
    QJsonArray list{QJsonObject{{"username", "ayse"}, {"online", true}},
                    QJsonObject{{"username", "Burak"}, {"online", true}},
                    QJsonObject{{"username", "irem"}, {"online", false}},
                    QJsonObject{{"username", "deniz"}}};
    return friendsReply(list,
                        {QJsonObject{{"username", "emre"}}, QJsonObject{{"username", "selin"}}},
                        {QJsonObject{{"username", "kaan"}}});
}

// The scenes sign in as ali, so servers 1 and 3 are his own and server 2 is veli's. The owner
// scenes select "1" and the member scene "2"; changing an owner here changes which menu those
// pictures show.
QJsonArray servers() {
    return {server(1, "Tavri Kahvesi", "ali"), server(2, "ekip", "veli"),
            server(3, "Oyun gecesi", "ali")};
}

QJsonArray conversation() {
    // Columns are sender, text and UTC time, oldest first. ali's three lines in a row, from
    // 17:03:10 to 17:04:00, give the grouped messages, and his later line at 17:12 stands apart
    // because ayse and veli wrote in between. The line with HTML tags says of itself that it is
    // neither bold nor a picture, so the screenshot shows whether tags are drawn as plain text.
    const char *lines[][3] = {
        {"veli", "Akşam oyuna var mısınız?", "2024-05-10T17:02:00Z"},
        {"ali", "Ben varım, dokuzda girerim.", "2024-05-10T17:03:10Z"},
        {"ali", "Kulaklığı da şarja taktım bu arada", "2024-05-10T17:03:40Z"},
        {"ali", "<b>kalın değil</b> ve <img src=x> da resim değil", "2024-05-10T17:04:00Z"},
        {"ayse",
         "Ben biraz geç kalabilirim, işten çıkınca hemen bağlanırım. Odayı açık tutarsanız "
         "sevinirim; geçen sefer herkes çıkınca kanal kapanmıştı.",
         "2024-05-10T17:10:00Z"},
        {"veli", "Tamamdır 👍", "2024-05-10T17:11:00Z"},
        {"ali", "Sohbet kanalında buluşalım.", "2024-05-10T17:12:00Z"},
    };
    QJsonArray messages;
    for (const auto &l : lines)
        messages.append(QJsonObject{{"username", QString::fromUtf8(l[0])},
                                    {"message", QString::fromUtf8(l[1])},
                                    {"timestamp", l[2]}});
    return messages;
}

// The button is looked up by the caller before this runs, so it must already exist; settling first
// lets pending changes finish before the click is aimed at it. The pause after the click gives the
// menu time to open before the caller saves the picture.
void openMenu(WorkspaceFixture &w, QQuickItem *button) {
    w.settle();
    w.app->click(button);
    QTest::qWait(300);
}

// Takes one dialog picture on a workspace of its own, so no dialog, toast or selection carries
// over to the next one. The workspace goes away at the end with its dialog still unanswered.
void dialogShot(const ScreenContext &screens, const QString &name,
                const std::function<void(WorkspaceFixture &)> &open) {
    WorkspaceFixture w;
    w.open(QStringLiteral("ali"), friends(), servers());
    // Server 1 belongs to ali, so the server and channel dialogs stand over a server he owns.
    w.state->conversation()->selectServer(QStringLiteral("1"));
    QTest::qWait(200);
    // This is the caller's function, which brings up the dialog; w.open above is the fixture's own
    // and starts the workspace.
    open(w);
    screens.save(*w.app, name);
}

// The first block walks one workspace through its states, so a picture there depends on the
// clicks, replies and closed menus before it, and moving a step changes the later ones. The lost
// connection and the dialogs start from fresh fixtures.
const ScreenSet workspace("workspace", [](const ScreenContext &screens) {
    {
        WorkspaceFixture w;
        w.open(QStringLiteral("ali"), friends(), servers());
        screens.save(*w.app, QStringLiteral("home-friends"));

        // The history reply is queued before the conversation is opened, so it is ready when the
        // request arrives. The same order holds for the other histories below.
        w.stub.enqueue(200, "[]");
        w.state->conversation()->_openDm(QStringLiteral("ayse"));
        screens.save(*w.app, QStringLiteral("home-empty-dm"));

        // The same conversation opened again: its history on its way, then refused.
        w.stub.enqueue(StubHttpServer::Reply{200, "[]", "application/json", true});
        w.state->conversation()->_openDm(QStringLiteral("ayse"));
        // The reply queued last is marked as held. A held count of 1 shows that the request has
        // reached the stub, so the picture is taken while the history is still awaited.
        settleOn([&] { return w.stub.heldCount() == 1; });
        screens.save(*w.app, QStringLiteral("home-dm-loading"));
        // The held reply is let go before the 503 is queued, which leaves the 503 for the third
        // opening.
        w.stub.releaseHeld();
        w.stub.enqueue(503, R"({"hata":"Bakımdayız"})");
        w.state->conversation()->_openDm(QStringLiteral("ayse"));
        settleOn([&] { return w.state->conversation()->history() == Conversation::Failed; });
        screens.save(*w.app, QStringLiteral("home-dm-failed"));

        // Owner of the first server, a channel with grouped messages, one row hovered.
        w.state->conversation()->selectServer(QStringLiteral("1"));
        w.stub.enqueue(200, WorkspaceFixture::json(conversation()));
        w.settle();
        w.app->click(w.item(QStringLiteral("channelRow:genel")));
        // Gives the rows time to appear, since the hover below needs the item of a row and not
        // just its data.
        QTest::qWait(600);
        auto *list = w.item(QStringLiteral("messageList"));
        QQuickItem *row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                  Q_ARG(int, 2));
        // itemAtIndex gives null when the view has no item for index 2; the picture is then saved
        // without a hovered row.
        if (row)
            QTest::mouseMove(
                w.app->window(),
                row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        screens.save(*w.app, QStringLiteral("channel-messages"));

        openMenu(w, w.item(QStringLiteral("serverMenuButton")));
        screens.save(*w.app, QStringLiteral("server-owner-menu"));
        // Escape closes the menu first, so that the next click goes to the channel's button and
        // not to the open popup.
        QTest::keyClick(w.app->window(), Qt::Key_Escape);
        // The button is searched for inside the genel row, because its name alone does not say
        // which channel it belongs to.
        openMenu(w,
                 w.itemIn(QStringLiteral("channelRow:genel"), QStringLiteral("channelMenuButton")));
        screens.save(*w.app, QStringLiteral("server-owner-channel-menu"));
        QTest::keyClick(w.app->window(), Qt::Key_Escape);
        // The pointer leaves the menu button, so its tip does not linger over the toasts.
        QTest::mouseMove(w.app->window(), QPoint(700, 620));
        QTest::qWait(300);

        w.state->_toast(QStringLiteral("ayse davet edildi"), true);
        screens.save(*w.app, QStringLiteral("toast-success"));
        // Leaves the success toast time to go before the failure toast is shown; the same pause
        // below clears the view for the empty channel.
        QTest::qWait(2200);
        w.state->_toast(QStringLiteral("Bu sunucuyu sadece sahibi silebilir"), false);
        screens.save(*w.app, QStringLiteral("toast-failure"));
        QTest::qWait(2200);

        // An empty channel.
        w.stub.enqueue(200, "[]");
        w.settle();
        w.app->click(w.item(QStringLiteral("channelRow:duyurular")));
        screens.save(*w.app, QStringLiteral("channel-empty"));

        // A member of another server.
        w.state->conversation()->selectServer(QStringLiteral("2"));
        QTest::qWait(200);
        // The same button as in the owner's picture, but server 2 belongs to veli, so ali gets the
        // member's menu.
        openMenu(w, w.item(QStringLiteral("serverMenuButton")));
        screens.save(*w.app, QStringLiteral("server-member-menu"));
        QTest::keyClick(w.app->window(), Qt::Key_Escape);
    }

    {
        // The connection lost: the banner over the workspace, and two messages typed
        // meanwhile waiting at the end of the channel.
        WorkspaceFixture w;
        w.open(QStringLiteral("ali"), friends(), servers());
        w.state->conversation()->selectServer(QStringLiteral("1"));
        w.stub.enqueue(200, WorkspaceFixture::json(conversation()));
        w.settle();
        w.app->click(w.item(QStringLiteral("channelRow:genel")));
        // The history has to be in the list before anything is sent, so that the two new messages
        // come after it.
        settleOn([&] { return w.state->conversation()->messages()->count() > 0; });
        // The banner is switched on through its property; the scene does not cut a connection to
        // get it.
        w.item(QStringLiteral("connectionBanner"))->setProperty("shown", true);
        for (const char *text : {"Herkes burada mı?", "Bağlantım gitti galiba"}) {
            // _send takes its text from the composer, so the text is set again before each call.
            w.state->conversation()->setComposerText(QString::fromUtf8(text));
            w.state->conversation()->_send();
        }
        QTest::qWait(600);
        screens.save(*w.app, QStringLiteral("channel-connection-lost"));
    }

    dialogShot(screens, QStringLiteral("dialog-create-server"),
               [](WorkspaceFixture &w) { w.state->actions()->createServerDialog(); });
    dialogShot(screens, QStringLiteral("dialog-add-channel"), [](WorkspaceFixture &w) {
        w.state->actions()->addChannelDialog(QStringLiteral("1"));
    });
    dialogShot(screens, QStringLiteral("dialog-add-voice-channel"), [](WorkspaceFixture &w) {
        w.state->actions()->addVoiceChannelDialog(QStringLiteral("1"));
    });
    dialogShot(screens, QStringLiteral("dialog-invite"),
               [](WorkspaceFixture &w) { w.state->actions()->inviteDialog(QStringLiteral("1")); });
    // This dialog is reached through the menu choice "clear-user". The map stands for the chosen
    // channel and repeats id 10 and the name genel from the server record.
    dialogShot(screens, QStringLiteral("dialog-clear-user-messages"), [](WorkspaceFixture &w) {
        w.state->actions()->channelMenuChoice(
            QStringLiteral("clear-user"), QStringLiteral("1"),
            {{QStringLiteral("id"), 10}, {QStringLiteral("name"), QStringLiteral("genel")}});
    });
    dialogShot(screens, QStringLiteral("dialog-add-friend"),
               [](WorkspaceFixture &w) { w.state->actions()->addFriendDialog(); });
    // Choosing "delete" brings up the confirmation, and the picture stops there. The id and name
    // match the first record of servers().
    dialogShot(screens, QStringLiteral("dialog-confirm-delete-server"), [](WorkspaceFixture &w) {
        w.state->actions()->serverMenuChoice(
            QStringLiteral("delete"),
            {{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Tavri Kahvesi")}});
    });
});
} // namespace
