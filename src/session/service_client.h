#pragma once

#include "session/http_reply.h"
#include "session/reply_limit.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

class QIODevice;

// Outcome of a workspace action request: a reply object on status 200, otherwise the
// text of the failure toast to show.
struct ApiResult {
    std::optional<QJsonObject> value;
    QString failure;
    explicit operator bool() const { return value.has_value(); }
};

// Outcome of a list fetch: the decoded body on status 200. A fetch that reached the
// service but was refused is told apart from one that failed, since the message list
// empties on a refusal.
struct FetchResult {
    enum Kind { Ok, Refused, Failed };
    Kind kind = Failed;
    QJsonDocument json;
    bool ok() const { return kind == Ok; }
};

// Outcome of a friend action: the toast to show and whether the lists are reloaded.
struct FriendActionResult {
    QString text;    // empty: no toast
    bool ok = false; // toast colour: success or failure
    bool reload = false;
};

// The REST client of the chat service. One per screen state; the token is set by the
// workspace once the session is read (empty until then).
class ServiceClient : public QObject {
    Q_OBJECT
public:
    explicit ServiceClient(QUrl baseUrl, QObject *parent = nullptr);
    // Closes the client (below), so that no operation is left waiting on it.
    ~ServiceClient() override;

    QUrl baseUrl() const { return _base; }
    void setBaseUrl(QUrl url) { _base = std::move(url); }
    void setToken(QString token) { _token = std::move(token); }

    // Style A: workspace actions. "DELETE" sends no body; anything else POSTs `body`, or
    // "{}" without one.
    QCoro::Task<ApiResult> api(QString method, QString path,
                               std::optional<QJsonObject> body = std::nullopt);

    // The catalogue: every request the client makes goes through one of these.
    QCoro::Task<HttpReply> registerAccount(QString username, QString password);
    QCoro::Task<HttpReply> login(QString username, QString password);
    QCoro::Task<FetchResult> getSettings();
    // Whether the service still takes the token: the reply to an authorised GET (of the
    // settings), as it came. Status 401 means it does not.
    QCoro::Task<HttpReply> checkSession();
    // Sends the settings record as the settings encode it (its keys in their order).
    QCoro::Task<bool> saveSettings(QByteArray record);
    // Style C.
    QCoro::Task<FriendActionResult> friendAction(QString action, QString username);
    QCoro::Task<FetchResult> getFriends();
    QCoro::Task<FetchResult> getServers();
    QCoro::Task<ApiResult> createServer(QString name);
    QCoro::Task<ApiResult> deleteServer(QString server);
    QCoro::Task<ApiResult> leaveServer(QString server);
    QCoro::Task<ApiResult> inviteToServer(QString server, QString username);
    QCoro::Task<ApiResult> createChannel(QString server, QString name);
    QCoro::Task<ApiResult> deleteChannel(QString server, QString channel);
    QCoro::Task<ApiResult> clearChannel(QString server, QString channel);
    QCoro::Task<ApiResult> clearUserMessages(QString server, QString channel, QString username);
    QCoro::Task<ApiResult> createVoiceChannel(QString server, QString name, int maxUsers);
    QCoro::Task<ApiResult> deleteVoiceChannel(QString server, QString voice);
    // The conversation's history as it came: the caller reads the body (off the user-interface
    // thread, for a long history).
    QCoro::Task<HttpReply> getMessages(QString channelKey);
    QCoro::Task<HttpReply> getVersion();
    // Streams `url` into `sink`, reporting bytes received and the content length (-1 when
    // unknown) as they arrive. Only a reply of status 200 is written: `sink` is opened for
    // writing (unless it is open already) when its first bytes arrive, or at its end when it
    // is empty; the body of any other reply never reaches it. A sink that cannot be opened or
    // written ends the download as one that did not reach the service, and so does a file
    // past `maxBytes` (declared or received), cut as soon as it is past.
    QCoro::Task<HttpReply> download(QUrl url, QIODevice *sink,
                                    std::function<void(qint64, qint64)> progress,
                                    qint64 maxBytes = ReplyLimit::archive().maxBytes);
    QCoro::Task<HttpReply> getWhitelist(QString adminKey);
    QCoro::Task<HttpReply> addToWhitelist(QString adminKey, QString username);
    QCoro::Task<HttpReply> deleteUser(QString adminKey, QString username);

    // The whole version exchange, from the request to the last byte of the reply.
    static constexpr int versionTimeoutMs = 8000;

    // Ends the client's work for good: every exchange in flight is aborted and its reply
    // destroyed, so the operations waiting on one resume before this returns, with "not
    // reached", and new ones answer "not reached" at once. The owner calls it first in its
    // destructor, while the parts those operations touch still exist.
    void close();
    bool closed() const { return _closed; }

private:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // One exchange with the service: method, an endpoint path (already encoded), headers,
    // the limit of the reply (its size, and a time limit when it has one) and an optional
    // body. A reply past its limit ends as one that did not reach the service.
    QCoro::Task<HttpReply> request(QByteArray method, QString path, Headers headers,
                                   ReplyLimit limit, std::optional<QByteArray> body = {});
    QCoro::Task<HttpReply> requestUrl(QByteArray method, QUrl url, Headers headers,
                                      ReplyLimit limit, std::optional<QByteArray> body = {});
    // Style B: list loaders, bearer token only; the reply as it came, or decoded.
    QCoro::Task<HttpReply> fetchReply(QString path, ReplyLimit limit);
    QCoro::Task<FetchResult> fetch(QString path, ReplyLimit limit);
    // Style C with an encoded body.
    QCoro::Task<bool> authorisedPost(QString path, QByteArray body);
    // Style D: no session.
    QCoro::Task<HttpReply> anonymousPost(QString path, QJsonObject body, ReplyLimit limit);
    QCoro::Task<HttpReply> anonymousGet(QString path, ReplyLimit limit);

    Headers authorisedJsonHeaders() const;
    QUrl urlFor(const QString &path) const;

    QUrl _base;
    QString _token;
    QNetworkAccessManager _network;
    bool _closed = false;
};
