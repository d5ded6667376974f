#include "platform/freedesktop_notifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QPointer>
#include <QVariantMap>
#include <coroutine>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;
const QString interfaceName = u"org.freedesktop.Notifications"_s;
const QString defaultAction = u"default"_s;

QDBusMessage methodCall(const QString &method) {
    return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

// Disconnects an object and deletes it once control is back in the event loop: a watcher may
// go while its own signal is still being delivered.
struct DisconnectAndDeleteLater {
    void operator()(QObject *object) const {
        object->disconnect();
        object->deleteLater();
    }
};

// The answer to a call made with QDBusConnection::asyncCall: its reply, or the error message
// the bus made of a failure or of the call's timeout. The coroutine goes on in the very event
// in which the connection hands the answer over, so whatever the service sent after the answer
// is handled after it, as the bus delivered it: a click right behind the answer that names a
// notification finds that notification known. (Waiting on the watcher's signal through qCoro
// would go on one turn of the event loop later, behind those signals.)
class AnswerInOrder {
public:
    explicit AnswerInOrder(QDBusPendingCall pending) : _pending(std::move(pending)) {}
    // Copied (by the coroutine machinery) only before it is awaited, while it has no watcher.
    AnswerInOrder(const AnswerInOrder &other) : _pending(other._pending) {}
    AnswerInOrder &operator=(const AnswerInOrder &) = delete;

    bool await_ready() const { return _pending.isFinished(); }
    bool await_suspend(std::coroutine_handle<> waiting) {
        _watcher.reset(new QDBusPendingCallWatcher(_pending));
        // An answer that came before the watcher was there would be signalled only behind
        // whatever followed it: it is taken now.
        if (_watcher->isFinished()) {
            _watcher.reset();
            return false;
        }
        QObject::connect(_watcher.get(), &QDBusPendingCallWatcher::finished, _watcher.get(),
                         [waiting] { waiting.resume(); });
        return true;
    }
    QDBusMessage await_resume() const { return _pending.reply(); }

private:
    QDBusPendingCall _pending;
    std::unique_ptr<QDBusPendingCallWatcher, DisconnectAndDeleteLater> _watcher;
};
} // namespace

FreedesktopNotifier::FreedesktopNotifier(QString appIcon, QObject *parent)
    : Notifier(parent), _appIcon(std::move(appIcon)) {
}

FreedesktopNotifier::~FreedesktopNotifier() = default;

// A single pass over the source keeps the ampersand of an entity just written from being escaped
// again.
QString FreedesktopNotifier::escapeMarkup(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

// Two waiting requests with one cookie are both sent; the second finds the id the first was given
// and replaces it.
void FreedesktopNotifier::notify(const QString &title, const QString &body, const QString &cookie) {
    Request request;
    request.title = title;
    request.body = body;
    request.cookie = cookie;
    enqueue(std::move(request));
}

void FreedesktopNotifier::close(const QString &cookie) {
    // One the service has not shown yet is simply not shown.
    _waiting.removeIf([&](const Request &r) { return !r.close && r.cookie == cookie; });
    if (!_ids.contains(cookie))
        return;
    // The request carries no id: drain looks it up when sending, since a Notify still in flight
    // for this cookie may change it.
    Request request;
    request.cookie = cookie;
    request.close = true;
    enqueue(std::move(request));
}

// Connects the signals once, as a second connection would run each slot twice. Without a bus
// _listening stays false, so the next request tries again.
bool FreedesktopNotifier::listen() {
    if (_listening)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    bus.connect(serviceName, objectPath, interfaceName, u"ActionInvoked"_s, this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(serviceName, objectPath, interfaceName, u"NotificationClosed"_s, this,
                SLOT(onNotificationClosed(uint, uint)));
    // Another service (or the same one started again) knows nothing of ours, and may read
    // bodies differently.
    _watcher =
        new QDBusServiceWatcher(serviceName, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        _bodyMarkup.reset();
        forgetAll();
    });
    _listening = true;
    return true;
}

void FreedesktopNotifier::enqueue(Request request) {
    if (!listen())
        return;
    _waiting.append(std::move(request));
    // With 16 waiting, a 17th pushes out the first. A request drain has already taken is not
    // counted.
    while (_waiting.size() > maxWaiting)
        _waiting.removeFirst();
    // The task is not awaited: it runs at once up to its first suspension and goes on from the
    // event loop.
    drain();
}

QCoro::Task<> FreedesktopNotifier::drain() {
    if (_draining)
        co_return;
    _draining = true;
    QPointer<FreedesktopNotifier> self(this);
    while (!_waiting.isEmpty()) {
        if (!_bodyMarkup) {
            const bool known = co_await learnCapabilities();
            if (!self)
                co_return;
            // No service: what waits is dropped, and the next notification asks again.
            if (!known) {
                _waiting.clear();
                break;
            }
        }
        const Request request = _waiting.takeFirst();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (request.close) {
            QDBusMessage call = methodCall(u"CloseNotification"_s);
            call << _ids.value(request.cookie);
            AnswerInOrder answer(bus.asyncCall(call, callTimeoutMs));
            co_await answer;
            if (!self)
                co_return;
            continue;
        }
        QDBusMessage call = methodCall(u"Notify"_s);
        QVariantMap hints;
        hints.insert(u"category"_s, u"im.received"_s);
        call << u"Tavri Chat"_s << _ids.value(request.cookie) << _appIcon << request.title
             << (*_bodyMarkup ? escapeMarkup(request.body) : request.body)
             << QStringList{defaultAction, u"Aç"_s} << hints << -1;
        AnswerInOrder answer(bus.asyncCall(call, callTimeoutMs));
        const QDBusMessage reply = co_await answer;
        if (!self)
            co_return;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            remember(request.cookie, reply.arguments().constFirst().toUInt());
    }
    _draining = false;
}

QCoro::Task<bool> FreedesktopNotifier::learnCapabilities() {
    QPointer<FreedesktopNotifier> self(this);
    AnswerInOrder answer(
        QDBusConnection::sessionBus().asyncCall(methodCall(u"GetCapabilities"_s), callTimeoutMs));
    const QDBusMessage reply = co_await answer;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    _bodyMarkup = reply.arguments().constFirst().toStringList().contains(u"body-markup"_s);
    co_return true;
}

void FreedesktopNotifier::remember(const QString &cookie, uint id) {
    if (id == 0)
        return;
    // A service that did not replace the earlier notification gave a new id; the earlier one
    // stays on screen, no longer ours to follow.
    const uint earlier = _ids.value(cookie);
    if (earlier != 0 && earlier != id)
        _cookies.remove(earlier);
    // If a cookie had id 7 and the reply says 9, 7 has left _cookies, so later signals for 7 are
    // ignored.
    _ids.insert(cookie, id);
    _cookies.insert(id, cookie);
}

// Keys are copied and both maps cleared before the first emit, so a slot that calls notify or
// close finds no stale ids.
void FreedesktopNotifier::forgetAll() {
    const QStringList cookies = _ids.keys();
    _ids.clear();
    _cookies.clear();
    for (const QString &cookie : cookies)
        emit closed(cookie);
}

// Activation leaves the maps alone; the entry goes when the service reports the notification
// closed.
void FreedesktopNotifier::onActionInvoked(uint id, const QString &action) {
    const auto it = _cookies.constFind(id);
    if (it != _cookies.cend() && action == defaultAction)
        emit activated(*it);
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint) {
    const auto it = _cookies.constFind(id);
    if (it == _cookies.cend())
        return;
    // Copied first, because erasing the entry invalidates the iterator.
    const QString cookie = *it;
    _cookies.erase(it);
    if (_ids.value(cookie) == id)
        _ids.remove(cookie);
    emit closed(cookie);
}
