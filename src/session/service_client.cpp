#include "session/service_client.h"

#include "session/path.h"
#include "session/reply_body.h"
#include "session/reply_end.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {
const QByteArray jsonType = "application/json"_ba;

QByteArray encode(const QJsonObject &body) {
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Status 200 with its object, or the toast text for anything else.
ApiResult apiOutcome(const HttpReply &reply) {
    if (!reply.reached)
        return {std::nullopt, ServiceTexts::unreachable()};
    // An empty body counts as an empty object, so a bare 200 is a success with no fields. A body
    // that is not a JSON object fails even with status 200.
    QJsonObject map;
    if (!reply.body.isEmpty()) {
        auto object = reply.object();
        if (!object)
            return {std::nullopt, ServiceTexts::unreachable()};
        map = *object;
    }
    if (reply.status == 200)
        return {map, {}};
    // Every status but 200 comes here, 201 and 204 included. A 400 with {"hata":"X"} shows X; a
    // hata that is null or a number gives the unreachable text instead.
    const auto hata = map.value(QLatin1String("hata"));
    if (hata.isUndefined())
        return {std::nullopt, ServiceTexts::somethingWrong()};
    if (!hata.isString())
        return {std::nullopt, ServiceTexts::unreachable()};
    return {std::nullopt, hata.toString()};
}

bool reachedService(QNetworkReply *reply) {
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Errors below 200 are connection and proxy failures; above are HTTP statuses.
    const auto error = reply->error();
    return error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied;
}
} // namespace

ServiceClient::ServiceClient(QUrl baseUrl, QObject *parent)
    : QObject(parent), _base(std::move(baseUrl)) {
    // A redirect comes back as its own status, say 302, which api reports as a failure and fetch
    // as Refused; the bearer token is not sent on to the redirect's target.
    _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServiceClient::~ServiceClient() {
    close();
}

// Joins encoded text, so a path in the base is kept: base path /v1/ and /servers give /v1/servers.
// Strict parsing leaves the escapes in path alone and turns a malformed result into an invalid
// QUrl.
QUrl ServiceClient::urlFor(const QString &path) const {
    auto base = _base.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl::fromEncoded((base + path).toUtf8(), QUrl::StrictMode);
}

ServiceClient::Headers ServiceClient::authorisedJsonHeaders() const {
    return {{"Content-Type"_ba, jsonType}, {"Authorization"_ba, "Bearer " + _token.toUtf8()}};
}

QCoro::Task<HttpReply> ServiceClient::request(QByteArray method, QString path, Headers headers,
                                              ReplyLimit limit, std::optional<QByteArray> body) {
    return requestUrl(std::move(method), urlFor(path), std::move(headers), limit, std::move(body));
}

void ServiceClient::close() {
    _closed = true;
    // Destroying a reply resumes its waiter at once; an aborted one would only queue its end
    // for an event loop that may not run before this client is gone.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : _network.findChildren<QNetworkReply *>())
        replies.append(reply);
    for (const auto &reply : replies) {
        if (!reply)
            continue;
        reply->abort();
        delete reply.get();
    }
}

QCoro::Task<HttpReply> ServiceClient::requestUrl(QByteArray method, QUrl url, Headers headers,
                                                 ReplyLimit limit, std::optional<QByteArray> body) {
    if (_closed)
        co_return HttpReply();
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = body ? _network.sendCustomRequest(request, method, *body)
                                : _network.sendCustomRequest(request, method);
    // Gone when the client closed while the reply was in flight.
    QPointer<QNetworkReply> guard(reply);
    ReplyBody taken(reply, limit);
    ReplyEnd end(reply);
    co_await end;
    HttpReply result;
    if (!guard)
        co_return result;
    const QByteArray received = taken.take();
    result.reached = !taken.cut() && reachedService(reply);
    if (result.reached) {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.body = received;
    }
    reply->deleteLater();
    co_return result;
}

QCoro::Task<ApiResult> ServiceClient::api(QString method, QString path,
                                          std::optional<QJsonObject> body) {
    std::optional<QByteArray> payload;
    if (method != QLatin1String("DELETE")) {
        payload = body ? encode(*body) : "{}"_ba;
        method = u"POST"_s;
    }
    // Named, not temporaries inside the co_await: GCC 12 mishandles those.
    const QByteArray verb = method.toLatin1();
    const Headers headers = authorisedJsonHeaders();
    auto reply = co_await request(verb, path, headers, ReplyLimit::record(), payload);
    co_return apiOutcome(reply);
}

QCoro::Task<HttpReply> ServiceClient::fetchReply(QString path, ReplyLimit limit) {
    const Headers headers{{"Authorization"_ba, "Bearer " + _token.toUtf8()}};
    return request("GET"_ba, path, headers, limit);
}

QCoro::Task<FetchResult> ServiceClient::fetch(QString path, ReplyLimit limit) {
    auto reply = co_await fetchReply(path, limit);
    FetchResult result;
    if (reply.reached && reply.status != 200) {
        result.kind = FetchResult::Refused;
    } else if (reply.reached) {
        if (auto doc = reply.json()) {
            result.kind = FetchResult::Ok;
            result.json = *doc;
        }
    }
    co_return result;
}

QCoro::Task<FriendActionResult> ServiceClient::friendAction(QString action, QString username) {
    const QJsonObject body{{u"username"_s, username}};
    const QString path = u"/friends/"_s + pathSegment(action);
    const QByteArray verb = "POST"_ba;
    const Headers headers = authorisedJsonHeaders();
    const std::optional<QByteArray> encoded = encode(body);
    auto reply = co_await request(verb, path, headers, ReplyLimit::record(), encoded);
    const auto object = reply.reached ? reply.object() : std::nullopt;
    if (!object)
        co_return FriendActionResult{ServiceTexts::unreachable(), false, false};
    const auto mesaj = object->value(QLatin1String("mesaj"));
    const auto hata = object->value(QLatin1String("hata"));
    QString text;
    if (mesaj.isString())
        text = mesaj.toString();
    else if (hata.isString())
        text = hata.toString();
    co_return FriendActionResult{text, reply.status == 200, true};
}

QCoro::Task<bool> ServiceClient::authorisedPost(QString path, QByteArray body) {
    const QByteArray verb = "POST"_ba;
    const Headers headers = authorisedJsonHeaders();
    const std::optional<QByteArray> payload = std::move(body);
    auto reply = co_await request(verb, path, headers, ReplyLimit::small(), payload);
    co_return reply.ok();
}

QCoro::Task<HttpReply> ServiceClient::anonymousPost(QString path, QJsonObject body,
                                                    ReplyLimit limit) {
    return request("POST"_ba, path, Headers{{"Content-Type"_ba, jsonType}}, limit, encode(body));
}

QCoro::Task<HttpReply> ServiceClient::anonymousGet(QString path, ReplyLimit limit) {
    return request("GET"_ba, path, Headers(), limit);
}

QCoro::Task<HttpReply> ServiceClient::registerAccount(QString username, QString password) {
    return anonymousPost(u"/register"_s, {{u"username"_s, username}, {u"password"_s, password}},
                         ReplyLimit::small());
}

QCoro::Task<HttpReply> ServiceClient::login(QString username, QString password) {
    return anonymousPost(u"/login"_s, {{u"username"_s, username}, {u"password"_s, password}},
                         ReplyLimit::small());
}

QCoro::Task<FetchResult> ServiceClient::getSettings() {
    return fetch(u"/settings"_s, ReplyLimit::small());
}

QCoro::Task<HttpReply> ServiceClient::checkSession() {
    return fetchReply(u"/settings"_s, ReplyLimit::small());
}

QCoro::Task<bool> ServiceClient::saveSettings(QByteArray record) {
    return authorisedPost(u"/settings"_s, record);
}

QCoro::Task<FetchResult> ServiceClient::getFriends() {
    return fetch(u"/friends"_s, ReplyLimit::list());
}

QCoro::Task<FetchResult> ServiceClient::getServers() {
    return fetch(u"/servers"_s, ReplyLimit::list());
}

QCoro::Task<ApiResult> ServiceClient::createServer(QString name) {
    return api(u"POST"_s, u"/servers"_s, QJsonObject{{u"name"_s, name}});
}

QCoro::Task<ApiResult> ServiceClient::deleteServer(QString server) {
    return api(u"DELETE"_s, u"/servers/"_s + pathSegment(server));
}

QCoro::Task<ApiResult> ServiceClient::leaveServer(QString server) {
    return api(u"POST"_s, u"/servers/%1/leave"_s.arg(pathSegment(server)), QJsonObject{});
}

QCoro::Task<ApiResult> ServiceClient::inviteToServer(QString server, QString username) {
    return api(u"POST"_s, u"/servers/%1/invite"_s.arg(pathSegment(server)),
               QJsonObject{{u"username"_s, username}});
}

QCoro::Task<ApiResult> ServiceClient::createChannel(QString server, QString name) {
    return api(u"POST"_s, u"/servers/%1/channels"_s.arg(pathSegment(server)),
               QJsonObject{{u"name"_s, name}});
}

QCoro::Task<ApiResult> ServiceClient::deleteChannel(QString server, QString channel) {
    // Both segments go in with one arg call, which replaces %1 and %2 in a single pass. Chained
    // calls would search the first segment as well, and an escape such as %2F in it would be taken
    // for the marker %2.
    return api(u"DELETE"_s,
               u"/servers/%1/channels/%2"_s.arg(pathSegment(server), pathSegment(channel)));
}

QCoro::Task<ApiResult> ServiceClient::clearChannel(QString server, QString channel) {
    return api(u"POST"_s,
               u"/servers/%1/channels/%2/clear"_s.arg(pathSegment(server), pathSegment(channel)),
               QJsonObject{});
}

QCoro::Task<ApiResult> ServiceClient::clearUserMessages(QString server, QString channel,
                                                        QString username) {
    return api(
        u"POST"_s,
        u"/servers/%1/channels/%2/clear-user"_s.arg(pathSegment(server), pathSegment(channel)),
        QJsonObject{{u"username"_s, username}});
}

QCoro::Task<ApiResult> ServiceClient::createVoiceChannel(QString server, QString name,
                                                         int maxUsers) {
    return api(u"POST"_s, u"/servers/%1/voice-channels"_s.arg(pathSegment(server)),
               QJsonObject{{u"name"_s, name}, {u"maxUsers"_s, maxUsers}});
}

QCoro::Task<ApiResult> ServiceClient::deleteVoiceChannel(QString server, QString voice) {
    return api(u"DELETE"_s,
               u"/servers/%1/voice-channels/%2"_s.arg(pathSegment(server), pathSegment(voice)));
}

QCoro::Task<HttpReply> ServiceClient::getMessages(QString channelKey) {
    return fetchReply(u"/channels/%1/messages"_s.arg(pathSegment(channelKey)),
                      ReplyLimit::history());
}

QCoro::Task<HttpReply> ServiceClient::getVersion() {
    return anonymousGet(u"/version"_s, {ReplyLimit::record().maxBytes, versionTimeoutMs});
}

QCoro::Task<HttpReply> ServiceClient::download(QUrl url, QIODevice *sink,
                                               std::function<void(qint64, qint64)> progress,
                                               qint64 maxBytes) {
    if (_closed)
        co_return HttpReply();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = _network.get(request);
    QPointer<QNetworkReply> guard(reply);
    // Only the body of a 200 reply is the file: an error page never reaches the sink, which
    // is opened when the first bytes of the file arrive (at the end, for an empty file).
    const auto isFile = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    };
    const auto sinkOpen = [sink] {
        return !sink || sink->isOpen() || sink->open(QIODevice::WriteOnly);
    };
    qint64 received = 0;
    bool tooLarge = false;
    const auto declaredTooLarge = [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() && length.toLongLong() > maxBytes;
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&, reply] {
        if (isFile() && declaredTooLarge()) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&, reply] {
        const auto chunk = reply->readAll();
        if (!isFile() || tooLarge)
            return;
        if (received + chunk.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (!sinkOpen() || (sink && sink->write(chunk) != chunk.size())) {
            reply->abort();
            return;
        }
        received += chunk.size();
        if (progress) {
            const auto length = reply->header(QNetworkRequest::ContentLengthHeader);
            progress(received, length.isValid() ? length.toLongLong() : -1);
        }
    });
    ReplyEnd end(reply);
    co_await end;
    HttpReply result;
    if (!guard)
        co_return result;
    result.reached = !tooLarge && reachedService(reply) && reply->error() == QNetworkReply::NoError;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->disconnect();
    reply->deleteLater();
    if (result.ok() && !sinkOpen())
        result.reached = false;
    co_return result;
}

QCoro::Task<HttpReply> ServiceClient::getWhitelist(QString adminKey) {
    return anonymousGet(u"/admin/whitelist?adminKey="_s + queryValue(adminKey), ReplyLimit::list());
}

QCoro::Task<HttpReply> ServiceClient::addToWhitelist(QString adminKey, QString username) {
    return anonymousPost(u"/admin/whitelist/add"_s,
                         {{u"adminKey"_s, adminKey}, {u"username"_s, username}},
                         ReplyLimit::record());
}

QCoro::Task<HttpReply> ServiceClient::deleteUser(QString adminKey, QString username) {
    return anonymousPost(u"/admin/user/delete"_s,
                         {{u"adminKey"_s, adminKey}, {u"username"_s, username}},
                         ReplyLimit::record());
}
