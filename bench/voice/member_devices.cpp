/*
 * Asks the sound server for its capture and playback streams, finds an owner for each, and
 * compares what each member uses with what it was assigned. The `owner` lambda serves both passes:
 * the first goes member by member over the devices, the second looks for streams that nobody
 * claims. A failed listing returns its reason at once and leaves `routes` untouched.
 */
#include "member_devices.h"

#include "pulse_streams.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

QString checkMemberDevices(const QList<MemberDevices> &members, QString *routes) {
    QString why;
    const std::optional<PulseStreams> streams = listPulseStreams(&why);
    if (!streams)
        return why;
    // Whose a stream is: our members by process, the browsers by the member their
    // processes were started for, the benchmark's recorder and clicks by their names, and
    // the server's own (of its modules) as such.
    const auto owner = [&](const PulseStream &stream) -> QString {
        // Tested before the processes, so a module's stream counts as the server's whatever its
        // pid.
        if (stream.ofModule)
            return u"server"_s;
        for (const MemberDevices &member : members) {
            if (member.pid > 0 ? member.pid == stream.pid
                               : inheritedEnvironment(stream.pid, kBrowserMemberVariable) ==
                                     member.name.toUtf8())
                return member.name;
        }
        // An empty owner marks a stranger, which the last loop reports.
        return stream.application.startsWith(u"bench "_s) ? u"bench"_s : QString();
    };
    QStringList problems, lines;
    for (const MemberDevices &member : members) {
        QStringList captures, playbacks;
        for (const PulseStream &stream : streams->captures)
            if (owner(stream) == member.name)
                captures << stream.device;
        for (const PulseStream &stream : streams->playbacks)
            if (owner(stream) == member.name)
                playbacks << stream.device;
        captures.removeDuplicates();
        playbacks.removeDuplicates();
        // The list must be exactly the one expected device: a member with no stream gives an empty
        // list and fails, while two streams on the same device pass, duplicates having been
        // removed.
        if (captures != QStringList{member.microphone} || playbacks != QStringList{member.speaker})
            problems << u"%1 captures [%2], plays on [%3]"_s.arg(
                member.name, captures.join(u", "_s), playbacks.join(u", "_s));
        else
            lines << u"%1 %2 -> %3"_s.arg(member.name, member.microphone, member.speaker);
    }
    for (const auto *list : {&streams->captures, &streams->playbacks})
        for (const PulseStream &stream : *list)
            if (owner(stream).isEmpty())
                problems << u"a stream of process %1 (%2) on %3"_s.arg(stream.pid)
                                .arg(stream.application, stream.device);
    *routes = lines.join(u", "_s);
    return problems.join(u"; "_s);
}

} // namespace voicebench
