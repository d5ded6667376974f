#pragma once

#include "app_harness.h"
#include "stub_http_server.h"
#include "workspace/home_screen_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSet>
#include <QTest>
#include <memory>

// The real application root showing the workspace of one user, booted against a scripted
// stub that answers the settings, friends and servers given.
struct WorkspaceFixture {
    StubHttpServer stub;
    std::unique_ptr<AppHarness> app;
    HomeScreenState *state = nullptr;

    static QByteArray json(const QJsonValue &v) {
        return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    }

    bool open(const QString &username, const QJsonObject &friends, const QJsonArray &servers,
              bool isAdmin = false) {
        app = std::make_unique<AppHarness>(stub.url());
        app->storage.values = {{QStringLiteral("token"), QStringLiteral("tok")},
                               {QStringLiteral("username"), username},
                               {QStringLiteral("isAdmin"),
                                isAdmin ? QStringLiteral("true") : QStringLiteral("false")}};
        stub.enqueue(200, "{}");
        stub.enqueue(200, json(friends));
        stub.enqueue(200, json(servers));
        app->navigator()->replace(QStringLiteral("HomeScreen"));
        // Booted (the realtime connection is made; the stub does not answer it) and on screen
        // (the page stack's fade has ended).
        auto *stack = app->window()->findChild<QQuickItem *>(QStringLiteral("pageStack"));
        if (!stack)
            return false;
        return QTest::qWaitFor(
            [&] {
                state = app->find<HomeScreenState>(QStringLiteral("homeState"));
                return state && state->socket() && !stack->property("busy").toBool();
            },
            15000);
    }

    // A round trip through the service: a request the view made before it reaches the stub
    // first, and events posted before it have been handled. The probe is taken off the record.
    bool barrier() {
        stub.enqueue(200, "[]");
        if (!QCoro::waitFor(state->service().getServers()).ok())
            return false;
        if (stub.requests.isEmpty() || stub.requests.last().path != "/servers")
            return false;
        stub.requests.removeLast();
        return true;
    }

    // True while an animation under `root` runs.
    static bool animating(QObject *root) {
        for (QObject *o : root->findChildren<QObject *>())
            if (o->inherits("QQuickAbstractAnimation") && o->property("running").toBool())
                return true;
        return false;
    }

    // The first object of that name under `root`, searched through both the object tree
    // and the visual tree (delegates and pop-up contents hang in the visual tree only).
    static QObject *findUnder(QObject *root, const QString &name) {
        if (!root)
            return nullptr;
        QList<QObject *> queue{root};
        QSet<QObject *> seen{root};
        while (!queue.isEmpty()) {
            QObject *o = queue.takeFirst();
            if (o != root && o->objectName() == name)
                return o;
            QList<QObject *> next = o->children();
            if (auto *item = qobject_cast<QQuickItem *>(o))
                for (QQuickItem *child : item->childItems())
                    next << child;
            if (auto *popupItem = o->property("popupItem").value<QQuickItem *>())
                next << popupItem;
            for (QObject *n : next)
                if (!seen.contains(n)) {
                    seen.insert(n);
                    queue << n;
                }
        }
        return nullptr;
    }
    QObject *find(const QString &name) const {
        QObject *found = findUnder(app->window()->contentItem(), name);
        return found ? found : findUnder(app->window(), name);
    }
    QQuickItem *item(const QString &name) const { return qobject_cast<QQuickItem *>(find(name)); }
    // The first item of that name inside the object named `scope`.
    QQuickItem *itemIn(const QString &scope, const QString &name) const {
        return qobject_cast<QQuickItem *>(findUnder(find(scope), name));
    }
    // Lays out and draws one frame, so items stand where the next click expects them.
    void settle() const { app->window()->grabWindow(); }
    QString textOf(QObject *o) const { return o ? o->property("text").toString() : QString(); }
    QStringList requestLines() const {
        QStringList lines;
        for (const auto &r : stub.requests)
            lines << QString::fromLatin1(r.method + ' ' + r.path);
        return lines;
    }
};

inline QJsonObject friendsReply(QJsonArray friends, QJsonArray incoming = {},
                                QJsonArray outgoing = {}) {
    return {{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}};
}
