#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Asks the views for a yes/no confirmation or a dialog's input and hands the answer back to
// the operation waiting for it. Every answer still pending when the broker goes away is
// given as "no" (or "closed without a value"), so no waiting operation is left behind.
class DialogBroker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
public:
    using QObject::QObject;
    ~DialogBroker() override;

    // Shows the yes/no dialog; true only for a "yes".
    QCoro::Task<bool> _confirm(QString title, QString message);
    // Awaits the answer of a dialog of `kind`; an empty map when it closed without a value.
    QCoro::Task<QVariantMap> askDialog(QString kind, QVariantMap args);
    // Awaits a one-field dialog of `kind`: its text trimmed, empty when it closed without one.
    QCoro::Task<QString> askText(QString kind, QVariantMap args);

    // The confirmation dialog's answer: 1 yes, 0 no, -1 closed without an answer.
    Q_INVOKABLE void resolveConfirm(int answer);
    // The open dialog's answer: an empty map when it closed without a value, otherwise its
    // fields ("text"; for the voice dialog "accepted", "name" and "limit").
    Q_INVOKABLE void resolveDialog(const QVariantMap &result);

    int pending() const { return static_cast<int>(_confirms.size() + _dialogs.size()); }

signals:
    void confirmRequested(const QString &title, const QString &message);
    // A dialog to show: "createServer", "addChannel", "addVoiceChannel", "invite",
    // "clearUserMessages", "addFriend", the microphone menu ("micMenu") or "update", with what
    // it shows in `args`.
    void dialogRequested(const QString &kind, const QVariantMap &args);

private:
    std::vector<QPromise<int>> _confirms;
    std::vector<QPromise<QVariantMap>> _dialogs;
};
