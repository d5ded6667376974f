#pragma once

#include <QJsonValue>
#include <QString>

// Reading the service's records.

// Text form of a JSON id: none (a null QString) stays none, a number becomes its decimal
// text, a text stays as it is.
QString asId(const QJsonValue &value);

// The text form of a JSON value as the views show it: a text as it is, a number in decimal,
// a flag as true/false; absent and null give a null QString.
QString jsonText(const QJsonValue &value);
