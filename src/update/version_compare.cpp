/*
 * Turns both version texts into lists of numbers and lets the first differing position decide.
 */
#include "update/version_compare.h"

#include <QList>
#include <algorithm>

namespace {
QList<qint64> versionNumbers(const QString &text) {
    const QString trimmed = text.trimmed();
    // Without a "+" indexOf gives -1, and left(-1) returns the whole text.
    const QString version = trimmed.left(trimmed.indexOf(QLatin1Char('+')));
    QList<qint64> numbers;
    for (const auto &piece : version.split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : piece)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        // Keeps a 0 for an unreadable piece, so later pieces hold their positions.
        numbers << (ok ? number : 0);
    }
    return numbers;
}
} // namespace

// "1.10.0" is newer than "1.9.3" because 10 exceeds 9; "1.2" and "1.2.0" are equal, giving false.
bool isNewerVersion(const QString &candidate, const QString &current) {
    const QList<qint64> a = versionNumbers(candidate);
    const QList<qint64> b = versionNumbers(current);
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x > y;
    }
    return false;
}
