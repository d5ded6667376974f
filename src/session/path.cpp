/*
 * Percent-encoding yields pure ASCII, so fromLatin1() loses nothing; the functions differ in the
 * characters they exempt.
 */
#include "session/path.h"

#include <QUrl>

QString pathSegment(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$&'()*+,;=:@")));
}

QString queryValue(const QString &value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
