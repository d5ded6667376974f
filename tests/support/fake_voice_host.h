#pragma once

#include "fake_media.h"
#include "settings/user_settings.h"
#include "voice/voice_host.h"

#include <QJsonDocument>

// The workspace as the voice session sees it: events and toasts go to the engine's log, so
// one list shows the order of everything.
struct FakeHost : VoiceHost {
    fakemedia::Engine engine;
    UserSettings settings;
    QList<std::pair<QString, QJsonObject>> events;
    QStringList toasts;
    bool shown = true;
    int saves = 0; // edits of the settings, each of which the workspace saves
    std::optional<QString> menuChoice;
    QList<MediaDeviceInfo> menuShown;

    FakeHost() {
        QObject::connect(&settings, &UserSettings::edited, [this] { ++saves; });
    }

    void emitVoiceEvent(const QString &event, const QJsonObject &payload) override {
        events.append({event, payload});
        QString line = QStringLiteral("emit ") + event;
        if (event == QStringLiteral("webrtc_signal"))
            line += QStringLiteral(" ") +
                    payload[QStringLiteral("signal")][QStringLiteral("type")].toString() +
                    QStringLiteral(" ") + payload[QStringLiteral("targetUsername")].toString();
        else if (event == QStringLiteral("join_voice"))
            line += QStringLiteral(" ") + payload[QStringLiteral("voiceChannel")].toString();
        engine.log->add(line);
    }
    void voiceToast(const QString &text, bool ok) override {
        toasts << (ok ? QStringLiteral("ok: ") : QStringLiteral("fail: ")) + text;
    }
    bool workspaceShown() const override { return shown; }
    MediaEngine *mediaEngine() override { return &engine; }
    UserSettings *userSettings() override { return &settings; }
    QCoro::Task<std::optional<QString>> chooseMicrophone(QPointF, QList<MediaDeviceInfo> mics,
                                                         QString) override {
        menuShown = mics;
        co_return menuChoice;
    }

    qsizetype count(const QString &event) const {
        qsizetype n = 0;
        for (const auto &e : events)
            n += e.first == event;
        return n;
    }
};
