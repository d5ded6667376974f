#include "app/app_services.h"
#include "app/config.h"
#include "app/engine_setup.h"
#include "platform/keychain_storage.h"
#include "platform/process_launcher.h"
#include "platform/quick_window_facility.h"
#include "platform/render/quick_backend.h"
#include "platform/system_tray_facility.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

namespace {
// Peak resident memory of this process, where the platform tells it (Linux).
long long peakMemoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
} // namespace

// The client's entry, called by its executable (start.cpp) once the installation is whole.
extern "C" int tavriClientMain(int argc, char *argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();

    // 1. The toolkit's binding to the platform.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavri Chat"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavri Chat"));
    QApplication::setApplicationVersion(Config::appVersion());
    QApplication::setQuitOnLastWindowClosed(true);
    // The look, and the fonts it names found while the rest starts.
    setupApplicationLook(app);
    const std::jthread fonts = warmUpFonts();
    const bool quitAfterFirstFrame =
        QCoreApplication::arguments().contains(QStringLiteral("--quit-after-first-frame"));

    // 2. and 3. The window facility, with closing intercepted before any page is shown.
    QuickWindowFacility window;
    QCoro::waitFor(window.ensureInitialized());
    QCoro::waitFor(window.setPreventClose(true));

    KeychainStorage storage(QStringLiteral("Tavri Chat"));
    // Push-to-talk watches the keyboard through this platform's key watcher.
    PushToTalk pushToTalk;
    AppServices services(&storage, &window, &pushToTalk,
                         {Config::serviceUrl(), Config::stunServer(), Config::appVersion()});
    // The tray icon's assets sit in the folder of the executable.
    SystemTrayFacility tray(QDir(QCoreApplication::applicationDirPath()));
    services.setTray(&tray);
    SystemProcessLauncher launcher;
    services.setLauncher(&launcher);

    // 4. The application root, drawn by the scene graph backend that suits the display.
    quickbackend::apply();
    QQmlApplicationEngine engine;
    setupEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/TavriChat/TavriChatApp.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *root = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!root)
        return 1;
    window.attach(root);

    if (quitAfterFirstFrame) {
        QObject::connect(
            root, &QQuickWindow::frameSwapped, &app,
            [&] {
                std::printf("first-frame-ms %lld\npeak-kb %lld\n",
                            static_cast<long long>(sinceStart.elapsed()), peakMemoryKb());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    }
    root->show();
    return app.exec();
}
