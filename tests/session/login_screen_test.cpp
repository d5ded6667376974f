/*
 * Drives the login page against a local stub of the service and checks what is sent, shown and
 * stored. A test queues its replies on the stub, types and clicks through the helpers, then waits
 * for the page or the stub to change before it reads the error text, the recorded requests or the
 * storage log. Replies go out in the order they were queued, so one has to be queued before the
 * action that uses it. That something was not sent is shown by a later request: the count after it
 * would otherwise be too high.
 */
#include "app_harness.h"
#include "stub_http_server.h"

#include "test_skip.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// The login screen through its real view: what the user types, sees and what is sent.
class LoginScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StubHttpServer> stub;
    // Declared after the stub, so that plain destruction too ends the app before the server it
    // talks to.
    std::unique_ptr<AppHarness> app;

    // Reads the text whether or not the line is on screen; errorShown() tells whether it can be
    // seen, and is false as well when a parent item is hidden.
    QString errorText() const {
        return app->find<QObject>("errorText")->property("text").toString();
    }
    bool errorShown() const { return app->item("errorLine")->isVisible(); }
    // Typing replaces what a field held: the blank-field test fills in "ali" and later "veli", and
    // expects "veli" to be sent. The password comes last, so the focus stays in its field.
    void fill(const QString &user, const QString &pass) {
        app->type(app->item("usernameField"), user);
        app->type(app->item("passwordField"), pass);
    }
    void submit() { app->click(app->item("mainButton")); }
    QObject *state() const { return app->find<QObject>("loginState"); }
    bool busy() const { return state()->property("busy").toBool(); }
    // Passes at once when the page is not busy, so it is of use only after a submit has made it
    // busy.
    void waitIdle() { QTRY_VERIFY(!busy()); }

private slots:
    // Qt Test runs this before each test function and each data row, so request counts and storage
    // start empty. The stub comes first because the app needs its address.
    void init() {
        stub = std::make_unique<StubHttpServer>();
        app = std::make_unique<AppHarness>(stub->url());
    }
    // The app goes first, while the stub it may still be talking to exists.
    void cleanup() {
        app.reset();
        stub.reset();
    }

    void startsAtLoginEvenWithStoredSession() {
        app.reset();
        // A session from an earlier run is not read by this screen.
        AppHarness fresh(stub->url());
        QCOMPARE(fresh.currentPage(), "LoginScreen");
        QCOMPARE(fresh.navigator()->depth(), 1);
        QVERIFY(fresh.storage.log.isEmpty());
        // The page sits in exactly one shell.
        auto *login = fresh.item("loginScreen");
        int shells = 0;
        // Walks from the page up to the root item and counts the shells on the way. The class name
        // of a QML type can carry a generated suffix, so only its beginning is compared.
        for (QQuickItem *p = login; p; p = p->parentItem())
            shells += QByteArray(p->metaObject()->className()).startsWith("WindowShell");
        QCOMPARE(shells, 1);
    }

    void sendsTrimmedFields() {
        // A refusal keeps the page on screen, so the fields can still be read after the request.
        stub->enqueue(400, R"({"hata":"Kullanıcı bulunamadı"})");
        fill("  ali ", " gizli");
        submit();
        waitIdle();
        QCOMPARE(stub->requests.size(), 1);
        QCOMPARE(stub->requests[0].path, QByteArray("/login"));
        // Both fields lose their outer spaces: "  ali " is sent as "ali" and " gizli" as "gizli".
        // Comparing whole objects also catches a field too many.
        QCOMPARE(QJsonDocument::fromJson(stub->requests[0].body).object(),
                 QJsonObject({{"username", "ali"}, {"password", "gizli"}}));
        QCOMPARE(errorText(), "Kullanıcı bulunamadı");
        // The fields keep what was typed.
        QCOMPARE(app->item("usernameField")->property("text").toString(), "  ali ");
    }

    void blankFieldsAreRefusedWithoutRequest_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // Three spaces are nothing once trimmed, so this counts as an empty password.
        QTest::newRow("spaces only password") << "ali"
                                              << "   ";
        QTest::newRow("empty username") << ""
                                        << "gizli";
    }
    void blankFieldsAreRefusedWithoutRequest() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        fill(user, pass);
        submit();
        QTRY_VERIFY(errorShown());
        QCOMPARE(errorText(), "Kullanıcı adı ve şifre gerekli");
        // Submitted again as it is, the same line is spoken again: its notice hears it anew.
        QObject *notice = app->find<QObject>("errorNotice");
        QVERIFY(notice);
        // Made after the first error, so it hears the second submit only. Setting a QML property
        // to the value it already has gives no signal, so a signal here means the text really
        // changed in between; the wait after it sees the same words back.
        QSignalSpy spoken(notice, SIGNAL(textChanged()));
        submit();
        QTRY_VERIFY(!spoken.isEmpty());
        QTRY_COMPARE(notice->property("text").toString(), "Kullanıcı adı ve şifre gerekli");
        // The first request the stub sees is the one sent once both fields are filled.
        stub->enqueue(400, R"({"hata":"x"})");
        fill("veli", "gizli");
        submit();
        // Exactly one request, and it carries "veli": neither of the two blank submits got
        // through.
        QTRY_COMPARE(stub->requests.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(stub->requests[0].body).object().value("username"),
                 "veli");
    }

    void passwordEnterSubmits() {
        stub->enqueue(400, R"({"hata":"x"})");
        fill("ali", "gizli");
        // fill() left the focus in the password field, so the key lands there.
        QTest::keyClick(app->window(), Qt::Key_Return);
        QTRY_COMPARE(stub->requests.size(), 1);
        // Enter in the username field does nothing.
        waitIdle();
        app->item("usernameField")->forceActiveFocus();
        QTest::keyClick(app->window(), Qt::Key_Return);
        // Enter in the password field again sends the second request, and nothing came between.
        stub->enqueue(400, R"({"hata":"x"})");
        app->item("passwordField")->forceActiveFocus();
        QTest::keyClick(app->window(), Qt::Key_Return);
        // The count would reach 3 if Enter in the username field had sent something. This wait
        // ends as soon as 2 is reached, so the count is checked again once the page is idle.
        QTRY_COMPARE(stub->requests.size(), 2);
        waitIdle();
        QCOMPARE(stub->requests.size(), 2);
    }

    void busyWhileInFlight() {
        // The reply is held until the checks below have run.
        stub->enqueue({400, R"({"hata":"Hatalı şifre"})", "application/json", true});
        fill("ali", "gizli");
        submit();
        // The reply is held, so the page stays busy until releaseHeld() and the checks in between
        // cannot miss that state.
        QTRY_VERIFY(busy());
        QVERIFY(!app->item("mainButton")->isEnabled());
        QVERIFY(app->item("progressRing")->isVisible());
        // A second click while busy sends nothing.
        submit();
        QTRY_COMPARE(stub->requests.size(), 1);
        stub->releaseHeld();
        waitIdle();
        QVERIFY(app->item("mainButton")->isEnabled());
        QVERIFY(!app->item("progressRing")->isVisible());
        QCOMPARE(errorText(), "Hatalı şifre");
        // The next request the stub sees is the next click's.
        stub->enqueue(400, R"({"hata":"x"})");
        submit();
        // Two requests and not three: the click made while busy was dropped, not kept for later.
        QTRY_COMPARE(stub->requests.size(), 2);
        waitIdle();
        QCOMPARE(stub->requests.size(), 2);
    }

    // A JSON object in an error reply gives its "hata" text, or the general message when it has
    // none. A body that is not JSON, or a token of the wrong type, is reported as the service
    // being out of reach.
    void errorTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("hata") << 400 << QByteArray(R"({"hata":"Geçersiz"})") << "Geçersiz";
        QTest::newRow("no hata") << 403 << QByteArray("{}") << "Bir şeyler ters gitti";
        // The body holds a token, yet a 201 does not log in.
        QTest::newRow("201 is a failure")
            << 201 << QByteArray(R"({"token":"t"})") << "Bir şeyler ters gitti";
        QTest::newRow("500 empty") << 500 << QByteArray() << "Sunucuya ulaşılamadı";
        QTest::newRow("html page")
            << 502 << QByteArray("<html>Bad gateway</html>") << "Sunucuya ulaşılamadı";
        QTest::newRow("200 not json") << 200 << QByteArray("ok") << "Sunucuya ulaşılamadı";
        // A token that is a number is refused, while a reply with no token at all still logs in,
        // as missingTokenRemovesStoredOne shows.
        QTest::newRow("token not text")
            << 200 << QByteArray(R"({"token":5,"username":"ali"})") << "Sunucuya ulaşılamadı";
    }
    void errorTexts() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        stub->enqueue(status, body);
        fill("ali", "gizli");
        submit();
        QTRY_COMPARE(errorText(), error);
        waitIdle();
        QCOMPARE(app->currentPage(), "LoginScreen");
        // A failed login leaves nothing behind in the storage, not even when the reply carried a
        // token.
        QVERIFY(app->storage.values.isEmpty());
    }

    void unreachableAndStorageFailure() {
        app.reset();
        // Port 0 asks the system for a free port. Its number is read while the probe still
        // listens, because a closed server reports 0; after the close nothing answers at that
        // address.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QUrl dead(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        {
            AppHarness offline(dead);
            offline.type(offline.item("usernameField"), "ali");
            offline.type(offline.item("passwordField"), "gizli");
            offline.click(offline.item("mainButton"));
            QTRY_COMPARE(offline.find<QObject>("errorText")->property("text").toString(),
                         "Sunucuya ulaşılamadı");
        }
        AppHarness broken(stub->url());
        // The reply is a good login, so the failure can come from the storage writes alone.
        broken.storage.failWrites = true;
        stub->enqueue(200, R"({"token":"t","username":"ali","isAdmin":false})");
        broken.type(broken.item("usernameField"), "ali");
        broken.type(broken.item("passwordField"), "gizli");
        broken.click(broken.item("mainButton"));
        // The password store, not the service, is what failed.
        QTRY_COMPARE(broken.find<QObject>("errorText")->property("text").toString(),
                     "Parola deposuna ulaşılamadı");
        // The error text may appear before the page is done, so the end of the busy state is
        // waited for separately.
        QTRY_VERIFY(!broken.find<QObject>("loginState")->property("busy").toBool());
        QCOMPARE(broken.currentPage(), "LoginScreen");
    }

    void registerThenLogin() {
        app->click(app->item("modeLink"));
        QCOMPARE(app->find<QObject>("subtitle")->property("text").toString(),
                 "Davetli olduğun hesabı oluştur");
        QCOMPARE(app->item("mainButton")->property("text").toString(), "Hesabı oluştur");
        stub->enqueue(200, R"({"mesaj":"Kayıt tamam"})");
        fill("Ali", "gizli");
        submit();
        // A successful registration puts the page back into login mode by itself, which is why the
        // next submit goes to /login.
        QTRY_VERIFY(!state()->property("registerMode").toBool());
        QCOMPARE(stub->requests[0].path, QByteArray("/register"));
        QCOMPARE(app->find<QObject>("snack")->property("text").toString(),
                 "Hesap oluşturuldu. Şimdi giriş yap.");
        // The snack shows once its fade-in starts, on the next animation frame.
        QTRY_VERIFY(app->item("snack")->isVisible());
        QCOMPARE(app->item("usernameField")->property("text").toString(), "Ali");
        QCOMPARE(app->item("passwordField")->property("text").toString(), "gizli");
        // Registering alone stores nothing; the first entries in the log come from the login
        // below.
        QVERIFY(app->storage.log.isEmpty());

        // One click logs in with what the fields still hold.
        stub->enqueue(200, R"({"token":"tok-1","username":"ali","isAdmin":true})");
        submit();
        QTRY_COMPARE(app->currentPage(), "HomeScreen");
        QCOMPARE(stub->requests[1].path, QByteArray("/login"));
        // The writes come first and in order; the workspace then reads the session back.
        QCOMPARE(app->storage.log.mid(0, 3),
                 QStringList({"write:token", "write:username", "write:isAdmin"}));
        QCOMPARE(app->storage.values.value("token"), "tok-1");
        QCOMPARE(app->storage.values.value("username"), "ali"); // as the service spells it
        QCOMPARE(app->storage.values.value("isAdmin"), "true");
        // Home takes the place of the login page instead of being stacked on it, so there is no
        // page to go back to.
        QCOMPARE(app->navigator()->depth(), 1);
        QTRY_VERIFY(app->item("homeScreen"));
    }

    // The text "true" does not make an administrator: the flag is stored as "false" unless the
    // reply has the JSON value true.
    void adminFlagMustBeJsonTrue() {
        stub->enqueue(200, R"({"token":"t","username":"ali","isAdmin":"true"})");
        fill("ali", "gizli");
        submit();
        QTRY_COMPARE(app->currentPage(), "HomeScreen");
        QCOMPARE(app->storage.values.value("isAdmin"), "false");
    }

    void missingTokenRemovesStoredOne() {
        // Put straight into the values, which leaves no log entry, so the first one logged below
        // is the page's own removal.
        app->storage.values.insert("token", "old");
        stub->enqueue(200, R"({"username":"ali"})");
        fill("ali", "gizli");
        submit();
        QTRY_COMPARE(app->currentPage(), "HomeScreen");
        QVERIFY(!app->storage.values.contains("token"));
        QCOMPARE(app->storage.log.first(), "remove:token");
    }

    void switchingModeClearsError() {
        // An empty password is refused without a request, so no reply has to be queued here.
        fill("ali", "");
        submit();
        QTRY_VERIFY(errorShown());
        app->click(app->item("modeLink"));
        QTRY_VERIFY(!errorShown());
        // Switching the mode clears the error but keeps the username.
        QCOMPARE(app->item("usernameField")->property("text").toString(), "ali");
    }
};

TAVRI_TEST_MAIN(LoginScreenTest)
#include "login_screen_test.moc"
