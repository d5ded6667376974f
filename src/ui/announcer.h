#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// Tells assistive technologies that a message came anew while it stays in sight: the next
// toast over the last one, another error in place of the last. Qt Quick tells them when an
// item comes into sight, which a screen reader speaks for a notification (Orca does, unasked;
// an alert it reads only as a dialog taking the focus); a message that changes in place would
// go unheard. Announcing one out of sight does nothing: it is told of as it comes into sight.
class Announcer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE void announce(QQuickItem *item) const;
};
