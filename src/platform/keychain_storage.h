#pragma once

#include "platform/secure_storage.h"

#include <chrono>

// SecureStorage on the operating system's keychain (Windows Credential Manager, the Secret
// Service or KWallet on Linux) through QtKeychain. Never falls back to a plain file. A keychain
// that has not answered within the time limit (say, a prompt nobody can see) counts as failed.
class KeychainStorage final : public SecureStorage {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultTimeLimit{20000};

    explicit KeychainStorage(QString service, QObject *parent = nullptr,
                             std::chrono::milliseconds timeLimit = defaultTimeLimit);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    // Whether a keychain is there to ask (on Linux: running or startable on the session bus).
    QCoro::Task<bool> available();

    QString _service;
    bool _seenOnBus = false;
    std::chrono::milliseconds _timeLimit;
};
