// The real window facility on a real Qt Quick window (offscreen): a window brought back from
// hiding or minimising keeps the state it had.
#include "platform/quick_window_facility.h"
#include "test_skip.h"

#include <QCoroTask>
#include <QQuickWindow>
#include <QTest>

class QuickWindowFacilityTest : public QObject {
    Q_OBJECT
private slots:
    // The normal window is the counter-case: a facility that always maximised on return would pass
    // the other two rows and fail this one.
    void restoreKeepsTheWindowState_data() {
        QTest::addColumn<Qt::WindowState>("state");
        QTest::addColumn<bool>("minimize");
        QTest::newRow("maximised, hidden") << Qt::WindowMaximized << false;
        QTest::newRow("maximised, minimised") << Qt::WindowMaximized << true;
        QTest::newRow("normal, hidden") << Qt::WindowNoState << false;
    }
    void restoreKeepsTheWindowState() {
        QFETCH(Qt::WindowState, state);
        QFETCH(bool, minimize);
        QQuickWindow window;
        window.resize(640, 480);
        window.setWindowStates(state);
        window.setVisible(true);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QuickWindowFacility facility;
        facility.attach(&window);

        if (minimize)
            QCoro::waitFor(facility.minimize());
        else
            QCoro::waitFor(facility.hide());
        // Qt still counts a minimised window as visible and a hidden one as not, so the expected
        // value is the same as the flag.
        QCOMPARE(window.isVisible(), minimize);
        QCoro::waitFor(facility.show());
        QVERIFY(window.isVisible());
        // The active flag depends on focus, not on what is being restored, so it is masked out
        // before comparing.
        QCOMPARE(window.windowStates() & ~Qt::WindowActive, Qt::WindowStates(state));
    }
};

TAVRI_TEST_MAIN(QuickWindowFacilityTest)
#include "quick_window_facility_test.moc"
