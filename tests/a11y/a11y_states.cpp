// The states of the client an assistive technology is shown: the login page, the workspace on
// its home view and on a server (with a voice channel joined), every dialog, and the settings
// page of an administrator. Each is reached the way a user reaches it, from fixture data.
#include "a11y_states.h"

#include "app/window_shell_state.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds the table of named states, each with a function that drives a ScreenState to one view
// and, for some, a second one that settles the keyboard focus. Entries that show the workspace go
// through openWorkspace, which hands the fixture the friends and servers as JSON; login, the close
// dialog, settings and the admin page create their own AppHarness in s.app instead. Arrival is
// judged by polling the views or their state, apart from login, whose wait sits in its focus
// function. Replies are queued on the stub before the call that needs them.
QJsonObject server(int id, const QString &name, const QString &owner) {
    return {{"id", id},
            {"name", name},
            {"ownerUsername", owner},
            {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}},
                                    QJsonObject{{"id", 11}, {"name", "oyun-gecesi"}}}},
            {"voiceChannels",
             QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 5}},
                        QJsonObject{{"id", 6}, {"name", "Oyun odası"}, {"maxUsers", 8}}}}};
}

QJsonArray servers() {
    // Both servers carry the same channel ids (10, 11) and voice channel ids (5, 6), so a channel
    // id means something only together with its server. The first is owned by ali, the user
    // openWorkspace signs in, so the dialogs asked for on server 1 act on an owned server.
    return {server(1, u"Tavri Kahvesi"_s, u"ali"_s), server(2, u"ekip"_s, u"veli"_s)};
}

// Friends online and offline, two incoming requests and one sent.
QJsonObject friends() {
    return friendsReply({QJsonObject{{"username", "ayse"}, {"online", true}},
                         QJsonObject{{"username", "veli"}, {"online", true}},
                         QJsonObject{{"username", "irem"}, {"online", false}}},
                        {QJsonObject{{"username", "emre"}}, QJsonObject{{"username", "selin"}}},
                        {QJsonObject{{"username", "kaan"}}});
}

QByteArray messages() {
    // home and serverView wait for exactly 4 rows, so adding or removing a line here means
    // changing both, or they time out. The two lines by ali follow each other within 30 seconds.
    const char *lines[][3] = {
        {"veli", "Akşam oyuna var mısınız?", "2024-05-10T17:02:00Z"},
        {"ali", "Ben varım, dokuzda girerim.", "2024-05-10T17:03:10Z"},
        {"ali", "Kulaklığı da şarja taktım", "2024-05-10T17:03:40Z"},
        {"ayse", "Ben biraz geç kalabilirim.", "2024-05-10T17:10:00Z"},
    };
    QJsonArray list;
    for (const auto &l : lines)
        list.append(QJsonObject{{"username", QString::fromUtf8(l[0])},
                                {"message", QString::fromUtf8(l[1])},
                                {"timestamp", l[2]}});
    return WorkspaceFixture::json(list);
}

bool waitFor(const std::function<bool()> &condition) {
    // The event loop keeps running while the condition is polled, so replies and view changes can
    // arrive meanwhile. It returns as soon as the condition holds, or false after 15 seconds.
    return QTest::qWaitFor(condition, 15000);
}

// The composer holds the focus, as after a conversation is opened by a click.
bool focusComposer(ScreenState &s) {
    QQuickItem *field = s.workspace.item(u"composerField"_s);
    if (!field)
        return false;
    field->forceActiveFocus(Qt::MouseFocusReason);
    // Active focus also needs the window to be active, so it may come later than the request
    // above.
    return waitFor([field] { return field->hasActiveFocus(); });
}

bool openWorkspace(ScreenState &s) {
    return s.workspace.open(u"ali"_s, friends(), servers());
}

// The home view with a direct conversation open.
bool home(ScreenState &s) {
    WorkspaceFixture &w = s.workspace;
    if (!openWorkspace(s))
        return false;
    // Queued before the conversation is opened, so the history is there when it is asked for.
    w.stub.enqueue(200, messages());
    w.state->conversation()->_openDm(u"ayse"_s);
    return waitFor([&] { return w.state->conversation()->messages()->rowCount() == 4; });
}

// The first server, owned, with a text channel open and a voice channel joined with others.
bool serverView(ScreenState &s) {
    WorkspaceFixture &w = s.workspace;
    if (!openWorkspace(s))
        return false;
    MediaEngineConfig config;
    config.syntheticAudio = true;
    // The engine is handed straight to the workspace state, before the join below; s.engine stays
    // empty in this state.
    w.state->setMediaEngine(createMediaEngine(config));
    w.state->conversation()->selectServer(u"1"_s);
    w.stub.enqueue(200, messages());
    w.state->conversation()->openServerChannel(u"1"_s, {{u"id"_s, 10}, {u"name"_s, u"genel"_s}});
    VoiceSession *voice = w.state->voice();
    voice->joinVoice(u"5"_s, u"Sohbet"_s);
    // A join still in progress does not count: inVoice must hold and joining must have ended,
    // besides the four messages being listed.
    if (!waitFor([&] {
            return w.state->conversation()->messages()->rowCount() == 4 && voice->inVoice() &&
                   !voice->joining();
        }))
        return false;
    // The user list is given to the handler directly instead of coming from the service. "vc:5"
    // names the channel joined above as "5", and ali is listed with the two others.
    voice->onVoiceChannelUpdate(
        QJsonObject{{"voiceChannel", "vc:5"}, {"users", QJsonArray{"ali", "veli", "ayse"}}});
    return true;
}

// The workspace on the first server with one of its dialogs asked for.
StateEntry dialog(const char *name, const char *objectName,
                  std::function<void(HomeScreenState *)> ask) {
    // The entry lives in a static table and keeps objectName as a bare pointer, so callers must
    // pass a string literal.
    return {name, [objectName, ask](ScreenState &s) {
                WorkspaceFixture &w = s.workspace;
                if (!openWorkspace(s))
                    return false;
                w.state->conversation()->selectServer(u"1"_s);
                ask(w.state);
                return waitFor([&] {
                    // Looked up afresh at each poll, since the pop-up may not exist yet. "opened"
                    // turns true only when the enter transition is over, so a dialog still fading
                    // in is not accepted.
                    QObject *popup = w.find(QString::fromUtf8(objectName));
                    return popup && popup->property("opened").toBool();
                });
            }};
}

bool closeDialog(ScreenState &s) {
    s.app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
    s.app->window()->close(); // the frame's close button, which the shell intercepts
    return waitFor([&] {
        QObject *popup = s.app->find<QObject>(u"closeDialog"_s);
        return popup && popup->property("opened").toBool();
    });
}

// The settings page of an administrator over the workspace, with the synthetic devices.
bool settings(ScreenState &s) {
    s.app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
    MediaEngineConfig config;
    config.syntheticAudio = true;
    // The page receives only a raw pointer, so the engine has to be kept in s.engine for as long
    // as the page is shown.
    s.engine = createMediaEngine(config);
    s.app->navigator()->push(u"SettingsScreen"_s,
                             {{u"isAdmin"_s, true},
                              {u"username"_s, u"ali"_s},
                              {u"engine"_s, QVariant::fromValue(s.engine.get())}});
    return waitFor([&] {
        QObject *state = s.app->find<QObject>(u"settingsState"_s);
        // The state object is tested before its properties are read, as it may not exist yet. An
        // empty microphone list counts as not ready even when loading has ended.
        return s.app->currentPage() == u"SettingsScreen"_s && state &&
               !state->property("loading").toBool() && !state->property("mics").toList().isEmpty();
    });
}

bool adminPanel(ScreenState &s) {
    s.app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
    s.app->navigator()->push(u"AdminPanelScreen"_s);
    return waitFor([&] { return s.app->item(u"adminKeyField"_s) != nullptr; });
}

} // namespace

const std::vector<StateEntry> &screenStates() {
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const std::vector<StateEntry> states = [] {
        std::vector<StateEntry> list{
            {"login",
             [](ScreenState &s) {
                 s.app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
                 return true;
             },
             [](ScreenState &s) {
                 // Unlike focusComposer, this forces nothing: it waits for the page to focus the
                 // field by itself, and fails at once if the field is missing.
                 QQuickItem *field = s.app->item(u"usernameField"_s);
                 return field && waitFor([field] { return field->hasActiveFocus(); });
             }},
            {"workspace-home", home, focusComposer},
            {"workspace-server", serverView, focusComposer},
            dialog("dialog-create-server", "createServerDialog",
                   [](HomeScreenState *h) { h->actions()->createServerDialog(); }),
            dialog("dialog-add-channel", "addChannelDialog",
                   [](HomeScreenState *h) { h->actions()->addChannelDialog(u"1"_s); }),
            dialog("dialog-add-voice-channel", "addVoiceChannelDialog",
                   [](HomeScreenState *h) { h->actions()->addVoiceChannelDialog(u"1"_s); }),
            dialog("dialog-invite", "inviteDialog",
                   [](HomeScreenState *h) { h->actions()->inviteDialog(u"1"_s); }),
            dialog("dialog-clear-user-messages", "clearUserMessagesDialog",
                   [](HomeScreenState *h) {
                       h->actions()->channelMenuChoice(u"clear-user"_s, u"1"_s,
                                                       {{u"id"_s, 10}, {u"name"_s, u"genel"_s}});
                   }),
            dialog("dialog-add-friend", "addFriendDialog",
                   [](HomeScreenState *h) { h->actions()->addFriendDialog(); }),
            dialog("dialog-confirm", "confirmDialog",
                   [](HomeScreenState *h) {
                       // The delete choice is used to bring up the confirmation; the state stops
                       // there, with the question unanswered.
                       h->actions()->serverMenuChoice(
                           u"delete"_s, {{u"id"_s, 1}, {u"name"_s, u"Tavri Kahvesi"_s}});
                   }),
            dialog("dialog-update", "updateDialog",
                   [](HomeScreenState *h) {
                       h->dialogs()->askDialog(u"update"_s,
                                               {{u"version"_s, u"1.1.0"_s},
                                                {u"current"_s, u"1.0.0"_s},
                                                {u"notes"_s, u"• Daha hızlı açılış"_s}});
                   }),
            {"close-dialog", closeDialog},
            {"settings", settings},
            {"admin", adminPanel},
        };
        // The returned vector is a temporary that lives until the loop ends, so its entries can be
        // moved out.
        for (StateEntry &entry : changingStates())
            list.push_back(std::move(entry));
        return list;
    }();
    return states;
}
