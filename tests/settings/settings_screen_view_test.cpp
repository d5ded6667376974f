// The settings page through the real application root, offscreen: pushed as the workspace
// pushes it, read and clicked with real mouse clicks, listing the synthetic devices of the
// real media engine, and capturing a key through the push-to-talk hook core fed by a test
// watcher (no global key hook runs offscreen).
#include "../workspace/workspace_fixture.h"
#include "app_harness.h"
#include "platform/media/media_engine.h"
#include "test_skip.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class SettingsScreenViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppHarness> app;
    std::unique_ptr<MediaEngine> engine;
    UserSettings *settings = nullptr;
    // The edits, each of which a workspace under the page saves.
    std::unique_ptr<QSignalSpy> saves;

    QQuickItem *stack() const { return app->window()->findChild<QQuickItem *>(u"pageStack"_s); }
    // The page name can change while the stack is still moving, so waits for a page check both
    // currentPage() and this.
    bool settled() const { return !stack()->property("busy").toBool(); }

    // Pushes the page as the workspace does and waits until it is on screen with its devices
    // read.
    bool open(bool isAdmin, const QString &username) {
        app->navigator()->push(u"SettingsScreen"_s,
                               {{u"isAdmin"_s, isAdmin},
                                {u"username"_s, username},
                                {u"engine"_s, QVariant::fromValue(engine.get())}});
        return QTest::qWaitFor(
            [&] {
                QObject *state = app->find<QObject>(u"settingsState"_s);
                return app->currentPage() == u"SettingsScreen"_s && settled() && state &&
                       !state->property("loading").toBool();
            },
            10000);
    }

    // The first item of that name on screen, through the visual tree too (the rows the
    // page's repeaters make hang there only).
    QQuickItem *item(const QString &name) const {
        // Breadth first, so with two items of one name the shallower wins. The list grows while it
        // is walked, which is why the loop uses an index: appending may reallocate and would
        // invalidate iterators.
        QList<QQuickItem *> queue{app->window()->contentItem()};
        for (qsizetype i = 0; i < queue.size(); ++i) {
            QQuickItem *candidate = queue[i];
            if (candidate->objectName() == name)
                return candidate;
            queue << candidate->childItems();
        }
        return nullptr;
    }
    // The item must exist. For one that may be absent, ask shown() first, which answers false both
    // for a missing item and for one hidden by itself or by a parent.
    QString text(const QString &name) const { return item(name)->property("text").toString(); }
    bool shown(const QString &name) const { return item(name) && item(name)->isVisible(); }

    // Scrolls the settings page so the item is in view, then clicks it.
    void click(const QString &name) {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        app->window()->grabWindow(); // lays the page out first
        auto *scroll = item(u"settingsScroll"_s);
        // Items outside the settings scroll area, such as those of the workspace page, are clicked
        // where they stand.
        if (scroll && scroll->isAncestorOf(target)) {
            auto *content = scroll->property("contentItem").value<QQuickItem *>();
            // Measured against the moving content, not the viewport, so the result doesn't depend
            // on the current scroll position.
            const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal room = scroll->property("contentHeight").toReal() - scroll->height();
            // Leaves 120 pixels above the item where the content allows. With 1400 of content in a
            // height of 800, room is 600: an item at 500 scrolls to 380, one at 900 stops at 600
            // and one at 50 stays at 0. The inner max keeps the upper bound from going below the
            // lower when the content is shorter than the view.
            scroll->setProperty("contentY", std::clamp(top - 120.0, 0.0, std::max(0.0, room)));
            app->window()->grabWindow(); // so the item stands where it is seen
        }
        app->click(target);
    }

private slots:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        app = std::make_unique<AppHarness>(QUrl(u"http://127.0.0.1:9"_s));
        settings = app->services.settings();
        MediaEngineConfig config;
        config.syntheticAudio = true;
        engine = createMediaEngine(config);
        saves = std::make_unique<QSignalSpy>(settings, &UserSettings::edited);
    }
    void cleanup() {
        saves.reset();
        app.reset();
        engine.reset();
    }

    void memberSeesNoAdminSection() {
        QVERIFY(open(false, u"ilker"_s));
        QCOMPARE(text(u"sectionLabel:Bildirimler"_s), u"BILDIRIMLER"_s);
        QCOMPARE(text(u"sectionLabel:Ses çıkışı"_s), u"SES ÇIKIŞI"_s);
        QCOMPARE(text(u"accountInitial"_s), u"I"_s);
        QCOMPARE(text(u"accountName"_s), u"ilker"_s);
        QCOMPARE(text(u"accountRole"_s), u"Üye"_s);
        QVERIFY(shown(u"sectionLabel:Hakkında"_s));
        QVERIFY(!shown(u"sectionLabel:Yönetim"_s));
        QVERIFY(!shown(u"adminCard"_s));
        QCOMPARE(text(u"modeLine"_s), u"Önce aşağıdan bir push-to-talk tuşu seç"_s);
        QCOMPARE(text(u"pttKeyText"_s), u"Atanmadı"_s);
        QVERIFY(!shown(u"pttClearButton"_s));
        // The back arrow returns to the page under it.
        click(u"settingsBack"_s);
        QTRY_VERIFY(app->currentPage() == u"LoginScreen"_s && settled());
        QCOMPARE(saves->size(), 0);
    }

    void clicksEditTheSettings() {
        QVERIFY(open(false, u"ayse"_s));
        QCOMPARE(item(u"micRow:0"_s)->property("label").toString(), u"Test tone 440 Hz"_s);
        QVERIFY(item(u"micRow:0"_s)->property("selected").toBool());
        QVERIFY(settings->selectedMicId().isNull());

        click(u"micRow:1"_s);
        QCOMPARE(settings->selectedMicId(), u"synthetic-tone-880"_s);
        QCOMPARE(settings->selectedMicLabel(), u"Test tone 880 Hz"_s);
        QTRY_VERIFY(item(u"micRow:1"_s)->property("selected").toBool());
        QVERIFY(!item(u"micRow:0"_s)->property("selected").toBool());
        QCOMPARE(saves->size(), 1);

        click(u"speakerRow:1"_s);
        QCOMPARE(settings->selectedSpeakerId(), u"synthetic-output-2"_s);
        QTRY_VERIFY(item(u"speakerRow:1"_s)->property("selected").toBool());
        QCOMPARE(saves->size(), 2);

        click(u"notificationsSwitch"_s);
        QVERIFY(!settings->notificationsEnabled());
        QTRY_VERIFY(!item(u"notificationsSwitch"_s)->property("checked").toBool());
        QCOMPARE(saves->size(), 3);

        // No key: the mode tabs are deaf.
        click(u"modeTab:ptt"_s);
        QVERIFY(!settings->pttEnabled());
        QCOMPARE(saves->size(), 3);
        QCOMPARE(item(u"modeStrip"_s)->opacity(), 0.45);
        // With a key they answer.
        settings->loadPttKeyCode(65);
        QTRY_COMPARE(item(u"modeStrip"_s)->opacity(), 1.0);
        click(u"modeTab:ptt"_s);
        QVERIFY(settings->pttEnabled());
        QTRY_COMPARE(text(u"modeLine"_s), u"A tuşuna basılı tutunca mikrofon açılır"_s);
        QCOMPARE(saves->size(), 4);
        // Clearing the key falls back to Otomatik.
        click(u"pttClearButton"_s);
        QCOMPARE(settings->pttKeyCode(), std::nullopt);
        QVERIFY(!settings->pttEnabled());
        QTRY_COMPARE(text(u"modeLine"_s), u"Önce aşağıdan bir push-to-talk tuşu seç"_s);
        QCOMPARE(saves->size(), 5);
    }

    void keyCapture() {
        app->pushToTalk.installPttHook([](bool) {}); // as the workspace under the page does
        QVERIFY(open(false, u"ayse"_s));
        QCOMPARE(text(u"pttHint"_s), u"Basılı tutunca konuş. Oyun önde olsa bile çalışır."_s);

        click(u"pttKeyButton"_s);
        QTRY_COMPARE(text(u"pttKeyText"_s), u"Tuşa bas..."_s);
        QCOMPARE(text(u"pttHint"_s), u"Şimdi bir tuşa bas..."_s);
        QCOMPARE(item(u"pttHint"_s)->property("color").value<QColor>(), QColor(0xA7, 0x8B, 0xFA));
        QVERIFY(app->pushToTalk.capturing());

        app->pushToTalk.hook()._pttKeyboardProc(keys::KeyTransition::Down, 163);
        QTRY_COMPARE(text(u"pttKeyText"_s), u"Sağ Ctrl"_s);
        QCOMPARE(settings->pttKeyCode(), std::optional<int>(163));
        QCOMPARE(saves->size(), 1);
        // The mode stays Otomatik until its tab is tapped.
        QCOMPARE(text(u"modeLine"_s), u"Mikrofon sürekli açık, elle kapatabilirsin"_s);
        QVERIFY(shown(u"pttClearButton"_s));

        // Leaving the page while capturing ends the capture.
        click(u"pttKeyButton"_s);
        QTRY_VERIFY(app->pushToTalk.capturing());
        click(u"settingsBack"_s);
        QTRY_VERIFY(app->currentPage() == u"LoginScreen"_s && settled() &&
                    !app->find<QObject>(u"settingsState"_s));
        QVERIFY(!app->pushToTalk.capturing());
        QCOMPARE(saves->size(), 1);
    }

    void withoutKeyHook() {
        QVERIFY(!app->pushToTalk.available()); // no workspace has installed the hook
        QVERIFY(open(false, u"ayse"_s));
#ifdef Q_OS_WIN
        QCOMPARE(text(u"pttHint"_s), u"Yalnızca Windows masaüstünde kullanılabilir"_s);
#else
        QCOMPARE(text(u"pttHint"_s), u"Bu sistemde push-to-talk kullanılamıyor"_s);
#endif
        QVERIFY(!item(u"pttKeyButton"_s)->isEnabled());
        click(u"pttKeyButton"_s);
        QCOMPARE(text(u"pttKeyText"_s), u"Atanmadı"_s);
        QVERIFY(!app->pushToTalk.capturing());
        QCOMPARE(saves->size(), 0);
    }

    void administratorOpensTheAdminPanel() {
        QVERIFY(open(true, u"Yonca"_s));
        QCOMPARE(text(u"accountRole"_s), u"Yönetici"_s);
        QCOMPARE(item(u"accountRole"_s)->property("color").value<QColor>(),
                 QColor(0x3D, 0xDC, 0x97));
        QCOMPARE(text(u"sectionLabel:Yönetim"_s), u"YÖNETIM"_s);
        QVERIFY(shown(u"adminCard"_s));
        click(u"adminCard"_s);
        QTRY_VERIFY(app->currentPage() == u"AdminPanelScreen"_s && settled());
        // Login, settings and admin panel lie on the stack, and going back drops only the top one.
        QCOMPARE(app->navigator()->depth(), 3);
        // Lays the panel out so that the back button's centre is mapped from its real place. The
        // button is not in the settings scroll area, so it is clicked directly.
        app->window()->grabWindow();
        app->click(item(u"adminBack"_s));
        QTRY_VERIFY(app->currentPage() == u"SettingsScreen"_s && settled());
        QCOMPARE(app->navigator()->depth(), 2);
    }

    // The gear of the workspace's user bar opens the page with the workspace's user, and
    // every change reaches the service as the whole settings record.
    void gearOpensThePageOverTheWorkspace() {
        WorkspaceFixture workspace;
        QVERIFY(workspace.open(u"ayse"_s, friendsReply({}), QJsonArray(), true));
        saves.reset();
        app = std::move(workspace.app);
        settings = app->services.settings();
        QPointer<HomeScreenState> home = workspace.state;
        home->setMediaEngine(std::move(engine));
        click(u"settingsButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            app->currentPage() == u"SettingsScreen"_s && settled() && item(u"micRow:0"_s), 10000);
        QCOMPARE(text(u"accountName"_s), u"ayse"_s);
        QCOMPARE(text(u"accountRole"_s), u"Yönetici"_s);
        QVERIFY(shown(u"adminCard"_s));

        workspace.stub.requests.clear();
        workspace.stub.enqueue(200, "{}");
        click(u"notificationsSwitch"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!workspace.stub.requests.isEmpty(), 10000);
        const auto &save = workspace.stub.requests.first();
        QCOMPARE(save.method + ' ' + save.path, QByteArray("POST /settings"));
        QCOMPARE(save.body, settings->recordJson());
        QVERIFY(save.body.contains(R"("notifications":false)"));
        // One edit, one save.
        QVERIFY(workspace.barrier());
        QCOMPARE(workspace.stub.requests.size(), 1);

        click(u"settingsBack"_s);
        QTRY_VERIFY(app->currentPage() == u"HomeScreen"_s && settled());
        QVERIFY(home); // the workspace ran on underneath
        // The engine the page was handed is still the workspace's own: the script that asked
        // for it took no ownership, so collecting the page's leftovers leaves it alone.
        const QPointer<MediaEngine> handed = home->mediaEngine();
        QTRY_VERIFY(!app->find<QObject>(u"settingsState"_s));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qmlEngine(app->window())->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(handed);

        // Logging out from the page opened again ends the workspace under it.
        click(u"settingsButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app->currentPage() == u"SettingsScreen"_s && settled(), 10000);
        click(u"logoutButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app->navigator()->depth() == 1 &&
                                     app->currentPage() == u"LoginScreen"_s && settled(),
                                 10000);
        QTRY_VERIFY(!home);
    }

    void logoutLeavesOnlyANewLoginPage() {
        app->storage.values = {{u"token"_s, u"secret"_s},
                               {u"username"_s, u"ayse"_s},
                               {u"isAdmin"_s, u"false"_s},
                               {u"closeBehavior"_s, u"hide"_s}};
        QPointer<QQuickItem> firstLogin = app->navigator()->currentItem();
        app->navigator()->push(QString()); // a page between, as the workspace is
        QTRY_VERIFY(app->navigator()->depth() == 2 && settled());
        QVERIFY(open(false, u"ayse"_s));
        QCOMPARE(app->navigator()->depth(), 3);

        app->storage.log.clear();
        click(u"logoutButton"_s);
        QTRY_VERIFY_WITH_TIMEOUT(app->navigator()->depth() == 1 &&
                                     app->currentPage() == u"LoginScreen"_s && settled(),
                                 10000);
        QVERIFY(app->navigator()->currentItem() != firstLogin);
        QTRY_VERIFY(!app->find<QObject>(u"settingsState"_s));
        QCOMPARE(app->storage.log,
                 (QStringList{u"remove:token"_s, u"remove:username"_s, u"remove:isAdmin"_s}));
        QCOMPARE(app->storage.values.keys(), QStringList{u"closeBehavior"_s});
        QCOMPARE(saves->size(), 0);
    }
};

TAVRI_TEST_MAIN(SettingsScreenViewTest)
#include "settings_screen_view_test.moc"
