#include "app_harness.h"

#include "app/config.h"
#include "app/engine_setup.h"

#include <QGuiApplication>
#include <QTest>

AppHarness::AppHarness(QUrl serviceUrl, Size size)
    : pushToTalk(keys::PttHook::Backend{[this](keys::PttHook &) { return keyWatcherHandle; },
                                        [](std::intptr_t) {}}),
      services(&storage, &windowFacility, &pushToTalk,
               {std::move(serviceUrl), Config::stunServer(), Config::appVersion()}) {
    static bool lookReady = false;
    if (!lookReady) {
        setupApplicationLook(*qGuiApp);
        lookReady = true;
    }
    QCoro::waitFor(windowFacility.setPreventClose(true));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    setupEngine(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TavriChat/TavriChatApp.qml")));
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().value(0));
    if (!m_window)
        qFatal("the application root did not load");
    windowFacility.attach(m_window);
    if (size == Size::Fixed) {
        m_window->setMinimumSize({0, 0});
        m_window->resize(1280, 800);
    }
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qFatal("the window was never exposed");
}

AppHarness::~AppHarness() {
    // Detached first, because resetting the engine destroys the window.
    windowFacility.attach(nullptr);
    m_engine.reset();
}

void AppHarness::click(QQuickItem *item) {
    Q_ASSERT(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

void AppHarness::type(QQuickItem *field, const QString &text) {
    Q_ASSERT(field);
    field->forceActiveFocus();
    field->setProperty("text", QString());
    // Keys go out as Latin-1, so text outside that range cannot be typed this way.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

QString AppHarness::currentPage() const {
    auto *shell = qobject_cast<QQuickItem *>(services.navigator()->currentItem());
    return shell ? shell->property("page").toString() : QString();
}
