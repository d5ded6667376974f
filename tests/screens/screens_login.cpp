/*
 * Registers the "login" screen set, which takes its shots from one running application by setting
 * properties on its login state. The order matters: each shot starts from what the one before
 * left, so the error shot still has the name and password typed for the register shot.
 */
#include "screen_registry.h"

namespace {
const ScreenSet login("login", [](const ScreenContext &screens) {
    AppHarness app(QUrl(QStringLiteral("http://127.0.0.1:9")));
    auto *state = app.find<QObject>(QStringLiteral("loginState"));
    screens.save(app, QStringLiteral("login-login"));

    state->setProperty("username", QStringLiteral("ali"));
    state->setProperty("password", QStringLiteral("gizli-sifre"));
    state->setProperty("registerMode", true);
    screens.save(app, QStringLiteral("login-register"));

    state->setProperty("registerMode", false);
    state->setProperty("error", QStringLiteral("Kullanıcı adı ve şifre gerekli"));
    screens.save(app, QStringLiteral("login-error"));

    // Cleared first, or the busy shot would still carry the error of the shot before.
    state->setProperty("error", QString());
    state->setProperty("busy", true);
    screens.save(app, QStringLiteral("login-busy"));

    // Shown after the service ended the session, as the workspace hands over to it.
    state->setProperty("busy", false);
    state->setProperty("username", QString());
    state->setProperty("password", QString());
    app.navigator()->clearAndPush(QStringLiteral("LoginScreen"),
                                  {{QStringLiteral("sessionEnded"), true}});
    // Looks the items up again on each poll, and waits for both the message text and the end of
    // the page change.
    settleOn([&] {
        auto *error = app.find<QObject>(QStringLiteral("errorText"));
        return error && !error->property("text").toString().isEmpty() &&
               app.find<QQuickItem>(QStringLiteral("pageStack"))->property("busy") == false;
    });
    screens.save(app, QStringLiteral("login-session-ended"));
});
} // namespace
