/*
 * Turns navigation calls into request signals and holds the current item and depth set from
 * outside; the requests themselves change neither.
 */
#include "ui/navigator.h"

void Navigator::push(const QString &route, const QVariantMap &properties) {
    emit pushRequested(route, properties);
}

void Navigator::replace(const QString &route, const QVariantMap &properties) {
    emit replaceRequested(route, properties);
}

void Navigator::clearAndPush(const QString &route, const QVariantMap &properties) {
    emit clearAndPushRequested(route, properties);
}

void Navigator::pop() {
    emit popRequested();
}

void Navigator::setCurrentItem(QQuickItem *item) {
    // Setting the same item again emits nothing, so bindings are not evaluated again for no
    // change.
    if (_current == item)
        return;
    _current = item;
    emit currentItemChanged();
}

void Navigator::setDepth(int depth) {
    if (_depth == depth)
        return;
    _depth = depth;
    emit depthChanged();
}
