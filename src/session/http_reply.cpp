/*
 * Parses the body anew on each call without looking at reached or status; object() builds on
 * json() and also rejects a top-level array.
 */
#include "session/http_reply.h"

std::optional<QJsonDocument> HttpReply::json() const {
    if (body.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

std::optional<QJsonObject> HttpReply::object() const {
    auto doc = json();
    if (!doc || !doc->isObject())
        return std::nullopt;
    return doc->object();
}
