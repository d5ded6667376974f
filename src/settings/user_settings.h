#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The user's device, push-to-talk and notification choices. One per process: they outlive
// workspaces and logins, and are loaded from and saved to the service by the workspace.
class UserSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per process")
    Q_PROPERTY(QString selectedMicId MEMBER selectedMicId NOTIFY changed)
    Q_PROPERTY(QString selectedMicLabel MEMBER selectedMicLabel NOTIFY changed)
    Q_PROPERTY(QString selectedSpeakerId MEMBER selectedSpeakerId NOTIFY changed)
    Q_PROPERTY(QString selectedSpeakerLabel MEMBER selectedSpeakerLabel NOTIFY changed)
    Q_PROPERTY(QVariant pttKeyCode READ pttKeyCodeVariant NOTIFY changed)
    Q_PROPERTY(bool pttEnabled MEMBER pttEnabled NOTIFY changed)
    Q_PROPERTY(bool notificationsEnabled MEMBER notificationsEnabled NOTIFY changed)
public:
    using QObject::QObject;

    QString selectedMicId;
    QString selectedMicLabel;
    QString selectedSpeakerId;
    QString selectedSpeakerLabel;
    std::optional<int> pttKeyCode;
    bool pttEnabled = false;
    bool notificationsEnabled = true;

    QVariant pttKeyCodeVariant() const { return pttKeyCode ? QVariant(*pttKeyCode) : QVariant(); }

    // Takes the push-to-talk and notification choices of a settings record as the service
    // keeps it: notifications on unless the record says otherwise, a key only when it is a
    // number, push-to-talk only when it is the flag true.
    void applyRecord(const QJsonObject &record);

signals:
    void changed();
};
