#pragma once

#include "platform/keys/push_to_talk.h"
#include "platform/secure_storage.h"
#include "session/realtime/socket_io_options.h"
#include "session/service_client.h"
#include "settings/settings_sync.h"
#include "settings/user_settings.h"
#include "ui/dialog_broker.h"
#include "ui/toast_queue.h"
#include "update/update_check.h"
#include "voice/voice_host.h"
#include "voice/voice_session.h"
#include "workspace/connection_watch.h"
#include "workspace/conversation.h"
#include "workspace/friends_state.h"
#include "workspace/list_reload.h"
#include "workspace/member_list_model.h"
#include "workspace/messages/message_notifier.h"
#include "workspace/server_list_model.h"
#include "workspace/workspace_actions.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

class MediaEngine;
class SocketIoClient;

// The single owner of a logged-in run's state. It holds the session and the realtime
// connection, runs the start-up sequence and the disposal, and composes the parts the views
// bind to: the servers, the open conversation, the friends, the actions, the dialogs, the
// toasts and the voice session.
class HomeScreenState : public QObject,
                        private VoiceHost,
                        private ActionsHost,
                        private SettingsSyncHost,
                        private UpdateHost {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SecureStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl WRITE setServiceUrl NOTIFY dependenciesChanged)
    Q_PROPERTY(UserSettings *settings READ settings WRITE setSettings NOTIFY dependenciesChanged)
    Q_PROPERTY(
        PushToTalk *pushToTalk READ pushToTalk WRITE setPushToTalk NOTIFY dependenciesChanged)
    // The STUN server of voice connections (empty: host candidates only) and the running
    // version, which the update check compares with the current release.
    Q_PROPERTY(QString stunServer READ stunServer WRITE setStunServer NOTIFY dependenciesChanged)
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY dependenciesChanged)
    Q_PROPERTY(QString username READ username NOTIFY sessionChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY sessionChanged)
    Q_PROPERTY(ServerListModel *servers READ servers CONSTANT)
    Q_PROPERTY(Conversation *conversation READ conversation CONSTANT)
    Q_PROPERTY(FriendsState *friends READ friends CONSTANT)
    Q_PROPERTY(WorkspaceActions *actions READ actions CONSTANT)
    Q_PROPERTY(DialogBroker *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(ToastQueue *toasts READ toasts CONSTANT)
    Q_PROPERTY(VoiceSession *voice READ voice CONSTANT)
    Q_PROPERTY(MemberListModel *members READ members CONSTANT)
    Q_PROPERTY(UpdateCheck *update READ update CONSTANT)
    // The main window and the process launcher, for the hand-over to the updater.
    Q_PROPERTY(WindowFacility *window READ window WRITE setWindow NOTIFY dependenciesChanged)
    Q_PROPERTY(ProcessLauncher *launcher READ launcher WRITE setLauncher NOTIFY dependenciesChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(ConnectionWatch *connection READ connection CONSTANT)
public:
    explicit HomeScreenState(QObject *parent = nullptr);
    ~HomeScreenState() override;

    // Dependencies, given by the page (or a test) before start().
    SecureStorage *storage() const { return _storage; }
    void setStorage(SecureStorage *storage);
    QUrl serviceUrl() const { return _service.baseUrl(); }
    void setServiceUrl(const QUrl &url);
    UserSettings *settings() const { return _settingsSync.settings(); }
    // The process's settings; every edit of them is saved while this workspace runs.
    void setSettings(UserSettings *settings);
    // The hook is installed from start() on, for as long as this workspace lives.
    PushToTalk *pushToTalk() const { return _pushToTalk; }
    void setPushToTalk(PushToTalk *pushToTalk);
    QString stunServer() const { return _voice.stunServer(); }
    void setStunServer(const QString &server);
    QString version() const { return _update.runningVersion(); }
    void setVersion(const QString &version);
    // Reconnection timing of the realtime connection (tests shorten it).
    void setRealtimeOptions(const realtime::SocketIoOptions &options) {
        _realtimeOptions = options;
    }

    QString username() const { return _username; }
    bool isAdmin() const { return _isAdmin; }
    ServerListModel *servers() { return &_servers; }
    Conversation *conversation() { return &_conversation; }
    FriendsState *friends() { return &_friends; }
    WorkspaceActions *actions() { return &_actions; }
    DialogBroker *dialogs() { return &_dialogs; }
    ToastQueue *toasts() { return &_toasts; }
    VoiceSession *voice() { return &_voice; }
    MemberListModel *members() { return &_members; }
    UpdateCheck *update() { return &_update; }
    WindowFacility *window() const { return _window; }
    void setWindow(WindowFacility *window);
    ProcessLauncher *launcher() const { return _launcher; }
    void setLauncher(ProcessLauncher *launcher);
    ServiceClient &service() { return _service; }
    // True while the realtime connection is up (not merely created).
    bool connected() const;
    SocketIoClient *socket() const { return _socket; }
    ConnectionWatch *connection() { return &_connection; }

    // Called once the page is on screen: installs the push-to-talk hook and starts _boot.
    Q_INVOKABLE void start();
    // Reloads the server list and keeps the selection and the joined voice channel valid.
    QCoro::Task<> _loadServers();
    Q_INVOKABLE void _toast(const QString &text, bool ok = true);
    // The WebRTC engine of this workspace, made on first use, also for pages that list or
    // switch devices (the settings page); tests may give their own before the first join.
    Q_INVOKABLE MediaEngine *mediaEngine() override;
    void setMediaEngine(std::unique_ptr<MediaEngine> engine);

signals:
    void dependenciesChanged();
    void sessionChanged();
    void realtimeChanged();
    void connectedChanged();
    // Boot steps, in the order they ran (for diagnostics and tests).
    void bootStep(const QString &step);
    // The service no longer takes the session: it is removed from secure storage, and the
    // application shows the login page.
    void sessionEnded();

private:
    // What the update check asks of the workspace.
    void updateToast(const QString &text, bool ok) override { _toast(text, ok); }
    // What the actions ask of the workspace.
    QCoro::Task<> reloadServers() override { return _loadServers(); }
    void actionToast(const QString &text, bool ok) override { _toast(text, ok); }
    // What the voice session asks of the workspace.
    void emitVoiceEvent(const QString &event, const QJsonObject &payload) override;
    void voiceToast(const QString &text, bool ok) override { _toast(text, ok); }
    bool workspaceShown() const override { return !_disposing; }
    UserSettings *userSettings() override { return settings(); }
    QCoro::Task<std::optional<QString>> chooseMicrophone(QPointF position,
                                                         QList<MediaDeviceInfo> microphones,
                                                         QString selectedId) override;

    QCoro::Task<> _boot();
    // One load of the server list, as _loadServers runs it and "server_list_updated" asks.
    QCoro::Task<> fetchServers();
    void _connect(const QString &token);
    // After a reconnection in a new session: everything the missed events would have
    // changed is loaded again.
    QCoro::Task<> _catchUp();
    QCoro::Task<> _endSession();
    void installPttHook();

    QPointer<SecureStorage> _storage;
    QPointer<PushToTalk> _pushToTalk;
    ServiceClient _service;
    SettingsSync _settingsSync;
    QMetaObject::Connection _settingsEdits;
    QString _token;
    QString _username;
    bool _isAdmin = false;
    ServerListModel _servers;
    Conversation _conversation;
    FriendsState _friends;
    DialogBroker _dialogs;
    ToastQueue _toasts;
    VoiceSession _voice;
    MemberListModel _members;
    WorkspaceActions _actions;
    SocketIoClient *_socket = nullptr; // owned as a child
    ConnectionWatch _connection;
    bool _sessionEnded = false;
    realtime::SocketIoOptions _realtimeOptions;
    bool _started = false;
    bool _disposing = false;
    UpdateCheck _update;
    ListReload _serversReload{[this] { return fetchServers(); }};
    MessageNotifier _messageNotifier;
    QPointer<WindowFacility> _window;
    QPointer<ProcessLauncher> _launcher;
    std::unique_ptr<MediaEngine> _mediaEngine;
};
