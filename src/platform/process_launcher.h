#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// Starting another program and ending this one, for the hand-over to the updater.
class ProcessLauncher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the application")
public:
    using QObject::QObject;
    ~ProcessLauncher() override;

    // Starts `program` with `arguments` detached: no standard streams connected, not waited
    // for, running on after this process ends. False when it could not be started.
    virtual bool startDetached(const QString &program, const QStringList &arguments) = 0;
    // Ends this process at once with `code`, without tearing anything down first.
    virtual void exitNow(int code) = 0;
};

class SystemProcessLauncher final : public ProcessLauncher {
    Q_OBJECT
public:
    using ProcessLauncher::ProcessLauncher;
    bool startDetached(const QString &program, const QStringList &arguments) override;
    [[noreturn]] void exitNow(int code) override;
};
