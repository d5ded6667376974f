// The voice panel's elapsed time as it counts, drawn offscreen in a face whose own figures
// are not all of one width (Cantarell's 1 is much narrower than its 0): the time keeps its
// width, so nothing in it moves from one second to the next.
#include "app/engine_setup.h"
#include "fake_voice_host.h"
#include "voice_join.h"

#include "test_skip.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

class VoicePanelViewTest : public QObject {
    Q_OBJECT
private slots:
    void elapsedTimeKeepsItsWidth() {
        QVERIFY2(QFontDatabase::hasFamily(u"Cantarell"_s),
                 "the Cantarell face is missing (scripts/setup installs fonts-cantarell)");
        QFont face(u"Cantarell"_s);
        face.setPixelSize(14);
        QGuiApplication::setFont(face);
        QFont small(face);
        small.setPixelSize(10);
        const QFontMetricsF figures(small);
        QVERIFY(figures.horizontalAdvance(u"00:00"_s) - figures.horizontalAdvance(u"00:01"_s) >
                1.0);

        FakeHost host;
        VoiceSession voice;
        voice.setHost(&host);
        QVERIFY(joinVoice(voice, u"5"_s, u"Sohbet"_s));

        QQmlEngine engine;
        setupEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import TavriChat\nVoicePanel { width: 240 }", QUrl());
        std::unique_ptr<QQuickItem> panel(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"voice"_s, QVariant::fromValue(&voice)}})));
        QVERIFY2(panel, qPrintable(component.errorString()));
        QQuickWindow window;
        window.resize(260, 80);
        panel->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *elapsed = panel->findChild<QQuickItem *>(u"voiceElapsed"_s);
        QVERIFY(elapsed);
        window.grabWindow();
        QCOMPARE(elapsed->property("text").toString(), u"00:00"_s);
        const qreal width = elapsed->width();
        QVERIFY(width > 0);
        QTRY_COMPARE_WITH_TIMEOUT(elapsed->property("text").toString(), u"00:01"_s, 5000);
        window.grabWindow();
        QCOMPARE(elapsed->width(), width);
    }
};

TAVRI_TEST_MAIN(VoicePanelViewTest)
#include "voice_panel_view_test.moc"
