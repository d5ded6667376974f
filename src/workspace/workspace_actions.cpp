// The workspace actions: each is one service call followed by a fixed after-effect whose
// steps run strictly in order. A failed call has already produced its failure toast text
// and changes nothing.
#include "workspace/home_screen_state.h"

#include "workspace/channel_keys.h"

using namespace Qt::Literals::StringLiterals;

namespace {
// The reply's "mesaj" when it carries a text, otherwise `fallback`.
QString noteOr(const ApiResult &result, const QString &fallback) {
    const auto note = result.value->value(QLatin1String("mesaj"));
    return note.isString() ? note.toString() : fallback;
}
} // namespace

bool HomeScreenState::succeeded(const ApiResult &result) {
    if (result)
        return true;
    _toast(result.failure, false);
    return false;
}

QCoro::Task<> HomeScreenState::reloadServersAfter(QCoro::Task<ApiResult> call) {
    QPointer<HomeScreenState> self(this);
    const ApiResult result = co_await std::move(call);
    if (!self || !succeeded(result))
        co_return;
    co_await _loadServers();
}

QCoro::Task<> HomeScreenState::_createServer(QString name) {
    co_await reloadServersAfter(m_service.createServer(name));
}

QCoro::Task<> HomeScreenState::_addChannel(QString serverId, QString name) {
    co_await reloadServersAfter(m_service.createChannel(serverId, name));
}

QCoro::Task<> HomeScreenState::_addVoiceChannel(QString serverId, QString name, int maxUsers) {
    co_await reloadServersAfter(m_service.createVoiceChannel(serverId, name, maxUsers));
}

QCoro::Task<> HomeScreenState::_deleteChannel(QString serverId, QString channelId) {
    // The server reload closes the conversation when it was this channel.
    co_await reloadServersAfter(m_service.deleteChannel(serverId, channelId));
}

QCoro::Task<> HomeScreenState::_deleteVoiceChannel(QString serverId, QString voiceId) {
    QPointer<HomeScreenState> self(this);
    const ApiResult result = co_await m_service.deleteVoiceChannel(serverId, voiceId);
    if (!self || !succeeded(result))
        co_return;
    // Voice is left before the list reloads, never after.
    if (m_voice.voiceChannel() == u"vc:"_s + voiceId) {
        co_await m_voice._leaveVoice();
        if (!self)
            co_return;
    }
    co_await _loadServers();
}

QCoro::Task<> HomeScreenState::_deleteServer(QString serverId) {
    co_await reloadServersAfter(m_service.deleteServer(serverId));
}

QCoro::Task<> HomeScreenState::_leaveServer(QString serverId) {
    co_await reloadServersAfter(m_service.leaveServer(serverId));
}

QCoro::Task<> HomeScreenState::_inviteToServer(QString serverId, QString username) {
    QPointer<HomeScreenState> self(this);
    const ApiResult result = co_await m_service.inviteToServer(serverId, username);
    if (!self || !succeeded(result))
        co_return;
    _toast(username + u" davet edildi"_s, true);
}

QCoro::Task<> HomeScreenState::_clearChannelMessages(QString serverId, QString channelId) {
    QPointer<HomeScreenState> self(this);
    const ApiResult result = co_await m_service.clearChannel(serverId, channelId);
    if (!self || !succeeded(result))
        co_return;
    _toast(noteOr(result, u"Kanal temizlendi"_s), true);
    if (_channel == u"ch:"_s + channelId)
        co_await _loadMessages();
}

QCoro::Task<> HomeScreenState::_clearUserMessages(QString serverId, QString channelId,
                                                  QString username) {
    QPointer<HomeScreenState> self(this);
    const ApiResult result = co_await m_service.clearUserMessages(serverId, channelId, username);
    if (!self || !succeeded(result))
        co_return;
    const QString fallback = username + u" kullanıcısının mesajları silindi"_s;
    _toast(noteOr(result, fallback), true);
    if (_channel == u"ch:"_s + channelId)
        co_await _loadMessages();
}

QCoro::Task<> HomeScreenState::_friendAction(QString action, QString username) {
    QPointer<HomeScreenState> self(this);
    const FriendActionResult result = co_await m_service.friendAction(action, username);
    if (!self)
        co_return;
    _toast(result.text, result.ok);
    if (result.reload)
        co_await _loadFriends();
}
