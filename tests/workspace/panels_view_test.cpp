// The voice panel, the user bar, the member panel, the volume popup and the microphone menu
// in the real workspace, offscreen, with the GStreamer engine's synthetic devices: what a
// user sees in and out of voice and what their clicks change.
#include "workspace_fixture.h"

#include "platform/media/media_engine.h"
#include "test_skip.h"

#include <QQuickWindow>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class PanelsViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WorkspaceFixture> w;

    static QJsonObject server() {
        return {{"id", 1},
                {"name", "ekip"},
                {"ownerUsername", "ali"},
                {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}}}},
                {"voiceChannels",
                 QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 5}}}}};
    }

    VoiceSession *voice() const { return w->state->voice(); }
    QQuickItem *item(const QString &name) const { return w->item(name); }
    bool shown(const QString &name) const {
        auto *i = item(name);
        return i && i->isVisible();
    }
    QString text(const QString &name) const { return w->textOf(item(name)); }
    void click(QQuickItem *i, Qt::MouseButton button = Qt::LeftButton) {
        QVERIFY2(i, "no such item");
        QTRY_VERIFY(i->isVisible());
        w->settle();
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(w->app->window(), button, {}, centre.toPoint());
    }
    // Every visible item of that name in the visual tree.
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &out) {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name && child->isVisible())
                out << child;
            collect(child, name, out);
        }
    }
    // Every section title of the member panel, top to bottom.
    QStringList panelLabels() const {
        QList<QQuickItem *> labels;
        collect(w->app->window()->contentItem(), u"panelLabel"_s, labels);
        std::sort(labels.begin(), labels.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({}).y() < b->mapToScene({}).y();
        });
        QStringList out;
        for (QQuickItem *l : labels)
            out << l->property("text").toString();
        return out;
    }
    void channelUpdate(const QStringList &users) {
        voice()->onVoiceChannelUpdate(
            QJsonObject{{"voiceChannel", "vc:5"}, {"users", QJsonArray::fromStringList(users)}});
    }

    // The workspace of ali with a friend online and one offline, joined to "Sohbet" by a
    // click on its row, with veli and zeynep in the channel.
    void joinSohbet() {
        const QJsonArray friends{QJsonObject{{"username", "veli"}, {"online", true}},
                                 QJsonObject{{"username", "ayse"}, {"online", false}}};
        QVERIFY(w->open(u"ali"_s, friendsReply(friends), QJsonArray{server()}));
        MediaEngineConfig config;
        config.syntheticAudio = true;
        w->state->setMediaEngine(createMediaEngine(config));
        click(item(u"serverIcon:1"_s));
        QTRY_COMPARE(w->state->conversation()->serverId(), u"1"_s);
        click(item(u"voiceRow:Sohbet"_s));
        QTRY_VERIFY_WITH_TIMEOUT(voice()->inVoice() && !voice()->joining(), 20000);
        channelUpdate({u"veli"_s, u"ali"_s, u"zeynep"_s});
        w->settle();
    }

private slots:
    void init() { w = std::make_unique<WorkspaceFixture>(); }
    void cleanup() { w.reset(); }

    void outOfVoice() {
        const QJsonArray friends{QJsonObject{{"username", "veli"}, {"online", true}},
                                 QJsonObject{{"username", "ayse"}, {"online", false}},
                                 QJsonObject{{"username", "ırmak"}}};
        QVERIFY(w->open(u"ali"_s, friendsReply(friends), QJsonArray{server()}));
        w->settle();
        QVERIFY(!shown(u"voicePanel"_s));
        QVERIFY(!shown(u"micButton"_s));
        QVERIFY(shown(u"settingsButton"_s));
        QCOMPARE(text(u"userBarStatus"_s), u"çevrimiçi"_s);
        // Titles upper-cased without the Turkish dotted capital; offline rows faded.
        QCOMPARE(panelLabels(), (QStringList{u"ÇEVRIMIÇI — 1"_s, u"ÇEVRIMDIŞI — 2"_s}));
        QCOMPARE(item(u"memberRow:online:veli"_s)->opacity(), 1.0);
        QCOMPARE(item(u"memberRow:offline:ırmak"_s)->opacity(), 0.45);

        // Nobody online: "Kimse yok", and the offline section still follows.
        w->state->friends()->onOnlineUsers(QJsonArray{});
        QTRY_VERIFY(shown(u"panelEmpty"_s));
        QCOMPARE(text(u"panelEmpty"_s), u"Kimse yok"_s);
        QCOMPARE(panelLabels(), (QStringList{u"ÇEVRIMIÇI — 0"_s, u"ÇEVRIMDIŞI — 3"_s}));
    }

    void inVoice() {
        joinSohbet();
        if (QTest::currentTestFailed())
            return;
        w->settle();
        QVERIFY(shown(u"voicePanel"_s));
        QCOMPARE(text(u"voicePanelName"_s), u"Sohbet"_s);
        QVERIFY(text(u"voiceElapsed"_s).startsWith(u"00:"_s));
        QCOMPARE(text(u"userBarStatus"_s), u"Sohbet'da"_s);
        QCOMPARE(text(u"voiceOccupancy"_s), u"3/5"_s);
        QCOMPARE(panelLabels(),
                 (QStringList{u"SESTE — 3"_s, u"ÇEVRIMIÇI — 1"_s, u"ÇEVRIMDIŞI — 1"_s}));
        QCOMPARE(w->textOf(w->itemIn(u"memberRow:voice:ali"_s, u"memberSub"_s)), u"sen"_s);
        QCOMPARE(w->textOf(w->itemIn(u"memberRow:voice:veli"_s, u"memberSub"_s)), u"Sohbet"_s);
        QVERIFY(!w->itemIn(u"memberRow:voice:ali"_s, u"volumeButton"_s)->isVisible());
        QVERIFY(w->itemIn(u"memberRow:voice:veli"_s, u"volumeButton"_s)->isVisible());
        QVERIFY(w->itemIn(u"memberRow:voice:zeynep"_s, u"volumeButton"_s)->isVisible());

        // The mic button mutes and unmutes the real capture.
        click(item(u"micButton"_s));
        QTRY_VERIFY(voice()->muted());
        QCOMPARE(w->itemIn(u"micButton"_s, u"micIcon"_s)->property("name"), u"micOff"_s);
        QTRY_COMPARE(w->textOf(w->itemIn(u"memberRow:voice:ali"_s, u"memberSub"_s)),
                     u"mikrofon kapalı"_s);
        QVERIFY(w->itemIn(u"voiceOccupant:ali"_s, u"ownMicOff"_s)->isVisible());
        QVERIFY(!voice()->localStream()->audioTracks().first()->isEnabled());
        click(item(u"micButton"_s));
        QTRY_VERIFY(!voice()->muted());
        QVERIFY(!w->itemIn(u"voiceOccupant:ali"_s, u"ownMicOff"_s)->isVisible());

        // A full channel.
        channelUpdate({u"veli"_s, u"ali"_s, u"zeynep"_s, u"can"_s, u"emre"_s});
        QTRY_COMPARE(text(u"voiceOccupancy"_s), u"5/5"_s);

        // Hanging up takes the panel, the mic button and the voice section away.
        click(item(u"hangUpButton"_s));
        QTRY_VERIFY(!voice()->inVoice());
        QTRY_VERIFY(!shown(u"voicePanel"_s));
        QVERIFY(!shown(u"micButton"_s));
        QCOMPARE(text(u"userBarStatus"_s), u"çevrimiçi"_s);
        QCOMPARE(panelLabels(), (QStringList{u"ÇEVRIMIÇI — 1"_s, u"ÇEVRIMDIŞI — 1"_s}));
    }

    void volumeIcons_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("silenced") << 0.0 << "speakerOff" << QColor(0xFF, 0x6B, 0x81);
        QTest::newRow("quieter") << 0.4 << "speakerQuiet" << QColor(0xA7, 0x8B, 0xFA);
        QTest::newRow("as sent") << 1.0 << "speakerQuiet" << QColor(0x9B, 0x95, 0xB8);
        QTest::newRow("louder") << 1.5 << "speakerLoud" << QColor(0xA7, 0x8B, 0xFA);
        QTest::newRow("double") << 2.0 << "speakerLoud" << QColor(0xA7, 0x8B, 0xFA);
    }
    void volumeIcons() {
        QFETCH(double, volume);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        joinSohbet();
        if (QTest::currentTestFailed())
            return;
        voice()->setPeerVolume(u"veli"_s, volume);
        w->settle();
        QQuickItem *shape = w->itemIn(u"memberRow:voice:veli"_s, u"volumeIcon"_s);
        QVERIFY(shape);
        QTRY_COMPARE(shape->property("name").toString(), icon);
        QCOMPARE(shape->property("color").value<QColor>(), colour);
        // The other member is untouched.
        QCOMPARE(w->itemIn(u"memberRow:voice:zeynep"_s, u"volumeIcon"_s)->property("name"),
                 u"speakerQuiet"_s);
    }

    void volumePopup() {
        joinSohbet();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *button = w->itemIn(u"memberRow:voice:veli"_s, u"volumeButton"_s);
        click(button);
        QQuickItem *popup = item(u"volumeName"_s);
        QTRY_VERIFY(popup && popup->isVisible());
        QCOMPARE(text(u"volumeName"_s), u"veli"_s);
        QCOMPARE(text(u"volumePercent"_s), u"%100"_s);
        QQuickItem *slider = item(u"volumeSlider"_s);
        QCOMPARE(slider->property("value").toDouble(), 1.0);
        // 250 to the left of the button and 10 above it, inside the window.
        QObject *card = w->find(u"volumePopup"_s);
        const QPointF corner = button->mapToScene({});
        QCOMPARE(card->property("x").toReal(), std::max(8.0, corner.x() - 250));
        QCOMPARE(card->property("y").toReal(), std::max(8.0, corner.y() - 10));

        // A click three quarters along the slider sets 150 % at once.
        w->settle();
        const qreal handle = slider->property("handle").value<QQuickItem *>()->width();
        const qreal track = slider->property("availableWidth").toReal() - handle;
        const QPointF at = slider->mapToScene(
            QPointF(slider->property("leftPadding").toReal() + handle / 2 + 0.75 * track,
                    slider->height() / 2));
        QTest::mouseClick(w->app->window(), Qt::LeftButton, {}, at.toPoint());
        QTRY_COMPARE(voice()->peerVolume(u"veli"_s), 1.5);
        QTRY_COMPARE(text(u"volumePercent"_s), u"%150"_s);
        QCOMPARE(w->itemIn(u"memberRow:voice:veli"_s, u"volumeIcon"_s)->property("name"),
                 u"speakerLoud"_s);

        // The workspace stays visible and a click outside closes the popup.
        QTest::mouseClick(w->app->window(), Qt::LeftButton, {}, QPoint(600, 400));
        QTRY_VERIFY(!card->property("visible").toBool());
        QCOMPARE(voice()->peerVolume(u"veli"_s), 1.5);
    }

    // Where the popup opens for a button at that place of the 1280 × 800 window.
    void volumePopupPlace_data() {
        QTest::addColumn<QPointF>("button");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("middle") << QPointF(1100, 300) << QPointF(850, 290);
        QTest::newRow("near the left edge") << QPointF(100, 300) << QPointF(8, 290);
        QTest::newRow("near the top") << QPointF(1100, 4) << QPointF(850, 8);
        QTest::newRow("near the bottom") << QPointF(1100, 780) << QPointF(850, 680);
    }
    void volumePopupPlace() {
        QFETCH(QPointF, button);
        QFETCH(QPointF, expected);
        joinSohbet();
        if (QTest::currentTestFailed())
            return;
        QQuickItem probe(w->app->window()->contentItem());
        probe.setPosition(button);
        // Asked for as a volume button at the probe's place would ask.
        QQuickItem *volumeButton = w->itemIn(u"memberRow:voice:veli"_s, u"volumeButton"_s);
        QVERIFY(volumeButton);
        QVERIFY(QMetaObject::invokeMethod(volumeButton, "popupRequested",
                                          Q_ARG(QQuickItem *, &probe), Q_ARG(QString, u"veli"_s)));
        QObject *popup = w->find(u"volumePopup"_s);
        QVERIFY(popup);
        QCOMPARE(w->app->window()->height(), 800);
        QCOMPARE(QPointF(popup->property("x").toReal(), popup->property("y").toReal()), expected);
        QMetaObject::invokeMethod(popup, "close");
    }

    // A right click on the mic button lists the microphones at the button; a choice switches
    // the running capture and is saved.
    void microphoneMenu() {
        joinSohbet();
        if (QTest::currentTestFailed())
            return;
        QQuickItem *mic = item(u"micButton"_s);
        click(mic, Qt::RightButton);
        QObject *menu = nullptr; // made when first asked for
        QTRY_VERIFY((menu = w->find(u"micMenu"_s)) && menu->property("opened").toBool());
        QVERIFY(item(u"micMenuItem:1"_s));
        // At the button's corner, kept inside the window.
        QCOMPARE(menu->property("x").toReal(), mic->mapToScene({}).x());
        QVERIFY(menu->property("y").toReal() + menu->property("height").toReal() <=
                w->app->window()->height() - 8);

        // Escape dismisses it without a change.
        QTest::keyClick(w->app->window(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(w->state->settings()->selectedMicId().isNull());

        MediaStream *before = voice()->localStream();
        click(mic, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        const QString label = w->textOf(w->itemIn(u"micMenuItem:1"_s, u"micMenuLabel"_s));
        QVERIFY(!label.isEmpty());
        click(item(u"micMenuItem:1"_s));
        QTRY_VERIFY_WITH_TIMEOUT(voice()->localStream() != before, 20000);
        QVERIFY(!w->state->settings()->selectedMicId().isEmpty());
        QCOMPARE(w->state->settings()->selectedMicLabel(), label);
        // The save was sent before the capture switched; the client may send it and later
        // requests over different connections, so its arrival is waited for.
        QTRY_VERIFY(w->requestLines().contains(u"POST /settings"_s));
        // The chosen one is marked the next time.
        click(mic, Qt::RightButton);
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(w->itemIn(u"micMenuItem:1"_s, u"micMenuRadio"_s)->property("marked"), true);
        QCOMPARE(w->itemIn(u"micMenuItem:0"_s, u"micMenuRadio"_s)->property("marked"), false);
    }
};

TAVRI_TEST_MAIN(PanelsViewTest)
#include "panels_view_test.moc"
