/*
 * Carries out server, channel and friend commands: they await a service call, report through the
 * host's toast and, where needed, reload what the command changed. Commands that need only a
 * server reload share reloadServersAfter(); the others repeat its pattern with their own steps.
 * This object can be destroyed during a wait, so a QPointer taken beforehand is tested before
 * members are used again.
 */
#include "workspace/workspace_actions.h"

#include "session/channel_keys.h"
#include "voice/voice_session.h"
#include "workspace/conversation.h"
#include "workspace/friends_state.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {
// The reply's "mesaj" when it carries a text, otherwise `fallback`.
QString noteOr(const ApiResult &result, const QString &fallback) {
    // Both callers check succeeded() first, since the value is dereferenced here.
    const auto note = result.value->value(QLatin1String("mesaj"));
    return note.isString() ? note.toString() : fallback;
}
} // namespace

WorkspaceActions::WorkspaceActions(Parts parts, ActionsHost &host, QObject *parent)
    : QObject(parent), _parts(parts), _host(host), _service(parts.service) {
}

bool WorkspaceActions::succeeded(const ApiResult &result) {
    if (result)
        return true;
    // The failure is reported here, so callers just stop. This uses _host, so they test their
    // QPointer first, and || skips the call when the object is gone.
    _host.actionToast(result.failure, false);
    return false;
}

QCoro::Task<> WorkspaceActions::reloadServersAfter(QCoro::Task<ApiResult> call) {
    QPointer<WorkspaceActions> self(this);
    const ApiResult result = co_await std::move(call);
    if (!self || !succeeded(result))
        co_return;
    // The last use of this object, so no further test of self follows.
    co_await _host.reloadServers();
}

QCoro::Task<> WorkspaceActions::reloadMessagesOf(QString channelId) {
    Conversation *conversation = &_parts.conversation;
    // Compared only after the request: the user may have moved to another conversation meanwhile,
    // and that one needs no reload.
    if (conversation->channel() == textChannelKey(channelId))
        co_await conversation->_loadMessages();
}

QCoro::Task<> WorkspaceActions::_createServer(QString name) {
    co_await reloadServersAfter(_service.createServer(name));
}

QCoro::Task<> WorkspaceActions::_addChannel(QString serverId, QString name) {
    co_await reloadServersAfter(_service.createChannel(serverId, name));
}

QCoro::Task<> WorkspaceActions::_addVoiceChannel(QString serverId, QString name, int maxUsers) {
    co_await reloadServersAfter(_service.createVoiceChannel(serverId, name, maxUsers));
}

QCoro::Task<> WorkspaceActions::_deleteChannel(QString serverId, QString channelId) {
    // The server reload closes the conversation when it was this channel.
    co_await reloadServersAfter(_service.deleteChannel(serverId, channelId));
}

QCoro::Task<> WorkspaceActions::_deleteVoiceChannel(QString serverId, QString voiceId) {
    QPointer<WorkspaceActions> self(this);
    const ApiResult result = co_await _service.deleteVoiceChannel(serverId, voiceId);
    if (!self || !succeeded(result))
        co_return;
    // Voice is left before the list reloads, never after.
    VoiceSession *voice = &_parts.voice;
    // Only the deleted channel is left; a session in another voice channel goes on.
    if (voice->voiceChannel() == voiceChannelKey(voiceId)) {
        co_await voice->_leaveVoice();
        // Leaving is another wait, so the object may be gone by now, and _host is reached through
        // it.
        if (!self)
            co_return;
    }
    co_await _host.reloadServers();
}

QCoro::Task<> WorkspaceActions::_deleteServer(QString serverId) {
    co_await reloadServersAfter(_service.deleteServer(serverId));
}

QCoro::Task<> WorkspaceActions::_leaveServer(QString serverId) {
    co_await reloadServersAfter(_service.leaveServer(serverId));
}

QCoro::Task<> WorkspaceActions::_inviteToServer(QString serverId, QString username) {
    QPointer<WorkspaceActions> self(this);
    const ApiResult result = co_await _service.inviteToServer(serverId, username);
    if (!self || !succeeded(result))
        co_return;
    // username is a by-value parameter kept in the coroutine's frame, so it is still valid after
    // the wait.
    _host.actionToast(username + u" davet edildi"_s, true);
}

QCoro::Task<> WorkspaceActions::_clearChannelMessages(QString serverId, QString channelId) {
    QPointer<WorkspaceActions> self(this);
    const ApiResult result = co_await _service.clearChannel(serverId, channelId);
    if (!self || !succeeded(result))
        co_return;
    // The toast comes before the reload, so the outcome shows without waiting for the messages.
    _host.actionToast(noteOr(result, u"Kanal temizlendi"_s), true);
    co_await reloadMessagesOf(channelId);
}

QCoro::Task<> WorkspaceActions::_clearUserMessages(QString serverId, QString channelId,
                                                   QString username) {
    QPointer<WorkspaceActions> self(this);
    const ApiResult result = co_await _service.clearUserMessages(serverId, channelId, username);
    if (!self || !succeeded(result))
        co_return;
    const QString fallback = username + u" kullanıcısının mesajları silindi"_s;
    _host.actionToast(noteOr(result, fallback), true);
    co_await reloadMessagesOf(channelId);
}

QCoro::Task<> WorkspaceActions::_friendAction(QString action, QString username) {
    QPointer<WorkspaceActions> self(this);
    const FriendActionResult result = co_await _service.friendAction(action, username);
    if (!self)
        co_return;
    // The result brings its own text for success and failure alike, so succeeded() is not used.
    _host.actionToast(result.text, result.ok);
    // The reload follows its own flag, not ok.
    if (result.reload)
        co_await _parts.friends._loadFriends();
}
