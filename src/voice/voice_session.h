#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The voice part of the workspace: which voice channel is joined, who is in which channel,
// the mute flag and the elapsed time.
class VoiceSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(QString voiceChannel READ voiceChannel NOTIFY changed)
    Q_PROPERTY(QString voiceChannelName READ voiceChannelName NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(QString voiceElapsed READ voiceElapsed NOTIFY changed)
    Q_PROPERTY(QVariantMap voiceUsers READ voiceUsers NOTIFY changed)
public:
    using QObject::QObject;

    QString voiceChannel() const { return _voiceChannel; }
    QString voiceChannelName() const { return _voiceChannelName; }
    bool muted() const { return _muted; }
    QString voiceElapsed() const { return _voiceElapsed; }
    QVariantMap voiceUsers() const { return _voiceUsers; }

    // Leaves the joined voice channel, if any.
    QCoro::Task<> _leaveVoice();
    // Marks a channel as joined; used where voice is entered.
    void setJoined(const QString &channel, const QString &name);

signals:
    void changed();

private:
    QString _voiceChannel;
    QString _voiceChannelName;
    bool _muted = false;
    QString _voiceElapsed = QStringLiteral("00:00");
    QVariantMap _voiceUsers;
};
