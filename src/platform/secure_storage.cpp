/*
 * Turns an optional value into a write or a removal and passes on its result.
 */
#include "platform/secure_storage.h"

SecureStorage::~SecureStorage() = default;

QCoro::Task<bool> SecureStorage::writeOrRemove(QString key, std::optional<QString> value) {
    if (value)
        co_return co_await write(std::move(key), std::move(*value));
    co_return co_await remove(std::move(key));
}
