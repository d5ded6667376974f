#include "app/engine_setup.h"

#include "settings/user_settings.h"
#include "voice/ptt/ptt_hook.h"
#include "voice/ptt/ptt_qt.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>

void setupApplicationLook(QGuiApplication &app) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Segoe UI where the system has it; elsewhere the closest sans-serif faces we know of.
    // Emoji come from the system's colour emoji face.
    const QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                               QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Emoji"),
                               QStringLiteral("Noto Color Emoji")};
    QFont font(families.first());
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    app.setFont(font);
}

void setupEngine(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void setupPushToTalk(UserSettings &settings) {
    ptt::usePlatformKeyWatcher();
    ptt::setPttKeyCodeSource([keys = QPointer<UserSettings>(&settings)]() -> std::optional<int> {
        return keys ? keys->pttKeyCode : std::nullopt;
    });
}
