// The update offer with and without release notes, and the download dialog before its size is
// known and part-way through.
#include "../workspace/workspace_fixture.h"
#include "screen_registry.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {
// Serves one download of `total` bytes, of which only the first `sent` arrive; without a
// total it declares no length. The rest never comes, so the dialog stays as it is.
class StalledDownload : public QTcpServer {
public:
    StalledDownload(qint64 total, qint64 sent) {
        // Port 0 lets the system pick a free port; url() reads it back, so it is usable once the
        // constructor has run.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this, total, sent] {
            // The socket is a child of this server, so the connection stays open until the server
            // object goes.
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, total, sent] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                QByteArray head = "HTTP/1.1 200 OK\r\n";
                if (total > 0)
                    head += "Content-Length: " + QByteArray::number(total) + "\r\n";
                // With 1000 declared and 425 sent, the client goes on waiting for the other 575
                // bytes. With both at zero it gets headers only, and no sign of the end, because
                // the socket is not closed.
                socket->write(head + "\r\n" + QByteArray(sent, 'z'));
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/a.zip").arg(serverPort()); }
};

// A null notes string gives the offer without release notes.
void offerShot(const ScreenContext &screens, const QString &name, const QString &notes) {
    WorkspaceFixture w;
    w.open(QStringLiteral("ali"), friendsReply({}), {});
    w.state->dialogs()->askDialog(QStringLiteral("update"),
                                  {{QStringLiteral("version"), QStringLiteral("1.1.0")},
                                   {QStringLiteral("current"), QStringLiteral("1.0.0")},
                                   {QStringLiteral("notes"), notes}});
    screens.save(*w.app, name);
}

void downloadShot(const ScreenContext &screens, const QString &name, qint64 total, qint64 sent) {
    WorkspaceFixture w;
    w.open(QStringLiteral("ali"), friendsReply({}), {});
    QTemporaryDir dir;
    // Opening a file for writing creates the file but not its folder, so the folder is made first.
    // The updater itself is just an empty file.
    QDir(dir.path()).mkpath(QStringLiteral("updater"));
    QFile(dir.filePath(QStringLiteral("updater/updater"))).open(QIODevice::WriteOnly);
    w.state->update()->setPaths({dir.path(), dir.filePath(QStringLiteral("updater/updater")),
                                 dir.filePath(QStringLiteral("tavri-chat")),
                                 dir.filePath(QStringLiteral("update.zip"))});
    // Lives until the function returns, so the transfer is still stalled, not broken off, when the
    // shot is taken.
    StalledDownload download(total, sent);
    w.state->update()->_downloadAndLaunchUpdater(download.url());
    // The percentage is fixed for the one sized call below: 425 of 1000 is 42.5 percent, shown
    // rounded up as 43. Other sizes would need another expected text, or the wait would not be
    // met.
    const QString expected = total > 0 ? QStringLiteral("%43") : QStringLiteral("Başlatılıyor...");
    // The text alone is not enough: the download must be running and, when a size is declared, the
    // progress value must be set too.
    settleOn([&] {
        return w.state->update()->downloading() && w.state->update()->progressText() == expected &&
               (total == 0 || w.state->update()->progress().isValid());
    });
    screens.save(*w.app, name);
}

const ScreenSet update("update", [](const ScreenContext &screens) {
    offerShot(screens, QStringLiteral("update-offer"),
              QStringLiteral("• Sesli kanallarda bas-konuş tuşu\n• Daha hızlı açılış\n"
                             "• Uzun kanallarda daha az bellek"));
    offerShot(screens, QStringLiteral("update-offer-no-notes"), QString());
    downloadShot(screens, QStringLiteral("update-progress-starting"), 0, 0);
    downloadShot(screens, QStringLiteral("update-progress-percent"), 1000, 425);
});
} // namespace
