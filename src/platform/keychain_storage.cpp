#include "platform/keychain_storage.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include "platform/dbus_answer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#define TAVRI_KEYCHAIN_ON_DBUS 1
#endif

using namespace Qt::Literals::StringLiterals;

KeychainStorage::KeychainStorage(QString service, QObject *parent,
                                 std::chrono::milliseconds timeLimit)
    : SecureStorage(parent), _service(std::move(service)), _timeLimit(timeLimit) {
}

namespace {
// Runs a keychain job to its end or to the time limit, whichever comes first. The job deletes
// itself after its finished signal, also when that comes after the limit.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job, std::chrono::milliseconds timeLimit) {
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    auto finished = qCoro(job, &QKeychain::Job::finished, timeLimit);
    job->start();
    const auto done = co_await std::move(finished);
    if (!done)
        co_return QKeychain::OtherError;
    co_return job->error();
}

#ifdef TAVRI_KEYCHAIN_ON_DBUS
// The names a keychain answers to on the session bus: the Secret Service and KWallet.
bool isKeychainName(const QString &name) {
    return name == u"org.freedesktop.secrets"_s || name.startsWith(u"org.kde.kwalletd"_s);
}

// Whether the session bus has a keychain running or can start one. Without one a keychain job
// would wait for an answer that never comes.
QCoro::Task<bool> keychainOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    static const char *const methods[] = {"ListNames", "ListActivatableNames"};
    for (const char *method : methods) {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                           u"org.freedesktop.DBus"_s, QString::fromLatin1(method));
        const QDBusPendingCall pending = bus.asyncCall(call);
        const QDBusMessage reply = co_await dbusAnswer(pending);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QStringList names = reply.arguments().constFirst().toStringList();
        if (std::any_of(names.begin(), names.end(), isKeychainName))
            co_return true;
    }
    co_return false;
}
#endif
} // namespace

QCoro::Task<bool> KeychainStorage::available() {
#ifdef TAVRI_KEYCHAIN_ON_DBUS
    if (_seenOnBus)
        co_return true;
    QPointer<KeychainStorage> self(this);
    const bool found = co_await keychainOnBus();
    if (self)
        _seenOnBus = found;
    co_return found;
#else
    co_return true;
#endif
}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key) {
    QPointer<KeychainStorage> self(this);
    if (!co_await available() || !self)
        co_return std::nullopt;
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    // The job is deleted later in the event loop, so its data is still readable here.
    const auto error = co_await runJob(job, _timeLimit);
    if (error != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainStorage::write(QString key, QString value) {
    QPointer<KeychainStorage> self(this);
    if (!co_await available() || !self)
        co_return false;
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job, _timeLimit) == QKeychain::NoError;
}

QCoro::Task<bool> KeychainStorage::remove(QString key) {
    QPointer<KeychainStorage> self(this);
    if (!co_await available() || !self)
        co_return false;
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const auto error = co_await runJob(job, _timeLimit);
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
