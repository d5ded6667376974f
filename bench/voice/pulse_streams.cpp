/*
 * Reads the sound server's state by running pactl and parsing its JSON. listPulseStreams() fetches
 * the names of sources and sinks by index, then the streams, and joins the two so that each stream
 * carries its device's name; if one of the lists fails, there is no result at all. The four lists
 * come from separate runs and are no single snapshot. inheritedEnvironment() stands apart from
 * this and walks up the process tree through /proc.
 */
#include "pulse_streams.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace Qt::Literals::StringLiterals;

namespace voicebench {

namespace {

constexpr int kPactlTimeoutMs = 10000;
// How far up from a stream's process its member is looked for.
constexpr int kAncestors = 4;

std::optional<QJsonArray> listJson(const QString &what) {
    const std::optional<QByteArray> text = runPactl({u"-f"_s, u"json"_s, u"list"_s, what});
    if (!text)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*text);
    if (!document.isArray())
        return std::nullopt;
    return document.array();
}

// Device names by index.
std::optional<QHash<qint64, QString>> deviceNames(const QString &what) {
    const std::optional<QJsonArray> devices = listJson(what);
    if (!devices)
        return std::nullopt;
    QHash<qint64, QString> names;
    for (const QJsonValue &device : *devices)
        names.insert(device[u"index"_s].toInteger(), device[u"name"_s].toString());
    return names;
}

// `deviceKey` is the field of a stream that holds its device's index. An index missing from
// `names`, as when the device appeared after they were listed, gives "?"; a stream without a
// process id gets pid 0.
std::optional<QList<PulseStream>> streams(const QString &what, const QString &deviceKey,
                                          const QHash<qint64, QString> &names) {
    const std::optional<QJsonArray> list = listJson(what);
    if (!list)
        return std::nullopt;
    QList<PulseStream> result;
    for (const QJsonValue &stream : *list) {
        const QJsonObject properties = stream[u"properties"_s].toObject();
        result.append({names.value(stream[deviceKey].toInteger(), u"?"_s),
                       properties.value(u"application.process.id"_s).toString().toLongLong(),
                       properties.value(u"application.name"_s).toString(),
                       stream[u"client"_s].toString().isEmpty()});
    }
    return result;
}

} // namespace

std::optional<QByteArray> runPactl(const QStringList &arguments) {
    QProcess pactl;
    pactl.start(u"pactl"_s, arguments);
    // waitForFinished() is also false when pactl could not be started, so a missing program ends
    // here too. After a timeout the destructor of QProcess kills the process.
    if (!pactl.waitForFinished(kPactlTimeoutMs) || pactl.exitStatus() != QProcess::NormalExit ||
        pactl.exitCode() != 0)
        return std::nullopt;
    return pactl.readAllStandardOutput();
}

std::optional<PulseStreams> listPulseStreams(QString *why) {
    const auto sources = deviceNames(u"sources"_s);
    const auto sinks = deviceNames(u"sinks"_s);
    if (!sources || !sinks) {
        *why = u"pactl lists no devices"_s;
        return std::nullopt;
    }
    auto captures = streams(u"source-outputs"_s, u"source"_s, *sources);
    auto playbacks = streams(u"sink-inputs"_s, u"sink"_s, *sinks);
    if (!captures || !playbacks) {
        *why = u"pactl lists no streams"_s;
        return std::nullopt;
    }
    return PulseStreams{*captures, *playbacks};
}

QByteArray inheritedEnvironment(qint64 pid, const QByteArray &name) {
    // With the equals sign, a name cannot match a longer variable that begins with it.
    const QByteArray prefix = name + '=';
    // Depth 0 is the process itself, so at most three ancestors are read. An environment that
    // cannot be opened does not end the search; the parent is tried next.
    for (int depth = 0; pid > 1 && depth < kAncestors; ++depth) {
        QFile environment(u"/proc/%1/environ"_s.arg(pid));
        if (environment.open(QIODevice::ReadOnly))
            for (const QByteArray &entry : environment.readAll().split('\0'))
                if (entry.startsWith(prefix))
                    return entry.mid(prefix.size());
        // The parent is the second field after the command, which is in parentheses.
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            break;
        const QByteArray text = stat.readAll();
        // The command may itself hold spaces and parentheses, hence the last one. "42 (my (app)) S
        // 7 42" leaves "S 7 42", whose second field is the parent, 7. A missing field gives 0,
        // which ends the loop.
        pid = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    }
    return {};
}

} // namespace voicebench
