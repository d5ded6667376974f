// The X server's direct rendering extensions, asked over the application's own connection.
#include "platform/render/quick_backend.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace quickbackend {

std::optional<DisplayFacts> queryDisplay() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    // All three questions go out before the first answer is read: one round trip.
    const char *const names[] = {"DRI3", "DRI2", "NV-GLX"};
    std::vector<xcb_query_extension_cookie_t> cookies;
    for (const char *name : names)
        cookies.push_back(xcb_query_extension(connection, std::strlen(name), name));
    DisplayFacts facts;
    for (size_t i = 0; i < cookies.size(); ++i) {
        xcb_query_extension_reply_t *reply =
            xcb_query_extension_reply(connection, cookies[i], nullptr);
        if (reply && reply->present)
            facts.extensions.append(QLatin1String(names[i]));
        std::free(reply);
    }
    return facts;
}

} // namespace quickbackend
