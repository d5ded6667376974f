#pragma once

#include "platform/notifier.h"
#include "platform/window_facility.h"
#include "settings/user_settings.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

class Conversation;
class ServerListModel;

// Desktop notifications of new messages. A message of someone else, in any of the user's
// conversations, is announced while the window is in the background (hidden to the tray, or
// not the active window) and the user has notifications on. One notification per
// conversation: the next message of that conversation takes its place. A click on it brings
// the window back and opens the conversation; when that is open already but its history
// could not be fetched, the history is fetched again. The workspace's notifications are taken
// off the screen when it ends.
class MessageNotifier : public QObject {
    Q_OBJECT
public:
    // The longest body, in characters, before it is cut and "…" added.
    static constexpr int bodyLength = 120;

    MessageNotifier(Conversation &conversation, const ServerListModel &servers, QObject *parent);
    ~MessageNotifier() override;

    // The window whose state decides and whose notifier shows the notifications.
    void setWindow(WindowFacility *window);
    void setSettings(UserSettings *settings) { _settings = settings; }
    // The logged-in user, whose own messages are never announced.
    void setUsername(const QString &username) { _username = username; }

    // A "new_message" event.
    void onNewMessage(const QJsonValue &payload);

    // The start of a message on one line: every run of spaces, line breaks and control
    // characters becomes one space; beyond bodyLength characters it is cut at a character
    // boundary and "…" added.
    static QString bodyOf(const QString &message);

private:
    struct Target {
        QString channel;
        QString author;
    };

    Notifier *notifier();
    QString titleOf(const QString &author, const QString &channel) const;
    void onActivated(const QString &cookie);
    QCoro::Task<> bringBack(QString channel, QString author);
    void openConversation(const QString &channel, const QString &author);

    Conversation &_conversation;
    const ServerListModel &_servers;
    QPointer<WindowFacility> _window;
    QPointer<UserSettings> _settings;
    QPointer<Notifier> _notifier; // the one whose signals reach this object
    QString _username;
    // In front of every cookie, so a notification of another workspace is never taken for
    // one of this.
    QString _cookiePrefix;
    QHash<QString, Target> _targets; // by cookie, while on screen
};
