// Opens the client in one state on the real platform and holds it there for an assistive
// technology to look at. It prints "ready" once the state is on screen, its window active,
// its animations ended and the keyboard focus where a user finds it, then runs until its
// standard input closes.
//   tavri-a11y-screen <state>      (without a state it lists them)
#include "a11y_states.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const StateEntry *entry = nullptr;
    for (const StateEntry &candidate : screenStates())
        if (argc > 1 && std::strcmp(argv[1], candidate.name) == 0)
            entry = &candidate;
    if (!entry) {
        std::fprintf(stderr, "usage: tavri-a11y-screen <state>; states:");
        for (const StateEntry &candidate : screenStates())
            std::fprintf(stderr, " %s", candidate.name);
        std::fprintf(stderr, "\n");
        return 2;
    }

    ScreenState state;
    if (!entry->open(state)) {
        std::fprintf(stderr, "tavri-a11y-screen: the state %s never came\n", entry->name);
        return 1;
    }
    QQuickWindow *window = state.window();
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window)) {
        std::fprintf(stderr, "tavri-a11y-screen: the window never became active\n");
        return 1;
    }
    if (entry->focus && !entry->focus(state)) {
        QQuickItem *holder = window->activeFocusItem();
        std::fprintf(stderr, "tavri-a11y-screen: the focus never came where %s has it (%s)\n",
                     entry->name,
                     holder ? qPrintable(holder->objectName() + u' ' +
                                         QString::fromUtf8(holder->metaObject()->className()))
                            : "nothing has it");
        return 1;
    }
    // Fades and transitions end, and a frame is drawn after them: every item stands where it
    // is drawn and the views have made their rows.
    if (!QTest::qWaitFor([window] { return !WorkspaceFixture::animating(window); }, 10000)) {
        std::fprintf(stderr, "tavri-a11y-screen: the animations of %s never ended\n", entry->name);
        return 1;
    }
    bool drawn = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
    window->update();
    if (!QTest::qWaitFor([&drawn] { return drawn; }, 10000)) {
        std::fprintf(stderr, "tavri-a11y-screen: no frame was drawn\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Held until the one looking closes the pipe.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            application.quit();
        }
    });
    return application.exec();
}
