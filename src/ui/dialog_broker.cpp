#include "ui/dialog_broker.h"

#include <QCoroFuture>
#include <QFuture>

using namespace Qt::Literals::StringLiterals;

namespace {
// Gives `value` to every promise of `list` and empties it.
template <typename T> void resolveAll(std::vector<QPromise<T>> &list, const T &value) {
    auto taken = std::move(list);
    list.clear();
    for (auto &promise : taken) {
        promise.addResult(value);
        promise.finish();
    }
}

template <typename T> QFuture<T> started(std::vector<QPromise<T>> &list) {
    list.emplace_back();
    list.back().start();
    return list.back().future();
}
} // namespace

DialogBroker::~DialogBroker() {
    // The waiting operations resume on a later turn and find their owner gone.
    resolveAll(_confirms, -1);
    resolveAll(_dialogs, QVariantMap());
}

QCoro::Task<bool> DialogBroker::_confirm(QString title, QString message) {
    const QFuture<int> answer = started(_confirms);
    emit confirmRequested(title, message);
    const int result = co_await answer;
    co_return result == 1;
}

QCoro::Task<QVariantMap> DialogBroker::askDialog(QString kind, QVariantMap args) {
    const QFuture<QVariantMap> answer = started(_dialogs);
    emit dialogRequested(kind, args);
    const QVariantMap result = co_await answer;
    co_return result;
}

QCoro::Task<QString> DialogBroker::askText(QString kind, QVariantMap args) {
    const QVariantMap result = co_await askDialog(kind, args);
    co_return result.value(u"text"_s).toString().trimmed();
}

void DialogBroker::resolveConfirm(int answer) {
    resolveAll(_confirms, answer);
}

void DialogBroker::resolveDialog(const QVariantMap &result) {
    resolveAll(_dialogs, result);
}
