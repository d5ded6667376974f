// The settings page: reading the devices, a member and an administrator, the two speaking
// modes, the key capture, push-to-talk unavailable, and a refused output device.
#include "platform/media/media_engine.h"
#include "screen_registry.h"
#include "voice/ptt/ptt_hook.h"

#include <QCoroSignal>
#include <QQuickItem>

using namespace Qt::Literals::StringLiterals;

namespace {

// Devices as a desk machine lists them; the list can be held back to show the reading, and
// every output switch is refused.
class FixtureEngine : public MediaEngine {
    Q_OBJECT
public:
    bool holdDevices = false;

    QCoro::Task<MediaStream *> getUserMedia(QVariantMap) override {
        throw MediaError(u"no capture here"_s);
        co_return nullptr;
    }
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override {
        if (holdDevices)
            co_await qCoro(this, &FixtureEngine::released);
        QList<MediaDeviceInfo> devices;
        devices << MediaDeviceInfo{u"mic-usb"_s, u"audioinput"_s, u"Mikrofon (USB Audio Device)"_s}
                << MediaDeviceInfo{u"mic-hd"_s, u"audioinput"_s, u"Realtek HD Audio Mic input"_s}
                << MediaDeviceInfo{u"mic-x"_s, u"audioinput"_s, QString()}
                << MediaDeviceInfo{u"out-hp"_s, u"audiooutput"_s, u"Kulaklık (Arctis 7 Game)"_s}
                << MediaDeviceInfo{u"out-spk"_s, u"audiooutput"_s,
                                   u"Hoparlör (Realtek High Definition Audio)"_s};
        co_return devices;
    }
    QCoro::Task<> setAudioOutput(QString) override {
        throw MediaError(u"refused"_s);
        co_return;
    }
    QCoro::Task<PeerConnection *> createPeerConnection(QVariantMap) override {
        throw MediaError(u"no connections here"_s);
        co_return nullptr;
    }

signals:
    void released();
};

// The first item of that name in the visual tree.
QQuickItem *itemNamed(AppHarness &app, const QString &name) {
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
void open(AppHarness &app, FixtureEngine &engine, bool isAdmin, const QString &username) {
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
    const qreal top =
        target->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF()).y();
    const qreal room = scroll->property("contentHeight").toReal() - scroll->height();
    scroll->setProperty("contentY", std::clamp(top - 12.0, 0.0, std::max(0.0, room)));
}

void useKeyHook(bool available) {
    ptt::removePttHook();
    ptt::setPttHookBackend(
        {[available] { return std::intptr_t(available ? 1 : 0); }, [](std::intptr_t) {}});
    ptt::installPttHook([](bool) {});
}

const ScreenSet settings("settings", [](const ScreenContext &screens) {
    FixtureEngine engine;
    {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        useKeyHook(true);
        engine.holdDevices = true;
        open(app, engine, false, u"ilker"_s);
        screens.save(app, u"settings-loading"_s);
        engine.holdDevices = false;
        emit engine.released();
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
        useKeyHook(true);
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
        settleOn([&] { return app.find<QObject>(u"toast"_s)->property("visible").toBool(); });
        screens.save(app, u"settings-output-failed"_s);
    }
    {
        AppHarness app(QUrl(u"http://127.0.0.1:9"_s));
        useKeyHook(false);
        open(app, engine, false, u"ayse"_s);
        scrollTo(app, u"sectionLabel:Kısayollar"_s);
        screens.save(app, u"settings-no-ptt"_s);
    }
    ptt::removePttHook();
    ptt::setPttHookBackend({});
});

} // namespace

#include "screens_settings.moc"
