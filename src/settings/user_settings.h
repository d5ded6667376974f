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
//
// Two kinds of writes change them. A user's edit (the settings page, the user bar's
// microphone menu) keeps the record's rules and emits edited(), which the workspace answers
// by saving the whole record, also when the value stayed the same. A load (the values the
// service keeps) is taken as it comes and is not saved back. Either tells the bindings once
// through changed(), and only when a value changed.
class UserSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per process")
    Q_PROPERTY(QString selectedMicId READ selectedMicId NOTIFY changed)
    Q_PROPERTY(QString selectedMicLabel READ selectedMicLabel NOTIFY changed)
    Q_PROPERTY(QString selectedSpeakerId READ selectedSpeakerId NOTIFY changed)
    Q_PROPERTY(QString selectedSpeakerLabel READ selectedSpeakerLabel NOTIFY changed)
    Q_PROPERTY(QVariant pttKeyCode READ pttKeyCodeVariant NOTIFY changed)
    Q_PROPERTY(bool pttEnabled READ pttEnabled NOTIFY changed)
    Q_PROPERTY(bool notificationsEnabled READ notificationsEnabled NOTIFY changed)
public:
    using QObject::QObject;

    QString selectedMicId() const { return _selectedMicId; }
    QString selectedMicLabel() const { return _selectedMicLabel; }
    QString selectedSpeakerId() const { return _selectedSpeakerId; }
    QString selectedSpeakerLabel() const { return _selectedSpeakerLabel; }
    std::optional<int> pttKeyCode() const { return _pttKeyCode; }
    QVariant pttKeyCodeVariant() const { return _pttKeyCode ? QVariant(*_pttKeyCode) : QVariant(); }
    bool pttEnabled() const { return _pttEnabled; }
    bool notificationsEnabled() const { return _notificationsEnabled; }

    // Push-to-talk is in force only with the mode on and a key assigned.
    bool pushToTalkActive() const { return _pttEnabled && _pttKeyCode.has_value(); }

    // The record the service keeps, as JSON with its keys in the order the client writes
    // them: "micLabel", "speakerLabel", "pttKeyCode", "pttEnabled", "notifications". Device
    // ids never leave the machine; a missing value is null.
    QByteArray recordJson() const;

    // The user's edits. A device's id and label are chosen together.
    void chooseMic(const QString &deviceId, const QString &label);
    void chooseSpeaker(const QString &deviceId, const QString &label);
    void setNotificationsEnabled(bool enabled);
    // Push-to-talk is never switched on without a key: that edit is refused (false) and
    // nothing is saved.
    bool setPttEnabled(bool enabled);
    void setPttKeyCode(int keyCode);
    // No key, and so back to the open microphone.
    void clearPttKey();
    // A key capture that brought no new key (Escape): the key stays as it is, and the record
    // is saved all the same.
    void keepPttKey();

    // The values a load brings, taken as they are (a record may carry push-to-talk on without
    // a key); nothing is saved.
    void loadMic(const QString &deviceId, const QString &label);
    void loadSpeaker(const QString &deviceId, const QString &label);
    void loadNotificationsEnabled(bool enabled);
    void loadPttKeyCode(std::optional<int> keyCode);
    void loadPttEnabled(bool enabled);

signals:
    // Any value changed (for bindings).
    void changed();
    // The user edited the settings: the record is to be saved.
    void edited();

private:
    enum class Write { Edit, Load };
    // A device's id and label, stored together; true when either changed.
    bool storeMic(const QString &deviceId, const QString &label);
    bool storeSpeaker(const QString &deviceId, const QString &label);
    // Tells the bindings when something changed, and the save when it was an edit.
    void written(bool anythingChanged, Write write);

    QString _selectedMicId;
    QString _selectedMicLabel;
    QString _selectedSpeakerId;
    QString _selectedSpeakerLabel;
    std::optional<int> _pttKeyCode;
    bool _pttEnabled = false;
    bool _notificationsEnabled = true;
};
