#pragma once

#include <QObject>
#include <QQueue>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Short floating messages shown one after another in request order, each for two seconds.
class ToastQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(bool ok READ ok NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
public:
    explicit ToastQueue(QObject *parent = nullptr);

    // Queues a message; an empty text shows nothing.
    void show(const QString &text, bool ok);

    QString text() const { return _text; }
    bool ok() const { return _ok; }
    bool showing() const { return _showing; }
    int pending() const { return static_cast<int>(_queue.size()); }

    static constexpr int durationMs = 2000;

signals:
    void currentChanged();

private:
    void next();

    struct Toast {
        QString text;
        bool ok;
    };
    QQueue<Toast> _queue;
    QTimer _timer;
    QString _text;
    bool _ok = true;
    bool _showing = false;
};
