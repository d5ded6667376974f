#pragma once

#include "platform/secure_storage.h"

// SecureStorage on the operating system's keychain (Windows Credential Manager, the Secret
// Service or KWallet on Linux) through QtKeychain. Never falls back to a plain file.
class KeychainStorage final : public SecureStorage {
    Q_OBJECT
public:
    explicit KeychainStorage(QString service, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString _service;
};
