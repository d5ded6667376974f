/*
 * Supplies the replies on which the reading tests compare the byte scan with the JSON parser. The
 * fixed cases say whether the scan must settle a reply itself or leave it as unsure; they hold no
 * expected records, because the test gets those by parsing the same bytes. The seeds are
 * well-formed replies that the random test damages with one to three single-byte edits, taking new
 * bytes from the alphabet.
 */
#include "message_history_cases.h"

// Each reply read as the parser reads it; `scanned`: read straight from its bytes rather
// than handed to the parser (the service's replies must be, for speed).
QList<MessageReplyCase> messageReplyCases() {
    QList<MessageReplyCase> cases;
    // The bytes are copied up to the first zero byte, so a temporary may be passed as json. The
    // name is kept as a bare pointer and has to be a literal.
    const auto row = [&](const char *name, const char *json, bool scanned) {
        cases.append({name, QByteArray(json), scanned});
    };
    row("service reply",
        R"([{"id":1,"channel":"ch:10","username":"ali","message":"selam",)"
        R"("timestamp":"2024-05-10T17:05:00.123Z"},{"id":2,"channel":"ch:10",)"
        R"("username":"veli","message":"naber","timestamp":"2024-05-10T17:06:00Z"}])",
        true);
    row("white space", " \t\r\n[ { \"username\" : \"a\" , \"message\" : \"b\" } ] \n", true);
    row("empty array", "[]", true);
    row("standard escapes", R"([{"message":"\"\\\/\b\f\n\r\t \u00e7\u011f \ud83d\ude00"}])", true);
    // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    row("Turkish and four-byte UTF-8",
        "[{\"username\":\"ay\xC5\x9F"
        "e\",\"message\":\"\xF0\x9F\x98\x80\"}]",
        true);
    row("raw control character",
        "[{\"message\":\"a\x01"
        "b\"}]",
        true);
    row("numbers and literals",
        R"([{"id":-0,"username":42,"message":true,"timestamp":null,"created_at":7},)"
        R"({"id":123456789012345678,"username":false,"message":null}])",
        true);
    row("unknown fields of any kind",
        R"([{"username":"a","extra":{"x":[1,2.5,{"y":"\u0041"}],"z":null},"n":-0.25}])", true);
    row("elements that are not records", R"([1,"x",null,[{"username":"a"}],{"message":"m"}])",
        true);
    row("time forms",
        R"([{"timestamp":"2024-01-31T23:59:00Z"},{"timestamp":"2024-12-31T21:47:59.999Z"},{"timestamp":"2024-01-31T23:59:00"},)"
        R"({"timestamp":"2024-01-31T23:59:00.5Z"},{"timestamp":"2024-01-31T23:59:00+03:00"},)"
        R"({"timestamp":"2024-13-40T25:61:00Z"},{"timestamp":"7:5"},{"created_at":"2024-01-31T)"
        R"(23:59:00.000Z"},{"timestamp":null,"created_at":"2024-01-31T23:59:00Z"}])",
        true);
    // Left to the parser, read all the same.
    row("unpaired escaped surrogate", R"([{"message":"a\ud800b","username":"\udc00"}])", false);
    row("lenient escape", R"([{"message":"\x\'"}])", false);
    // A fraction matters here because the field is kept; the 2.5 and -0.25 in unknown fields above
    // do not stop the scan.
    row("whole number written with a fraction", R"([{"id":1.0,"message":1.5}])", false);
    row("exponent", R"([{"id":1e3}])", false);
    // One digit more than the 18-digit id above, which the scan still takes, though this value
    // would also fit in 64 bits.
    row("19 digits", R"([{"id":1234567890123456789}])", false);
    row("beyond 64 bits", R"([{"id":123456789012345678901234567890}])", false);
    row("nested value in a kept field", R"([{"message":{"a":1},"username":["x"]}])", false);
    row("repeated field, the last wins", R"([{"message":"a","message":"b"}])", false);
    row("field name with an escape", R"([{"user\u006eame":"a"}])", false);
    row("byte order mark", "\xEF\xBB\xBF[{\"message\":\"a\"}]", false);
    row("deep nesting",
        (QByteArray("[{\"x\":") + QByteArray(100, '[') + QByteArray(100, ']') + "}]").constData(),
        false);
    // Not an array of records: nothing to show.
    row("object", R"({"message":"a"})", true);
    // Scanned is true for these as well: finding that a reply is not an array is a definite
    // answer, not an unsure one.
    row("empty", "", true);
    row("text", "merhaba", true);
    // From here on the reply starts like an array and breaks later, so the scan gives up and the
    // parser is the one to reject it.
    row("trailing comma", R"([{"message":"a"},])", false);
    row("garbage after the array", R"([{"message":"a"}] x)", false);
    row("unterminated", R"([{"message":"a"})", false);
    row("invalid UTF-8", "[{\"message\":\"\xC3\x28\"}]", false);
    row("overlong UTF-8", "[{\"message\":\"\xC0\xAF\"}]", false);
    row("overlong three-byte UTF-8", "[{\"message\":\"\xE0\x80\xAF\"}]", false);
    row("beyond U+10FFFF", "[{\"message\":\"\xF4\x90\x80\x80\"}]", false);
    row("encoded surrogate", "[{\"message\":\"\xED\xA0\x80\"}]", false);
    row("leading zero", R"([{"id":01}])", false);
    row("number at the end", "[1", false);
    return cases;
}

QList<QByteArray> messageReplySeeds() {
    return {
        R"([{"id":1,"channel":"ch:1","username":"ali","message":"a \"b\" \u00e7","timestamp":)"
        R"("2024-05-10T17:05:43.123Z"},{"id":2,"username":"veli","message":"x","n":[1,{"k":)"
        R"(-2.5}],"created_at":"2024-05-10T17:05:00Z"}])",
        "[{\"username\":\"ay\xC5\x9F"
        "e\",\"message\":\"\xF0\x9F\x98\x80 \\ud83d\\ude00\","
        "\"id\":-12,\"timestamp\":null},true,[],\"s\"]",
    };
}

// Mixes JSON punctuation, digits and the letters of true, false and null with a control byte and
// pieces of UTF-8 sequences, so an edit can break the structure, a literal or the encoding.
QByteArray messageReplyAlphabet() {
    return "{}[]\",:\\/0123456789-+.eEtrufalsnu \t\n\x01\xC3\xA7\xE2\x80"
           "\xFF\xED\xA0";
}
