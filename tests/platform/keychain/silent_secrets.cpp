// Takes the Secret Service's name on the session bus and never answers a call: calls are
// handed to this program's main thread, which sleeps. Prints "ready" once the name is owned.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QObject service;
    auto bus = QDBusConnection::sessionBus();
    const QDBusConnection::RegisterOptions everything(QDBusConnection::ExportAllContents |
                                                      QDBusConnection::ExportChildObjects |
                                                      QDBusConnection::SubPath);
    if (!bus.registerObject(QStringLiteral("/"), &service, everything) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "could not own the Secret Service's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // The test ends this process; until then every call waits.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
