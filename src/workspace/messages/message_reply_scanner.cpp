/*
 * Reads an array of message records in one pass over the reply's bytes and appends each record to
 * the store as cells. Each reading method starts at `_p`, leaves it just past what it read, and
 * returns false for whatever it does not take. A false result travels straight up to read(), which
 * answers Unsure, so no method has to put `_p` back. Kept fields are gathered in `_fields` until
 * the record's closing brace, then written out together. Views into the reply are held throughout,
 * so its bytes must stay unchanged during the scan.
 */
#include "workspace/messages/message_reply_scanner.h"

#include "workspace/messages/message_cells.h"

#include <array>
#include <optional>
#include <unordered_map>

namespace {
// The kept fields, in the order of a record's cells, then the two shared ones.
enum Field { Id, Timestamp, CreatedAt, Message, Username, Channel, FieldCount };

// The names stand in the order of Field, since the index found is the result. FieldCount stands
// for a name that is not kept.
Field fieldNamed(std::string_view key) {
    static constexpr std::array<std::string_view, FieldCount> names{
        "id", "timestamp", "created_at", "message", "username", "channel"};
    for (int f = 0; f < FieldCount; ++f)
        if (names[size_t(f)] == key)
            return Field(f);
    return FieldCount;
}

// One scalar as read: its token as written (for sharing values by their spelling) and,
// for a text, its UTF-8 bytes.
struct Scalar {
    enum Kind { Missing, Null, False, True, Integer, Text } kind = Missing;
    qint64 integer = 0;
    // Points into the reply. A text's token includes its quotes, which keeps the text "1" apart
    // from the number 1 when values are shared.
    std::string_view token;
    // Points into the reply or, after escapes, into this object's own `decoded`. It lasts until
    // the next text is read into the same Scalar, and a copied Scalar would still point into the
    // first one.
    std::string_view utf8;
    std::string decoded; // a text's bytes when it had escapes
};

// Reads as the JSON parser (QJsonDocument) does, byte for byte, only the subset it takes.
class FastReader {
public:
    FastReader(const QByteArray &json, MessageStore &out)
        : _p(json.constData()), _end(json.constData() + json.size()), _out(out) {}

    ReplyScan read() {
        // An empty or blank reply ends here as NotAnArray.
        space();
        if (_p == _end || *_p != '[')
            // A byte order mark may still open an array; anything else never does.
            return _p != _end && static_cast<unsigned char>(*_p) == 0xEF ? ReplyScan::Unsure
                                                                         : ReplyScan::NotAnArray;
        ++_p;
        if (!space())
            return ReplyScan::Unsure;
        if (*_p == ']') {
            ++_p;
        } else {
            for (;;) {
                // Elements that are not objects are checked but add nothing to the store.
                if (!(*_p == '{' ? record() : skipValue(1)) || !space())
                    return ReplyScan::Unsure;
                if (*_p == ']') {
                    ++_p;
                    break;
                }
                if (*_p != ',')
                    return ReplyScan::Unsure;
                ++_p;
                if (!space())
                    return ReplyScan::Unsure;
            }
        }
        space();
        // Anything but white space after the closing bracket makes the whole reply Unsure, even
        // though its records have been appended by then.
        return _p == _end ? ReplyScan::Records : ReplyScan::Unsure;
    }

private:
    // Skips white space; false at the end of the input.
    bool space() {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
        return _p < _end;
    }

    // One UTF-8 sequence starting at a byte >= 0x80, as strictly as the parser checks it.
    bool utf8Sequence() {
        const auto *u = reinterpret_cast<const unsigned char *>(_p);
        const unsigned char b = u[0];
        int n;
        char32_t c;
        // Bytes 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only begin an
        // overlong one.
        if (b < 0xC2)
            return false;
        if (b < 0xE0)
            n = 2, c = b & 0x1F;
        else if (b < 0xF0)
            n = 3, c = b & 0x0F;
        else if (b < 0xF5)
            n = 4, c = b & 0x07;
        else
            return false;
        if (_end - _p < n)
            return false;
        for (int i = 1; i < n; ++i) {
            if ((u[i] & 0xC0) != 0x80)
                return false;
            // Each further byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29, which
            // is U+00E9.
            c = c << 6 | (u[i] & 0x3F);
        }
        static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past the Unicode range. E0 80 80 gives 0,
        // below the 0x800 that three bytes must reach; ED A0 80 gives the surrogate 0xD800.
        if (c < least[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            return false;
        _p += n;
        return true;
    }

    int hex4() {
        if (_end - _p < 4)
            return -1;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *_p++;
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= h - '0';
            else if (h >= 'a' && h <= 'f')
                v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F')
                v |= h - 'A' + 10;
            else
                return -1;
        }
        return v;
    }

    // The caller has joined surrogate pairs already. U+20AC takes the three-byte branch and is
    // written as E2 82 AC.
    static void appendCodePoint(std::string &out, char32_t c) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | c >> 18));
            out.push_back(char(0x80 | (c >> 12 & 0x3F)));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }

    // A text at the opening quote. Escapes other than the standard ones, and escaped
    // surrogates that do not pair, are left to the parser.
    bool text(Scalar &s) {
        const char *open = _p++;
        const char *start = _p;
        while (_p < _end && *_p != '"' && *_p != '\\') {
            if (static_cast<unsigned char>(*_p) < 0x80)
                ++_p;
            else if (!utf8Sequence())
                return false;
        }
        if (_p == _end)
            return false;
        // A text without escapes is used where it stands in the reply, with no copy. The view of
        // its content is taken before `_p` moves past the closing quote.
        if (*_p == '"') {
            s.utf8 = std::string_view(start, size_t(_p - start));
            s.token = std::string_view(open, size_t(++_p - open));
            return true;
        }
        // From the first escape on the text has to be rebuilt, beginning with the plain part
        // already passed.
        s.decoded.assign(start, size_t(_p - start));
        while (_p < _end && *_p != '"') {
            if (*_p != '\\') {
                const char *from = _p;
                if (static_cast<unsigned char>(*_p) < 0x80)
                    ++_p;
                else if (!utf8Sequence())
                    return false;
                s.decoded.append(from, size_t(_p - from));
                continue;
            }
            // Steps over the backslash; an input that ends here has no escape to read.
            if (++_p == _end)
                return false;
            const char e = *_p++;
            static constexpr std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
            // The two strings run in parallel: "n" is at index 5 of `from`, and index 5 of `to` is
            // the line feed.
            if (const size_t i = from.find(e); i != std::string_view::npos && e != 'u') {
                s.decoded.push_back(to[i]);
                continue;
            }
            if (e != 'u')
                return false;
            int c = hex4();
            // A low surrogate cannot come first.
            if (c < 0 || (c >= 0xDC00 && c <= 0xDFFF))
                return false;
            if (c >= 0xD800 && c <= 0xDBFF) {
                if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                    return false;
                _p += 2;
                const int low = hex4();
                // Also catches the -1 of a failed hex4.
                if (low < 0xDC00 || low > 0xDFFF)
                    return false;
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
            appendCodePoint(s.decoded, char32_t(c));
        }
        if (_p == _end)
            return false;
        // Set once the text is complete, because `decoded` may move its storage while it grows.
        s.utf8 = s.decoded;
        s.token = std::string_view(open, size_t(++_p - open));
        return true;
    }

    // A number: whole ones of up to 18 digits are read; with `fraction` a decimal fraction
    // is passed over too. Exponents and longer numbers are left to the parser.
    bool number(Scalar &s, bool fraction) {
        const char *start = _p;
        const bool negative = *_p == '-';
        _p += negative;
        const char *first = _p;
        if (_p == _end || *_p < '0' || *_p > '9')
            return false;
        quint64 v = 0; // exact while it has at most 18 digits
        // A leading zero stands alone. In "012" reading stops after the 0, and the caller then
        // fails on the 1, where it needs a comma or a closing bracket.
        if (*_p == '0')
            ++_p;
        else
            while (_p < _end && *_p >= '0' && *_p <= '9')
                v = v * 10 + quint64(*_p++ - '0');
        // Eighteen digits stay below 2^63, so the value fits qint64 with either sign. A number
        // inside an array cannot end the input, so reaching the end is a failure too.
        if (_p - first > 18 || _p == _end || *_p == 'e' || *_p == 'E')
            return false;
        if (*_p == '.') {
            // A kept field with a fraction goes to the parser. For a skipped value the fraction is
            // passed over and `integer` holds the whole part alone, which nothing reads.
            if (!fraction)
                return false;
            const char *digits = ++_p;
            while (_p < _end && *_p >= '0' && *_p <= '9')
                ++_p;
            if (_p == digits || _p - digits > 18 || _p == _end || *_p == 'e' || *_p == 'E')
                return false;
        }
        s.kind = Scalar::Integer;
        s.integer = negative ? -qint64(v) : qint64(v);
        s.token = std::string_view(start, size_t(_p - start));
        return true;
    }

    // Compares the given letters and no more; in "truex" the caller fails on the x.
    bool word(std::string_view w) {
        if (size_t(_end - _p) < w.size() || std::string_view(_p, w.size()) != w)
            return false;
        _p += w.size();
        return true;
    }

    bool scalar(Scalar &s, bool fraction) {
        const char *start = _p;
        bool ok;
        switch (*_p) {
        case '"':
            // The kind is set before the token is checked. That does no harm, since a failure
            // abandons the whole reply and the scalar is not used.
            s.kind = Scalar::Text;
            return text(s);
        case 't':
            s.kind = Scalar::True, ok = word("true");
            break;
        case 'f':
            s.kind = Scalar::False, ok = word("false");
            break;
        case 'n':
            s.kind = Scalar::Null, ok = word("null");
            break;
        default:
            // Any other first character comes here too, and number() refuses it unless it is a
            // digit or a minus sign before one.
            return number(s, fraction);
        }
        s.token = std::string_view(start, size_t(_p - start));
        return ok;
    }

    // Passes over any value, checking it as the parser would.
    bool skipValue(int depth) {
        if (*_p != '{' && *_p != '[')
            return scalar(_skipped, true);
        // Bounds the recursion. Elements of the outer array are at depth 1 and field values at 2,
        // so deeper nesting than 64 makes the reply Unsure.
        if (depth > 64)
            return false;
        const char close = *_p == '{' ? '}' : ']';
        ++_p;
        if (!space())
            return false;
        if (*_p == close) {
            ++_p;
            return true;
        }
        for (;;) {
            if (close == '}') {
                // The name is read into `_skipped` just to check it; the value that follows
                // overwrites it.
                if (*_p != '"' || !text(_skipped) || !space() || *_p != ':')
                    return false;
                ++_p;
                if (!space())
                    return false;
            }
            if (!skipValue(depth + 1) || !space())
                return false;
            if (*_p == close) {
                ++_p;
                return true;
            }
            if (*_p != ',')
                return false;
            // A comma must be followed by another member: in "[1,]" the bracket reaches number()
            // as a value and is refused.
            ++_p;
            if (!space())
                return false;
        }
    }

    quint32 shared(const Scalar &s) {
        if (s.kind == Scalar::Missing) {
            // An absent field has no token to look up, so its key is kept apart.
            if (!_missing)
                _missing = _out.intern(QJsonValue(QJsonValue::Undefined));
            return *_missing;
        }
        const auto known = _shared.find(s.token);
        if (known != _shared.end())
            return known->second;
        const quint32 key = _out.intern(valueOf(s));
        _shared.emplace(s.token, key);
        return key;
    }

    static QJsonValue valueOf(const Scalar &s) {
        switch (s.kind) {
        case Scalar::Null:
            return QJsonValue(QJsonValue::Null);
        case Scalar::False:
            return false;
        case Scalar::True:
            return true;
        case Scalar::Integer:
            return s.integer;
        case Scalar::Text:
            return QString::fromUtf8(s.utf8.data(), qsizetype(s.utf8.size()));
        default:
            return QJsonValue(QJsonValue::Undefined);
        }
    }

    // Writes one cell for any kind. A missing field gets its own Absent cell, so a record has the
    // same number of cells whatever it lacks.
    static void put(std::string &out, const Scalar &s, bool stamp) {
        using namespace MessageCells;
        switch (s.kind) {
        case Scalar::Missing:
            return putTag(out, Absent);
        case Scalar::Null:
            return putTag(out, MessageCells::Null);
        case Scalar::False:
            return putTag(out, MessageCells::False);
        case Scalar::True:
            return putTag(out, MessageCells::True);
        case Scalar::Integer:
            return putInteger(out, s.integer);
        case Scalar::Text:
            return putUtf8(out, s.utf8, stamp);
        }
    }

    // A record at its opening brace.
    bool record() {
        // Resetting the kind is enough, as the other members are read only after a scalar has set
        // them again.
        for (Scalar &f : _fields)
            f.kind = Scalar::Missing;
        ++_p;
        if (!space())
            return false;
        if (*_p != '}') {
            for (;;) {
                // Names with escapes could spell a kept field: left to the parser.
                if (*_p != '"' || !text(_key) || _key.utf8.data() == _key.decoded.data() ||
                    !space() || *_p != ':')
                    return false;
                ++_p;
                if (!space())
                    return false;
                // Matched by exact bytes, so "ID" is not "id" and is skipped like any unknown
                // name.
                const Field f = fieldNamed(_key.utf8);
                if (f == FieldCount) {
                    if (!skipValue(2))
                        return false;
                } else if (_fields[f].kind != Scalar::Missing || *_p == '{' || *_p == '[' ||
                           !scalar(_fields[f], false)) {
                    // Reached when a kept field occurs twice, holds an object or array, or has a
                    // value scalar() does not take. A first value of null counts as an occurrence,
                    // since its kind is no longer Missing.
                    return false;
                }
                if (!space())
                    return false;
                if (*_p == '}')
                    break;
                if (*_p != ',')
                    return false;
                ++_p;
                if (!space())
                    return false;
            }
        }
        ++_p;
        _cells.clear();
        // The cells carry no names, so their order is what tells them apart: it follows the first
        // four entries of Field, and any reader of the cells depends on it.
        put(_cells, _fields[Id], false);
        put(_cells, _fields[Timestamp], true);
        put(_cells, _fields[CreatedAt], true);
        put(_cells, _fields[Message], false);
        const Scalar &id = _fields[Id];
        // Author and channel go in as shared keys, outside the cells. The id is passed as a value
        // besides its cell, and a null id is passed as Undefined like an absent one, though its
        // cell still says null.
        _out.appendCells(shared(_fields[Username]), shared(_fields[Channel]), _cells,
                         id.kind == Scalar::Missing || id.kind == Scalar::Null
                             ? QJsonValue(QJsonValue::Undefined)
                             : valueOf(id));
        return true;
    }

    const char *_p;
    const char *_end;
    MessageStore &_out;
    std::array<Scalar, FieldCount> _fields;
    Scalar _key, _skipped;
    std::string _cells;
    // Shared values by their token, for the tokens seen so far.
    std::unordered_map<std::string_view, quint32> _shared;
    std::optional<quint32> _missing;
};
} // namespace

// On Unsure `out` may already hold the records read up to that point; the caller has to discard
// them.
ReplyScan scanMessageReply(const QByteArray &json, MessageStore &out) {
    return FastReader(json, out).read();
}
