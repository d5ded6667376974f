#pragma once

#include "app_harness.h"

#include <QString>
#include <QTest>
#include <functional>
#include <vector>

// Each screens_*.cpp file registers the screens it renders; the tool runs them all (or the
// ones named on its command line) and writes <screen>-<state>.png files.
struct ScreenContext {
    QString outDir;
    // Waits for animations to settle, grabs the window and writes <name>.png.
    void save(AppHarness &app, const QString &name) const;
};

struct ScreenSet {
    using Render = std::function<void(const ScreenContext &)>;
    ScreenSet(const char *name, Render render);
    static std::vector<std::pair<QString, Render>> &all();
};

// Waits for the state a shot shows; a state that never comes is said, and the shot is taken
// all the same.
template <typename Condition> void settleOn(Condition condition) {
    if (!QTest::qWaitFor(condition, 10000))
        qWarning("screens: a state did not come in time; this shot may be wrong");
}
