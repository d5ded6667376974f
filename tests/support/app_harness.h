#pragma once

#include "app/app_services.h"
#include "memory_storage.h"
#include "platform/quick_window_facility.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

// The application root loaded as in the real process, with an in-memory secure storage and
// a chosen service address, shown on the offscreen platform.
class AppHarness {
public:
    // Fixed: 1280 by 800 whatever the screen, as every view test and shot expects. AsOpened:
    // the size the application chose for the screen.
    enum class Size { Fixed, AsOpened };
    explicit AppHarness(QUrl serviceUrl, Size size = Size::Fixed);
    ~AppHarness();

    QQuickWindow *window() const { return m_window; }
    Navigator *navigator() { return services.navigator(); }
    // The first object of that name in the current page (or anywhere in the window).
    template <typename T = QObject> T *find(const QString &name) const {
        return m_window->findChild<T *>(name);
    }
    QQuickItem *item(const QString &name) const { return find<QQuickItem>(name); }
    // A real mouse click in the middle of the item.
    void click(QQuickItem *item);
    // Types into a text field as a user would: focus, select all, type.
    void type(QQuickItem *field, const QString &text);
    // The name of the page the navigator shows ("LoginScreen", "HomeScreen").
    QString currentPage() const;

    MemoryStorage storage;
    QuickWindowFacility windowFacility;
    // What the test key watcher returns when the hook installs it: 0 is a failure (no global
    // key events on this system).
    std::intptr_t keyWatcherHandle = 1;
    PushToTalk pushToTalk;
    AppServices services;

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
};
