#pragma once

#include <QString>

// Whether `candidate` is a strictly newer version than `current`. Each text is trimmed, cut
// at its first "+", split at ".", and each piece read as the decimal number of its digits
// (a piece without digits, or too large for 64 bits, counts as 0); the lists are compared
// number by number, a missing number counting as 0.
bool isNewerVersion(const QString &candidate, const QString &current);
