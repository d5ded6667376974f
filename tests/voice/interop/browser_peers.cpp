/*
 * Runs a Node child process and turns the JSON lines it prints into tables, keyed by page name,
 * that the tests query. start() launches the process and waits for its ready event. open(),
 * openOnDevices() and join() write one command line to its stdin and return at once, so a caller
 * learns the outcome by giving waitFor() a condition over the query methods. The tables are filled
 * by handle(), reached from the process's output signal through readLines(), which needs a running
 * event loop; waitFor() provides it. stop() ends the process and empties the tables, so nothing
 * carries over to the next start().
 */
#include "browser_peers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <sys/prctl.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int readyTimeoutMs = 60000;
// Can apply twice in stop(), to the voluntary exit and again after the kill, so stop() may block
// for up to 40 s.
constexpr int quitTimeoutMs = 20000;

// A non-empty variable wins over the directory compiled in: TAVRI_SOURCE_DIR=/src gives
// /src/tests/voice/interop.
QString interopDir() {
    const QString root = qEnvironmentVariable("TAVRI_SOURCE_DIR");
    if (!root.isEmpty())
        return QDir(root).filePath(u"tests/voice/interop"_s);
    return QStringLiteral(TAVRI_INTEROP_DIR);
}

QString chromiumPath() {
    const QString chosen = qEnvironmentVariable("TAVRI_CHROMIUM");
    return chosen.isEmpty() ? u"/usr/bin/chromium"_s : chosen;
}

} // namespace

BrowserPeers::BrowserPeers() = default;

BrowserPeers::~BrowserPeers() {
    stop();
}

// Reports the first thing missing. start() does not repeat these checks, so call this before it.
QString BrowserPeers::unavailableReason() {
    if (QStandardPaths::findExecutable(u"node"_s).isEmpty())
        return u"node is not installed"_s;
    if (!QFileInfo(chromiumPath()).isExecutable())
        return u"no Chromium at %1 (apt-get install chromium)"_s.arg(chromiumPath());
    const QDir dir(interopDir());
    for (const QString &module : {u"playwright-core"_s, u"socket.io-client"_s})
        if (!QFileInfo::exists(dir.filePath(u"node_modules/"_s + module)))
            return u"%1 is missing; run npm ci in %2"_s.arg(module, dir.path());
    return {};
}

// Stopping first makes a second start() begin with empty tables. After a false result the process
// may still be running; stop() or the destructor ends it.
bool BrowserPeers::start(const QUrl &service, Audio audio) {
    stop();
    m_process = std::make_unique<QProcess>();
    // Stdout carries the events, so the driver's stderr goes straight to the test's own stderr and
    // never reaches the JSON parser.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
    QStringList arguments{QDir(interopDir()).filePath(u"driver.js"_s), u"--service"_s,
                          service.toString(QUrl::RemoveUserInfo), u"--chromium"_s, chromiumPath()};
    // The modifier runs in the child before node is executed, and the setting survives that step.
    // Linux sends the signal when the thread that started the child ends, so the thread calling
    // start() has to outlive the driver.
    if (audio == Audio::Real) {
        arguments << u"--real-audio"_s;
        // The driver, and with it the browsers, go with this process even when it is killed.
        m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    }
    m_process->start(QStandardPaths::findExecutable(u"node"_s), arguments);
    return waitFor([this] { return m_ready; }, readyTimeoutMs);
}

void BrowserPeers::stop() {
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // A closed stdin makes the driver close the browser and exit.
        send({{u"cmd"_s, u"quit"_s}});
        // The channel closes once pending data is written, so the quit line still goes out first.
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(quitTimeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(quitTimeoutMs);
        }
    }
    m_process.reset();
    // Emptied after the process is gone, because the waits above can still deliver events into
    // these tables.
    m_ready = false;
    m_connected.clear();
    m_existing.clear();
    m_offered.clear();
    m_tones.clear();
    m_states.clear();
    m_microphones.clear();
    m_errors.clear();
}

void BrowserPeers::open(const QString &name, const QString &token, int toneHz) {
    send({{u"cmd"_s, u"open"_s}, {u"name"_s, name}, {u"token"_s, token}, {u"toneHz"_s, toneHz}});
}

void BrowserPeers::openOnDevices(const QString &name, const QString &token, const QString &source,
                                 const QString &sink) {
    send({{u"cmd"_s, u"open"_s},
          {u"name"_s, name},
          {u"token"_s, token},
          {u"source"_s, source},
          {u"sink"_s, sink}});
}

// Answers the whole event object of the latest report, its "event" and "name" fields included.
std::optional<QJsonObject> BrowserPeers::microphone(const QString &name) const {
    if (!m_microphones.contains(name))
        return std::nullopt;
    return m_microphones.value(name);
}

void BrowserPeers::join(const QString &name, const QString &voiceChannel) {
    send({{u"cmd"_s, u"join"_s}, {u"name"_s, name}, {u"voiceChannel"_s, voiceChannel}});
}

// An empty list is an answer too: the first member to join finds nobody there.
std::optional<QStringList> BrowserPeers::existingAt(const QString &name) const {
    if (!m_existing.contains(name))
        return std::nullopt;
    return m_existing.value(name);
}

std::optional<bool> BrowserPeers::offered(const QString &name, const QString &other) const {
    const auto page = m_offered.constFind(name);
    if (page == m_offered.cend() || !page->contains(other))
        return std::nullopt;
    return page->value(other);
}

// An unknown page, an unknown pair and a reported silence all come out as none.
std::optional<int> BrowserPeers::toneHeard(const QString &name, const QString &other) const {
    return m_tones.value(name).value(other);
}

// Goes by m_states, so a pair appears once its connection was reported, for example "web1a <-
// ses1: new, silence". Sorting is needed because hash order is arbitrary.
QString BrowserPeers::describe() const {
    QStringList lines;
    for (auto page = m_states.cbegin(); page != m_states.cend(); ++page)
        for (auto other = page->cbegin(); other != page->cend(); ++other) {
            const std::optional<int> hz = toneHeard(page.key(), other.key());
            lines << u"%1 <- %2: %3, %4"_s.arg(page.key(), other.key(), other.value(),
                                               hz ? u"%1 Hz"_s.arg(*hz) : u"silence"_s);
        }
    lines.sort();
    return lines.join(u"; "_s);
}

// The condition is tested first on each pass, so one that already holds succeeds even with an
// expired deadline or an ended driver. qWait() runs the event loop, without which no event would
// arrive.
bool BrowserPeers::waitFor(const std::function<bool()> &done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired() || !m_process || m_process->state() == QProcess::NotRunning)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// A command is dropped silently unless the process is running. Compact JSON contains no raw line
// break, so the newline marks its end.
void BrowserPeers::send(const QJsonObject &command) {
    if (m_process && m_process->state() == QProcess::Running)
        m_process->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void BrowserPeers::readLines() {
    // Output can arrive cut in the middle of a line; the incomplete rest stays buffered until the
    // next signal.
    while (m_process && m_process->canReadLine()) {
        const QByteArray line = m_process->readLine().trimmed();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            m_errors << u"driver wrote: "_s + QString::fromUtf8(line);
            continue;
        }
        handle(document.object());
    }
}

// An event of an unknown kind is ignored.
void BrowserPeers::handle(const QJsonObject &event) {
    const QString kind = event.value(u"event"_s).toString();
    const QString name = event.value(u"name"_s).toString();
    if (kind == u"ready"_s) {
        m_ready = true;
    } else if (kind == u"connected"_s) {
        m_connected.insert(name);
    } else if (kind == u"joined"_s) {
        QStringList existing;
        for (const QJsonValue &user : event.value(u"existing"_s).toArray())
            existing << user.toString();
        m_existing.insert(name, existing);
    } else if (kind == u"peer"_s) {
        const QString other = event.value(u"with"_s).toString();
        // A new connection replaces what was known of the pair. Dropping the tone keeps a reading
        // from the previous connection from counting for this one.
        m_offered[name].insert(other, event.value(u"offer"_s).toBool());
        m_states[name].insert(other, u"new"_s);
        m_tones[name].remove(other);
    } else if (kind == u"state"_s) {
        m_states[name].insert(event.value(u"with"_s).toString(),
                              event.value(u"state"_s).toString());
    } else if (kind == u"hears"_s) {
        const QJsonValue hz = event.value(u"hz"_s);
        // A reading that is not a number is stored as none and overwrites the last tone, so a
        // member that falls silent stops being heard.
        m_tones[name].insert(event.value(u"from"_s).toString(),
                             hz.isDouble() ? std::optional<int>(hz.toInt()) : std::nullopt);
    } else if (kind == u"microphone"_s) {
        m_microphones.insert(name, event);
    } else if (kind == u"error"_s) {
        m_errors << u"%1 %2: %3"_s.arg(name, event.value(u"what"_s).toString(),
                                       event.value(u"message"_s).toString());
    }
}
