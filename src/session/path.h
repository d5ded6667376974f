#pragma once

#include <QString>

// Percent-encodes one path segment (an id or a channel key): characters allowed in a
// segment stay as they are, ":" among them; "|" becomes %7C, "/" %2F, a blank %20, and
// anything beyond ASCII its UTF-8 bytes.
QString pathSegment(const QString &value);

// Encodes a value for the query part of a URL ("&", "=", "+" and "#" are encoded).
QString queryValue(const QString &value);
