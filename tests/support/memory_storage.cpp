/*
 * Keeps the values in a hash: each operation logs its call at once, yields until a later
 * event-loop turn, then counts itself as finished and applies its result, unless a failure switch
 * is on.
 */
#include "memory_storage.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace {
QCoro::Task<> nextTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}
} // namespace

QCoro::Task<std::optional<QString>> MemoryStorage::read(QString key) {
    log << u"read:"_s + key;
    QPointer<MemoryStorage> self(this);
    co_await nextTurn();
    // The object may be destroyed while the coroutine is suspended; after the wait, members may be
    // touched only if the guard still points to it.
    if (!self)
        co_return std::nullopt;
    ++finished;
    if (failReads || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<bool> MemoryStorage::write(QString key, QString value) {
    log << u"write:"_s + key;
    QPointer<MemoryStorage> self(this);
    co_await nextTurn();
    if (!self)
        co_return false;
    ++finished;
    if (failWrites)
        co_return false;
    values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemoryStorage::remove(QString key) {
    log << u"remove:"_s + key;
    QPointer<MemoryStorage> self(this);
    co_await nextTurn();
    if (!self)
        co_return false;
    ++finished;
    if (failWrites)
        co_return false;
    values.remove(key);
    co_return true;
}
