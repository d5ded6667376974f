/*
 * Runs server.js under node as a child process and talks to it over HTTP. start() launches it,
 * reads the address from its first output line and keeps that in m_url, against which post()
 * resolves paths, so a successful start() has to come before the account and channel helpers.
 * Waiting is done by polling while the event loop runs, on the caller's thread. The token from
 * createUser() is what createTextChannel() takes.
 */
#include "reference_service.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <signal.h>
#include <sys/prctl.h>

namespace {

constexpr int startTimeoutMs = 30000;
constexpr int requestTimeoutMs = 30000;
const QString password = QStringLiteral("secret-pass-1");

// An unset or empty TAVRI_SOURCE_DIR falls back to the path fixed at build time.
QString serviceDir() {
    QString root = qEnvironmentVariable("TAVRI_SOURCE_DIR");
    if (root.isEmpty())
        root = QStringLiteral(TAVRI_SOURCE_DIR_FALLBACK);
    return QDir(root).filePath(QStringLiteral("service"));
}

// Tests the condition before the deadline, so one that already holds succeeds even with no time
// left. qWait() runs the event loop between checks; a plain sleep would stall the network replies
// being waited for.
template <typename Done> bool waitUntil(Done done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

ReferenceService::ReferenceService() {
    m_adminKey = QString::number(QRandomGenerator::system()->generate64(), 16) +
                 QString::number(QRandomGenerator::system()->generate64(), 16);
}

ReferenceService::~ReferenceService() {
    kill();
}

QString ReferenceService::unavailableReason() {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    const QDir dir(serviceDir());
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("server.js"))))
        return QStringLiteral("no reference service at ") + dir.path();
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("node_modules/socket.io"))))
        return QStringLiteral("service/node_modules is missing; run npm ci in service/");
    return {};
}

bool ReferenceService::start(quint16 port, const QString &db) {
    kill();
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVRI_ADMIN_KEY"), m_adminKey);
    // Inserted last, so these settings replace inherited variables of the same name.
    for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
        env.insert(it.key(), it.value());
    m_process->setProcessEnvironment(env);
    // Errors go straight to the test's own stderr, while stdout stays readable for the address
    // line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The service goes with the test even when the test is killed.
    m_process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_process->start(QStandardPaths::findExecutable(QStringLiteral("node")),
                     {QDir(serviceDir()).filePath(QStringLiteral("server.js")),
                      QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"), db});
    QProcess *process = m_process.get();
    // The wait also ends when the process exits or cannot be launched. The second canReadLine()
    // then tells a printed line from an exit without one.
    if (!waitUntil(
            [process] {
                return process->canReadLine() || process->state() == QProcess::NotRunning;
            },
            startTimeoutMs) ||
        !process->canReadLine()) {
        kill();
        return false;
    }
    const QString line = QString::fromUtf8(process->readLine()).trimmed();
    const QString prefix = QStringLiteral("listening ");
    m_url = QUrl(line.mid(prefix.size()));
    if (!line.startsWith(prefix) || !m_url.isValid() || m_url.port() <= 0) {
        qWarning("unexpected first line from the service: %s", qPrintable(line));
        kill();
        return false;
    }
    return true;
}

// Does nothing without a process, so start() and the destructor can call it in any state. m_url
// keeps the last address, so port() can be passed to the next start().
void ReferenceService::kill() {
    if (!m_process)
        return;
    thaw(); // a frozen process ends all the same, but says so only once it runs
    m_process->kill();
    m_process->waitForFinished(10000);
    m_process.reset();
}

// processId() is 0 when the process is not running, and signalling pid 0 would stop the test's own
// process group. The leading :: selects the system call over the member kill().
bool ReferenceService::freeze() {
    return m_process && m_process->processId() > 0 &&
           ::kill(pid_t(m_process->processId()), SIGSTOP) == 0;
}

bool ReferenceService::thaw() {
    return m_process && m_process->processId() > 0 &&
           ::kill(pid_t(m_process->processId()), SIGCONT) == 0;
}

std::optional<QJsonObject> ReferenceService::post(const QString &path, const QJsonObject &body,
                                                  const QString &token) {
    QNetworkRequest request(m_url.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(
        m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QNetworkReply *r = reply.get();
    if (!waitUntil([r] { return r->isFinished(); }, requestTimeoutMs))
        return std::nullopt;
    const QByteArray data = reply->readAll();
    // A transport failure carries no status, which reads as 0 and also returns nothing. A 200
    // whose body is not a JSON object gives an empty object instead.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        qWarning("POST %s failed: %s", qPrintable(path), data.constData());
        return std::nullopt;
    }
    return QJsonDocument::fromJson(data).object();
}

// The steps depend on one another: the first that fails ends the chain and gives an empty token.
QString ReferenceService::createUser(const QString &name) {
    if (!post(QStringLiteral("/admin/whitelist/add"),
              {{"adminKey", m_adminKey}, {"username", name}}) ||
        !post(QStringLiteral("/register"), {{"username", name}, {"password", password}}))
        return {};
    const auto login = post(QStringLiteral("/login"), {{"username", name}, {"password", password}});
    return login ? login->value(u"token").toString() : QString();
}

QString ReferenceService::createTextChannel(const QString &token) {
    const auto server = post(QStringLiteral("/servers"), {{"name", "Oda"}}, token);
    if (!server)
        return {};
    // Server id 7 posts to /servers/7/channels, and channel id 10 comes back as "ch:10".
    const auto channel =
        post(QStringLiteral("/servers/%1/channels").arg(server->value(u"id").toInteger()),
             {{"name", "genel"}}, token);
    return channel ? QStringLiteral("ch:%1").arg(channel->value(u"id").toInteger()) : QString();
}

void ReferenceService::deleteUser(const QString &name) {
    post(QStringLiteral("/admin/user/delete"), {{"adminKey", m_adminKey}, {"username", name}});
}
