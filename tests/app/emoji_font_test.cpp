// Which face draws each character of a message with the application's font as the client sets
// it up, on this machine's real fonts: every emoji in colour, from the colour emoji face, in
// one message with text around it, the way the message view lays it out and as a Qt Quick Text
// draws it; letters, digits and punctuation from a text face, never from the emoji face.
#include "app/engine_setup.h"
#include "test_skip.h"

#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QTextLayout>
#include <QtTest>

namespace {
// Drawn in this grey, a monochrome glyph has only grey pixels.
const QColor ink(128, 128, 128);

// Pixels of `image` that are neither grey nor transparent.
int colouredPixels(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(qUnpremultiply(image.pixel(x, y)));
            if (c.alpha() < 96)
                continue;
            const int spread =
                std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 48)
                ++count;
        }
    return count;
}

struct Piece {
    QString text;
    QStringList families; // of the faces that draw it
    int coloured = 0;     // pixels in colour where they are drawn
};

// One line of `text` in the application's font, large enough for the colours to show; for each
// of `pieces` (parts of the text), the faces its glyphs come from and how much colour they put
// on the page.
QList<Piece> layOut(const QString &text, const QStringList &pieces) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(48);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(4000);
    layout.endLayout();
    const QSize size = layout.boundingRect().size().toSize() + QSize(8, 8);

    QList<Piece> found;
    int from = 0;
    for (const QString &piece : pieces) {
        const int at = text.indexOf(piece, from);
        Piece p{piece, {}, 0};
        if (at < 0) { // not in the text: drawn by no face
            found << p;
            continue;
        }
        from = at + piece.size();
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(ink);
        for (const QGlyphRun &run : layout.glyphRuns(at, piece.size())) {
            if (run.glyphIndexes().isEmpty())
                continue;
            p.families << run.rawFont().familyName();
            painter.drawGlyphRun(QPointF(4, 4), run);
        }
        painter.end();
        p.coloured = colouredPixels(image);
        found << p;
    }
    return found;
}

const QStringList emojiFaces{QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")};

QString describe(const Piece &p) {
    return QStringLiteral("\"%1\" comes from %2 with %3 pixels in colour")
        .arg(p.text, p.families.join(QStringLiteral(", ")))
        .arg(p.coloured);
}

// A message with emoji that text faces carry as outlines (DejaVu Sans has U+1F600, U+2764,
// U+2615, U+26A1) and emoji that only the colour face has.
const QString message =
    QString::fromUtf8("Selam 😀 ve 🎉, saat 21:30 ❤️ ☕ ⚡ 👍 🚀!");
const QStringList emoji = {QString::fromUtf8("😀"), QString::fromUtf8("🎉"), QString::fromUtf8("❤"),
                           QString::fromUtf8("☕"), QString::fromUtf8("⚡"), QString::fromUtf8("👍"),
                           QString::fromUtf8("🚀")};
const QStringList text = {QStringLiteral("Selam"), QStringLiteral("ve"),    QStringLiteral(","),
                          QStringLiteral("saat"),  QStringLiteral("21:30"), QStringLiteral("!")};
} // namespace

class EmojiFontTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupApplicationLook(*qGuiApp); }

    void everyEmojiIsDrawnInColourFromTheEmojiFace() {
        for (const Piece &p : layOut(message, emoji)) {
            QVERIFY2(!p.families.isEmpty(), qPrintable(describe(p)));
            for (const QString &family : p.families)
                QVERIFY2(emojiFaces.contains(family), qPrintable(describe(p)));
            QVERIFY2(p.coloured > 20, qPrintable(describe(p)));
        }
    }

    void textIsDrawnFromATextFace() {
        for (const Piece &p : layOut(message, text)) {
            QVERIFY2(!p.families.isEmpty(), qPrintable(describe(p)));
            for (const QString &family : p.families)
                QVERIFY2(!emojiFaces.contains(family), qPrintable(describe(p)));
            QCOMPARE(p.coloured, 0);
        }
    }

    // A Qt Quick Text, as the message view's, with nothing but the application's font: both
    // emoji of the message "😀 🎉" come out in colour, each in its half of the line.
    void aQuickTextDrawsEveryEmojiInColour() {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Text { color: '#808080'; font.pixelSize: 32; "
                          "textFormat: Text.PlainText }",
                          QUrl());
        QQuickWindow window;
        window.resize(240, 80);
        window.setColor(Qt::black);
        std::unique_ptr<QQuickItem> label(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(label, qPrintable(component.errorString()));
        label->setProperty("text", QString::fromUtf8("😀 🎉"));
        label->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shot = window.grabWindow();
        const int width = int(label->width() * shot.devicePixelRatio());
        const int height = int(label->height() * shot.devicePixelRatio());
        QVERIFY(width > 0 && height > 0);
        const int first = colouredPixels(shot.copy(0, 0, width / 2, height));
        const int second = colouredPixels(shot.copy(width / 2, 0, width - width / 2, height));
        QVERIFY2(first > 20, qPrintable(QStringLiteral("😀: %1 pixels in colour").arg(first)));
        QVERIFY2(second > 20, qPrintable(QStringLiteral("🎉: %1 pixels in colour").arg(second)));
    }
};

TAVRI_TEST_MAIN(EmojiFontTest)
#include "emoji_font_test.moc"
