#include "workspace/conversation.h"

#include "session/channel_keys.h"
#include "session/realtime/socket_io_client.h"
#include "session/service_client.h"
#include "workspace/messages/message_history.h"
#include "workspace/server_list_model.h"

#include <QCoroFuture>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

Conversation::Conversation(ServiceClient &service, const ServerListModel &servers, QObject *parent)
    : QObject(parent), _service(service), _servers(servers) {
    connect(this, &Conversation::selectionChanged, this, &Conversation::activeChannelChanged);
    connect(&servers, &ServerListModel::countChanged, this, &Conversation::activeChannelChanged);
    connect(&servers, &ServerListModel::selectedChanged, this, &Conversation::activeChannelChanged);
    // One reader: replies are read one after another, in the order they came.
    _historyReader.setMaxThreadCount(1);
}

void Conversation::setConnection(SocketIoClient *socket) {
    _socket = socket;
}

void Conversation::setComposerText(const QString &text) {
    if (_composerText == text)
        return;
    _composerText = text;
    emit composerTextChanged();
}

void Conversation::setSelection(const QString &serverId, const QString &channel,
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

void Conversation::keepValid() {
    if (_serverId.isNull())
        return;
    const auto selected = _servers.find(_serverId);
    if (!selected) {
        _messages.clear();
        setSelection(QString(), QString(), QString());
    } else if (channelKind(_channel) == ChannelKind::Text &&
               !ServerListModel::hasTextChannel(*selected, _channel)) {
        _messages.clear();
        setSelection(_serverId, QString(), _dmUser);
    }
}

QCoro::Task<> Conversation::_loadMessages() {
    if (_channel.isNull()) {
        _messages.clear();
        co_return;
    }
    QPointer<Conversation> self(this);
    const QString key = _channel;
    // Its body is read off this thread.
    HttpReply reply = co_await _service.getMessages(key);
    // A reply for a conversation the user has left since is dropped.
    if (!self || _channel != key || !reply.reached)
        co_return;
    if (reply.status != 200) {
        _messages.clear();
        co_return;
    }
    ++_readingHistory;
    const auto history =
        co_await readMessageHistoryAsync(_historyReader, std::exchange(reply.body, {}));
    if (!self)
        co_return;
    --_readingHistory;
    if (_channel == key && history->ok) {
        _messages.reset(std::move(history->messages));
        _toBottom();
        releaseReplyBuffers(_historyReader, *history);
    }
    if (_readingHistory == 0)
        for (const QJsonObject &record : std::exchange(_heldMessages, {}))
            onNewMessage(record);
}

void Conversation::_toBottom() {
    emit scrollToBottomRequested();
}

void Conversation::openServerChannel(const QString &serverId, const QVariantMap &channel) {
    _openServerChannel(serverId, QJsonObject::fromVariantMap(channel));
}

void Conversation::_openServerChannel(const QString &serverId, const QJsonObject &channel) {
    const QString key = textChannelKey(channel.value(QLatin1String("id")));
    if (key.isNull())
        return;
    _messages.clear();
    setSelection(serverId, key, QString());
    _loadMessages();
}

void Conversation::_openDm(const QString &username) {
    _messages.clear();
    setSelection(QString(), dmChannelName(_username, username), username);
    _loadMessages();
}

void Conversation::_openHome() {
    _messages.clear();
    setSelection(QString(), QString(), QString());
}

void Conversation::selectServer(const QString &serverId) {
    setSelection(serverId, _channel, _dmUser);
}

QString Conversation::_activeChannelName() const {
    if (channelKind(_channel) != ChannelKind::Text)
        return {};
    return _servers.textChannelName(_channel);
}

void Conversation::_send() {
    const QString text = _composerText.trimmed();
    if (text.isEmpty() || !_socket || _channel.isNull())
        return;
    _socket->emitEvent(u"send_message"_s,
                       QJsonObject{{u"channel"_s, _channel}, {u"message"_s, text}});
    setComposerText(QString());
    emit composerFocusRequested();
}

void Conversation::onNewMessage(const QJsonValue &payload) {
    if (!payload.isObject())
        return;
    const QJsonObject record = payload.toObject();
    if (_channel.isNull() || record.value(QLatin1String("channel")).toString() != _channel)
        return;
    if (_readingHistory > 0) {
        _heldMessages.append(record);
        return;
    }
    // A message sent while the history was being fetched can come in both the history
    // and its event.
    if (_messages.containsDuplicate(record))
        return;
    _messages.append(record);
    _toBottom();
}
