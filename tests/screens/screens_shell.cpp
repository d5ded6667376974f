/*
 * Closes the window to make the shell open its close dialog, shoots it, then toggles its
 * don't-ask-again mark and shoots it again.
 */
#include "app/window_shell_state.h"
#include "screen_registry.h"

#include <QTest>

namespace {
const ScreenSet shell("shell", [](const ScreenContext &screens) {
    AppHarness app(QUrl(QStringLiteral("http://127.0.0.1:9")));
    app.window()->close(); // the frame's close button, intercepted by the shell
    QObject *dialog = nullptr;
    // Polls for at most 200 waits of 10 ms, about two seconds, before giving up.
    for (int i = 0; i < 200 && !dialog; ++i) {
        QTest::qWait(10);
        dialog = app.find<QObject>(QStringLiteral("closeDialog"));
    }
    if (!dialog)
        qFatal("the close dialog did not open");
    screens.save(app, QStringLiteral("close-dialog"));

    for (auto *state : app.window()->findChildren<WindowShellState *>())
        if (state->closeDialogOpen())
            state->toggleDontAskAgain();
    screens.save(app, QStringLiteral("close-dialog-unmarked"));
});
} // namespace
