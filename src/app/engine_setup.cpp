#include "app/engine_setup.h"

#include "settings/user_settings.h"
#include "voice/ptt/ptt_hook.h"
#include "voice/ptt/ptt_qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

void setupApplicationLook(QGuiApplication &app) {
    // The Basic style, named the way the controls library reads it when the first page that
    // uses it loads, so start-up does not load that library for this one setting.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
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

std::jthread warmUpFonts() {
    // QFontDatabase is thread-safe; the engines this thread makes stay in its own cache, but
    // the database, the family matches and the fallback lists it fills are shared.
    return std::jthread([font = QGuiApplication::font()] {
        QFont bold(font);
        bold.setBold(true);
        for (const QFont &face : {font, bold})
            QFontMetrics(face).horizontalAdvance(QStringLiteral("Tavri Chat"));
    });
}

void setupEngine(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

void setupPushToTalk(UserSettings &settings) {
    ptt::usePlatformKeyWatcher();
    ptt::setPttKeyCodeSource([keys = QPointer<UserSettings>(&settings)]() -> std::optional<int> {
        return keys ? keys->pttKeyCode() : std::nullopt;
    });
}
