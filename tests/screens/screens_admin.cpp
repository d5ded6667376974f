// The admin panel: empty, fetching, with used and unused entries, and with its error line.
#include "screen_registry.h"
#include "stub_http_server.h"

#include <QTest>

namespace {
// Constructing this object registers the set before main() runs; the function itself is called
// later, if the set is wanted.
const ScreenSet admin("admin", [](const ScreenContext &screens) {
    StubHttpServer stub;
    AppHarness app(stub.url());
    app.navigator()->push(QStringLiteral("AdminPanelScreen"));
    settleOn([&] { return app.currentPage() == QStringLiteral("AdminPanelScreen"); });
    settleOn([&] { return app.item(QStringLiteral("adminKeyField")) != nullptr; });
    screens.save(app, QStringLiteral("admin-empty"));

    // Queued before the click that asks for it, and held back until releaseHeld(), so that the
    // loading state lasts long enough to be shot. The entry for deniz leaves out "used", to show
    // how a missing field is drawn.
    stub.enqueue({200,
                  R"([{"username":"ayse","used":true},{"username":"burak","used":false},)"
                  R"({"username":"Cem","used":true},{"username":"deniz"}])",
                  "application/json", true});
    app.type(app.item(QStringLiteral("adminKeyField")), QStringLiteral("gizli-anahtar"));
    app.type(app.item(QStringLiteral("adminNameField")), QStringLiteral("zeynep"));
    app.click(app.item(QStringLiteral("adminFetch")));
    QObject *state = app.find<QObject>(QStringLiteral("adminState"));
    settleOn([&] { return state->property("loading").toBool(); });
    screens.save(app, QStringLiteral("admin-loading"));

    stub.releaseHeld();
    settleOn([&] { return !state->property("loading").toBool(); });
    screens.save(app, QStringLiteral("admin-list"));

    // The list from the first fetch is already loaded, so this shot shows a failure that follows a
    // success.
    stub.enqueue(403, R"({"hata":"Yönetici anahtarı geçersiz"})");
    app.click(app.item(QStringLiteral("adminFetch")));
    settleOn([&] { return !state->property("message").toString().isEmpty(); });
    screens.save(app, QStringLiteral("admin-error"));
});
} // namespace
