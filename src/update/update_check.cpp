#include "update/update_check.h"

#include "session/service_client.h"
#include "ui/dialog_broker.h"
#include "update/version_compare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {
#ifdef Q_OS_WIN
const QString updaterName = u"updater/updater.exe"_s;
#else
const QString updaterName = u"updater/updater"_s;
#endif
const QString archiveName = u"tavrichat_update.zip"_s;

// A field of the version record: its text trimmed, empty when missing; none when it is of
// another type.
std::optional<QString> recordText(const QJsonObject &record, QLatin1String key) {
    // Three outcomes matter to the caller: a missing key gives empty text, a string its trimmed
    // text, and anything else, JSON null included, no value. Missing release notes therefore still
    // allow an offer, while notes given as a number end the check.
    const auto value = record.value(key);
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        return std::nullopt;
    return value.toString().trimmed();
}
} // namespace

UpdatePaths UpdatePaths::ofRunningApplication() {
    const QDir install(QCoreApplication::applicationDirPath());
    return {QDir::toNativeSeparators(install.absolutePath()),
            QDir::toNativeSeparators(install.filePath(updaterName)),
            QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
            QDir::toNativeSeparators(QDir::temp().filePath(archiveName))};
}

UpdateCheck::UpdateCheck(ServiceClient &service, DialogBroker &dialogs, UpdateHost &host,
                         QObject *parent)
    : QObject(parent), _service(service), _dialogs(dialogs), _host(host) {
}

// A fraction of 0.125 becomes 12.5 and is shown as "%13".
QString UpdateCheck::progressTextOf(std::optional<double> progress) {
    if (!progress)
        return u"Başlatılıyor..."_s;
    // std::lround rounds halves away from zero.
    return u"%"_s + QString::number(std::lround(*progress * 100.0));
}

void UpdateCheck::setProgress(std::optional<double> progress) {
    // Two unknown values compare equal, so resetting an already unknown progress emits nothing.
    if (progress == _progress)
        return;
    _progress = progress;
    emit progressChanged();
}

void UpdateCheck::setDownloading(bool downloading) {
    if (downloading == _downloading)
        return;
    _downloading = downloading;
    emit downloadingChanged();
}

QCoro::Task<> UpdateCheck::_checkForUpdate() {
    QPointer<UpdateCheck> self(this);
    const HttpReply reply = co_await _service.getVersion();
    if (!self || !reply.ok())
        co_return;
    const auto record = reply.object();
    if (!record)
        co_return;
    const auto version = recordText(*record, QLatin1String("version"));
    const auto url = recordText(*record, QLatin1String("downloadUrl"));
    const auto notes = recordText(*record, QLatin1String("releaseNotes"));
    // A missing version or address arrives here as empty text and stops the check like a wrongly
    // typed one.
    if (!version || !url || !notes || version->isEmpty() || url->isEmpty())
        co_return;
    if (!isNewerVersion(*version, _runningVersion))
        co_return;

    QVariantMap args;
    args.insert(u"version"_s, *version);
    args.insert(u"current"_s, _runningVersion);
    args.insert(u"notes"_s, *notes);
    const QVariantMap answer = co_await _dialogs.askDialog(u"update"_s, args);
    if (!self || !answer.value(u"accepted"_s).toBool())
        co_return;
    co_await _downloadAndLaunchUpdater(*url);
}

QCoro::Task<> UpdateCheck::_downloadAndLaunchUpdater(QString url) {
    QPointer<UpdateCheck> self(this);
    if (!QFileInfo::exists(_paths.updater)) {
        _host.updateToast(u"updater.exe bulunamadı, güncelleme yapılamıyor"_s, false);
        co_return;
    }
    setProgress(std::nullopt);
    setDownloading(true);
    const QUrl address(url);
    const bool downloaded = co_await download(address);
    if (!self)
        co_return;
    setDownloading(false);
    setProgress(std::nullopt);
    if (!downloaded) {
        _host.updateToast(u"Güncelleme indirilemedi"_s, false);
        co_return;
    }
    const QStringList arguments{_paths.archive, _paths.executable, _paths.installDir};
    if (!_launcher || !_launcher->startDetached(_paths.updater, arguments)) {
        _host.updateToast(u"Güncelleyici başlatılamadı"_s, false);
        co_return;
    }
    QPointer<ProcessLauncher> launcher = _launcher;
    if (_window)
        co_await _window->setPreventClose(false);
    if (launcher)
        launcher->exitNow(0);
}

QCoro::Task<bool> UpdateCheck::download(QUrl url) {
    if (!url.isValid() || url.isRelative())
        co_return false;
    // Written aside and put in place whole: a failed download leaves no archive, and an
    // archive from before stays as it was. The download opens it once the status is 200.
    QSaveFile archive(_paths.archive);
    QPointer<UpdateCheck> self(this);
    // A client of its own, used for this download alone.
    ServiceClient client{QUrl()};
    // Named, not a temporary inside the co_await: GCC 12 mishandles those.
    const std::function<void(qint64, qint64)> progress = [self](qint64 received, qint64 total) {
        if (self && total > 0)
            self->setProgress(static_cast<double>(received) / static_cast<double>(total));
    };
    const HttpReply reply = co_await client.download(url, &archive, progress);
    co_return reply.ok() && archive.commit();
}
