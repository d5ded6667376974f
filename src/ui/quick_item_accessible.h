#pragma once

#include <QAccessibleObject>

class QQuickItem;

// The object behind an item's Accessible attached properties, which Qt Quick makes for every
// item it exposes; null for an item it does not expose.
QObject *accessibleAttached(const QQuickItem *item);

// What an accessible of a Qt Quick item made by the client itself (where Qt Quick's own
// falls short) has in common with Qt Quick's: the item's window, where it stands, its place
// in the tree (under the nearest enclosing item Qt Quick exposes, or the window), no
// children, the name and description its Accessible attached properties give, and whether it
// is seen, scrolled away or disabled.
class QuickItemAccessible : public QAccessibleObject {
public:
    explicit QuickItemAccessible(QQuickItem *item);

    QQuickItem *item() const;

    QWindow *window() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
};
