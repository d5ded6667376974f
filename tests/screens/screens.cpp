// Renders each screen in its main states to PNG files, offscreen, at the application's
// fixed window size, so the views can be looked at without a display.
//   tavri-screens <output folder>
#include "app_harness.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

namespace {
QString outDir;

void save(AppHarness &app, const QString &name) {
    QTest::qWait(700); // let intro and state animations settle
    const QImage image = app.window()->grabWindow();
    const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
    if (!image.save(path))
        qFatal("could not write %s", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

void loginScreens() {
    AppHarness app(QUrl(QStringLiteral("http://127.0.0.1:9")));
    auto *state = app.find<QObject>(QStringLiteral("loginState"));
    save(app, QStringLiteral("login-login"));

    state->setProperty("username", QStringLiteral("ali"));
    state->setProperty("password", QStringLiteral("gizli-sifre"));
    state->setProperty("registerMode", true);
    save(app, QStringLiteral("login-register"));

    state->setProperty("registerMode", false);
    state->setProperty("error", QStringLiteral("Kullanıcı adı ve şifre gerekli"));
    save(app, QStringLiteral("login-error"));

    state->setProperty("error", QString());
    state->setProperty("busy", true);
    save(app, QStringLiteral("login-busy"));
}
} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(outDir);
    loginScreens();
    return 0;
}
