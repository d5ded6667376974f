// X keysyms to Windows virtual-key codes: a key saved on one machine is the same key on another.

#include "platform/keys/x11_key_map.h"

#include <QTest>

#include <X11/keysym.h>

// Checks the mapping as a pure function, one row per keysym, so neither an X server nor a keyboard
// is involved.
class X11KeyMapTest : public QObject {
    Q_OBJECT

private slots:
    void keysyms_data() {
        // QtTest matches column types exactly, so the type named here, the value streamed into the
        // row and the QFETCH must all be qulonglong; that is why the unsigned long keysyms are
        // converted below.
        QTest::addColumn<qulonglong>("keysym");
        QTest::addColumn<int>("virtualKey"); // -1: no virtual key

        // Several keysyms may share one code. Both cases of a letter give the capital's code (a
        // and A are 65), a keypad key gives the same code with and without Num Lock (KP_0 and
        // KP_Insert are 96), KP_Enter gives Return's 13, and ISO_Level3_Shift counts as the right
        // Alt, 165. Function keys run on from F1, so F13 is 112 + 12 = 124. The rows with -1 pin
        // down what must stay unmapped: dead keys, shifted symbols such as exclam, letters outside
        // A to Z, and the empty keysyms.
        const QList<std::tuple<const char *, unsigned long, int>> rows{
            {"a", XK_a, 65},
            {"z", XK_z, 90},
            {"A", XK_A, 65},
            {"Z", XK_Z, 90},
            {"0", XK_0, 48},
            {"9", XK_9, 57},
            {"F1", XK_F1, 112},
            {"F12", XK_F12, 123},
            {"F13", XK_F13, 124},
            {"KP_0", XK_KP_0, 96},
            {"KP_9", XK_KP_9, 105},
            {"KP_Insert", XK_KP_Insert, 96},
            {"KP_End", XK_KP_End, 97},
            {"KP_Down", XK_KP_Down, 98},
            {"KP_Next", XK_KP_Next, 99},
            {"KP_Left", XK_KP_Left, 100},
            {"KP_Begin", XK_KP_Begin, 101},
            {"KP_Right", XK_KP_Right, 102},
            {"KP_Home", XK_KP_Home, 103},
            {"KP_Up", XK_KP_Up, 104},
            {"KP_Prior", XK_KP_Prior, 105},
            {"KP_Multiply", XK_KP_Multiply, 106},
            {"KP_Add", XK_KP_Add, 107},
            {"KP_Subtract", XK_KP_Subtract, 109},
            {"KP_Decimal", XK_KP_Decimal, 110},
            {"KP_Delete", XK_KP_Delete, 110},
            {"KP_Divide", XK_KP_Divide, 111},
            {"KP_Enter", XK_KP_Enter, 13},
            {"BackSpace", XK_BackSpace, 8},
            {"Tab", XK_Tab, 9},
            {"Return", XK_Return, 13},
            {"Pause", XK_Pause, 19},
            {"Caps_Lock", XK_Caps_Lock, 20},
            {"Escape", XK_Escape, 27},
            {"space", XK_space, 32},
            {"Prior", XK_Prior, 33},
            {"Next", XK_Next, 34},
            {"End", XK_End, 35},
            {"Home", XK_Home, 36},
            {"Left", XK_Left, 37},
            {"Up", XK_Up, 38},
            {"Right", XK_Right, 39},
            {"Down", XK_Down, 40},
            {"Insert", XK_Insert, 45},
            {"Delete", XK_Delete, 46},
            {"Super_L", XK_Super_L, 91},
            {"Super_R", XK_Super_R, 92},
            {"Shift_L", XK_Shift_L, 160},
            {"Shift_R", XK_Shift_R, 161},
            {"Control_L", XK_Control_L, 162},
            {"Control_R", XK_Control_R, 163},
            {"Alt_L", XK_Alt_L, 164},
            {"Alt_R", XK_Alt_R, 165},
            {"ISO_Level3_Shift", XK_ISO_Level3_Shift, 165},
            {"semicolon", XK_semicolon, 186},
            {"equal", XK_equal, 187},
            {"comma", XK_comma, 188},
            {"minus", XK_minus, 189},
            {"period", XK_period, 190},
            {"slash", XK_slash, 191},
            {"grave", XK_grave, 192},
            {"bracketleft", XK_bracketleft, 219},
            {"backslash", XK_backslash, 220},
            {"bracketright", XK_bracketright, 221},
            {"apostrophe", XK_apostrophe, 222},
            {"NoSymbol", 0, -1},
            {"dead_acute", XK_dead_acute, -1},
            {"Mode_switch", XK_Mode_switch, -1},
            {"exclam", XK_exclam, -1},
            {"odiaeresis", XK_odiaeresis, -1},
            {"VoidSymbol", XK_VoidSymbol, -1},
        };
        // The keysym's name becomes the row's name, so a failure report shows which key is wrong.
        for (const auto &[name, keysym, virtualKey] : rows)
            QTest::newRow(name) << qulonglong(keysym) << virtualKey;
    }

    void keysyms() {
        QFETCH(qulonglong, keysym);
        QFETCH(int, virtualKey);
        const auto mapped = keys::virtualKeyOfKeysym(keysym);
        // An empty result is turned into -1, a value outside the virtual-key codes, so mapped and
        // unmapped rows share one comparison.
        QCOMPARE(mapped.value_or(-1), virtualKey);
    }
};

// The mapping needs no event loop, so the test runs without an application object.
QTEST_APPLESS_MAIN(X11KeyMapTest)
#include "x11_key_map_test.moc"
