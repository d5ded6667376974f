#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Per-user store of text values under text keys, encrypted by the operating system.
// Every operation is asynchronous; a failed write or remove reports false, a failed
// or missing read gives no value.
class SecureStorage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the application")
public:
    using QObject::QObject;
    ~SecureStorage() override;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;

    // Writes the value, or removes the key when there is no value.
    QCoro::Task<bool> writeOrRemove(QString key, std::optional<QString> value);
};
