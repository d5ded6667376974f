#include "workspace/home_screen_state.h"

#include "session/realtime/socket_io_client.h"
#include "workspace/channel_keys.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QSet>
#include <QTimer>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {
// The "channels" or "voiceChannels" array of a server; a missing one counts as empty.
QJsonArray channelsOf(const QJsonObject &server, QLatin1String key) {
    return server.value(key).toArray();
}

bool hasTextChannel(const QJsonObject &server, const QString &key) {
    for (const auto &c : channelsOf(server, QLatin1String("channels")))
        if (textChannelKey(c.toObject().value(QLatin1String("id"))) == key)
            return true;
    return false;
}

bool anyServerHasVoiceChannel(const QJsonArray &servers, const QString &key) {
    for (const auto &s : servers)
        for (const auto &v : channelsOf(s.toObject(), QLatin1String("voiceChannels")))
            if (voiceChannelKey(v.toObject().value(QLatin1String("id"))) == key)
                return true;
    return false;
}
} // namespace

HomeScreenState::HomeScreenState(QObject *parent) : QObject(parent), m_service(QUrl()) {
    connect(this, &HomeScreenState::selectionChanged, this, &HomeScreenState::activeChannelChanged);
    connect(this, &HomeScreenState::serversChanged, this, &HomeScreenState::activeChannelChanged);
    connect(&_friends, &FriendListModel::onlineCountChanged, this,
            &HomeScreenState::onlineFriendCountChanged);
}

HomeScreenState::~HomeScreenState() {
    m_disposing = true;
    // Disposal order: the push-to-talk hook goes first (none is installed yet), then voice is
    // left (its first steps still use the connection), then the connection closes.
    m_voice._leaveVoice();
    if (_socket) {
        _socket->disconnect();
        delete _socket;
        _socket = nullptr;
    }
}

void HomeScreenState::setStorage(SecureStorage *storage) {
    _storage = storage;
    emit dependenciesChanged();
}

void HomeScreenState::setServiceUrl(const QUrl &url) {
    m_service.setBaseUrl(url);
    emit dependenciesChanged();
}

void HomeScreenState::setSettings(UserSettings *settings) {
    m_settings = settings;
    emit dependenciesChanged();
}

void HomeScreenState::setComposerText(const QString &text) {
    if (m_composerText == text)
        return;
    m_composerText = text;
    emit composerTextChanged();
}

void HomeScreenState::start() {
    if (m_started)
        return;
    m_started = true;
    _boot();
}

QCoro::Task<> HomeScreenState::_boot() {
    QPointer<HomeScreenState> self(this);
    QPointer<SecureStorage> storage = _storage;
    if (!storage)
        co_return;
    const auto token = co_await storage->read(u"token"_s);
    if (!self || !storage)
        co_return;
    const auto username = co_await storage->read(u"username"_s);
    if (!self || !storage)
        co_return;
    const auto isAdmin = co_await storage->read(u"isAdmin"_s);
    if (!self || !token)
        co_return;

    _token = *token;
    _username = username.value_or(QString());
    _isAdmin = isAdmin == u"true"_s;
    m_service.setToken(_token);
    emit sessionChanged();

    emit bootStep(u"settings"_s);
    co_await _loadSettings();
    if (!self)
        co_return;
    emit bootStep(u"friends"_s);
    co_await _loadFriends();
    if (!self)
        co_return;
    emit bootStep(u"servers"_s);
    co_await _loadServers();
    if (!self)
        co_return;
    emit bootStep(u"messages"_s);
    co_await _loadMessages();
    if (!self)
        co_return;
    emit bootStep(u"connect"_s);
    _connect(_token);
    // The update check starts here once the updater is part of the client.
}

QCoro::Task<> HomeScreenState::_loadSettings() {
    QPointer<HomeScreenState> self(this);
    const FetchResult reply = co_await m_service.getSettings();
    if (!self || !reply.ok() || !reply.json.isObject() || !m_settings)
        co_return;
    const QJsonObject record = reply.json.object();
    const auto notifications = record.value(QLatin1String("notifications"));
    const auto keyCode = record.value(QLatin1String("pttKeyCode"));
    const auto pttEnabled = record.value(QLatin1String("pttEnabled"));
    m_settings->notificationsEnabled =
        notifications.isUndefined() || notifications.isNull() ? true : notifications.toBool();
    if (keyCode.isDouble())
        m_settings->pttKeyCode = static_cast<int>(keyCode.toDouble()); // truncates toward zero
    else
        m_settings->pttKeyCode.reset();
    m_settings->pttEnabled = pttEnabled.isBool() && pttEnabled.toBool();
    emit m_settings->changed();
}

QCoro::Task<> HomeScreenState::_loadFriends() {
    QPointer<HomeScreenState> self(this);
    const FetchResult reply = co_await m_service.getFriends();
    if (!self || !reply.ok() || !reply.json.isObject())
        co_return;
    const QJsonObject body = reply.json.object();
    // A field of the wrong shape stops the loader there; what came before it stays applied.
    const auto apply = [&] {
        const auto friends = body.value(QLatin1String("friends"));
        if (!friends.isArray())
            return;
        _friends.setRecords(friends.toArray());
        QStringList lists[2];
        const QLatin1String keys[2] = {QLatin1String("incoming"), QLatin1String("outgoing")};
        for (int i = 0; i < 2; ++i) {
            const auto entries = body.value(keys[i]);
            if (!entries.isArray())
                return;
            for (const auto &e : entries.toArray()) {
                const auto name = e.toObject().value(QLatin1String("username"));
                if (!name.isString())
                    return;
                lists[i] << name.toString();
            }
            (i == 0 ? _incoming : _outgoing) = lists[i];
        }
    };
    apply();
    emit friendsChanged();
}

QCoro::Task<> HomeScreenState::_loadServers() {
    QPointer<HomeScreenState> self(this);
    const FetchResult reply = co_await m_service.getServers();
    if (!self || !reply.ok() || !reply.json.isArray())
        co_return;
    const QJsonArray servers = reply.json.array();
    for (const auto &s : servers)
        if (!s.isObject())
            co_return;

    _servers = servers;
    QString serverId = _serverId, channel = _channel, dmUser = _dmUser;
    bool emptyMessages = false;
    if (!serverId.isNull()) {
        const auto selected = std::find_if(servers.begin(), servers.end(), [&](const auto &s) {
            return asId(s.toObject().value(QLatin1String("id"))) == serverId;
        });
        if (selected == servers.end()) {
            serverId = channel = dmUser = QString();
            emptyMessages = true;
        } else if (channel.startsWith(u"ch:"_s) &&
                   !hasTextChannel((*selected).toObject(), channel)) {
            channel = QString();
            emptyMessages = true;
        }
    }
    const QString joined = m_voice.voiceChannel();
    const bool leaveVoice =
        joined.startsWith(u"vc:"_s) && !anyServerHasVoiceChannel(servers, joined);
    emit serversChanged();
    if (emptyMessages)
        _messages.clear();
    setSelection(serverId, channel, dmUser);
    if (leaveVoice)
        co_await m_voice._leaveVoice();
}

QCoro::Task<> HomeScreenState::_loadMessages() {
    if (_channel.isNull()) {
        _messages.clear();
        co_return;
    }
    QPointer<HomeScreenState> self(this);
    const QString key = _channel;
    const FetchResult reply = co_await m_service.getMessages(key);
    // A reply for a conversation the user has left since is dropped.
    if (!self || _channel != key)
        co_return;
    if (reply.kind == FetchResult::Refused) {
        _messages.clear();
        co_return;
    }
    if (!reply.ok() || !reply.json.isArray())
        co_return;
    _messages.reset(reply.json.array());
    _toBottom();
}

void HomeScreenState::_toBottom() {
    emit scrollToBottomRequested();
}

void HomeScreenState::setSelection(const QString &serverId, const QString &channel,
                                   const QString &dmUser) {
    const bool changed = serverId != _serverId || channel != _channel || dmUser != _dmUser ||
                         serverId.isNull() != _serverId.isNull() ||
                         channel.isNull() != _channel.isNull() ||
                         dmUser.isNull() != _dmUser.isNull();
    _serverId = serverId;
    _channel = channel;
    _dmUser = dmUser;
    if (changed)
        emit selectionChanged();
}

void HomeScreenState::openServerChannel(const QString &serverId, const QVariantMap &channel) {
    _openServerChannel(serverId, QJsonObject::fromVariantMap(channel));
}

void HomeScreenState::_openServerChannel(const QString &serverId, const QJsonObject &channel) {
    const QString key = textChannelKey(channel.value(QLatin1String("id")));
    if (key.isNull())
        return;
    _messages.clear();
    setSelection(serverId, key, QString());
    _loadMessages();
}

void HomeScreenState::_openDm(const QString &username) {
    _messages.clear();
    setSelection(QString(), dmChannelName(_username, username), username);
    _loadMessages();
}

void HomeScreenState::_openHome() {
    _messages.clear();
    setSelection(QString(), QString(), QString());
}

void HomeScreenState::selectServer(const QString &serverId) {
    setSelection(serverId, _channel, _dmUser);
}

QString HomeScreenState::_activeChannelName() const {
    if (!_channel.startsWith(u"ch:"_s))
        return {};
    for (const auto &s : _servers)
        for (const auto &c : channelsOf(s.toObject(), QLatin1String("channels"))) {
            const QJsonObject record = c.toObject();
            if (textChannelKey(record.value(QLatin1String("id"))) == _channel) {
                const auto name = record.value(QLatin1String("name"));
                return name.isString() ? name.toString() : QString();
            }
        }
    return {};
}

void HomeScreenState::_send() {
    const QString text = m_composerText.trimmed();
    if (text.isEmpty() || !_socket || _channel.isNull())
        return;
    _socket->emitEvent(u"send_message"_s,
                       QJsonObject{{u"channel"_s, _channel}, {u"message"_s, text}});
    setComposerText(QString());
    emit composerFocusRequested();
}

void HomeScreenState::_toast(const QString &text, bool ok) {
    if (m_disposing)
        return;
    m_toasts.show(text, ok);
}

QCoro::Task<bool> HomeScreenState::_confirm(QString title, QString message) {
    QPointer<HomeScreenState> self(this);
    auto answered = qCoro(this, &HomeScreenState::confirmResolved);
    emit confirmRequested(title, message);
    const int answer = co_await std::move(answered);
    co_return self &&answer == 1;
}

void HomeScreenState::resolveConfirm(int answer) {
    emit confirmResolved(answer);
}

void HomeScreenState::_connect(const QString &token) {
    if (_socket) {
        _socket->disconnect();
        delete _socket;
    }
    _socket = new SocketIoClient(m_service.baseUrl(), QJsonObject{{u"token"_s, token}},
                                 m_realtimeOptions, this);
    _socket->on(u"online_users"_s, [this](const QJsonValue &v) { onOnlineUsers(v); });
    _socket->on(u"friend_list_updated"_s, [this](const QJsonValue &) { _loadFriends(); });
    _socket->on(u"server_list_updated"_s, [this](const QJsonValue &) { _loadServers(); });
    _socket->on(u"new_message"_s, [this](const QJsonValue &v) { onNewMessage(v); });
    emit realtimeChanged();
}

void HomeScreenState::onOnlineUsers(const QJsonValue &payload) {
    if (!payload.isArray())
        return;
    QSet<QString> online;
    for (const auto &name : payload.toArray()) {
        if (!name.isString())
            return;
        online.insert(name.toString());
    }
    _friends.setOnline(online);
}

void HomeScreenState::onNewMessage(const QJsonValue &payload) {
    if (!payload.isObject())
        return;
    const QJsonObject record = payload.toObject();
    if (_channel.isNull() || record.value(QLatin1String("channel")).toString() != _channel)
        return;
    // A message sent while the history was being fetched can come in both the history
    // and its event.
    if (_messages.containsId(record.value(QLatin1String("id"))))
        return;
    _messages.append(record);
    _toBottom();
}
