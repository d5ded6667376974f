/*
 * Backs the administrator's whitelist page: _load fetches the list, and _post sends an add or
 * delete command and then calls _load again. Both use the key field as it stands, trimmed, and
 * report through the one message line. The client is made on first use from the service URL and
 * dropped when that URL changes. After an await, a guarded pointer tells whether the page still
 * exists before its members are touched.
 */
#include "settings/admin_panel_state.h"

#include "ui/visual_pieces.h"

#include <QJsonArray>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {
QVariantMap entryOf(const QJsonValue &value) {
    // A value that is not an object reads as an empty one, so it still gets a row, with an empty
    // name.
    const QJsonObject record = value.toObject();
    const auto name = record.value(QLatin1String("username"));
    const QString username = name.isString() ? name.toString() : QString();
    return {{u"username"_s, username},
            {u"used"_s, record.value(QLatin1String("used")) == QJsonValue(true)},
            {u"initial"_s, nameInitial(username)}};
}
} // namespace

AdminPanelScreenState::AdminPanelScreenState(QObject *parent) : QObject(parent) {
}

// A QPointer to this page turns null only in ~QObject, after this body. Operations that close()
// resumes therefore still see a live page and use its members, so the call must come before those
// are destroyed.
AdminPanelScreenState::~AdminPanelScreenState() {
    // Requests still in flight end now, while this state exists.
    if (_service)
        _service->close();
}

void AdminPanelScreenState::setServiceUrl(const QUrl &url) {
    if (url == _serviceUrl)
        return;
    _serviceUrl = url;
    _service.reset();
    emit serviceUrlChanged();
}

ServiceClient &AdminPanelScreenState::service() {
    if (!_service)
        _service = std::make_unique<ServiceClient>(_serviceUrl);
    return *_service;
}

void AdminPanelScreenState::setKey(const QString &key) {
    if (key == _keyController)
        return;
    _keyController = key;
    emit keyChanged();
}

void AdminPanelScreenState::setName(const QString &name) {
    if (name == _nameController)
        return;
    _nameController = name;
    emit nameChanged();
}

void AdminPanelScreenState::setMessage(const QString &message) {
    if (message == _message)
        return;
    _message = message;
    emit messageChanged();
}

void AdminPanelScreenState::setLoading(bool loading) {
    if (loading == _loading)
        return;
    _loading = loading;
    emit loadingChanged();
}

QCoro::Task<> AdminPanelScreenState::_load() {
    const QString key = _keyController.trimmed();
    if (key.isEmpty())
        co_return;
    QPointer<AdminPanelScreenState> self(this);
    setLoading(true);
    const HttpReply reply = co_await service().getWhitelist(key);
    if (!self)
        co_return;
    const auto json = reply.reached ? reply.json() : std::nullopt;
    // Tested before the JSON: each status other than 200, a 500 included, is shown as an invalid
    // key whatever the body holds. The old list stays on the page.
    if (reply.reached && reply.status != 200) {
        setMessage(u"Anahtar geçersiz"_s);
    } else if (!json || !json->isArray()) {
        setMessage(ServiceTexts::unreachable());
    } else {
        QVariantList entries;
        for (const auto &entry : json->array())
            entries.append(entryOf(entry));
        _whitelist = entries;
        emit whitelistChanged();
        setMessage(QString());
    }
    setLoading(false);
}

void AdminPanelScreenState::add() {
    const QString username = _nameController.trimmed();
    if (username.isEmpty())
        return;
    _post(u"whitelist/add"_s, username);
    // _post holds its own copy of the name, so emptying the field does not affect the command
    // under way.
    setName(QString());
}

void AdminPanelScreenState::remove(const QString &username) {
    _post(u"user/delete"_s, username);
}

QCoro::Task<> AdminPanelScreenState::_post(QString command, QString username) {
    QPointer<AdminPanelScreenState> self(this);
    const QString key = _keyController.trimmed();
    // Kept out of a conditional expression: GCC 12 mishandles co_await in one.
    HttpReply reply;
    if (command == u"whitelist/add"_s)
        reply = co_await service().addToWhitelist(key, username);
    else
        reply = co_await service().deleteUser(key, username);
    if (!self)
        co_return;
    const auto object = reply.reached ? reply.object() : std::nullopt;
    // The status is not looked at: a 400 with {"hata":"X"} shows X and the list is fetched again,
    // while a reply that is no object ends here without a reload.
    if (!object) {
        setMessage(ServiceTexts::unreachable());
        co_return;
    }
    const auto note = object->value(QLatin1String("mesaj"));
    const auto error = object->value(QLatin1String("hata"));
    if (!note.isUndefined() && !note.isNull())
        setMessage(jsonText(note));
    else if (!error.isUndefined() && !error.isNull())
        setMessage(jsonText(error));
    else
        setMessage(QString());
    _load();
}
