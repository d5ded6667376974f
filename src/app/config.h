#pragma once

#include <QString>
#include <QUrl>

// Build-time configuration, each overridable by an environment variable of the same name
// (tests run the service on random ports).
namespace Config {
QUrl serviceUrl();    // TAVRI_SERVICE_URL
QString stunServer(); // TAVRI_STUN_SERVER; empty means host candidates only
QString appVersion(); // the version stamped into this build
} // namespace Config
