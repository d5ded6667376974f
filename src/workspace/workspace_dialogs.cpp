// The management dialogs and the menu choices that ask for a confirmation first. A dialog
// only collects input: the view answers with resolveDialog, and the input is checked here
// once the dialog has closed (blank names call nothing and show nothing).
#include "workspace/home_screen_state.h"

#include "workspace/channel_keys.h"
#include "workspace/visual_pieces.h"

#include <QCoroSignal>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<QVariantMap> HomeScreenState::askDialog(QString kind, QVariantMap args) {
    auto answered = qCoro(this, &HomeScreenState::dialogResolved);
    emit dialogRequested(kind, args);
    const QVariantMap result = co_await std::move(answered);
    co_return result;
}

QCoro::Task<QString> HomeScreenState::askText(QString kind, QVariantMap args) {
    QPointer<HomeScreenState> self(this);
    const QVariantMap result = co_await askDialog(kind, args);
    if (!self)
        co_return QString();
    co_return result.value(u"text"_s).toString().trimmed();
}

QCoro::Task<> HomeScreenState::_createServerDialog() {
    const QVariantMap none;
    const QString name = co_await askText(u"createServer"_s, none);
    if (name.isEmpty())
        co_return;
    co_await _createServer(name);
}

QCoro::Task<> HomeScreenState::_addChannelDialog(QString serverId) {
    const QVariantMap none;
    const QString name = co_await askText(u"addChannel"_s, none);
    if (name.isEmpty())
        co_return;
    co_await _addChannel(serverId, name);
}

QCoro::Task<> HomeScreenState::_addVoiceChannelDialog(QString serverId) {
    QPointer<HomeScreenState> self(this);
    const QVariantMap args;
    const QVariantMap result = co_await askDialog(u"addVoiceChannel"_s, args);
    if (!self)
        co_return;
    const QString name = result.value(u"name"_s).toString().trimmed();
    const int limit = parseVoiceLimit(result.value(u"limit"_s).toString());
    if (!result.value(u"accepted"_s).toBool() || name.isEmpty())
        co_return;
    co_await _addVoiceChannel(serverId, name, limit);
}

QCoro::Task<> HomeScreenState::_inviteDialog(QString serverId) {
    if (_friends.count() == 0) {
        _toast(u"Davet edebileceğin bir arkadaşın yok"_s, false);
        co_return;
    }
    QVariantMap args;
    args.insert(u"serverId"_s, serverId);
    co_await askDialog(u"invite"_s, args);
}

QCoro::Task<> HomeScreenState::_clearUserMessagesDialog(QString serverId, QString channelId,
                                                        QString channelName) {
    QVariantMap args;
    args.insert(u"channelName"_s, channelName);
    const QString username = co_await askText(u"clearUserMessages"_s, args);
    if (username.isEmpty())
        co_return;
    co_await _clearUserMessages(serverId, channelId, username);
}

QCoro::Task<> HomeScreenState::_addFriendDialog() {
    const QVariantMap none;
    const QString username = co_await askText(u"addFriend"_s, none);
    if (username.isEmpty())
        co_return;
    co_await _friendAction(u"request"_s, username);
}

QCoro::Task<> HomeScreenState::_serverMenuChoice(QString choice, QJsonObject server) {
    QPointer<HomeScreenState> self(this);
    const QString id = asId(server.value(QLatin1String("id")));
    const QString serverId = id.isNull() ? u""_s : id;
    const QString rawName = jsonText(server.value(QLatin1String("name")));
    const QString name = rawName.isNull() ? u"?"_s : rawName;
    if (choice == u"invite"_s) {
        co_await _inviteDialog(serverId);
    } else if (choice == u"delete"_s) {
        const QString title = u"Sunucuyu sil"_s;
        const QString body =
            u"\""_s + name + u"\" sunucusu ve tüm kanalları kalıcı olarak silinecek."_s;
        const bool yes = co_await _confirm(title, body);
        if (self && yes)
            co_await _deleteServer(serverId);
    } else if (choice == u"leave"_s) {
        const QString title = u"Sunucudan ayrıl"_s;
        const QString body = u"\""_s + name + u"\" sunucusundan ayrılmak istediğine emin misin?"_s;
        const bool yes = co_await _confirm(title, body);
        if (self && yes)
            co_await _leaveServer(serverId);
    }
}

QCoro::Task<> HomeScreenState::_channelMenuChoice(QString choice, QString serverId,
                                                  QJsonObject channel) {
    QPointer<HomeScreenState> self(this);
    const QString channelId = asId(channel.value(QLatin1String("id")));
    if (channelId.isNull())
        co_return;
    const QString rawName = jsonText(channel.value(QLatin1String("name")));
    const QString name = rawName.isNull() ? u""_s : rawName;
    if (choice == u"clear"_s) {
        const QString title = u"Tüm mesajları temizle"_s;
        const QString body = u"Bu kanaldaki tüm mesajlar kalıcı olarak silinecek."_s;
        const bool yes = co_await _confirm(title, body);
        if (self && yes)
            co_await _clearChannelMessages(serverId, channelId);
    } else if (choice == u"clear-user"_s) {
        co_await _clearUserMessagesDialog(serverId, channelId, name);
    } else if (choice == u"delete"_s) {
        const QString title = u"Kanalı sil"_s;
        const QString body = u"#"_s + name + u" kanalı silinecek."_s;
        const bool yes = co_await _confirm(title, body);
        if (self && yes)
            co_await _deleteChannel(serverId, channelId);
    }
}

QCoro::Task<> HomeScreenState::_removeFriendAsked(QString username) {
    QPointer<HomeScreenState> self(this);
    const QString title = u"Arkadaşlıktan çıkar"_s;
    const QString body = username + u" arkadaşlığını sonlandırmak istediğine emin misin?"_s;
    const bool yes = co_await _confirm(title, body);
    if (self && yes)
        co_await _friendAction(u"remove"_s, username);
}

QCoro::Task<> HomeScreenState::_deleteVoiceChannelAsked(QString serverId,
                                                        QJsonObject voiceChannel) {
    QPointer<HomeScreenState> self(this);
    const QString voiceId = asId(voiceChannel.value(QLatin1String("id")));
    if (voiceId.isNull())
        co_return;
    const QString rawName = jsonText(voiceChannel.value(QLatin1String("name")));
    const QString title = u"Sesli kanalı sil"_s;
    const QString body = (rawName.isNull() ? u""_s : rawName) + u" sesli kanalı silinecek."_s;
    const bool yes = co_await _confirm(title, body);
    if (self && yes)
        co_await _deleteVoiceChannel(serverId, voiceId);
}

void HomeScreenState::serverMenuChoice(const QString &choice, const QVariantMap &server) {
    _serverMenuChoice(choice, QJsonObject::fromVariantMap(server));
}

void HomeScreenState::channelMenuChoice(const QString &choice, const QString &serverId,
                                        const QVariantMap &channel) {
    _channelMenuChoice(choice, serverId, QJsonObject::fromVariantMap(channel));
}

void HomeScreenState::deleteVoiceChannelAsked(const QString &serverId,
                                              const QVariantMap &voiceChannel) {
    _deleteVoiceChannelAsked(serverId, QJsonObject::fromVariantMap(voiceChannel));
}
