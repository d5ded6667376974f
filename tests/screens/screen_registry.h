#pragma once

#include "app_harness.h"

#include <QString>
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
