// The settings page: reading the devices, a member and an administrator, the two speaking
// modes, the key capture, push-to-talk unavailable, and a refused output device.
#include "fake_media.h"
#include "screen_registry.h"

#include <QQuickItem>

using namespace Qt::Literals::StringLiterals;

namespace {

// Devices as a desk machine lists them; every output switch is refused, and nothing is
// captured or connected.
void deskMachine(fakemedia::Engine &engine) {
    engine.devices = {
        MediaDeviceInfo{u"mic-usb"_s, u"audioinput"_s, u"Mikrofon (USB Audio Device)"_s},
        MediaDeviceInfo{u"mic-hd"_s, u"audioinput"_s, u"Realtek HD Audio Mic input"_s},
        MediaDeviceInfo{u"mic-x"_s, u"audioinput"_s, QString()},
        MediaDeviceInfo{u"out-hp"_s, u"audiooutput"_s, u"Kulaklık (Arctis 7 Game)"_s},
        MediaDeviceInfo{u"out-spk"_s, u"audiooutput"_s,
                        u"Hoparlör (Realtek High Definition Audio)"_s}};
    engine.failCapture = true;
    engine.failOutput = true;
    engine.failPeerConnection = true;
}

// The first item of that name in the visual tree.
QQuickItem *itemNamed(AppHarness &app, const QString &name) {
    // Breadth first, so an item nearer the window's root wins over a deeper one of the same name.
    // The list grows while it is walked, which is why the loop uses an index and reads the size
    // again each time.
    QList<QQuickItem *> queue{app.window()->contentItem()};
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i]->objectName() == name)
            return queue[i];
        queue << queue[i]->childItems();
    }
    return nullptr;
}

QObject *stateOf(AppHarness &app) {
    return app.find<QObject>(u"settingsState"_s);
}

// Pushes the page with the given user and waits for it to be on screen (and, unless the
// engine holds them back, for the devices).
void open(AppHarness &app, fakemedia::Engine &engine, bool isAdmin, const QString &username) {
    app.navigator()->push(u"SettingsScreen"_s,
                          {{u"isAdmin"_s, isAdmin},
                           {u"username"_s, username},
                           {u"engine"_s, QVariant::fromValue<MediaEngine *>(&engine)}});
    settleOn([&] {
        QObject *state = stateOf(app);
        return app.currentPage() == u"SettingsScreen"_s && state &&
               (engine.holdDevices || !state->property("loading").toBool());
    });
}

// Scrolls the page so the named item stands near the top (or the page's end comes in view).
void scrollTo(AppHarness &app, const QString &name) {
    app.window()->grabWindow(); // lays the page out first
    QQuickItem *scroll = itemNamed(app, u"settingsScroll"_s);
    QQuickItem *target = itemNamed(app, name);
    if (!scroll || !target)
        return;
    // Measured in the content item's own coordinates, so the result does not depend on how far the
    // page is already scrolled.
    const qreal top =
        target->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF()).y();
    const qreal room = scroll->property("contentHeight").toReal() - scroll->height();
    // With a target at 500, content 900 high and a view of 600, room is 300, so 488 is cut to 300.
    // The inner max keeps the upper bound from falling below zero on a short page, since
    // std::clamp needs ordered bounds.
    scroll->setProperty("contentY", std::clamp(top - 12.0, 0.0, std::max(0.0, room)));
}

// The hook as a workspace installs it, on a key watcher that starts or not.
void useKeyHook(AppHarness &app, bool available) {
    app.pushToTalk.removePttHook();
    app.keyWatcherHandle = available ? 1 : 0;
    app.pushToTalk.installPttHook([](bool) {});
}

const ScreenSet settings("settings", [](const ScreenContext &screens) {
    fakemedia::Engine engine;
    deskMachine(engine);
    {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        useKeyHook(app, true);
        engine.holdDevices = true;
        open(app, engine, false, u"ilker"_s);
        screens.save(app, u"settings-loading"_s);
        engine.releaseDevices();
        settleOn([&] { return !stateOf(app)->property("loading").toBool(); });
        screens.save(app, u"settings-member"_s);
        scrollTo(app, u"sectionLabel:Kısayollar"_s);
        screens.save(app, u"settings-member-end"_s);
    }
    {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        UserSettings *chosen = app.services.settings();
        chosen->loadMic(u"mic-hd"_s, u"Realtek HD Audio Mic input"_s);
        chosen->loadPttKeyCode(163);
        chosen->loadPttEnabled(false);
        useKeyHook(app, true);
        open(app, engine, true, u"Yonca"_s);
        scrollTo(app, u"sectionLabel:Ses"_s);
        screens.save(app, u"settings-auto-key"_s);

        chosen->loadPttEnabled(true);
        screens.save(app, u"settings-ptt"_s);

        scrollTo(app, u"sectionLabel:Kısayollar"_s);
        screens.save(app, u"settings-admin-end"_s);

        QMetaObject::invokeMethod(stateOf(app), "tapKeyButton");
        settleOn([&] { return stateOf(app)->property("capturing").toBool(); });
        screens.save(app, u"settings-capture"_s);
        QMetaObject::invokeMethod(stateOf(app), "tapKeyButton");

        scrollTo(app, u"sectionLabel:Ses çıkışı"_s);
        QMetaObject::invokeMethod(stateOf(app), "chooseSpeaker", Q_ARG(int, 1));
        settleOn([&] {
            QObject *toast = app.find<QObject>(u"toast"_s); // made with the first toast
            return toast && toast->property("visible").toBool();
        });
        screens.save(app, u"settings-output-failed"_s);
    }
    {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        useKeyHook(app, false);
        open(app, engine, false, u"ayse"_s);
        scrollTo(app, u"sectionLabel:Kısayollar"_s);
        screens.save(app, u"settings-no-ptt"_s);
    }
});

} // namespace
