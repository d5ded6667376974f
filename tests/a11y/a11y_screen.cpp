// Opens the client in one state on the real platform and holds it there for an assistive
// technology to look at. It prints "ready" once the state is on screen, its window active,
// its animations ended and the keyboard focus where a user finds it, then answers commands,
// one a line on its standard input, until that closes:
//   texts   prints "texts " and the texts the window draws (drawn_texts.h), one JSON line
//   next    takes the state's next step (a change a user meets, such as an error coming),
//           then prints "ready" once it has come and settled, or "failed" and the reason
// Usage: tavri-a11y-screen <state>      (without a state it lists them)
#include "a11y_states.h"
#include "drawn_texts.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// True while an animation under `root` runs that ends by itself (it has a count of loops; a
// spinner, or a bar that runs until its work is done, turns as long as the state is held).
bool animating(QObject *root) {
    for (QObject *o : root->findChildren<QObject *>())
        if (o->inherits("QQuickAbstractAnimation") && o->property("running").toBool() &&
            o->property("loops").toInt() > 0)
            return true;
    return false;
}

// Fades and transitions end, and a frame is drawn after them: every item stands where it is
// drawn and the views have made their rows.
bool settled(QQuickWindow *window, const char *state) {
    if (!QTest::qWaitFor([window] { return !animating(window); }, 10000)) {
        std::fprintf(stderr, "tavri-a11y-screen: the animations of %s never ended\n", state);
        return false;
    }
    bool drawn = false;
    const QMetaObject::Connection swapped =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&drawn] { drawn = true; });
    window->update();
    const bool done = QTest::qWaitFor([&drawn] { return drawn; }, 10000);
    QObject::disconnect(swapped);
    if (!done)
        std::fprintf(stderr, "tavri-a11y-screen: no frame was drawn\n");
    return done;
}

void answer(const QByteArray &line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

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
    if (!settled(window, entry->name))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    // Commands until the one looking closes the pipe.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    size_t step = 0;
    int status = 0;
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            application.quit();
            return;
        }
        pending.append(buffer, got);
        // A step runs the event loop while it waits; the next command waits for its answer.
        input.setEnabled(false);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "texts") {
                answer("texts " + drawnTextsJson(window));
            } else if (command == "next") {
                if (step >= entry->steps.size()) {
                    answer("failed: " + QByteArray(entry->name) + " has no more steps");
                    status = 1;
                } else if (!entry->steps[step++](state)) {
                    answer("failed: step " + QByteArray::number(step) + " of " + entry->name +
                           " never came");
                    status = 1;
                } else {
                    answer(settled(window, entry->name) ? "ready" : "failed: never settled");
                }
            } else {
                answer("failed: no command " + command);
                status = 1;
            }
        }
        input.setEnabled(true);
    });
    application.exec();
    return status;
}
