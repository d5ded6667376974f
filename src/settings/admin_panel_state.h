#pragma once

#include "session/service_client.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The administrator's page for the service's whitelist of invitations. Every request carries
// the administrator key typed into the page; the key lives in this object only while the
// page is shown, and is never stored, logged or shown.
class AdminPanelScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl serviceUrl READ serviceUrl WRITE setServiceUrl NOTIFY serviceUrlChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // One map per entry: "username" (text, may be empty), "used" (true only for the JSON
    // value true) and "initial" (the avatar letter).
    Q_PROPERTY(QVariantList whitelist READ whitelist NOTIFY whitelistChanged)
    // Empty while no message line is shown.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
public:
    explicit AdminPanelScreenState(QObject *parent = nullptr);
    ~AdminPanelScreenState() override;

    QUrl serviceUrl() const { return _serviceUrl; }
    void setServiceUrl(const QUrl &url);
    QString key() const { return _keyController; }
    void setKey(const QString &key);
    QString name() const { return _nameController; }
    void setName(const QString &name);
    QVariantList whitelist() const { return _whitelist; }
    QString message() const { return _message; }
    bool loading() const { return _loading; }

    // "Listeyi getir": fetches the whitelist with the key typed.
    Q_INVOKABLE void load() { _load(); }
    // "Ekle": adds the typed name and empties its field at once.
    Q_INVOKABLE void add();
    // A row's delete icon: deletes that user, without asking first.
    Q_INVOKABLE void remove(const QString &username);

    QCoro::Task<> _load();
    // Sends one command ("whitelist/add" or "user/delete") for `username`, shows the reply's
    // text and fetches the list again.
    QCoro::Task<> _post(QString command, QString username);

signals:
    void serviceUrlChanged();
    void keyChanged();
    void nameChanged();
    void whitelistChanged();
    void messageChanged();
    void loadingChanged();

private:
    void setMessage(const QString &message);
    void setLoading(bool loading);
    ServiceClient &service();

    QUrl _serviceUrl;
    std::unique_ptr<ServiceClient> _service;
    QString _keyController;
    QString _nameController;
    QVariantList _whitelist;
    QString _message;
    bool _loading = false;
};
