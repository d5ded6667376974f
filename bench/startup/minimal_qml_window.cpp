// A reference beside the yardstick, not a goal: the least a QML program must do for a first
// frame with text. It imports Qt Quick, which the yardstick never loads, and draws one line in
// the default font, which makes the yardstick's untouched font database load and a font engine.
// It quits after its first frame like the client does with --quit-after-first-frame.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(
        "import QtQuick\n"
        "Window {\n"
        "    width: 1280; height: 800; color: \"#0E0B17\"\n"
        "    Text { anchors.centerIn: parent; text: \"Tavri Chat\"; color: \"white\" }\n"
        "}\n");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
    window->show();
    return app.exec();
}
