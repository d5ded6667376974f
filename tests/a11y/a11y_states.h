#pragma once

#include "../workspace/workspace_fixture.h"
#include "platform/media/media_engine.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// What one state of the client holds while an assistive technology looks at it: the
// application with its scripted service, and the engine the voice or settings views use.
struct ScreenState {
    // Declared first, so it goes last: the views that were given it go before it.
    std::unique_ptr<MediaEngine> engine;
    WorkspaceFixture workspace;
    std::unique_ptr<AppHarness> app; // the login page and the close dialog have no workspace

    QQuickWindow *window() const {
        return app ? app->window() : workspace.app ? workspace.app->window() : nullptr;
    }
};

// One state: its name, how it is reached, and where the keyboard focus is once its window is
// active (nothing: where the views put it). Each returns false when that never came (the
// program then fails rather than show something else).
struct StateEntry {
    const char *name;
    std::function<bool(ScreenState &)> open;
    std::function<bool(ScreenState &)> focus = nullptr;
};

const std::vector<StateEntry> &screenStates();
