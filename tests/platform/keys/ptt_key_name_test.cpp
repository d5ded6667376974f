// Display names of push-to-talk keys, as the settings screen shows them.

#include "platform/keys/ptt_key_name.h"

#include <QTest>

// Checks the text that pttKeyName gives for an optional Windows virtual-key code, in Turkish where
// the key has a Turkish name. The table joins single names, ranges computed from a base code, and
// codes that must fall back to "Tuş" with the number. One test function turns each row into an
// optional and compares the result.
class PttKeyNameTest : public QObject {
    Q_OBJECT

private slots:
    void names_data() {
        QTest::addColumn<QVariant>("code"); // invalid for no key
        QTest::addColumn<QString>("name");

        QTest::newRow("none") << QVariant() << QStringLiteral("Atanmadı");
        const QList<std::pair<int, QString>> named{
            {5, QStringLiteral("Fare 4")},      {6, QStringLiteral("Fare 5")},
            {8, QStringLiteral("Backspace")},   {9, QStringLiteral("Tab")},
            {13, QStringLiteral("Enter")},      {19, QStringLiteral("Pause")},
            {20, QStringLiteral("Caps Lock")},  {27, QStringLiteral("Esc")},
            {32, QStringLiteral("Boşluk")},     {33, QStringLiteral("Page Up")},
            {34, QStringLiteral("Page Down")},  {35, QStringLiteral("End")},
            {36, QStringLiteral("Home")},       {37, QStringLiteral("Sol Ok")},
            {38, QStringLiteral("Yukarı Ok")},  {39, QStringLiteral("Sağ Ok")},
            {40, QStringLiteral("Aşağı Ok")},   {45, QStringLiteral("Insert")},
            {46, QStringLiteral("Delete")},     {91, QStringLiteral("Sol Win")},
            {92, QStringLiteral("Sağ Win")},    {160, QStringLiteral("Sol Shift")},
            {161, QStringLiteral("Sağ Shift")}, {162, QStringLiteral("Sol Ctrl")},
            {163, QStringLiteral("Sağ Ctrl")},  {164, QStringLiteral("Sol Alt")},
            {165, QStringLiteral("Sağ Alt")},   {186, QStringLiteral(";")},
            {187, QStringLiteral("=")},         {188, QStringLiteral(",")},
            {189, QStringLiteral("-")},         {190, QStringLiteral(".")},
            {191, QStringLiteral("/")},         {192, QStringLiteral("`")},
            {219, QStringLiteral("[")},         {220, QStringLiteral("\\")},
            {221, QStringLiteral("]")},         {222, QStringLiteral("'")},
        };
        for (const auto &[code, name] : named)
            QTest::addRow("%d", code) << QVariant(code) << name;
        // The keypad digits start at 96, so n = 3 gives code 99 and "Num 3".
        for (int n = 0; n <= 9; ++n)
            QTest::addRow("%d", 96 + n) << QVariant(96 + n) << QStringLiteral("Num %1").arg(n);
        // Here n starts at 1, so the base is 111: F1 is 112 and F12 is 123.
        for (int n = 1; n <= 12; ++n)
            QTest::addRow("%d", 111 + n) << QVariant(111 + n) << QStringLiteral("F%1").arg(n);
        // Digits and letters are checked at both ends of their ranges, 48 to 57 and 65 to 90.
        QTest::newRow("48") << QVariant(48) << QStringLiteral("0");
        QTest::newRow("57") << QVariant(57) << QStringLiteral("9");
        QTest::newRow("65") << QVariant(65) << QStringLiteral("A");
        QTest::newRow("90") << QVariant(90) << QStringLiteral("Z");
        // Many of these sit just outside a named range: 47 and 58 around the digits, 64 before A,
        // 95 and 106 around the keypad digits, 124 after F12. 256 and -1 don't fit in a byte and
        // must still give a name.
        for (int code :
             {0, 1, 2, 3, 4, 7, 47, 58, 64, 93, 95, 106, 124, 166, 193, 223, 255, 256, -1})
            QTest::addRow("%d", code) << QVariant(code) << QStringLiteral("Tuş %1").arg(code);
    }

    void names() {
        QFETCH(QVariant, code);
        QFETCH(QString, name);
        // An invalid variant means no key, which differs from code 0: the first shows "Atanmadı",
        // the second "Tuş 0".
        const auto key = code.isValid() ? std::optional<int>(code.toInt()) : std::nullopt;
        // fromStdString decodes UTF-8, so names such as "Boşluk" match only if pttKeyName returns
        // UTF-8.
        QCOMPARE(QString::fromStdString(keys::pttKeyName(key)), name);
    }
};

QTEST_APPLESS_MAIN(PttKeyNameTest)
#include "ptt_key_name_test.moc"
