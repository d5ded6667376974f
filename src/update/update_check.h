#pragma once

#include "platform/process_launcher.h"
#include "platform/window_facility.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class DialogBroker;
class ServiceClient;

// What the update check asks of the workspace that owns it.
class UpdateHost {
public:
    // Reports a failed download or hand-over.
    virtual void updateToast(const QString &text, bool ok) = 0;

protected:
    ~UpdateHost() = default;
};

// Where the hand-over to the updater happens: the installation folder (the running
// executable's), the updater inside it, the executable itself and the archive in the
// temporary folder. Native separators: backslashes on Windows.
struct UpdatePaths {
    QString installDir;
    QString updater;
    QString executable;
    QString archive;

    // The paths of the running application.
    static UpdatePaths ofRunningApplication();
};

// The workspace's check for a newer release at start-up, and the download and hand-over to
// the updater when the user accepts it.
class UpdateCheck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
    // True from the start of a download until its dialog is to close.
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    // The fraction received, null while the size is unknown or nothing has arrived.
    Q_PROPERTY(QVariant progress READ progress NOTIFY progressChanged)
    // "Başlatılıyor..." while the fraction is unknown, else "%" and the whole percent.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
public:
    UpdateCheck(ServiceClient &service, DialogBroker &dialogs, UpdateHost &host, QObject *parent);

    // What the hand-over needs; given by the page (or a test) before the check runs.
    void setWindow(WindowFacility *window) { _window = window; }
    void setLauncher(ProcessLauncher *launcher) { _launcher = launcher; }
    void setPaths(const UpdatePaths &paths) { _paths = paths; }
    QString runningVersion() const { return _runningVersion; }
    void setRunningVersion(const QString &version) { _runningVersion = version; }

    bool downloading() const { return _downloading; }
    QVariant progress() const { return _progress ? QVariant(*_progress) : QVariant(); }
    QString progressText() const { return progressTextOf(_progress); }
    static QString progressTextOf(std::optional<double> progress);

    // Asks the service for the current release and offers it when it is newer; silent on
    // any failure.
    QCoro::Task<> _checkForUpdate();
    QCoro::Task<> _downloadAndLaunchUpdater(QString url);

signals:
    void downloadingChanged();
    void progressChanged();

private:
    void setProgress(std::optional<double> progress);
    void setDownloading(bool downloading);
    // Streams `url` into the archive file; false on any failure (address, network, status,
    // file).
    QCoro::Task<bool> download(QUrl url);

    ServiceClient &_service;
    DialogBroker &_dialogs;
    UpdateHost &_host;
    QPointer<WindowFacility> _window;
    QPointer<ProcessLauncher> _launcher;
    UpdatePaths _paths;
    QString _runningVersion;
    bool _downloading = false;
    std::optional<double> _progress;
};
