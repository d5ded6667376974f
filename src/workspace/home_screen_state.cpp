#include "workspace/home_screen_state.h"

#include "platform/media/media_engine.h"
#include "session/channel_keys.h"
#include "session/realtime/socket_io_client.h"

#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent), _service(QUrl()), _settingsSync(_service, *this, this),
      _conversation(_service, _servers, this), _friends(_service, this),
      _actions({_service, _dialogs, _conversation, _friends, _voice}, *this, this),
      _connection(_service, this), _update(_service, _dialogs, *this, this),
      _messageNotifier(_conversation, _servers, this) {
    _update.setPaths(UpdatePaths::ofRunningApplication());
    connect(&_conversation, &Conversation::selectionChanged, this,
            [this] { _servers.setSelectedId(_conversation.serverId()); });
    _voice.setHost(this);
    _members.setSources(_friends.list(), &_voice);
    connect(&_connection, &ConnectionWatch::catchUpNeeded, this, [this] { _catchUp(); });
    connect(&_connection, &ConnectionWatch::sessionRefused, this, [this] { _endSession(); });
}

HomeScreenState::~HomeScreenState() {
    _disposing = true;
    // Disposal order: the push-to-talk hook goes first, then voice is left (its first steps
    // still use the connection), then the connection closes.
    if (_pushToTalk)
        _pushToTalk->removePttHook();
    _voice._leaveVoice();
    _voice.setHost(nullptr);
    if (_socket) {
        _socket->disconnect();
        delete _socket;
        _socket = nullptr;
    }
    // Requests still in flight end now, while every part they report to exists.
    _service.close();
}

void HomeScreenState::setStorage(SecureStorage *storage) {
    _storage = storage;
    emit dependenciesChanged();
}

void HomeScreenState::setServiceUrl(const QUrl &url) {
    _service.setBaseUrl(url);
    emit dependenciesChanged();
}

void HomeScreenState::setWindow(WindowFacility *window) {
    // Held in a QPointer, so window() gives null once the window is destroyed.
    _window = window;
    _update.setWindow(window);
    _messageNotifier.setWindow(window);
    emit dependenciesChanged();
}

void HomeScreenState::setLauncher(ProcessLauncher *launcher) {
    _launcher = launcher;
    _update.setLauncher(launcher);
    emit dependenciesChanged();
}

void HomeScreenState::setSettings(UserSettings *settings) {
    disconnect(_settingsEdits);
    _settingsSync.setSettings(settings);
    _messageNotifier.setSettings(settings);
    // The whole record is sent after every edit, not waited for; the load is no edit, so
    // what it brings is not sent back.
    if (settings)
        _settingsEdits = connect(settings, &UserSettings::edited, this,
                                 [this] { _settingsSync._saveSettings(); });
    emit dependenciesChanged();
}

void HomeScreenState::setPushToTalk(PushToTalk *pushToTalk) {
    if (_pushToTalk == pushToTalk)
        return;
    if (_pushToTalk && _started)
        _pushToTalk->removePttHook();
    _pushToTalk = pushToTalk;
    if (_started)
        installPttHook();
    emit dependenciesChanged();
}

void HomeScreenState::setStunServer(const QString &server) {
    _voice.setStunServer(server);
    emit dependenciesChanged();
}

void HomeScreenState::setVersion(const QString &version) {
    _update.setRunningVersion(version);
    emit dependenciesChanged();
}

// The push-to-talk hook lives as long as the workspace; an edge reaches the voice session only
// while this workspace exists.
void HomeScreenState::installPttHook() {
    if (!_pushToTalk)
        return;
    _pushToTalk->installPttHook([self = QPointer<HomeScreenState>(this)](bool down) {
        if (self)
            self->_voice._onPttChange(down);
    });
}

void HomeScreenState::start() {
    if (_started)
        return;
    _started = true;
    installPttHook();
    _boot();
}

QCoro::Task<> HomeScreenState::_boot() {
    QPointer<HomeScreenState> self(this);
    // The storage belongs to someone else and may be destroyed during a read, so it is tracked
    // apart from this object and checked before each further read.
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
    // Without a stored token there is no session: start-up ends here and nothing has been changed.
    // A missing username becomes an empty one.
    if (!self || !token)
        co_return;

    _token = *token;
    _username = username.value_or(QString());
    // Only the exact text "true" makes an admin; an absent value does not.
    _isAdmin = isAdmin == u"true"_s;
    // The token must reach the service before the first request below, and the parts need the
    // username before their data arrives.
    _service.setToken(_token);
    _servers.setUsername(_username);
    _conversation.setUsername(_username);
    _messageNotifier.setUsername(_username);
    _members.setOwnUsername(_username);
    emit sessionChanged();

    emit bootStep(u"settings"_s);
    // Each step is awaited before the next begins. A failed friends or servers request just
    // returns, so start-up goes on with what it has.
    co_await _settingsSync._loadSettings();
    if (!self || _disposing)
        co_return;
    emit bootStep(u"friends"_s);
    co_await _friends._loadFriends();
    if (!self || _disposing)
        co_return;
    emit bootStep(u"servers"_s);
    co_await _loadServers();
    if (!self || _disposing)
        co_return;
    emit bootStep(u"messages"_s);
    co_await _conversation._loadMessages();
    if (!self || _disposing)
        co_return;
    emit bootStep(u"connect"_s);
    // Connected last, so realtime events update lists whose first load is over and cannot be
    // overwritten by it.
    _connect(_token);
    // Not waited for: the workspace goes on while the service is asked for a newer release.
    _update._checkForUpdate();
}

QCoro::Task<> HomeScreenState::_loadServers() {
    return _serversReload.run();
}

QCoro::Task<> HomeScreenState::fetchServers() {
    QPointer<HomeScreenState> self(this);
    const FetchResult reply = co_await _service.getServers();
    if (!self || !reply.ok() || !reply.json.isArray())
        co_return;
    const QJsonArray servers = reply.json.array();
    for (const auto &s : servers)
        if (!s.isObject())
            co_return;

    _servers.setRecords(servers);
    _conversation.keepValid();
    // A joined voice channel that no server has any more is left.
    const QString joined = _voice.voiceChannel();
    if (channelKind(joined) == ChannelKind::Voice && !_servers.hasVoiceChannel(joined))
        co_await _voice._leaveVoice();
}

void HomeScreenState::_toast(const QString &text, bool ok) {
    if (_disposing)
        return;
    _toasts.show(text, ok);
}

void HomeScreenState::_connect(const QString &token) {
    if (_socket) {
        _socket->disconnect();
        delete _socket;
    }
    _socket = new SocketIoClient(_service.baseUrl(), QJsonObject{{u"token"_s, token}},
                                 _realtimeOptions, this);
    _conversation.setConnection(_socket);
    _socket->on(u"online_users"_s, [this](const QJsonValue &v) { _friends.onOnlineUsers(v); });
    // A notice that comes while its list loads asks for one load more, not one each.
    _socket->on(u"friend_list_updated"_s,
                [this](const QJsonValue &) { _friends.onFriendListUpdated(); });
    _socket->on(u"server_list_updated"_s, [this](const QJsonValue &) { _serversReload.notice(); });
    _socket->on(u"new_message"_s, [this](const QJsonValue &v) {
        _conversation.onNewMessage(v);
        _messageNotifier.onNewMessage(v);
    });
    // The service refusing something asked over the connection (a message too long, a full
    // voice channel): its text as a failure toast, never silence.
    _socket->on(u"request_refused"_s, [this](const QJsonValue &v) {
        if (_voice.onRequestRefused(v))
            return;
        const auto text = v[QLatin1String("hata")];
        if (text.isString())
            _toast(text.toString(), false);
        _conversation.onRequestRefused(v);
    });
    _socket->on(u"voice_channel_update"_s,
                [this](const QJsonValue &v) { _voice.onVoiceChannelUpdate(v); });
    _socket->on(u"voice_existing_users"_s,
                [this](const QJsonValue &v) { _voice.onVoiceExistingUsers(v); });
    _socket->on(u"voice_user_left"_s, [this](const QJsonValue &v) { _voice.onVoiceUserLeft(v); });
    _socket->on(u"webrtc_signal"_s, [this](const QJsonValue &v) { _voice.onWebrtcSignal(v); });
    connect(_socket, &SocketIoClient::connected, this, &HomeScreenState::connectedChanged);
    connect(_socket, &SocketIoClient::connected, &_voice, &VoiceSession::onRealtimeConnected);
    connect(_socket, &SocketIoClient::disconnected, this, &HomeScreenState::connectedChanged);
    _connection.watch(_socket);
    emit realtimeChanged();
    emit connectedChanged();
}

QCoro::Task<> HomeScreenState::_catchUp() {
    QPointer<HomeScreenState> self(this);
    co_await _friends._loadFriends();
    if (!self || _disposing)
        co_return;
    co_await _loadServers();
    if (!self || _disposing)
        co_return;
    co_await _conversation._refreshMessages();
}

QCoro::Task<> HomeScreenState::_endSession() {
    if (_sessionEnded || _disposing)
        co_return;
    _sessionEnded = true;
    QPointer<HomeScreenState> self(this);
    // Nothing more is sent with a token the service refuses.
    if (_socket)
        _socket->disconnect();
    QPointer<SecureStorage> storage = _storage;
    const QStringList sessionKeys{u"token"_s, u"username"_s, u"isAdmin"_s};
    for (const QString &key : sessionKeys) {
        if (!storage)
            break;
        co_await storage->remove(key);
    }
    if (self && !_disposing)
        emit sessionEnded();
}

bool HomeScreenState::connected() const {
    return _socket && _socket->isConnected();
}

MediaEngine *HomeScreenState::mediaEngine() {
    if (!_mediaEngine && !_disposing) {
        MediaEngineConfig config;
        config.stunServer = _voice.stunServer();
        setMediaEngine(createMediaEngine(config));
    }
    return _mediaEngine.get();
}

void HomeScreenState::setMediaEngine(std::unique_ptr<MediaEngine> engine) {
    _mediaEngine = std::move(engine);
    // QML is handed it too (the settings page asks for it): without a parent, a script that
    // gets it from a call would own it and its collector would delete it.
    if (_mediaEngine)
        QQmlEngine::setObjectOwnership(_mediaEngine.get(), QQmlEngine::CppOwnership);
}

void HomeScreenState::emitVoiceEvent(const QString &event, const QJsonObject &payload) {
    // Before the realtime connection exists (start-up), voice events have nowhere to go.
    if (_socket)
        _socket->emitEvent(event, payload);
}

QCoro::Task<std::optional<QString>>
HomeScreenState::chooseMicrophone(QPointF position, QList<MediaDeviceInfo> microphones,
                                  QString selectedId) {
    QVariantList items;
    for (const MediaDeviceInfo &device : microphones) {
        QVariantMap item;
        item.insert(u"deviceId"_s, device.deviceId);
        // A device without a label still needs a readable entry: id "a" with an empty label is
        // listed as "Mikrofon" and keeps its id "a".
        item.insert(u"label"_s, device.label.isEmpty() ? u"Mikrofon"_s : device.label);
        items << item;
    }
    QVariantMap args;
    args.insert(u"x"_s, position.x());
    args.insert(u"y"_s, position.y());
    args.insert(u"items"_s, items);
    // Nothing is marked when no microphone was ever chosen.
    args.insert(u"selectedId"_s, selectedId);
    const QString kind = u"micMenu"_s;
    const QVariantMap answer = co_await _dialogs.askDialog(kind, args);
    // A menu closed without a choice answers with a map lacking this key, as does the broker when
    // it is destroyed. The key's presence decides, so an empty id still counts as a choice.
    // Nothing after the wait touches this object, which may be gone by then.
    if (!answer.contains(u"deviceId"_s))
        co_return std::nullopt;
    co_return answer.value(u"deviceId"_s).toString();
}
