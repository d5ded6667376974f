/*
 * Reduces the environment and the display's answer to one backend. choose() touches no global
 * state: it runs down a list of checks in which the first match wins, so their order is the
 * precedence. apply() feeds it the live values and calls into Qt only for software.
 */
#include "platform/render/quick_backend.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quickbackend {

Choice choose(const QProcessEnvironment &env, const std::optional<DisplayFacts> &display) {
    const QString forced = env.value(QStringLiteral("TAVRI_QUICK_BACKEND")).trimmed().toLower();
    if (forced == QLatin1String("software"))
        return Choice::Software;
    if (forced == QLatin1String("platform"))
        return Choice::Platform;
    if (!env.value(QStringLiteral("QT_QUICK_BACKEND")).isEmpty() ||
        !env.value(QStringLiteral("QSG_RHI_BACKEND")).isEmpty())
        return Choice::Platform; // Qt takes the user's word
    const QString alwaysSoftware = env.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"));
    // Set to 1, true or yes this selects software; empty, 0, false and FALSE leave the question to
    // the checks below.
    if (!alwaysSoftware.isEmpty() && alwaysSoftware != QLatin1String("0") &&
        alwaysSoftware.toLower() != QLatin1String("false"))
        return Choice::Software;
    const QString gallium = env.value(QStringLiteral("GALLIUM_DRIVER")).toLower();
    if (gallium == QLatin1String("llvmpipe") || gallium == QLatin1String("softpipe"))
        return Choice::Software;
    if (!display)
        return Choice::Platform;
    // One extension is enough. An empty list is not the same as nullopt: it means an X server that
    // offers none of them, and falls through to software.
    for (const char *direct : {"DRI3", "DRI2", "NV-GLX"})
        if (display->extensions.contains(QLatin1String(direct)))
            return Choice::Platform;
    return Choice::Software;
}

Choice apply() {
    const Choice choice = choose(QProcessEnvironment::systemEnvironment(), queryDisplay());
    if (choice == Choice::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

} // namespace quickbackend
