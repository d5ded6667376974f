/*
 * Runs the service client against a stub HTTP server and checks both directions: the request that
 * each call puts on the wire and the outcome it makes of each reply. A test queues a reply, points
 * a client at the stub's URL and runs the call with QCoro::waitFor, which turns the event loop
 * until the coroutine is done; the reply must therefore be queued before the call. The result is
 * then compared, along with the request the stub recorded. The last tests cover downloads into a
 * device and exchanges still open when their client goes away.
 */
#include "session/path.h"
#include "session/service_client.h"
#include "stub_http_server.h"

#include "test_skip.h"

#include <QBuffer>
#include <QJsonArray>
#include <QTcpServer>
#include <QTest>

// Each test makes its own stub and client, so no token, queued reply or recorded request passes
// from one to the next.
class ServiceClientTest : public QObject {
    Q_OBJECT
private:
    // An address where nothing listens.
    static QUrl deadUrl() {
        // Port 0 lets the system pick a free port. It is read before close(), because serverPort()
        // is 0 once the server no longer listens; afterwards a connection to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const auto port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

private slots:
    // The values are keys and names that end up between two slashes of a path. What would change
    // the shape of the URL has to be escaped, while the colon of a channel key stays as it is.
    void pathSegments_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("channel key") << "ch:12"
                                     << "ch:12";
        QTest::newRow("direct key") << "dm:ali|veli"
                                    << "dm:ali%7Cveli";
        // An unescaped slash would split the value into two segments. The blank becomes %20 and
        // not a plus sign, which stands for a blank only in form data.
        QTest::newRow("slash and blank") << "a/b c"
                                         << "a%2Fb%20c";
        // Each letter outside ASCII is escaped byte by byte from its UTF-8 form: ç is C3 A7, ğ is
        // C4 9F and ı is C4 B1.
        QTest::newRow("non-ascii") << "dm:çağrı|ömer"
                                   << "dm:%C3%A7a%C4%9Fr%C4%B1%7C%C3%B6mer";
        // Left as they are, the question mark would begin the query and the hash the fragment, and
        // the rest of the value would be lost to the path.
        QTest::newRow("question and hash") << "a?b#c"
                                           << "a%3Fb%23c";
    }
    void pathSegments() {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(pathSegment(value), encoded);
    }

    // Every endpoint of the catalogue sends its method, path and body.
    void catalogue_data() {
        // The call is a column like the others, so one test body serves every endpoint. The
        // lambdas drop the call's result, as only the request matters here.
        QTest::addColumn<std::function<void(ServiceClient &)>>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("bearer");
        // Fixes the order of the columns in one place; a row that leaves one out does not compile.
        auto row = [](const char *name, std::function<void(ServiceClient &)> call,
                      QByteArray method, QByteArray path, QByteArray body, bool bearer) {
            QTest::newRow(name) << call << method << path << body << bearer;
        };
        // Bodies are compared byte for byte. QJsonObject keeps its keys sorted, so "password"
        // comes before "username" whatever the order of the arguments.
        row(
            "register", [](auto &c) { QCoro::waitFor(c.registerAccount("ali", "pw")); }, "POST",
            "/register", R"({"password":"pw","username":"ali"})", false);
        row(
            "login", [](auto &c) { QCoro::waitFor(c.login("ali", "pw")); }, "POST", "/login",
            R"({"password":"pw","username":"ali"})", false);
        row(
            "get settings", [](auto &c) { QCoro::waitFor(c.getSettings()); }, "GET", "/settings",
            "", true);
        // The record goes as the settings encoded it, its keys in their order.
        static const QByteArray record =
            R"({"micLabel":"Mic","speakerLabel":null,"pttKeyCode":65,"pttEnabled":true,"notifications":false})";
        // The lambda runs after this function has returned and captures nothing, which is why the
        // record is static. Its keys are not in alphabetical order, so a client that parsed the
        // record and encoded it again would fail this row.
        row(
            "save settings", [](auto &c) { QCoro::waitFor(c.saveSettings(record)); }, "POST",
            "/settings", record, true);
        row(
            "friends", [](auto &c) { QCoro::waitFor(c.getFriends()); }, "GET", "/friends", "",
            true);
        // The action's name becomes the last segment of the path, and the friend's name goes in
        // the body.
        row(
            "friend request", [](auto &c) { QCoro::waitFor(c.friendAction("request", "veli")); },
            "POST", "/friends/request", R"({"username":"veli"})", true);
        row(
            "servers", [](auto &c) { QCoro::waitFor(c.getServers()); }, "GET", "/servers", "",
            true);
        row(
            "create server", [](auto &c) { QCoro::waitFor(c.createServer("Oyun")); }, "POST",
            "/servers", R"({"name":"Oyun"})", true);
        row(
            "delete server", [](auto &c) { QCoro::waitFor(c.deleteServer("7")); }, "DELETE",
            "/servers/7", "", true);
        // A POST that has nothing to say still sends an empty object, unlike a DELETE, whose body
        // is empty.
        row(
            "leave server", [](auto &c) { QCoro::waitFor(c.leaveServer("7")); }, "POST",
            "/servers/7/leave", "{}", true);
        row(
            "invite", [](auto &c) { QCoro::waitFor(c.inviteToServer("7", "veli")); }, "POST",
            "/servers/7/invite", R"({"username":"veli"})", true);
        row(
            "create channel", [](auto &c) { QCoro::waitFor(c.createChannel("7", "genel")); },
            "POST", "/servers/7/channels", R"({"name":"genel"})", true);
        row(
            "delete channel", [](auto &c) { QCoro::waitFor(c.deleteChannel("7", "3")); }, "DELETE",
            "/servers/7/channels/3", "", true);
        row(
            "clear channel", [](auto &c) { QCoro::waitFor(c.clearChannel("7", "3")); }, "POST",
            "/servers/7/channels/3/clear", "{}", true);
        row(
            "clear user", [](auto &c) { QCoro::waitFor(c.clearUserMessages("7", "3", "veli")); },
            "POST", "/servers/7/channels/3/clear-user", R"({"username":"veli"})", true);
        // The user limit goes as a JSON number, not as text, and sorts before the name.
        row(
            "create voice", [](auto &c) { QCoro::waitFor(c.createVoiceChannel("7", "Sohbet", 5)); },
            "POST", "/servers/7/voice-channels", R"({"maxUsers":5,"name":"Sohbet"})", true);
        row(
            "delete voice", [](auto &c) { QCoro::waitFor(c.deleteVoiceChannel("7", "2")); },
            "DELETE", "/servers/7/voice-channels/2", "", true);
        // The direct key goes through the same encoding as in pathSegments: the bar becomes %7C
        // and the colon stays.
        row(
            "direct messages", [](auto &c) { QCoro::waitFor(c.getMessages("dm:ali|veli")); }, "GET",
            "/channels/dm:ali%7Cveli/messages", "", true);
        row(
            "version", [](auto &c) { QCoro::waitFor(c.getVersion()); }, "GET", "/version", "",
            false);
        // The key is sent in the query, where a bare ampersand would begin another parameter, so
        // "a&b c" becomes a%26b%20c. The admin calls carry this key and no bearer token.
        row(
            "whitelist", [](auto &c) { QCoro::waitFor(c.getWhitelist("a&b c")); }, "GET",
            "/admin/whitelist?adminKey=a%26b%20c", "", false);
        row(
            "whitelist add", [](auto &c) { QCoro::waitFor(c.addToWhitelist("k", "veli")); }, "POST",
            "/admin/whitelist/add", R"({"adminKey":"k","username":"veli"})", false);
        row(
            "delete user", [](auto &c) { QCoro::waitFor(c.deleteUser("k", "veli")); }, "POST",
            "/admin/user/delete", R"({"adminKey":"k","username":"veli"})", false);
    }
    void catalogue() {
        QFETCH(std::function<void(ServiceClient &)>, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, bearer);
        StubHttpServer stub;
        stub.scriptsVersion = true;
        stub.enqueue(200, "{}");
        ServiceClient client(stub.url());
        // Set for every row, also for those that expect no Authorization header. An empty header
        // there shows that the endpoint leaves the token out, not that the client had none.
        client.setToken("tok");
        call(client);
        // Exactly one request: the call neither repeats itself nor sends anything ahead.
        QCOMPARE(stub.requests.size(), 1);
        const auto &r = stub.requests.first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.path, path);
        QCOMPARE(r.body, body);
        // A header that was not sent reads as an empty value, which is what the rows without a
        // bearer expect.
        QCOMPARE(r.headers.value("authorization"),
                 bearer ? QByteArray("Bearer tok") : QByteArray());
        // Content-Type goes with every POST and DELETE, never with a GET.
        QCOMPARE(r.headers.value("content-type"),
                 method != "GET" ? QByteArray("application/json") : QByteArray());
    }

    // How the workspace's action request reads each kind of reply.
    void apiReplies_data() {
        // `toast` is the failure text, empty on success. A reply that is not a JSON object counts
        // as an unreachable service; one that is an object but no success gives its "hata" text,
        // or a general one if it has none.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("toast");
        // An empty body is read as an empty object, so an action that answers nothing still
        // succeeds.
        QTest::newRow("200 empty") << 200 << QByteArray() << true << QString();
        QTest::newRow("200 object")
            << 200 << QByteArray(R"({"mesaj":"tamam"})") << true << QString();
        // Valid JSON, but not an object, so it fails in spite of its status.
        QTest::newRow("200 array") << 200 << QByteArray("[1]") << false << "Sunucuya ulaşılamadı";
        // Success is the status 200 and not the whole 2xx range: a 201 is a failure, and having no
        // "hata" it gets the general text.
        QTest::newRow("201 object") << 201 << QByteArray("{}") << false << "Bir şeyler ters gitti";
        QTest::newRow("400 hata") << 400 << QByteArray(R"({"hata":"Yetkin yok"})") << false
                                  << "Yetkin yok";
        // The empty body again counts as an empty object, so this is a refusal without a reason
        // rather than an unreachable service.
        QTest::newRow("400 empty") << 400 << QByteArray() << false << "Bir şeyler ters gitti";
        QTest::newRow("400 html") << 400 << QByteArray("<html><body>Bad</body></html>") << false
                                  << "Sunucuya ulaşılamadı";
        // A "hata" that is not a string makes the reply as unreadable as the HTML above, and it is
        // not replaced by the general text.
        QTest::newRow("400 hata not text")
            << 400 << QByteArray(R"({"hata":5})") << false << "Sunucuya ulaşılamadı";
        QTest::newRow("500 empty") << 500 << QByteArray() << false << "Bir şeyler ters gitti";
    }
    void apiReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, toast);
        StubHttpServer stub;
        stub.enqueue(status, body);
        ServiceClient client(stub.url());
        const auto result =
            QCoro::waitFor(client.api("POST", "/servers", QJsonObject{{"name", "x"}}));
        QCOMPARE(bool(result), success);
        QCOMPARE(result.failure, toast);
        // On an empty body the value must be an empty object, so a caller can look up keys in it
        // without a check of its own.
        if (success)
            QCOMPARE(*result.value, QJsonDocument::fromJson(body.isEmpty() ? "{}" : body).object());
    }

    // A DELETE has no body but still declares a JSON content type.
    void apiDeleteSendsNoBody() {
        StubHttpServer stub;
        stub.enqueue(200, "");
        ServiceClient client(stub.url());
        QVERIFY(QCoro::waitFor(client.api("DELETE", "/servers/1")));
        QVERIFY(stub.requests.first().body.isEmpty());
        QCOMPARE(stub.requests.first().headers.value("content-type"),
                 QByteArray("application/json"));
    }

    void unreachableService() {
        // The same refused connection seen through each kind of result: a failure text, a fetch
        // kind, a plain reply and a friend action. Every one has its own way to say that the
        // service was not reached.
        ServiceClient client(deadUrl());
        QCOMPARE(QCoro::waitFor(client.api("POST", "/servers")).failure, "Sunucuya ulaşılamadı");
        QCOMPARE(QCoro::waitFor(client.getFriends()).kind, FetchResult::Failed);
        QVERIFY(!QCoro::waitFor(client.login("a", "b")).reached);
        const auto friendResult = QCoro::waitFor(client.friendAction("accept", "veli"));
        QCOMPARE(friendResult.text, "Sunucuya ulaşılamadı");
        // Nothing can have changed on a service that was not reached, so the friends list need not
        // be loaded again.
        QVERIFY(!friendResult.reload);
    }

    // Unlike api(), a fetch takes an array as well as an object. The status is weighed before the
    // body: a bad status is Refused whatever the body holds, and Failed is left for a 200 that
    // cannot be read.
    void fetchReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("200 array") << 200 << QByteArray(R"([{"id":1}])") << int(FetchResult::Ok);
        QTest::newRow("200 object")
            << 200 << QByteArray(R"({"friends":[]})") << int(FetchResult::Ok);
        QTest::newRow("200 not json") << 200 << QByteArray("oops") << int(FetchResult::Failed);
        // A fetch needs data, so an empty 200 fails here, while the same reply is a success for
        // api().
        QTest::newRow("200 empty") << 200 << QByteArray() << int(FetchResult::Failed);
        QTest::newRow("500 empty") << 500 << QByteArray() << int(FetchResult::Refused);
        QTest::newRow("403 hata") << 403 << QByteArray(R"({"hata":"x"})")
                                  << int(FetchResult::Refused);
    }
    void fetchReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        StubHttpServer stub;
        stub.enqueue(status, body);
        ServiceClient client(stub.url());
        // getServers() stands for the fetches here; the row's kind and, on success, the whole
        // document must come through.
        const auto result = QCoro::waitFor(client.getServers());
        QCOMPARE(int(result.kind), kind);
        if (result.ok())
            QCOMPARE(result.json, QJsonDocument::fromJson(body));
    }

    // Three things are read from one reply. The text is "mesaj", else "hata", else empty; `ok`
    // follows the status; `reload` says that the service gave a readable answer, even a refusal.
    void friendActionReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("reload");
        QTest::newRow("mesaj") << 200 << QByteArray(R"({"mesaj":"İstek gönderildi"})")
                               << "İstek gönderildi" << true << true;
        QTest::newRow("hata") << 400 << QByteArray(R"({"hata":"Zaten arkadaşsınız"})")
                              << "Zaten arkadaşsınız" << false << true;
        // With both keys present "mesaj" gives the text even on a 400, while `ok` still follows
        // the status.
        QTest::newRow("mesaj before hata")
            << 400 << QByteArray(R"({"hata":"h","mesaj":"m"})") << "m" << false << true;
        // A readable reply with neither key is a success with nothing to show, not an error.
        QTest::newRow("neither") << 200 << QByteArray("{}") << "" << true << true;
        // An empty body is not taken as an empty object here, unlike in api(): the 200 counts as
        // an unreachable service and asks for no reload.
        QTest::newRow("empty body")
            << 200 << QByteArray() << "Sunucuya ulaşılamadı" << false << false;
        QTest::newRow("html") << 502 << QByteArray("<html/>") << "Sunucuya ulaşılamadı" << false
                              << false;
    }
    void friendActionReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, reload);
        StubHttpServer stub;
        stub.enqueue(status, body);
        ServiceClient client(stub.url());
        const auto result = QCoro::waitFor(client.friendAction("request", "veli"));
        QCOMPARE(result.text, text);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.reload, reload);
    }

    void downloadStreamsWithProgress() {
        StubHttpServer stub;
        // Large enough that the body need not arrive in one read, so the parts have to be joined
        // in order to equal the archive.
        const QByteArray archive(300000, 'z');
        stub.enqueue(200, archive, "application/zip");
        ServiceClient client(stub.url());
        // Opened by the download, once the status says the body is the file.
        QBuffer sink;
        // The pairs of bytes received and bytes expected. The callback writes here by reference,
        // which holds because waitFor() does not return before the download has ended.
        QList<std::pair<qint64, qint64>> progress;
        const auto reply =
            QCoro::waitFor(client.download(QUrl(stub.url().toString() + "/files/update.zip"), &sink,
                                           [&](qint64 received, qint64 total) {
                                               progress.append({received, total});
                                           }));
        QVERIFY(reply.ok());
        QCOMPARE(sink.data(), archive);
        QVERIFY(!progress.isEmpty());
        // How many reports come depends on how the data arrives, so only the last is checked: it
        // must say 300000 of 300000.
        QCOMPARE(progress.last().first, qint64(archive.size()));
        QCOMPARE(progress.last().second, qint64(archive.size()));
    }

    // The body of a refused download is no file: the sink is never opened, nothing is written
    // and no progress is told.
    void refusedDownloadWritesNothing() {
        StubHttpServer stub;
        stub.enqueue(404, "<html>Yok</html>", "text/html");
        ServiceClient client(stub.url());
        QBuffer sink;
        int told = 0;
        const auto reply =
            QCoro::waitFor(client.download(QUrl(stub.url().toString() + "/files/update.zip"), &sink,
                                           [&](qint64, qint64) { ++told; }));
        QVERIFY(!reply.ok());
        // The status is kept, so a caller can tell a refusal by the service from a service that
        // was not reached.
        QCOMPARE(reply.status, 404);
        QVERIFY(!sink.isOpen());
        QVERIFY(sink.data().isEmpty());
        QCOMPARE(told, 0);
    }

    // An exchange in flight when its client goes away still ends, as one that did not reach
    // the service: closing the client ends it before close() returns, and destroying the
    // client without closing it first ends it in the destructor.
    void exchangesInFlightEndWithTheirClient_data() {
        // The two flags give four cases: a plain request or a download, ended by close() or by the
        // destructor alone.
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<bool>("download");
        QTest::newRow("request, client closed") << true << false;
        QTest::newRow("request, client destroyed") << false << false;
        QTest::newRow("download, client closed") << true << true;
        QTest::newRow("download, client destroyed") << false << true;
    }
    void exchangesInFlightEndWithTheirClient() {
        QFETCH(bool, closeFirst);
        QFETCH(bool, download);
        StubHttpServer stub;
        // The stub holds this reply back, so the exchange cannot end by being answered; only the
        // client's going can end it.
        stub.enqueue(StubHttpServer::Reply{200, "{}", "application/json", true});
        // On the heap, so that the test itself chooses the moment of destruction and can look at
        // the outcome afterwards.
        auto client = std::make_unique<ServiceClient>(stub.url());
        QBuffer sink;
        std::optional<HttpReply> outcome;
        // Started without waitFor(), which would block on the held reply. The coroutine runs to
        // its first suspension and then returns here. It captures nothing and takes all it needs
        // as parameters, because the lambda object is gone after this statement while the
        // coroutine lives on.
        [](ServiceClient &c, QIODevice &sink, bool download,
           std::optional<HttpReply> &outcome) -> QCoro::Task<> {
            // Named arguments: GCC 12 mishandles temporaries inside co_await expressions.
            const QUrl file(c.baseUrl().toString() + "/files/update.zip");
            const QString channel = QStringLiteral("ch:1");
            if (download)
                outcome = co_await c.download(file, &sink, {});
            else
                outcome = co_await c.getMessages(channel);
        }(*client, sink, download, outcome);
        // The service holds the request: the exchange is in flight.
        QTRY_COMPARE(stub.requests.size(), 1);
        // Without this check an exchange that had failed at once would pass for one ended by its
        // client.
        QVERIFY(!outcome);
        if (closeFirst) {
            client->close();
            // Checked with no turn of the event loop after close(), so the outcome must have been
            // set inside that call.
            QVERIFY(outcome.has_value());
        }
        // In the rows that closed first, this destroys a client that is already closed; the
        // outcome must still stand. In the others, it is the destructor that ends the exchange.
        client.reset();
        QVERIFY(outcome.has_value());
        QVERIFY(!outcome->reached);
        // No status ever came, so the download had no ground to open its sink.
        QVERIFY(!sink.isOpen());
    }
};

TAVRI_TEST_GUILESS_MAIN(ServiceClientTest)
#include "service_client_test.moc"
