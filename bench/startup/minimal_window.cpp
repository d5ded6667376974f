// The yardstick for the start-up benchmark: the smallest Qt Quick window the same build
// can make, quitting after its first frame like the client does with --quit-after-first-frame.
#include <QGuiApplication>
#include <QQuickView>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setColor(QColor(0x0E, 0x0B, 0x17));
    view.resize(1280, 800);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    view.show();
    return app.exec();
}
