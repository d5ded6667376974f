/*
 * Turns new message events into desktop notifications and clicks on them into an open
 * conversation. Each notification is known by a cookie made of this object's prefix and the
 * channel; `_targets` maps the cookie to what a click needs. notifier() keeps the signal
 * connections on the window's current Notifier, so it is called when the window is set and again
 * before each announcement. A click passes through onActivated to the coroutine bringBack, which
 * waits for the window and then opens the conversation.
 */
#include "workspace/messages/message_notifier.h"

#include "session/channel_keys.h"
#include "session/records.h"
#include "workspace/conversation.h"
#include "workspace/server_list_model.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

MessageNotifier::MessageNotifier(Conversation &conversation, const ServerListModel &servers,
                                 QObject *parent)
    : QObject(parent), _conversation(conversation), _servers(servers),
      _cookiePrefix(QUuid::createUuid().toString(QUuid::WithoutBraces) + u' ') {
}

MessageNotifier::~MessageNotifier() {
    if (_notifier)
        for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
            _notifier->close(it.key());
}

void MessageNotifier::setWindow(WindowFacility *window) {
    _window = window;
    // Called for its effect: a changed notifier is connected at once, and what the former one
    // shows is closed.
    notifier();
}

Notifier *MessageNotifier::notifier() {
    // `_window` is a QPointer, so a destroyed window reads as having no notifier.
    Notifier *current = _window ? _window->notifier() : nullptr;
    if (current == _notifier)
        return current;
    if (_notifier) {
        // Disconnecting comes first because the closed handler removes entries from `_targets`,
        // which the loop below is walking.
        disconnect(_notifier, nullptr, this, nullptr);
        for (auto it = _targets.cbegin(); it != _targets.cend(); ++it)
            _notifier->close(it.key());
    }
    _targets.clear();
    _notifier = current;
    if (current) {
        connect(current, &Notifier::activated, this, &MessageNotifier::onActivated);
        connect(current, &Notifier::closed, this,
                [this](const QString &cookie) { _targets.remove(cookie); });
    }
    return current;
}

QString MessageNotifier::bodyOf(const QString &message) {
    // A few characters past the limit, so the character boundary at the cut is known.
    const qsizetype enough = bodyLength + 8;
    QString line;
    bool gap = false;
    for (const QChar c : message) {
        if (c.isSpace() || c.category() == QChar::Other_Control) {
            // A gap is only noted here and written before the next visible character, so leading
            // and trailing blanks leave nothing: " a \n b " becomes "a b".
            gap = !line.isEmpty();
            continue;
        }
        if (gap)
            line += u' ';
        gap = false;
        line += c;
        if (line.size() >= enough)
            break;
    }
    if (line.size() <= bodyLength)
        return line;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, line);
    // The cut falls at 120 UTF-16 units or just before. If an emoji of two units fills positions
    // 119 and 120, the cut moves back to 119 and the emoji is left out whole.
    boundaries.setPosition(bodyLength);
    if (!boundaries.isAtBoundary())
        boundaries.toPreviousBoundary();
    const qsizetype cut = qMax<qsizetype>(boundaries.position(), 0);
    QString start = line.left(cut);
    while (start.endsWith(u' '))
        start.chop(1);
    return start + u'…';
}

// Both names pass through bodyOf, so a line break or great length in them cannot spoil the title.
// A text channel gives "ann · #general"; a direct conversation, or a channel whose name comes out
// empty, gives the author alone.
QString MessageNotifier::titleOf(const QString &author, const QString &channel) const {
    const QString name = bodyOf(author);
    const QString channelName = channelKind(channel) == ChannelKind::Text
                                    ? bodyOf(_servers.textChannelName(channel))
                                    : QString();
    return channelName.isEmpty() ? name : name + u" · #"_s + channelName;
}

void MessageNotifier::onNewMessage(const QJsonValue &payload) {
    if (!payload.isObject() || !_settings || !_settings->notificationsEnabled() || !_window ||
        _window->isForeground())
        return;
    const QJsonObject record = payload.toObject();
    const QString channel = jsonText(record.value(QLatin1String("channel")));
    const QString author = jsonText(record.value(QLatin1String("username")));
    const ChannelKind kind = channelKind(channel);
    if (kind != ChannelKind::Direct && kind != ChannelKind::Text)
        return;
    // Names are one person whatever their letter case, as in the direct conversation's key.
    if (author.isEmpty() || author.toLower() == _username.toLower())
        return;
    Notifier *shown = notifier();
    if (!shown)
        return;
    const QString cookie = _cookiePrefix + channel;
    // Stored before the notification is shown, so a click can find its target. A later message of
    // the same channel has the same cookie and overwrites the author.
    _targets.insert(cookie, Target{channel, author});
    shown->notify(titleOf(author, channel),
                  bodyOf(jsonText(record.value(QLatin1String("message")))), cookie);
}

void MessageNotifier::onActivated(const QString &cookie) {
    const auto it = _targets.constFind(cookie);
    if (it == _targets.cend())
        return;
    // Copied out because the map entry can go as soon as the notification closes.
    const QString channel = it->channel;
    const QString author = it->author;
    bringBack(channel, author);
}

// The strings are taken by value because the coroutine runs on after its caller has returned. Both
// this object and the window may be destroyed during a wait, so they are checked again after each
// one. Without a window the conversation is still opened.
QCoro::Task<> MessageNotifier::bringBack(QString channel, QString author) {
    QPointer<MessageNotifier> self(this);
    QPointer<WindowFacility> window = _window;
    if (window) {
        co_await window->show();
        if (!self)
            co_return;
        if (window)
            co_await window->focus();
        if (!self)
            co_return;
    }
    openConversation(channel, author);
}

void MessageNotifier::openConversation(const QString &channel, const QString &author) {
    if (_conversation.channel() == channel) {
        // Open already; a history that could not be fetched is asked for again.
        _conversation.reloadIfFailed();
        return;
    }
    if (channelKind(channel) == ChannelKind::Direct) {
        // The other person of a direct conversation is the author of its message.
        _conversation._openDm(author);
        return;
    }
    // The server that has this text channel, as the server list knows it now; a channel
    // that is gone opens nothing.
    for (const QJsonValue &server : _servers.records()) {
        const QString serverId = asId(server[QLatin1String("id")]);
        if (serverId.isNull())
            continue;
        // Keys are compared rather than raw ids, since `channel` holds the key form. The first
        // match ends the search.
        for (const QJsonValue &text : server[QLatin1String("channels")].toArray())
            if (text.isObject() && textChannelKey(text[QLatin1String("id")]) == channel) {
                _conversation._openServerChannel(serverId, text.toObject());
                return;
            }
    }
}
