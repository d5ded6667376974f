// The main window opens inside the screen's free area, frame included, so nothing (the user
// bar at the bottom of the sidebar) starts out of view. The offscreen screen is 800 by 600.
#include "app_harness.h"
#include "test_skip.h"

#include <QScreen>
#include <QtTest>

class WindowSizeTest : public QObject {
    Q_OBJECT
private slots:
    void opensInsideTheAvailableArea() {
        AppHarness app(QUrl(QStringLiteral("http://127.0.0.1:9")), AppHarness::Size::AsOpened);
        const QRect free = app.window()->screen()->availableGeometry();
        QVERIFY2(free.height() < 800 + 48, "the screen is large enough for the default size");
        QCOMPARE(app.window()->width(), std::min(1280, free.width() - 16));
        QCOMPARE(app.window()->height(), std::min(800, free.height() - 48));
        QVERIFY(app.window()->minimumHeight() <= app.window()->height());
        QVERIFY(app.window()->minimumWidth() <= app.window()->width());
    }
};

TAVRI_TEST_MAIN(WindowSizeTest)
#include "window_size_test.moc"
