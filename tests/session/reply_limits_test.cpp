// The limits of the service client's replies: each endpoint takes a body up to the size that
// fits it and no byte more, cuts a reply past it as it streams in, and the version exchange
// ends within its 8 seconds in all, however the reply trickles in.
#include "hostile_service.h"
#include "session/service_client.h"
#include "stub_http_server.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

using Body = HostileService::Body;

namespace {
// One call of the catalogue; true when it ended with its caller's outcome for a service that
// could not be reached.
using Call = std::function<QCoro::Task<bool>(ServiceClient &)>;

// Runs `call` to its end, or gives up after `timeoutMs`; none when it did not end.
std::optional<bool> runCall(const Call &call, ServiceClient &client, int timeoutMs) {
    // Shared: a call that did not end here ends later, when its client goes.
    auto outcome = std::make_shared<std::optional<bool>>();
    [](Call call, ServiceClient &client,
       std::shared_ptr<std::optional<bool>> outcome) -> QCoro::Task<> {
        QCoro::Task<bool> task = call(client);
        *outcome = co_await task;
    }(call, client, outcome);
    if (!QTest::qWaitFor([&] { return outcome->has_value(); }, timeoutMs))
        return std::nullopt;
    return *outcome;
}

// A history of `count` messages of everyday length, as the service sends it.
QByteArray history(int count) {
    static const char *words[] = {"merhaba", "nasılsın", "bugün", "akşam", "oyun",
                                  "geliyor", "musun",    "tamam", "şimdi", "görüşürüz",
                                  "çok",     "iyi",      "kanal", "ses",   "güncelleme"};
    QByteArray out = "[";
    quint32 seed = 42;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < count; ++i) {
        const quint32 kind = next(100);
        const quint32 length = kind < 60 ? 1 + next(6) : kind < 95 ? 6 + next(25) : 30 + next(300);
        QByteArray text;
        for (quint32 w = 0; w < length; ++w)
            text += (w ? " " : "") + QByteArray(words[next(15)]);
        out += (i ? "," : "") + QByteArray("{\"id\":") + QByteArray::number(100000 + i) +
               ",\"channel\":\"ch:12\",\"username\":\"" + (i % 3 ? "ali" : "veli") +
               "\",\"message\":\"" + text + "\",\"timestamp\":\"2027-01-01T06:44:12.345Z\"}";
    }
    return out + "]";
}
} // namespace

class ReplyLimitsTest : public QObject {
    Q_OBJECT
private slots:
    void repliesPastTheirLimit_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("body");
        const auto endpoint = [](const char *name, QByteArray path, Call c) {
            for (const auto &[body, how] :
                 {std::pair{Body::Endless, "never ending"}, {Body::Declared, "a terabyte"}})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(name, how)))
                    << path << c << int(body);
        };
        const QString name = QStringLiteral("veli");
        endpoint("login", "/login", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QString user = QStringLiteral("ali"), password = QStringLiteral("sifre1");
            const HttpReply reply = co_await c.login(user, password);
            co_return !reply.reached;
        });
        endpoint("register", "/register", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QString user = QStringLiteral("ali"), password = QStringLiteral("s1");
            const HttpReply reply = co_await c.registerAccount(user, password);
            co_return !reply.reached;
        });
        endpoint("settings", "/settings", [](ServiceClient &c) -> QCoro::Task<bool> {
            const FetchResult result = co_await c.getSettings();
            co_return result.kind == FetchResult::Failed;
        });
        endpoint("settings save", "/settings", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QByteArray record = "{}";
            const bool saved = co_await c.saveSettings(record);
            co_return !saved;
        });
        endpoint("friends", "/friends", [](ServiceClient &c) -> QCoro::Task<bool> {
            const FetchResult result = co_await c.getFriends();
            co_return result.kind == FetchResult::Failed;
        });
        endpoint("servers", "/servers", [](ServiceClient &c) -> QCoro::Task<bool> {
            const FetchResult result = co_await c.getServers();
            co_return result.kind == FetchResult::Failed;
        });
        endpoint("history", "/channels/ch:12/messages", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QString key = QStringLiteral("ch:12");
            const HttpReply reply = co_await c.getMessages(key);
            co_return !reply.reached;
        });
        endpoint("action", "/servers/1/leave", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QString server = QStringLiteral("1");
            const ApiResult result = co_await c.leaveServer(server);
            co_return !result && result.failure == ServiceTexts::unreachable();
        });
        endpoint("friend action", "/friends/request",
                 [name](ServiceClient &c) -> QCoro::Task<bool> {
                     const QString action = QStringLiteral("request");
                     const FriendActionResult result = co_await c.friendAction(action, name);
                     co_return result.text == ServiceTexts::unreachable() && !result.reload;
                 });
        endpoint("version", "/version", [](ServiceClient &c) -> QCoro::Task<bool> {
            const HttpReply reply = co_await c.getVersion();
            co_return !reply.reached;
        });
        endpoint("whitelist", "/admin/whitelist", [](ServiceClient &c) -> QCoro::Task<bool> {
            const QString key = QStringLiteral("anahtar");
            const HttpReply reply = co_await c.getWhitelist(key);
            co_return !reply.reached;
        });
        endpoint("whitelist add", "/admin/whitelist/add",
                 [name](ServiceClient &c) -> QCoro::Task<bool> {
                     const QString key = QStringLiteral("anahtar");
                     const HttpReply reply = co_await c.addToWhitelist(key, name);
                     co_return !reply.reached;
                 });
    }
    // A reply past its endpoint's limit ends the call as if the service could not be reached,
    // and the client closes it as soon as it is past: from its declared length alone, or while
    // it streams in (the reply never ends by itself). How much the service got out before the
    // close depends on the system's socket buffers; the client's memory is the benchmark's.
    void repliesPastTheirLimit() {
        QFETCH(QByteArray, path);
        QFETCH(Call, call);
        QFETCH(int, body);
        HostileService service;
        HostileService::Route route;
        route.body = Body(body);
        service.setRoute(path, route);
        ServiceClient client(service.url());
        client.setToken(QStringLiteral("tok"));
        QCOMPARE(runCall(call, client, 60000), std::optional<bool>(true));
        QTRY_COMPARE(service.figures().repliesCutByClient.load(), 1);
        QCOMPARE(service.figures().requests.load(), 1);
    }

    void bodiesUpToTheirLimit_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        const qint64 limit = ReplyLimit::small().maxBytes;
        QTest::newRow("at the limit") << limit << true;
        QTest::newRow("one byte past") << limit + 1 << false;
    }
    // The limit is the largest body taken.
    void bodiesUpToTheirLimit() {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        const QByteArray prefix = "{\"micLabel\":\"", suffix = "\"}";
        const QByteArray body =
            prefix + QByteArray(size - prefix.size() - suffix.size(), 'm') + suffix;
        StubHttpServer stub;
        stub.enqueue(200, body);
        ServiceClient client(stub.url());
        const FetchResult result = QCoro::waitFor(client.getSettings());
        QCOMPARE(result.ok(), taken);
        if (taken)
            QCOMPARE(result.json.object().value("micLabel").toString().size(),
                     size - prefix.size() - suffix.size());
    }

    // The longest history the client is made for passes whole: 100,000 messages of everyday
    // length.
    void longHistoryFits() {
        const QByteArray body = history(100000);
        QCOMPARE_GT(body.size(), 20 * ReplyLimit::MiB);
        StubHttpServer stub;
        stub.enqueue(200, body);
        ServiceClient client(stub.url());
        const HttpReply reply = QCoro::waitFor(client.getMessages(QStringLiteral("ch:12")));
        QVERIFY(reply.ok());
        QVERIFY(reply.body == body);
    }

    // A release download past its limit ends as one that did not reach the service, cut as
    // soon as it is past, with no more than the limit written: from its declared length
    // alone, or while a file that never ends streams in.
    void downloadsPastTheirLimit_data() {
        QTest::addColumn<int>("body");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("a terabyte declared")
            << int(Body::Declared) << ReplyLimit::archive().maxBytes;
        QTest::newRow("never ending") << int(Body::Endless) << 4 * ReplyLimit::MiB;
    }
    void downloadsPastTheirLimit() {
        QFETCH(int, body);
        QFETCH(qint64, limit);
        HostileService service;
        HostileService::Route route;
        route.body = Body(body);
        service.setRoute("/release.zip", route);
        ServiceClient client(service.url());
        QBuffer sink;
        const QUrl url = service.url().resolved(QUrl(QStringLiteral("/release.zip")));
        const Call download = [&sink, url, limit](ServiceClient &c) -> QCoro::Task<bool> {
            const HttpReply reply = co_await c.download(url, &sink, {}, limit);
            co_return !reply.reached;
        };
        QCOMPARE(runCall(download, client, 60000), std::optional<bool>(true));
        QTRY_COMPARE(service.figures().repliesCutByClient.load(), 1);
        QCOMPARE_LE(sink.data().size(), limit);
    }

    // A version reply that trickles in, a byte at a time, is never idle long enough for a
    // timer of inactivity: the exchange ends at 8 seconds in all, while the service is still
    // sending, as one that did not reach the service.
    void versionEndsWithinItsTime() {
        HostileService service;
        service.setRoute("/version", {Body::Trickle});
        ServiceClient client(service.url());
        QElapsedTimer clock;
        clock.start();
        const Call version = [](ServiceClient &c) -> QCoro::Task<bool> {
            const HttpReply reply = co_await c.getVersion();
            co_return !reply.reached;
        };
        QCOMPARE(runCall(version, client, 60000), std::optional<bool>(true));
        QCOMPARE_GE(clock.elapsed(), ServiceClient::versionTimeoutMs);
        QTRY_COMPARE(service.figures().repliesCutByClient.load(), 1);
        QCOMPARE_GT(service.figures().bytesBeforeCut.load(), 0);
    }
};

QTEST_MAIN(ReplyLimitsTest)
#include "reply_limits_test.moc"
