/*
 * Turns navigation calls into request signals and keeps no page stack itself. The current item and
 * depth are reported back through their setters, so a push by itself changes neither.
 */
#include "app/navigator.h"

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
    if (m_current == item)
        return;
    m_current = item;
    emit currentItemChanged();
}

void Navigator::setDepth(int depth) {
    // Reporting the same depth again emits nothing.
    if (m_depth == depth)
        return;
    m_depth = depth;
    emit depthChanged();
}
