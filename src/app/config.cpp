/*
 * Reads the two addresses afresh on each call, environment first and built-in default second; the
 * version is fixed at build time.
 */
#include "app/config.h"

#include <QtGlobal>

namespace {
QString setting(const char *name, const char *fallback) {
    // A variable set to an empty value still counts as set and replaces the default.
    if (qEnvironmentVariableIsSet(name))
        return qEnvironmentVariable(name);
    return QString::fromUtf8(fallback);
}
} // namespace

QUrl Config::serviceUrl() {
    return QUrl(setting("TAVRI_SERVICE_URL", TAVRI_DEFAULT_SERVICE_URL));
}

QString Config::stunServer() {
    return setting("TAVRI_STUN_SERVER", TAVRI_DEFAULT_STUN_SERVER);
}

QString Config::appVersion() {
    return QStringLiteral(TAVRI_VERSION);
}
