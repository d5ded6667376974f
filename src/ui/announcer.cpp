#include "ui/announcer.h"

#include <QAccessible>
#include <QQuickItem>

void Announcer::announce(QQuickItem *item) const {
    if (!item || !item->isVisible() || !QAccessible::isActive())
        return;
    // As the item would tell on coming into sight: the bridge to the platform's accessibility
    // bus passes it on as such (AT-SPI's "showing" state set).
    QAccessibleEvent shown(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
