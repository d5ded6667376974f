/*
 * Keeps the open conversation in step with three sources: history fetched from the service, live
 * events, and messages typed while offline. Opening one empties the list, moves the selection and
 * starts a fetch, whose reply has to pass showable() after each wait. Live messages that arrive
 * while a reply is being read are held and replayed afterwards. _pending spans all conversations
 * while _messages shows the waiting rows of the open one, so the two are changed together, with
 * findPending() giving the place in each.
 */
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
    // The name is looked up in the server list on each read, so a change of the selection or of
    // that list has to announce it.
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
    // QString compares a null text equal to an empty one, so isNull() is compared too: null means
    // that nothing is open, and a step between the two must still notify.
    const bool changed = serverId != _serverId || channel != _channel || dmUser != _dmUser ||
                         serverId.isNull() != _serverId.isNull() ||
                         channel.isNull() != _channel.isNull() ||
                         dmUser.isNull() != _dmUser.isNull();
    const bool otherChannel = channel != _channel;
    _serverId = serverId;
    _channel = channel;
    _dmUser = dmUser;
    // startOver() runs before the selection moves and puts back the old channel's waiting rows;
    // they are replaced here. When the same channel is reopened they are already right.
    if (otherChannel)
        _messages.setPending(pendingOf(_channel));
    if (changed)
        emit selectionChanged();
}

void Conversation::setHistory(History history) {
    if (_history == history)
        return;
    _history = history;
    emit historyChanged();
}

void Conversation::emptyList() {
    _messages.clear();
    _messages.setPending(pendingOf(_channel));
}

QList<QJsonObject> Conversation::pendingOf(const QString &channel) const {
    QList<QJsonObject> of;
    if (channel.isNull())
        return of;
    for (const QJsonObject &record : _pending)
        if (record.value(QLatin1String("channel")).toString() == channel)
            of.append(record);
    return of;
}

// With _pending holding messages of channels A, B, A and a match on the last, the result is {1,
// 2}: place 1 among A's waiting messages, index 2 in _pending.
template <typename Matches>
std::pair<int, int> Conversation::findPending(const QString &channel, Matches matches) const {
    int inChannel = 0;
    for (int i = 0; i < _pending.size(); ++i) {
        const QJsonObject &record = _pending.at(i);
        if (record.value(QLatin1String("channel")).toString() != channel)
            continue;
        if (matches(record))
            return {inChannel, i};
        ++inChannel;
    }
    return {-1, -1};
}

void Conversation::startOver(History history) {
    emptyList();
    // Shuts out every fetch numbered so far: with _fetches at 5, replies 1 to 5 fail showable()
    // and the next fetch, 6, passes.
    _shownFetch = _fetches;
    setHistory(history);
}

void Conversation::keepValid() {
    if (_serverId.isNull())
        return;
    // While the server exists, only a text channel is checked against its record: a direct
    // conversation stays open even if selectServer() has put a server beside it.
    const auto selected = _servers.find(_serverId);
    if (!selected) {
        startOver(Loaded);
        setSelection(QString(), QString(), QString());
    } else if (channelKind(_channel) == ChannelKind::Text &&
               !ServerListModel::hasTextChannel(*selected, _channel)) {
        startOver(Loaded);
        setSelection(_serverId, QString(), _dmUser);
    }
}

void Conversation::fetchFailed(quint64 fetch) {
    // A newer fetch is on its way, or came already: it decides.
    if (fetch != _fetches)
        return;
    if (_history != Loaded)
        setHistory(Failed);
}

QCoro::Task<> Conversation::_loadMessages() {
    return fetchHistory(false);
}

QCoro::Task<> Conversation::_refreshMessages() {
    // With sentCount() at 0 there is nothing to keep in place, so the plain load is used: it
    // replaces the list and scrolls to its end.
    return fetchHistory(_history == Loaded && _messages.sentCount() > 0);
}

QCoro::Task<> Conversation::fetchHistory(bool merge) {
    if (_channel.isNull()) {
        startOver(Loaded);
        co_return;
    }
    QPointer<Conversation> self(this);
    // Key and number are kept from before the wait: _channel and _shownFetch may have moved on
    // when the reply comes, and showable() compares them with these.
    const QString key = _channel;
    const quint64 fetch = ++_fetches;
    // A retry after a failure shows as loading again. A loaded history keeps its state, since its
    // messages stay visible during the fetch.
    if (_history == Failed)
        setHistory(Loading);
    // Its body is read off this thread.
    HttpReply reply = co_await _service.getMessages(key);
    // A reply for a conversation the user has left since, or older than the history shown,
    // is dropped.
    if (!self || !showable(key, fetch))
        co_return;
    if (!reply.reached) {
        fetchFailed(fetch);
        co_return;
    }
    if (reply.status != 200) {
        // A list shown is kept while catching up: what it holds was the service's.
        if (fetch == _fetches && !merge) {
            emptyList();
            setHistory(Failed);
        }
        co_return;
    }
    // A count, not a flag: fetches can overlap, and held messages wait until the last reply is
    // read. Every path from here on that still has the object must reach the decrement, or live
    // messages would be held for good.
    ++_readingHistory;
    const auto history =
        co_await readMessageHistoryAsync(_historyReader, std::exchange(reply.body, {}));
    if (!self)
        co_return;
    --_readingHistory;
    // Asked again, since another conversation may have been opened or a newer history shown during
    // the reading. A merge also needs the list to be loaded still: a newer plain load may have
    // failed and emptied it, and then the whole history is put in.
    if (showable(key, fetch)) {
        if (history->ok && merge && _history == Loaded) {
            _shownFetch = fetch;
            emit historyGrowing();
            _messages.merge(history->messages);
            emit historyGrown();
            releaseReplyBuffers(_historyReader, *history);
        } else if (history->ok) {
            _shownFetch = fetch;
            _messages.reset(std::move(history->messages));
            setHistory(Loaded);
            _toBottom();
            releaseReplyBuffers(_historyReader, *history);
        } else {
            fetchFailed(fetch);
        }
    }
    // Replayed even when the reading failed or its result was dropped. The list is taken out
    // first, so that onNewMessage(), which can add to it, never alters what is being walked; a
    // record that the history brought already is dropped there as a duplicate.
    if (_readingHistory == 0)
        for (const QJsonObject &record : std::exchange(_heldMessages, {}))
            onNewMessage(record);
}

void Conversation::reloadIfFailed() {
    if (_history == Failed && !_channel.isNull())
        _loadMessages();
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
    // The order matters: the old history is gone before selectionChanged is heard, and
    // _loadMessages() takes its key from _channel, so the selection must be set before it.
    startOver(Loading);
    setSelection(serverId, key, QString());
    _loadMessages();
}

void Conversation::_openDm(const QString &username) {
    startOver(Loading);
    setSelection(QString(), dmChannelName(_username, username), username);
    _loadMessages();
}

void Conversation::_openHome() {
    startOver(Loaded);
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
    // Sent once the connection is back; until the service sends it back, the list shows it
    // as waiting.
    if (!_socket->isConnected()) {
        const QJsonObject record{
            {u"username"_s, _username}, {u"message"_s, text}, {u"channel"_s, _channel}};
        _pending.append(record);
        _messages.appendPending(record);
        _toBottom();
    }
    // While connected no row is added here: the message enters the list when the service sends it
    // back and onNewMessage() handles it.
    _socket->emitEvent(u"send_message"_s,
                       QJsonObject{{u"channel"_s, _channel}, {u"message"_s, text}});
    setComposerText(QString());
    emit composerFocusRequested();
}

void Conversation::onRequestRefused(const QJsonValue &payload) {
    if (payload[QLatin1String("event")].toString() != u"send_message")
        return;
    // The service answers in the order it was sent to: the refusal is of the oldest message
    // of that conversation still waiting, if one is.
    const QString channel = payload[QLatin1String("channel")].toString();
    const auto [inChannel, index] = findPending(channel, [](const QJsonObject &) { return true; });
    if (index < 0)
        return;
    _pending.removeAt(index);
    if (channel == _channel)
        _messages.removePending(inChannel);
}

void Conversation::onNewMessage(const QJsonValue &payload) {
    if (!payload.isObject())
        return;
    const QJsonObject record = payload.toObject();
    // The user's own message coming back is one that waited, if one with its text did.
    const auto waitedFor = [&record](const QJsonObject &waiting) {
        // Equal texts that wait are settled one at a time: the first to come back takes the oldest
        // entry, the next one the entry left.
        return record.value(QLatin1String("username")) ==
                   waiting.value(QLatin1String("username")) &&
               record.value(QLatin1String("message")) == waiting.value(QLatin1String("message"));
    };
    const QString channel = record.value(QLatin1String("channel")).toString();
    if (_channel.isNull() || channel != _channel) {
        // The waiting entry goes even though its conversation is not open; otherwise pendingOf()
        // would show the message as still waiting when it is opened.
        if (const int index = findPending(channel, waitedFor).second; index >= 0)
            _pending.removeAt(index);
        return;
    }
    if (_readingHistory > 0) {
        _heldMessages.append(record);
        return;
    }
    // A message sent while the history was being fetched can come in both the history
    // and its event.
    const auto [inChannel, index] = findPending(_channel, waitedFor);
    if (_messages.containsDuplicate(record)) {
        // Its history came first (a reload after a reconnection can bring it).
        if (index >= 0) {
            _pending.removeAt(index);
            _messages.removePending(inChannel);
        }
        return;
    }
    if (index >= 0) {
        _pending.removeAt(index);
        _messages.settlePending(inChannel, record);
    } else {
        _messages.append(record);
    }
    // Reached for a new message and a settled one alike; a duplicate has returned earlier and
    // leaves the view where it is.
    _toBottom();
}
