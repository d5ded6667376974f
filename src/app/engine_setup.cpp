#include "app/engine_setup.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QQmlEngine>
#include <algorithm>

namespace {
// Segoe UI where the system has it; elsewhere the closest sans-serif faces we know of.
const QStringList textFamilies{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                               QStringLiteral("DejaVu Sans")};
// The system's colour emoji face: Windows', then the one Linux systems have.
const QStringList emojiFamilies{QStringLiteral("Segoe UI Emoji"),
                                QStringLiteral("Noto Color Emoji")};

// Qt takes each character from the first face of the list that has it. The first text face the
// system has leads, the emoji faces come next and the other text faces last: a later text face
// may draw some emoji as monochrome outlines (DejaVu Sans has U+1F600 and U+2764), and an
// emoji face must not lead, for it would take the digits and the spaces too. With none of the
// text faces, the system's sans-serif face leads and its fallbacks bring the emoji face.
QStringList applicationFontFamilies() {
    const auto lead =
        std::find_if(textFamilies.cbegin(), textFamilies.cend(),
                     [](const QString &family) { return QFontDatabase::hasFamily(family); });
    if (lead == textFamilies.cend())
        return textFamilies;
    QStringList families{*lead};
    families += emojiFamilies;
    for (const QString &family : textFamilies)
        if (family != *lead)
            families << family;
    return families;
}
} // namespace

void setupApplicationLook(QGuiApplication &app) {
    // The Basic style, named the way the controls library reads it when the first page that
    // uses it loads, so start-up does not load that library for this one setting.
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic");
    const QStringList families = applicationFontFamilies();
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
