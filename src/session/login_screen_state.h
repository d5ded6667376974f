#pragma once

#include "platform/secure_storage.h"
#include "session/service_client.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

// State of the login screen: the two fields, the mode, the busy flag and the error line.
// A successful login stores the session and reports it (the application decides what comes
// next); a successful registration returns to login mode with the fields kept.
class LoginScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool registerMode READ registerMode WRITE setRegisterMode NOTIFY registerModeChanged)
    Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
    Q_PROPERTY(SecureStorage *storage READ storage WRITE setStorage NOTIFY dependenciesChanged)
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl WRITE setServiceUrl NOTIFY dependenciesChanged)
public:
    explicit LoginScreenState(QObject *parent = nullptr);
    ~LoginScreenState() override;

    QString username() const { return _username; }
    void setUsername(const QString &value);
    QString password() const { return _password; }
    void setPassword(const QString &value);
    bool busy() const { return _busy; }
    void setBusy(bool value);
    bool registerMode() const { return _registerMode; }
    void setRegisterMode(bool value);
    // Empty while no error line is shown.
    QString error() const { return _error; }
    void setError(const QString &value);

    SecureStorage *storage() const { return _storage; }
    void setStorage(SecureStorage *storage);
    QUrl serviceUrl() const { return _serviceUrl; }
    void setServiceUrl(const QUrl &url);

    // Flips the mode and clears the error line; the fields keep their text.
    Q_INVOKABLE void toggleMode();
    Q_INVOKABLE void submit();
    // The error line says that the last session ended (the service no longer took it).
    Q_INVOKABLE void showSessionEnded();
    static QString sessionEndedText() {
        return QStringLiteral("Oturumun sona erdi, tekrar giriş yap");
    }
    QCoro::Task<> _submit();

signals:
    void usernameChanged();
    void passwordChanged();
    void busyChanged();
    void registerModeChanged();
    void errorChanged();
    void dependenciesChanged();
    // A floating message on green for the standard 4 seconds.
    void registered(const QString &message);
    // The session is stored; the screen stays busy until it is replaced.
    void loggedIn();

private:
    enum class Stored { Yes, BadReply, StorageFailed };
    // Writes the session of a login reply; nothing is written when a field has the wrong type.
    QCoro::Task<Stored> storeSession(QJsonObject reply);

    QString _username;
    QString _password;
    bool _busy = false;
    bool _registerMode = false;
    QString _error;
    QPointer<SecureStorage> _storage;
    QUrl _serviceUrl;
    std::unique_ptr<ServiceClient> _service;
};
