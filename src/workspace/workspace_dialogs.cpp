// The management dialogs and the menu choices that ask for a confirmation first. A dialog
// only collects input: the view answers through the dialog broker, and the input is checked
// here once the dialog has closed (blank names call nothing and show nothing).
#include "workspace/workspace_actions.h"

#include "ui/dialog_broker.h"
#include "ui/visual_pieces.h"
#include "workspace/friends_state.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

// Waits for the answer in the broker's confirm dialog and folds two questions into one result, so
// callers need no guard of their own: a false covers both a "no" and a WorkspaceActions destroyed
// in the meantime, and in either case they touch no member afterwards.
QCoro::Task<bool> WorkspaceActions::confirmed(QString title, QString message) {
    // Taken before the wait because `this` may be deleted while the coroutine is suspended; the
    // pointer lives in the coroutine's frame and turns null then.
    QPointer<WorkspaceActions> self(this);
    const bool yes = co_await _parts.dialogs._confirm(title, message);
    co_return self &&yes;
}

QCoro::Task<> WorkspaceActions::_createServerDialog() {
    QPointer<WorkspaceActions> self(this);
    const QVariantMap none;
    const QString name = co_await _parts.dialogs.askText(u"createServer"_s, none);
    // The order matters: `self` is tested before the member call, since after the wait `this` may
    // no longer exist.
    if (self && !name.isEmpty())
        co_await _createServer(name);
}

// `serverId` is taken by value so that the coroutine keeps its own copy across the wait; a
// reference handed in by a view could be gone by the time the dialog closes.
QCoro::Task<> WorkspaceActions::_addChannelDialog(QString serverId) {
    QPointer<WorkspaceActions> self(this);
    const QVariantMap none;
    const QString name = co_await _parts.dialogs.askText(u"addChannel"_s, none);
    if (self && !name.isEmpty())
        co_await _addChannel(serverId, name);
}

QCoro::Task<> WorkspaceActions::_addVoiceChannelDialog(QString serverId) {
    QPointer<WorkspaceActions> self(this);
    const QVariantMap args;
    // Two inputs are needed here, so the answer comes as a map rather than as the single text the
    // other dialogs use.
    const QVariantMap result = co_await _parts.dialogs.askDialog(u"addVoiceChannel"_s, args);
    if (!self)
        co_return;
    // A name of only spaces trims to empty and stops below, while " Lobi " goes on as "Lobi".
    const QString name = result.value(u"name"_s).toString().trimmed();
    const int limit = parseVoiceLimit(result.value(u"limit"_s).toString());
    // A key absent from the map reads as false or as an empty text, so an empty map ends here
    // without a service call.
    if (!result.value(u"accepted"_s).toBool() || name.isEmpty())
        co_return;
    co_await _addVoiceChannel(serverId, name, limit);
}

QCoro::Task<> WorkspaceActions::_inviteDialog(QString serverId) {
    // With no friends the dialog would have no one to offer, so a failure toast takes its place.
    if (_parts.friends.list()->count() == 0) {
        _host.actionToast(u"Davet edebileceğin bir arkadaşın yok"_s, false);
        co_return;
    }
    QVariantMap args;
    args.insert(u"serverId"_s, serverId);
    // The answer is dropped because the dialog's rows start the invitations themselves through
    // inviteFriend. Nothing of `this` is used after the wait, hence no QPointer.
    co_await _parts.dialogs.askDialog(u"invite"_s, args);
}

QCoro::Task<> WorkspaceActions::_clearUserMessagesDialog(QString serverId, QString channelId,
                                                         QString channelName) {
    QPointer<WorkspaceActions> self(this);
    QVariantMap args;
    args.insert(u"channelName"_s, channelName);
    // The dialog gets only the channel's name; the ids stay in this coroutine for the call that
    // follows.
    const QString username = co_await _parts.dialogs.askText(u"clearUserMessages"_s, args);
    if (self && !username.isEmpty())
        co_await _clearUserMessages(serverId, channelId, username);
}

QCoro::Task<> WorkspaceActions::_addFriendDialog() {
    QPointer<WorkspaceActions> self(this);
    const QVariantMap none;
    const QString username = co_await _parts.dialogs.askText(u"addFriend"_s, none);
    if (self && !username.isEmpty())
        co_await _friendAction(u"request"_s, username);
}

QCoro::Task<> WorkspaceActions::_serverMenuChoice(QString choice, QJsonObject server) {
    const QString id = asId(server.value(QLatin1String("id")));
    const QString serverId = id.isNull() ? u""_s : id;
    const QString rawName = jsonText(server.value(QLatin1String("name")));
    // Only a null name becomes "?", so the question then reads "?" sunucusu...; an empty but
    // non-null name is kept as it is.
    const QString name = rawName.isNull() ? u"?"_s : rawName;
    if (choice == u"invite"_s) {
        co_await _inviteDialog(serverId);
    } else if (choice == u"delete"_s) {
        const QString body =
            u"\""_s + name + u"\" sunucusu ve tüm kanalları kalıcı olarak silinecek."_s;
        const QString title = u"Sunucuyu sil"_s;
        // `yes` already implies that `this` still exists, so the delete may follow directly.
        const bool yes = co_await confirmed(title, body);
        if (yes)
            co_await _deleteServer(serverId);
    } else if (choice == u"leave"_s) {
        const QString body = u"\""_s + name + u"\" sunucusundan ayrılmak istediğine emin misin?"_s;
        const QString title = u"Sunucudan ayrıl"_s;
        const bool yes = co_await confirmed(title, body);
        if (yes)
            co_await _leaveServer(serverId);
    }
}

QCoro::Task<> WorkspaceActions::_channelMenuChoice(QString choice, QString serverId,
                                                   QJsonObject channel) {
    const QString channelId = asId(channel.value(QLatin1String("id")));
    // Checked before the choice is looked at: without an id no dialog opens, whichever entry was
    // picked.
    if (channelId.isNull())
        co_return;
    const QString rawName = jsonText(channel.value(QLatin1String("name")));
    const QString name = rawName.isNull() ? u""_s : rawName;
    if (choice == u"clear"_s) {
        const QString body = u"Bu kanaldaki tüm mesajlar kalıcı olarak silinecek."_s;
        const QString title = u"Tüm mesajları temizle"_s;
        const bool yes = co_await confirmed(title, body);
        if (yes)
            co_await _clearChannelMessages(serverId, channelId);
    } else if (choice == u"clear-user"_s) {
        // No separate confirmation here: the dialog asks for a username, and leaving it blank
        // stops the action.
        co_await _clearUserMessagesDialog(serverId, channelId, name);
    } else if (choice == u"delete"_s) {
        // A channel named "genel" gives "#genel kanalı silinecek."
        const QString body = u"#"_s + name + u" kanalı silinecek."_s;
        const QString title = u"Kanalı sil"_s;
        const bool yes = co_await confirmed(title, body);
        if (yes)
            co_await _deleteChannel(serverId, channelId);
    }
}

QCoro::Task<> WorkspaceActions::_removeFriendAsked(QString username) {
    const QString body = username + u" arkadaşlığını sonlandırmak istediğine emin misin?"_s;
    const QString title = u"Arkadaşlıktan çıkar"_s;
    const bool yes = co_await confirmed(title, body);
    // Shares _friendAction with the add dialog, which passes "request" instead of "remove".
    if (yes)
        co_await _friendAction(u"remove"_s, username);
}

QCoro::Task<> WorkspaceActions::_deleteVoiceChannelAsked(QString serverId,
                                                         QJsonObject voiceChannel) {
    const QString voiceId = asId(voiceChannel.value(QLatin1String("id")));
    // Leaves before asking, so a confirmation is never shown for a voice channel that could not be
    // addressed afterwards.
    if (voiceId.isNull())
        co_return;
    const QString rawName = jsonText(voiceChannel.value(QLatin1String("name")));
    const QString body = (rawName.isNull() ? u""_s : rawName) + u" sesli kanalı silinecek."_s;
    const QString title = u"Sesli kanalı sil"_s;
    const bool yes = co_await confirmed(title, body);
    if (yes)
        co_await _deleteVoiceChannel(serverId, voiceId);
}
