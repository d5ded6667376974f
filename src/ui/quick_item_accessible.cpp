#include "ui/quick_item_accessible.h"

#include <QQuickItem>
#include <QQuickWindow>

QObject *accessibleAttached(const QQuickItem *item) {
    for (QObject *child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

QuickItemAccessible::QuickItemAccessible(QQuickItem *item) : QAccessibleObject(item) {
}

QQuickItem *QuickItemAccessible::item() const {
    return static_cast<QQuickItem *>(object());
}

QWindow *QuickItemAccessible::window() const {
    return item()->window();
}

QAccessible::State QuickItemAccessible::state() const {
    QAccessible::State state;
    const QQuickItem *shown = item();
    const QQuickWindow *view = shown->window();
    state.invisible =
        !view || !view->isVisible() || !shown->isVisible() || qFuzzyIsNull(shown->opacity());
    // Scrolled out of its window, as Qt Quick says of its own items.
    state.offscreen = view && !rect().intersects(QRect(view->mapToGlobal(QPoint()), view->size()));
    state.disabled = !shown->isEnabled();
    return state;
}

QString QuickItemAccessible::text(QAccessible::Text type) const {
    const QObject *attached = accessibleAttached(item());
    if (!attached)
        return {};
    switch (type) {
    case QAccessible::Name:
        return attached->property("name").toString();
    case QAccessible::Description:
        return attached->property("description").toString();
    default:
        return {};
    }
}

QRect QuickItemAccessible::rect() const {
    const QQuickItem *shown = item();
    if (!shown->window() || !shown->isVisible() || qFuzzyIsNull(shown->opacity()))
        return {};
    const QPoint corner = shown->window()->mapToGlobal(shown->mapToScene(QPointF()).toPoint());
    return {corner, QSize(int(shown->width()), int(shown->height()))};
}

QAccessibleInterface *QuickItemAccessible::parent() const {
    QQuickWindow *view = item()->window();
    const QQuickItem *top = view ? view->contentItem() : nullptr;
    for (QQuickItem *above = item()->parentItem(); above; above = above->parentItem()) {
        if (above == top)
            return QAccessible::queryAccessibleInterface(view);
        if (accessibleAttached(above))
            return QAccessible::queryAccessibleInterface(above);
    }
    return nullptr;
}
