#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The application's single navigator. The root's page stack carries out the requests it
// emits; every route is a named page wrapped in one WindowShell by the root.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the navigator is made by the application")
    Q_PROPERTY(
        QQuickItem *currentItem READ currentItem WRITE setCurrentItem NOTIFY currentItemChanged)
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY depthChanged)
public:
    using QObject::QObject;

    Q_INVOKABLE void push(const QString &route, const QVariantMap &properties = {});
    // Replaces the current route; the new page fades in over 350 ms.
    Q_INVOKABLE void replace(const QString &route, const QVariantMap &properties = {});
    // Removes every route and shows `route` as the only one.
    Q_INVOKABLE void clearAndPush(const QString &route, const QVariantMap &properties = {});
    Q_INVOKABLE void pop();

    QQuickItem *currentItem() const { return _current; }
    void setCurrentItem(QQuickItem *item);
    int depth() const { return _depth; }
    void setDepth(int depth);

    static constexpr int fadeMs = 350;

signals:
    void pushRequested(const QString &route, const QVariantMap &properties);
    void replaceRequested(const QString &route, const QVariantMap &properties);
    void clearAndPushRequested(const QString &route, const QVariantMap &properties);
    void popRequested();
    void currentItemChanged();
    void depthChanged();

private:
    QPointer<QQuickItem> _current;
    int _depth = 0;
};
