// The states whose messages come and go while an assistive technology looks at them: the
// login page's error lines and its note after a registration, the workspace's empty views
// and toasts, the settings page of a member scrolled to its end and its toast, the admin
// panel's message line, and an update download under way. Each change is one step, reached
// the way the client reaches it.
#include "a11y_states.h"

#include "fake_media.h"
#include "stub_http_server.h"
#include "ui/toast_queue.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

bool waitFor(const std::function<bool()> &condition) {
    return QTest::qWaitFor(condition, 15000);
}

// A toast stays as long as it is queued again: a minute, longer than any look at it takes.
void keepShowing(ToastQueue *toasts) {
    for (int i = 0; i < 30; ++i)
        toasts->show(toasts->text(), toasts->ok());
}

bool shown(QQuickItem *item) {
    return item && item->isVisible();
}

// The login page, against a scripted service.

StubHttpServer &loginService(ScreenState &s) {
    return *static_cast<StubHttpServer *>(s.services.front().get());
}

QObject *loginState(ScreenState &s) {
    return s.app->find<QObject>(u"loginState"_s);
}

// Submits the form as its main button does; the service's answer is the next one scripted.
bool submitUntil(ScreenState &s, const QString &error) {
    QObject *login = loginState(s);
    QMetaObject::invokeMethod(login, "submit");
    return waitFor([&] {
        return !login->property("busy").toBool() && login->property("error").toString() == error;
    });
}

bool openLogin(ScreenState &s) {
    s.services.push_back(std::make_unique<StubHttpServer>());
    s.app = std::make_unique<AppHarness>(loginService(s).url());
    return loginState(s) != nullptr;
}

bool focusUsername(ScreenState &s) {
    QQuickItem *field = s.app->item(u"usernameField"_s);
    return field && waitFor([field] { return field->hasActiveFocus(); });
}

QByteArray refusal(const QString &hata) {
    return WorkspaceFixture::json(QJsonObject{{"hata", hata}});
}

StateEntry loginErrors() {
    return {"login-errors",
            openLogin,
            focusUsername,
            {
                // Both fields empty: no request.
                [](ScreenState &s) { return submitUntil(s, u"Kullanıcı adı ve şifre gerekli"_s); },
                // A registration the whitelist refuses; the mode link took the line away first.
                [](ScreenState &s) {
                    QObject *login = loginState(s);
                    QMetaObject::invokeMethod(login, "toggleMode");
                    login->setProperty("username", u"deniz"_s);
                    login->setProperty("password", u"gizli-sifre"_s);
                    loginService(s).enqueue(403,
                                            refusal(u"Bu kullanıcı adı davet listesinde yok"_s));
                    return submitUntil(s, u"Bu kullanıcı adı davet listesinde yok"_s);
                },
                // A wrong password while the line is still shown.
                [](ScreenState &s) {
                    loginState(s)->setProperty("registerMode", false);
                    loginService(s).enqueue(401, refusal(u"Kullanıcı adı veya şifre hatalı"_s));
                    return submitUntil(s, u"Kullanıcı adı veya şifre hatalı"_s);
                },
                // A reply that is not JSON.
                [](ScreenState &s) {
                    loginService(s).enqueue(500, QByteArray());
                    return submitUntil(s, u"Sunucuya ulaşılamadı"_s);
                },
                // A registration that succeeds: the line goes and the green note comes, held
                // on screen while it is looked at.
                [](ScreenState &s) {
                    QObject *snack = s.app->find<QObject>(u"snack"_s);
                    snack->setProperty("durationMs", 60000);
                    QMetaObject::invokeMethod(loginState(s), "toggleMode");
                    loginService(s).enqueue(
                        200, WorkspaceFixture::json(QJsonObject{{"mesaj", "Kayıt tamamlandı"}}));
                    return submitUntil(s, QString()) && waitFor([&] {
                               return !loginState(s)->property("registerMode").toBool() &&
                                      snack->property("opacity").toReal() == 1.0;
                           });
                },
            }};
}

// The workspace of a user without friends, with a server that has no channels yet.

QJsonArray emptyServers() {
    return {QJsonObject{{"id", 1},
                        {"name", "Tavri Kahvesi"},
                        {"ownerUsername", "ali"},
                        {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}},
                        {"voiceChannels", QJsonArray{}}},
            QJsonObject{{"id", 3},
                        {"name", "Boş oda"},
                        {"ownerUsername", "veli"},
                        {"channels", QJsonArray{}},
                        {"voiceChannels", QJsonArray{}}}};
}

StateEntry workspaceEmpty() {
    return {
        "workspace-empty",
        [](ScreenState &s) { return s.workspace.open(u"ali"_s, friendsReply({}), emptyServers()); },
        nullptr,
        {
            [](ScreenState &s) {
                s.workspace.state->conversation()->selectServer(u"3"_s);
                return waitFor([&] {
                    return shown(s.workspace.item(u"noChannelsHint"_s)) &&
                           shown(s.workspace.item(u"noVoiceChannelsHint"_s));
                });
            },
            [](ScreenState &s) {
                WorkspaceFixture &w = s.workspace;
                w.stub.enqueue(200, "[]");
                w.state->conversation()->openServerChannel(
                    u"1"_s, {{u"id"_s, 10}, {u"name"_s, u"genel"_s}});
                return waitFor([&] {
                    return shown(w.item(u"emptyConversation"_s)) &&
                           w.textOf(w.item(u"emptyTitle"_s)) == u"#genel burada başlıyor"_s;
                });
            },
            [](ScreenState &s) {
                WorkspaceFixture &w = s.workspace;
                w.stub.enqueue(200, "[]");
                w.state->conversation()->_openDm(u"ayse"_s);
                return waitFor([&] {
                    return shown(w.item(u"emptyConversation"_s)) &&
                           w.textOf(w.item(u"emptyTitle"_s)) == u"ayse ile burası boş"_s;
                });
            },
            // Two toasts one after the other; the second stays.
            [](ScreenState &s) {
                HomeScreenState *home = s.workspace.state;
                home->_toast(u"ayse davet edildi"_s, true);
                home->_toast(u"Bu sunucuyu sadece sahibi silebilir"_s, false);
                if (!waitFor([&] {
                        return home->toasts()->text() == u"Bu sunucuyu sadece sahibi silebilir"_s;
                    }))
                    return false;
                keepShowing(home->toasts());
                return true;
            },
        }};
}

// The settings page of a member on a machine without a microphone or a key hook, whose
// output devices all refuse to be switched to.

QObject *settingsState(ScreenState &s) {
    return s.app->find<QObject>(u"settingsState"_s);
}

StateEntry settingsMember() {
    return {"settings-member",
            [](ScreenState &s) {
                s.app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
                auto engine = std::make_unique<fakemedia::Engine>();
                engine->devices = {
                    MediaDeviceInfo{u"out-hp"_s, u"audiooutput"_s, u"Kulaklık (Arctis 7)"_s},
                    MediaDeviceInfo{u"out-spk"_s, u"audiooutput"_s, u"Hoparlör (HDA)"_s}};
                engine->failOutput = true;
                s.engine = std::move(engine);
                s.app->navigator()->push(u"SettingsScreen"_s,
                                         {{u"isAdmin"_s, false},
                                          {u"username"_s, u"ayse"_s},
                                          {u"engine"_s, QVariant::fromValue(s.engine.get())}});
                return waitFor([&] {
                    QObject *state = settingsState(s);
                    return s.app->currentPage() == u"SettingsScreen"_s && state &&
                           !state->property("loading").toBool();
                });
            },
            nullptr,
            {
                // Scrolled to its end.
                [](ScreenState &s) {
                    QObject *scroll = s.app->find<QObject>(u"settingsScroll"_s);
                    const qreal end = scroll->property("contentHeight").toReal() -
                                      scroll->property("height").toReal();
                    scroll->setProperty("contentY", end);
                    return end > 0 && scroll->property("atYEnd").toBool();
                },
                // An output device that cannot be switched to.
                [](ScreenState &s) {
                    QObject *state = settingsState(s);
                    auto *toasts = state->property("toasts").value<ToastQueue *>();
                    QMetaObject::invokeMethod(state, "chooseSpeaker", Q_ARG(int, 1));
                    if (!waitFor([&] { return toasts->showing(); }))
                        return false;
                    keepShowing(toasts);
                    return true;
                },
            }};
}

// The admin panel against a scripted service: a key it refuses, then the whitelist, then a
// name added to it (the list it then fetches again is held back, so the note stays).

QObject *adminState(ScreenState &s) {
    return s.app->find<QObject>(u"adminState"_s);
}

StubHttpServer &adminService(ScreenState &s) {
    return *static_cast<StubHttpServer *>(s.services.front().get());
}

QByteArray whitelist(const QJsonArray &names) {
    QJsonArray entries;
    for (const QJsonValue &name : names)
        entries.append(QJsonObject{{"username", name}, {"used", name == u"ayse"_s}});
    return WorkspaceFixture::json(entries);
}

StateEntry adminMessages() {
    return {"admin-messages",
            [](ScreenState &s) {
                s.services.push_back(std::make_unique<StubHttpServer>());
                s.app = std::make_unique<AppHarness>(adminService(s).url());
                s.app->navigator()->push(u"AdminPanelScreen"_s);
                return waitFor([&] { return adminState(s) != nullptr; });
            },
            nullptr,
            {
                [](ScreenState &s) {
                    QObject *admin = adminState(s);
                    admin->setProperty("key", u"yanlis-anahtar"_s);
                    adminService(s).enqueue(403, refusal(u"Yetkisiz"_s));
                    QMetaObject::invokeMethod(admin, "load");
                    return waitFor([&] {
                        return admin->property("message").toString() == u"Anahtar geçersiz"_s;
                    });
                },
                [](ScreenState &s) {
                    QObject *admin = adminState(s);
                    admin->setProperty("key", u"anahtar"_s);
                    adminService(s).enqueue(200, whitelist({"ayse", "veli"}));
                    QMetaObject::invokeMethod(admin, "load");
                    return waitFor([&] {
                        return admin->property("message").toString().isEmpty() &&
                               admin->property("whitelist").toList().size() == 2;
                    });
                },
                [](ScreenState &s) {
                    QObject *admin = adminState(s);
                    admin->setProperty("name", u"deniz"_s);
                    adminService(s).enqueue(200, WorkspaceFixture::json(QJsonObject{
                                                     {"mesaj", "deniz listeye eklendi"}}));
                    adminService(s).enqueue(
                        {200, whitelist({"ayse", "veli", "deniz"}), "application/json", true});
                    QMetaObject::invokeMethod(admin, "add");
                    return waitFor([&] {
                        return admin->property("message").toString() == u"deniz listeye eklendi"_s;
                    });
                },
            }};
}

// An update being downloaded: its size is known, its bytes come a part at a time as the steps
// send them, and the rest never comes.

class SlowDownload : public QTcpServer {
public:
    explicit SlowDownload(qint64 size) {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this, size] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, size] {
                _request += socket->readAll();
                if (_socket || !_request.contains("\r\n\r\n"))
                    return;
                _socket = socket;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(size) +
                              "\r\n\r\n");
            });
        });
    }
    QString url() const { return u"http://127.0.0.1:%1/update.zip"_s.arg(serverPort()); }
    bool answered() const { return _socket != nullptr; }
    void send(qint64 bytes) { _socket->write(QByteArray(bytes, 'z')); }

private:
    QByteArray _request;
    QTcpSocket *_socket = nullptr;
};

SlowDownload &download(ScreenState &s) {
    return *static_cast<SlowDownload *>(s.services.front().get());
}

StateStep receive(qint64 bytes, QString progressText) {
    return [bytes, progressText](ScreenState &s) {
        download(s).send(bytes);
        return waitFor([&] { return s.workspace.state->update()->progressText() == progressText; });
    };
}

StateEntry updateDownload() {
    return {"update-download",
            [](ScreenState &s) {
                // Where the updater would stand; the download never ends, so it never starts.
                static QTemporaryDir dir;
                QDir(dir.path()).mkpath(u"updater"_s);
                QFile(dir.filePath(u"updater/updater"_s)).open(QIODevice::WriteOnly);
                s.services.push_back(std::make_unique<SlowDownload>(1000));
                WorkspaceFixture &w = s.workspace;
                if (!w.open(u"ali"_s, friendsReply({}), {}))
                    return false;
                UpdateCheck *update = w.state->update();
                update->setPaths({dir.path(), dir.filePath(u"updater/updater"_s),
                                  dir.filePath(u"tavri-chat"_s), dir.filePath(u"update.zip"_s)});
                update->_downloadAndLaunchUpdater(download(s).url());
                return waitFor([&] {
                    return download(s).answered() && update->downloading() &&
                           update->progressText() == u"Başlatılıyor..."_s;
                });
            },
            nullptr,
            {receive(425, u"%43"_s), receive(475, u"%90"_s)}};
}

} // namespace

std::vector<StateEntry> changingStates() {
    return {loginErrors(), workspaceEmpty(), settingsMember(), adminMessages(), updateDownload()};
}
