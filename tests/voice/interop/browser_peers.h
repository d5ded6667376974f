#pragma once

#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

// Members of a voice channel that run in headless Chromium, through driver.js beside this
// file: each is a page of its own with an oscillator as its microphone, and reports what it
// hears from every other member. Commands go to the driver's stdin, its events come back as
// JSON lines and are kept here.
//
// With real audio each page is instead a browser of its own on PulseAudio devices (the
// server that PULSE_SERVER names): it captures one source with the browser's echo
// cancellation, noise suppression and gain control, plays what it receives on one sink, and
// reports no tones.
class BrowserPeers {
public:
    enum class Audio { Synthetic, Real };

    BrowserPeers();
    ~BrowserPeers();

    // Empty when the browser members can run here; otherwise why they cannot.
    static QString unavailableReason();

    // Starts the driver (and, for synthetic audio, its browser) for the service at
    // `service`; false when it did not come up.
    bool start(const QUrl &service, Audio audio = Audio::Synthetic);
    // Closes the browsers and ends the driver.
    void stop();

    // Opens the page of user `name`, signed in with `token`, whose microphone plays toneHz.
    void open(const QString &name, const QString &token, int toneHz);
    // With real audio: opens that page in a browser whose microphone is the PulseAudio
    // source and whose output is the sink. The browser's processes carry
    // TAVRI_BROWSER_MEMBER=name in their environment.
    void openOnDevices(const QString &name, const QString &token, const QString &source,
                       const QString &sink);
    // The label and settings of the microphone that page captures; none before it did.
    std::optional<QJsonObject> microphone(const QString &name) const;
    // That page sends "join_voice" for the channel key.
    void join(const QString &name, const QString &voiceChannel);

    bool connected(const QString &name) const { return m_connected.contains(name); }
    // The members that the service listed to `name` when it took the join; none before.
    std::optional<QStringList> existingAt(const QString &name) const;
    // Whether `name` made its connection to `other` as the offering side; none before.
    std::optional<bool> offered(const QString &name, const QString &other) const;
    // The dominant tone (Hz) of what `name` receives from `other`; none when it hears nothing.
    std::optional<int> toneHeard(const QString &name, const QString &other) const;
    // What the pages reported as failed (commands, page errors, signalling steps).
    QStringList errors() const { return m_errors; }
    // A line per page and member: connection state and tone, for failure messages.
    QString describe() const;

    // Waits, handling events, until `done` holds or the driver ended; false then or on timeout.
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

private:
    void send(const QJsonObject &command);
    void readLines();
    void handle(const QJsonObject &event);

    std::unique_ptr<QProcess> m_process;
    bool m_ready = false;
    QSet<QString> m_connected;
    QHash<QString, QStringList> m_existing;
    // Keyed by page, then by the other member.
    QHash<QString, QHash<QString, bool>> m_offered;
    QHash<QString, QHash<QString, std::optional<int>>> m_tones;
    QHash<QString, QHash<QString, QString>> m_states;
    QHash<QString, QJsonObject> m_microphones;
    QStringList m_errors;
};
