/*
 * Checks how the Qt Quick renderer is chosen, first as a pure rule and then on a live X server.
 * The table rows pass a made-up environment and display to choose(), so they depend on neither the
 * machine nor its variables. The last test asks the Xvfb server that main() runs everything under,
 * applies the choice and reads back the pixels of a drawn window. main() clears the variables in
 * choiceVariables first, since one inherited from the caller could change the result.
 */
#include "platform/render/quick_backend.h"
#include "xvfb_server.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using quickbackend::Choice;
using quickbackend::DisplayFacts;

namespace {
// The variables the choice reads; the test process starts without any of them.
const char *const choiceVariables[] = {"TAVRI_QUICK_BACKEND", "QT_QUICK_BACKEND",
                                       "QSG_RHI_BACKEND",     "LIBGL_ALWAYS_SOFTWARE",
                                       "GALLIUM_DRIVER",      "QT_QPA_PLATFORM"};
} // namespace

class QuickBackendTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the environment, whether there is an X display, its extensions, and whether
    // the software renderer is expected.
    void rules_data() {
        QTest::addColumn<QStringList>("environment"); // NAME=value
        QTest::addColumn<bool>("x11");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<bool>("software");
        const QStringList none;
        const QStringList dri3{u"DRI3"_s};
        QTest::newRow("X server without direct rendering") << none << true << none << true;
        QTest::newRow("DRI3") << none << true << dri3 << false;
        QTest::newRow("DRI2 only") << none << true << QStringList{u"DRI2"_s} << false;
        QTest::newRow("NVIDIA's GLX") << none << true << QStringList{u"NV-GLX"_s} << false;
        QTest::newRow("not X11: Qt decides") << none << false << none << false;
        QTest::newRow("forced software over a GPU")
            << QStringList{u"TAVRI_QUICK_BACKEND=software"_s} << true << dri3 << true;
        // With no extensions this display would get software, as in the first row, so the row
        // passes only if the value is recognised with its capital P.
        QTest::newRow("forced platform without direct rendering")
            << QStringList{u"TAVRI_QUICK_BACKEND=Platform"_s} << true << none << false;
        QTest::newRow("the user's Qt backend stands")
            << QStringList{u"QT_QUICK_BACKEND=rhi"_s} << true << none << false;
        QTest::newRow("the user's RHI backend stands")
            << QStringList{u"QSG_RHI_BACKEND=opengl"_s} << true << none << false;
        QTest::newRow("our setting beats Qt's")
            << QStringList{u"QSG_RHI_BACKEND=opengl"_s, u"TAVRI_QUICK_BACKEND=software"_s} << true
            << dri3 << true;
        QTest::newRow("Mesa told to render in software")
            << QStringList{u"LIBGL_ALWAYS_SOFTWARE=1"_s} << true << dri3 << true;
        // The variable's value counts, not its mere presence: 0 leaves the DRI3 display on its
        // hardware path.
        QTest::newRow("LIBGL_ALWAYS_SOFTWARE=0")
            << QStringList{u"LIBGL_ALWAYS_SOFTWARE=0"_s} << true << dri3 << false;
        QTest::newRow("llvmpipe asked for")
            << QStringList{u"GALLIUM_DRIVER=llvmpipe"_s} << true << dri3 << true;
        // Naming a hardware driver does not make up for a display without direct rendering; the
        // missing extensions still decide.
        QTest::newRow("a hardware gallium driver")
            << QStringList{u"GALLIUM_DRIVER=radeonsi"_s} << true << none << true;
    }

    void rules() {
        QFETCH(QStringList, environment);
        QFETCH(bool, x11);
        QFETCH(QStringList, extensions);
        QFETCH(bool, software);
        QProcessEnvironment env;
        // Splits at the first equals sign only: NAME=a=b would give the name NAME and the value
        // a=b.
        for (const QString &entry : environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        // Left empty for the rows without X11, which is different from an X display that lists no
        // extensions.
        std::optional<DisplayFacts> display;
        if (x11)
            display = DisplayFacts{extensions};
        QCOMPARE(quickbackend::choose(env, display) == Choice::Software, software);
    }

    // Xvfb offers no DRI: its OpenGL is Mesa's software rasterizer, so the software
    // renderer is chosen, and a window with text draws with it.
    void xvfbGetsTheSoftwareRendererAndDraws() {
        const std::optional<DisplayFacts> display = quickbackend::queryDisplay();
        QVERIFY2(display.has_value(), "the X server was not asked");
        QVERIFY(!display->extensions.contains(u"DRI3"_s));
        QVERIFY(!display->extensions.contains(u"DRI2"_s));
        // Must come before the view is created, because Qt Quick settles on its renderer with the
        // first window.
        QCOMPARE(quickbackend::apply(), Choice::Software);

        QQuickView view;
        view.setColor(Qt::black);
        // The QML rectangle has no size of its own; this stretches it to the view's 200 by 100, so
        // the pixels read below lie inside it.
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(200, 100);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nRectangle { color: \"#2a9d8f\"; Text { x: 110; "
                          "text: \"Giriş yap\"; color: \"white\"; font.pixelSize: 30 } }",
                          QUrl());
        auto *root = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        view.setContent(QUrl(), &component, root);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
        const QImage frame = view.grabWindow();
        QVERIFY(!frame.isNull());
        // Well left of the text, which starts at x=110, so this pixel shows the plain rectangle.
        QCOMPARE(frame.pixelColor(20, 50), QColor(0x2a, 0x9d, 0x8f));
        // The text drew: some pixel right of x=110 is not the rectangle's colour.
        bool text = false;
        // Both loops stop at the first differing pixel. Any difference counts, as the exact glyph
        // shapes depend on the fonts installed.
        for (int x = 110; x < frame.width() && !text; ++x)
            for (int y = 0; y < frame.height() && !text; ++y)
                text = frame.pixelColor(x, y) != QColor(0x2a, 0x9d, 0x8f);
        QVERIFY(text);
    }
};

int main(int argc, char *argv[]) {
    for (const char *name : choiceVariables)
        qunsetenv(name);
    // The application is built inside the callback, when the server is already there to connect
    // to. The platform is set before it because QGuiApplication loads its platform plugin on
    // construction.
    return runWithXvfb([&] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        QGuiApplication app(argc, argv);
        QuickBackendTest test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "quick_backend_test.moc"
