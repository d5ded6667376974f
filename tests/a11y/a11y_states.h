#pragma once

#include "../workspace/workspace_fixture.h"
#include "platform/media/media_engine.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// What one state of the client holds while an assistive technology looks at it: the
// application with its scripted service, and the engine the voice or settings views use.
struct ScreenState {
    // Declared first, so they go last: the views that were given them go before them.
    std::unique_ptr<MediaEngine> engine;
    std::vector<std::unique_ptr<QObject>> services; // scripted services the views talk to
    WorkspaceFixture workspace;
    std::unique_ptr<AppHarness> app; // the login page and the close dialog have no workspace

    QQuickWindow *window() const {
        return app ? app->window() : workspace.app ? workspace.app->window() : nullptr;
    }
};

// One state: its name, how it is reached, where the keyboard focus is once its window is
// active (nothing: where the views put it), and the changes it then goes through one by one
// when asked (an error line coming, a toast, a page scrolled on). Each returns false when
// that never came (the program then fails rather than show something else).
using StateStep = std::function<bool(ScreenState &)>;
struct StateEntry {
    const char *name;
    std::function<bool(ScreenState &)> open;
    std::function<bool(ScreenState &)> focus = nullptr;
    std::vector<StateStep> steps = {};
};

const std::vector<StateEntry> &screenStates();
// The states whose messages come and go while they are looked at (a11y_changes.cpp).
std::vector<StateEntry> changingStates();
