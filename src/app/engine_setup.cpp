#include "app/engine_setup.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickStyle>

void setupApplicationLook(QGuiApplication &app) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Segoe UI where the system has it; elsewhere the closest sans-serif faces we know of.
    const QStringList families{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                               QStringLiteral("DejaVu Sans")};
    QFont font(families.first());
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(14);
    app.setFont(font);
}

void setupEngine(QQmlEngine &engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}
