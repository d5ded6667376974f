#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

class FriendListModel;
class VoiceSession;

// The member panel as one list: who is in the joined voice channel, then the friends online,
// then those offline, each section under its title. Every change of the friends or of the
// voice session is applied as the smallest edit of the rows (a presence change moves one
// row and renames two titles; a volume change touches one row), so the view re-draws only
// the rows that changed.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the workspace")
public:
    // label: a section title (text); member: a member row; empty: "Kimse yok"; gap: the
    // space between sections.
    enum class Kind { Label, Member, Empty, Gap };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        TextRole,
        UsernameRole,
        OnlineRole,
        SubRole,
        VolumeControlRole,
        VolumeRole,
        // The row's key: "voice:ali", "online:veli", "title:offline", ...
        KeyRole
    };

    struct Row {
        // Unique in the list: what identifies the row across edits.
        QString key;
        Kind kind = Kind::Member;
        QString text;
        QString username;
        bool online = false;
        // The second line; null when the row has none.
        QString sub;
        bool volumeControl = false;
        double volume = 1.0;
        bool operator==(const Row &) const = default;
    };

    explicit MemberListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What the list is built from; the own username names the "(sen)" row.
    void setSources(FriendListModel *friends, VoiceSession *voice);
    void setOwnUsername(const QString &username);

    const std::vector<Row> &rows() const { return _rows; }
    // The rows the current friends and voice state call for.
    std::vector<Row> build() const;
    // Brings the rows to `target` with the fewest removals, insertions and changes.
    void apply(std::vector<Row> target);

private:
    void refresh() { apply(build()); }

    QPointer<FriendListModel> _friends;
    QPointer<VoiceSession> _voice;
    QString _username;
    std::vector<Row> _rows;
};
