// The push-to-talk hook as the client runs it on Windows: the project's key watcher (low-level
// keyboard and mouse hooks) feeding keys::PttHook, whose tasks run on this thread's message loop.
// Commands come on standard input, one a line; what happens goes to standard output:
//   install          installs the hook          -> "installed 1" (0 when Windows refused)
//   key N            N is the push-to-talk key  -> "key N"
//   capture          waits for the next key     -> "capturing", later "captured N"
//   remove           removes the hook           -> "removed"
//   sync             answers once every task queued before it has run -> "synced"
//   quit             ends the program
// Every event the watcher reports:  "seen down|up|other N"
// Every edge told to the callback:  "edge down|up T" (T: microseconds, when the microphone
//                                   switch was set)

#include "platform/keys/key_watcher.h"
#include "platform/keys/ptt_hook.h"
#include "wine_io.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr UINT taskMessage = WM_APP + 1;
constexpr UINT commandMessage = WM_APP + 2;

DWORD mainThread = 0;

const char *nameOf(keys::KeyTransition transition) {
    switch (transition) {
    case keys::KeyTransition::Down:
        return "down";
    case keys::KeyTransition::Up:
        return "up";
    case keys::KeyTransition::Other:
        break;
    }
    return "other";
}

void tracingSink(void *hook, keys::KeyTransition transition, int virtualKey) {
    wine_io::say("seen %s %d", nameOf(transition), virtualKey);
    keys::PttHook::sink(hook, transition, virtualKey);
}

// Reads standard input and hands each line to the message loop.
DWORD WINAPI readCommands(void *) {
    std::string line;
    char byte = 0;
    DWORD read = 0;
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(input, &byte, 1, &read, nullptr) && read == 1) {
        if (byte == '\r')
            continue;
        if (byte != '\n') {
            line.push_back(byte);
            continue;
        }
        auto command = std::make_unique<std::string>(std::move(line));
        line.clear();
        if (PostThreadMessageW(mainThread, commandMessage, 0,
                               reinterpret_cast<LPARAM>(command.get())))
            command.release();
    }
    auto quit = std::make_unique<std::string>("quit");
    if (PostThreadMessageW(mainThread, commandMessage, 0, reinterpret_cast<LPARAM>(quit.get())))
        quit.release();
    return 0;
}

struct Driver {
    std::optional<int> keyCode;
    bool microphoneEnabled = false;
    keys::PttHook hook{
        {[](keys::PttHook &self) { return keys::installKeyWatcher(&tracingSink, &self); },
         [](std::intptr_t handle) { keys::removeKeyWatcher(handle); }},
        [](std::function<void()> task) {
            auto queued = std::make_unique<std::function<void()>>(std::move(task));
            if (PostThreadMessageW(mainThread, taskMessage, 0,
                                   reinterpret_cast<LPARAM>(queued.get())))
                queued.release();
        }};

    Driver() {
        hook.setKeyCodeSource([this] { return keyCode; });
    }

    // False once the program should end.
    bool run(const std::string &command) {
        if (command == "install") {
            hook.installPttHook([this](bool down) {
                microphoneEnabled = down;
                wine_io::say("edge %s %lld", down ? "down" : "up", wine_io::microseconds());
            });
            wine_io::say("installed %d", hook.hook() != 0 ? 1 : 0);
        } else if (command.rfind("key ", 0) == 0) {
            keyCode = std::atoi(command.c_str() + 4);
            wine_io::say("key %d", *keyCode);
        } else if (command == "capture") {
            hook.setCaptureCallback(
                [](int virtualKey) { wine_io::say("captured %d", virtualKey); });
            wine_io::say("capturing");
        } else if (command == "remove") {
            hook.removePttHook();
            wine_io::say("removed");
        } else if (command == "sync") {
            wine_io::say("synced");
        } else if (command == "quit") {
            return false;
        } else {
            wine_io::say("unknown %s", command.c_str());
        }
        return true;
    }
};

} // namespace

int main() {
    mainThread = GetCurrentThreadId();
    MSG message;
    // The thread's message queue exists once it has asked for a message.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    Driver driver;
    const HANDLE reader = CreateThread(nullptr, 0, readCommands, nullptr, 0, nullptr);
    if (!reader)
        return 2;
    CloseHandle(reader);
    wine_io::say("ready");
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == taskMessage) {
            std::unique_ptr<std::function<void()>> task(
                reinterpret_cast<std::function<void()> *>(message.lParam));
            (*task)();
        } else if (message.message == commandMessage) {
            std::unique_ptr<std::string> command(reinterpret_cast<std::string *>(message.lParam));
            if (!driver.run(*command))
                break;
        } else {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    driver.hook.removePttHook();
    return 0;
}
