#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <optional>

// One HTTP exchange as the client sees it: whether a complete reply arrived at all, and
// then its status and body.
struct HttpReply {
    bool reached = false;
    int status = 0;
    QByteArray body;

    bool ok() const { return reached && status == 200; }
    // The body decoded as JSON; none when empty or not JSON.
    std::optional<QJsonDocument> json() const;
    // The body as a JSON object; none when empty, not JSON or not an object.
    std::optional<QJsonObject> object() const;
};

// The user-facing fallback texts of every request.
namespace ServiceTexts {
inline QString unreachable() {
    return QStringLiteral("Sunucuya ulaşılamadı");
}
inline QString somethingWrong() {
    return QStringLiteral("Bir şeyler ters gitti");
}
} // namespace ServiceTexts
