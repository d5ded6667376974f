#pragma once

#include "platform/secure_storage.h"

#include <QHash>
#include <QStringList>

// SecureStorage kept in memory, for tests and for machines without a keychain. Each
// operation completes on a later turn of the event loop, like the real one. Failures can
// be switched on to exercise the callers' error paths; `log` records every operation.
class MemoryStorage final : public SecureStorage {
    Q_OBJECT
public:
    using SecureStorage::SecureStorage;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QHash<QString, QString> values;
    QStringList log;  // "read:key", "write:key", "remove:key" in call order
    int finished = 0; // operations completed
    bool failWrites = false;
    bool failReads = false;
};
