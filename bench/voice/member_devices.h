#pragma once

// Checks, on the sound server, that every member captures its own microphone and plays on
// its own speaker, and that no other stream runs than the members' and the benchmark's own.
#include <QByteArray>
#include <QList>
#include <QString>

namespace voicebench {

struct MemberDevices {
    QString name;
    qint64 pid = 0;     // a process of ours; 0 for a browser member
    QString microphone; // the source it must capture
    QString speaker;    // the sink it must play on
};

// A browser member's processes carry its name in this variable of their environment.
inline const QByteArray kBrowserMemberVariable = "TAVRI_BROWSER_MEMBER";

// Empty when every member's streams are where they should be, with a line of routes in
// `routes`; otherwise what is wrong.
QString checkMemberDevices(const QList<MemberDevices> &members, QString *routes);

} // namespace voicebench
