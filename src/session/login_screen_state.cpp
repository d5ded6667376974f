/*
 * Carries one login or registration from the typed fields to its outcome. _submit checks the
 * fields, marks the state busy, sends the request through a client made on first use, and turns
 * the reply into an error line, the registered signal or, once storeSession has written the
 * session, loggedIn. The state can be destroyed during a wait, so _submit checks that it still
 * exists before touching members again.
 */
#include "session/login_screen_state.h"

#include <QJsonValue>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString fieldsRequired = u"Kullanıcı adı ve şifre gerekli"_s;
const QString accountCreated = u"Hesap oluşturuldu. Şimdi giriş yap."_s;
// The operating system's password store refused the session or did not answer in time.
const QString storageUnavailable = u"Parola deposuna ulaşılamadı"_s;

// A text field of the reply: none when missing, a failure when of another type.
std::optional<QString> optionalText(const QJsonObject &reply, QLatin1String key, bool &wrongType) {
    const auto value = reply.value(key);
    // A JSON null counts as missing, not as a wrong type. The flag is only raised here, so one
    // flag can serve several calls.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        wrongType = true;
        return std::nullopt;
    }
    return value.toString();
}
} // namespace

LoginScreenState::LoginScreenState(QObject *parent) : QObject(parent) {
}

LoginScreenState::~LoginScreenState() {
    // Requests still in flight end now, while this state exists.
    if (_service)
        _service->close();
}

void LoginScreenState::setUsername(const QString &value) {
    // An unchanged value emits nothing, so a two-way binding settles instead of looping.
    if (_username == value)
        return;
    _username = value;
    emit usernameChanged();
}

void LoginScreenState::setPassword(const QString &value) {
    if (_password == value)
        return;
    _password = value;
    emit passwordChanged();
}

void LoginScreenState::setBusy(bool value) {
    if (_busy == value)
        return;
    _busy = value;
    emit busyChanged();
}

void LoginScreenState::setRegisterMode(bool value) {
    if (_registerMode == value)
        return;
    _registerMode = value;
    emit registerModeChanged();
}

void LoginScreenState::setError(const QString &value) {
    if (_error == value)
        return;
    _error = value;
    emit errorChanged();
}

void LoginScreenState::setStorage(SecureStorage *storage) {
    _storage = storage;
    emit dependenciesChanged();
}

void LoginScreenState::setServiceUrl(const QUrl &url) {
    _serviceUrl = url;
    // The client was made with the old address; without it, the next _submit makes one from the
    // new address.
    _service.reset();
    emit dependenciesChanged();
}

void LoginScreenState::toggleMode() {
    setRegisterMode(!_registerMode);
    setError({});
}

void LoginScreenState::submit() {
    _submit();
}

QCoro::Task<> LoginScreenState::_submit() {
    // Only these copies are trimmed: " ali " is sent as "ali" while the field keeps its blanks,
    // and a field of blanks alone counts as empty.
    const QString username = _username.trimmed();
    const QString password = _password.trimmed();
    if (username.isEmpty() || password.isEmpty()) {
        // Set anew even when it is the line already shown, so a screen reader speaks it again.
        setError({});
        setError(fieldsRequired);
        co_return;
    }
    setBusy(true);
    setError({});
    if (!_service)
        _service = std::make_unique<ServiceClient>(_serviceUrl);

    QPointer<LoginScreenState> self(this);
    // Read once before the wait, so a mode change meanwhile cannot make a registration's reply be
    // handled as a login's.
    const bool registering = _registerMode;
    // Kept out of a conditional expression: GCC 12 mishandles co_await in one.
    HttpReply reply;
    if (registering)
        reply = co_await _service->registerAccount(username, password);
    else
        reply = co_await _service->login(username, password);
    if (!self)
        co_return;

    QString error;
    // A body that is not a JSON object counts as unreachable, even with status 200.
    const auto object = reply.reached ? reply.object() : std::nullopt;
    if (!object) {
        error = ServiceTexts::unreachable();
    } else if (reply.status != 200) {
        // Only an absent "hata" gives the general text; a JSON null or a number is present but no
        // string, so it ends in the last branch.
        const auto hata = object->value(QLatin1String("hata"));
        if (hata.isUndefined())
            error = ServiceTexts::somethingWrong();
        else if (hata.isString())
            error = hata.toString();
        else
            error = ServiceTexts::unreachable();
    } else if (registering) {
        setRegisterMode(false);
        setBusy(false);
        emit registered(accountCreated);
        co_return;
    } else {
        const Stored stored = co_await storeSession(*object);
        if (!self)
            co_return;
        if (stored == Stored::Yes) {
            // The screen is leaving; it stays busy until it is gone.
            emit loggedIn();
            co_return;
        }
        error = stored == Stored::StorageFailed ? storageUnavailable : ServiceTexts::unreachable();
    }
    setError(error);
    setBusy(false);
}

QCoro::Task<LoginScreenState::Stored> LoginScreenState::storeSession(QJsonObject reply) {
    // Both fields are read before the flag is tested, so a bad username also stops the token from
    // being written.
    bool wrongType = false;
    const auto token = optionalText(reply, QLatin1String("token"), wrongType);
    const auto username = optionalText(reply, QLatin1String("username"), wrongType);
    if (wrongType)
        co_return Stored::BadReply;
    if (!_storage)
        co_return Stored::StorageFailed;
    // Only a JSON true gives "true"; a missing field, 1 or the text "true" gives "false" and is no
    // error.
    const QString isAdmin =
        reply.value(QLatin1String("isAdmin")) == QJsonValue(true) ? u"true"_s : u"false"_s;
    // A local guard, because this object may be gone after a wait; the steps below use no members.
    QPointer<SecureStorage> storage = _storage;
    // A reply without a token removes the stored one, so an earlier session's token does not
    // remain.
    if (!co_await storage->writeOrRemove(u"token"_s, token) || !storage)
        co_return Stored::StorageFailed;
    if (!co_await storage->writeOrRemove(u"username"_s, username) || !storage)
        co_return Stored::StorageFailed;
    const bool written = co_await storage->write(u"isAdmin"_s, isAdmin);
    co_return written ? Stored::Yes : Stored::StorageFailed;
}

void LoginScreenState::showSessionEnded() {
    setError(sessionEndedText());
}
