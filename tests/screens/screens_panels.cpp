// The voice and member panels: a member in voice (open and muted microphone), the member
// panel with its three sections and volumes of 0, 100 and 150 %, the volume popup and the
// microphone menu.
#include "../workspace/workspace_fixture.h"
#include "platform/media/media_engine.h"
#include "screen_registry.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace {
// The ids matter to the set below: voice updates name a channel as "vc:" and its id, so "vc:6" is
// Oyun odası. Müzik has no maxUsers, which covers a room without a stated limit.
QJsonObject server() {
    return {{"id", 1},
            {"name", "Tavri Kahvesi"},
            {"ownerUsername", "ali"},
            {"channels", QJsonArray{QJsonObject{{"id", 10}, {"name", "genel"}},
                                    QJsonObject{{"id", 11}, {"name", "oyun-gecesi"}}}},
            {"voiceChannels",
             QJsonArray{QJsonObject{{"id", 5}, {"name", "Sohbet"}, {"maxUsers", 5}},
                        QJsonObject{{"id", 6}, {"name", "Oyun odası"}, {"maxUsers", 3}},
                        QJsonObject{{"id", 7}, {"name", "Müzik"}}}}};
}

QJsonObject friends() {
    return friendsReply({QJsonObject{{"username", "veli"}, {"online", true}},
                         QJsonObject{{"username", "ayse"}, {"online", true}},
                         QJsonObject{{"username", "Burak"}, {"online", true}},
                         QJsonObject{{"username", "irem"}, {"online", false}},
                         QJsonObject{{"username", "deniz"}}});
}

// A missing item is passed over without a word, and the shot that follows is still taken. The
// position is worked out after settling, since layout may move the item until then.
void click(WorkspaceFixture &w, const QString &name, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem *item = w.item(name);
    if (!item)
        return;
    w.settle();
    QTest::mouseClick(w.app->window(), button, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

const ScreenSet panels("panels", [](const ScreenContext &screens) {
    WorkspaceFixture w;
    w.open(u"ali"_s, friends(), QJsonArray{server()});
    MediaEngineConfig config;
    config.syntheticAudio = true;
    w.state->setMediaEngine(createMediaEngine(config));
    VoiceSession *voice = w.state->voice();
    w.state->conversation()->selectServer(u"1"_s);
    // Three users in a room with a maxUsers of 3 show a full channel, before ali has joined any.
    voice->onVoiceChannelUpdate(
        QJsonObject{{"voiceChannel", "vc:6"}, {"users", QJsonArray{"Burak", "kaan", "selin"}}});
    screens.save(*w.app, u"panels-not-in-voice"_s);

    click(w, u"voiceRow:Sohbet"_s);
    settleOn([&] { return voice->inVoice() && !voice->joining(); });
    // Sent after the join has finished, to fill the room with a fixed set of members, ali
    // included.
    voice->onVoiceChannelUpdate(QJsonObject{
        {"voiceChannel", "vc:5"}, {"users", QJsonArray{"ali", "veli", "ayse", "zeynep"}}});
    // Volumes are factors: 0.0 is 0 % and 1.5 is 150 %. veli is left alone and keeps the default.
    voice->setPeerVolume(u"ayse"_s, 0.0);
    voice->setPeerVolume(u"zeynep"_s, 1.5);
    screens.save(*w.app, u"panels-in-voice"_s);

    click(w, u"micButton"_s);
    settleOn([&] { return voice->muted(); });
    screens.save(*w.app, u"panels-in-voice-muted"_s);
    // Clicks the microphone a second time to undo the mute, so the later shots start from an open
    // one.
    click(w, u"micButton"_s);

    if (QQuickItem *button = w.itemIn(u"memberRow:voice:veli"_s, u"volumeButton"_s)) {
        w.settle();
        w.app->click(button);
    }
    // Looked up afresh on each poll, because the popup may not exist until the click has opened
    // it.
    settleOn([&] {
        QObject *popup = w.find(u"volumePopup"_s);
        return popup && popup->property("opened").toBool();
    });
    screens.save(*w.app, u"panels-volume-popup"_s);
    // Closes the popup, which could otherwise cover the microphone button or take the next click.
    QTest::keyClick(w.app->window(), Qt::Key_Escape);

    click(w, u"micButton"_s, Qt::RightButton);
    settleOn([&] {
        QObject *menu = w.find(u"micMenu"_s);
        return menu && menu->property("opened").toBool();
    });
    screens.save(*w.app, u"panels-mic-menu"_s);
    QTest::keyClick(w.app->window(), Qt::Key_Escape);
});
} // namespace
