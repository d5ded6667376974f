#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The user's device, push-to-talk and notification choices. One per process: they outlive
// workspaces and logins, and are loaded from and saved to the service by the workspace.
// A null text means "none" (the system default device, no label).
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

    // Push-to-talk is in force only with the mode on and a key assigned.
    bool pushToTalkActive() const { return pttEnabled && pttKeyCode.has_value(); }

    // The record the service keeps, as JSON with its keys in the order the client writes
    // them: "micLabel", "speakerLabel", "pttKeyCode", "pttEnabled", "notifications". Device
    // ids never leave the machine; a missing value is null.
    QByteArray recordJson() const;

signals:
    void changed();
};
