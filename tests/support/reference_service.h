#pragma once

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

// The reference chat service as a child process on loopback, plus the few REST calls the
// realtime tests need to get an account and a conversation.
class ReferenceService {
public:
    ReferenceService();
    ~ReferenceService();

    // Empty when the service can run here; otherwise why it cannot.
    static QString unavailableReason();

    // Starts the service on `port` (0: any free port) with the database `db`; false on failure.
    bool start(quint16 port = 0, const QString &db = QStringLiteral(":memory:"));
    // Ends the process at once, as a crash or a pulled cable would.
    void kill();
    // Stops the process where it is and lets it go on again, as a machine that hangs for a
    // while: connections stay open but nothing answers. False when there is no process.
    bool freeze();
    bool thaw();

    QUrl url() const { return m_url; }
    bool running() const { return m_process != nullptr; }
    quint16 port() const { return quint16(m_url.port()); }

    // POST with a JSON body; the reply object on status 200, nothing otherwise.
    std::optional<QJsonObject> post(const QString &path, const QJsonObject &body,
                                    const QString &token = {});
    // Whitelists, registers and logs in a user; returns the session token, empty on failure.
    QString createUser(const QString &name);
    // Creates a server owned by the token's user with one text channel; returns its channel key.
    QString createTextChannel(const QString &token);
    void deleteUser(const QString &name);
    // The administrator key the service is started with (a random one unless set).
    void setAdminKey(const QString &key) { m_adminKey = key; }
    QString adminKey() const { return m_adminKey; }
    // A setting of the service's environment, for the next start.
    void setEnvironment(const QString &name, const QString &value) { m_environment[name] = value; }

private:
    std::unique_ptr<QProcess> m_process;
    QNetworkAccessManager m_network;
    QUrl m_url;
    QString m_adminKey;
    QHash<QString, QString> m_environment;
};
