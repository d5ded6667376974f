// Renders each screen in its main states to PNG files, offscreen, at the application's
// fixed window size, so the views can be looked at without a display.
//   tavri-screens <output folder> [screen set...]
#include "screen_registry.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <cstdio>

std::vector<std::pair<QString, ScreenSet::Render>> &ScreenSet::all() {
    static std::vector<std::pair<QString, Render>> sets;
    return sets;
}

ScreenSet::ScreenSet(const char *name, Render render) {
    all().emplace_back(QString::fromUtf8(name), std::move(render));
}

void ScreenContext::save(AppHarness &app, const QString &name) const {
    QTest::qWait(700); // let intro and state animations settle
    const QImage image = app.window()->grabWindow();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        qFatal("could not write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    ScreenContext context{argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens")};
    QDir().mkpath(context.outDir);
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    for (const auto &[name, render] : ScreenSet::all())
        if (wanted.isEmpty() || wanted.contains(name))
            render(context);
    return 0;
}
