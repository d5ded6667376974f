#include "workspace/list_reload.h"

#include <QPointer>
#include <utility>

ListReload::ListReload(std::function<QCoro::Task<>()> load, QObject *parent)
    : QObject(parent), _load(std::move(load)) {
}

QCoro::Task<> ListReload::run() {
    QPointer<ListReload> self(this);
    ++_running;
    // Named, not a temporary inside the co_await: GCC 12 mishandles those.
    QCoro::Task<> load = _load();
    co_await load;
    if (!self)
        co_return;
    --_running;
    // The one load owed to the notices that came meanwhile, not waited for.
    if (_running == 0 && std::exchange(_again, false))
        run();
}

void ListReload::notice() {
    if (_running > 0)
        _again = true;
    else
        run();
}
