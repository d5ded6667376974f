/*
 * Starts detached programs through QProcess and ends the process without running destructors or
 * exit handlers.
 */
#include "platform/process_launcher.h"

#include <QProcess>
#include <cstdio>
#include <cstdlib>

ProcessLauncher::~ProcessLauncher() = default;

bool SystemProcessLauncher::startDetached(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

void SystemProcessLauncher::exitNow(int code) {
    // _Exit need not flush stdio buffers, so output still pending would be lost without this.
    std::fflush(nullptr);
    std::_Exit(code);
}
