#include "platform/keychain_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

using namespace Qt::Literals::StringLiterals;

KeychainStorage::KeychainStorage(QString service, QObject *parent)
    : SecureStorage(parent), _service(std::move(service)) {
}

namespace {
// Runs a keychain job to its end. The job deletes itself after its finished signal.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job) {
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    co_return job->error();
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setKey(key);
    // The job is deleted later in the event loop, so its data is still readable here.
    const auto error = co_await runJob(job);
    if (error != QKeychain::NoError)
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainStorage::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setKey(key);
    job->setTextData(value);
    co_return co_await runJob(job) == QKeychain::NoError;
}

QCoro::Task<bool> KeychainStorage::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setKey(key);
    const auto error = co_await runJob(job);
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
