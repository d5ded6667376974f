/*
 * Presents voice occupants and friends as one flat list of labels, members, placeholders and gaps.
 * Signals from either source, or a new own username, call refresh(). build() computes the complete
 * list afresh from the sources, and apply() changes the shown rows into such a list by removing,
 * inserting and updating in that order. The row key ties the two together: a key found in both
 * lists is the same row, which views can then keep.
 */
#include "workspace/member_list_model.h"

#include "voice/voice_session.h"
#include "workspace/friend_list_model.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {
MemberListModel::Row entry(const QString &key, MemberListModel::Kind kind,
                           const QString &text = {}) {
    MemberListModel::Row row;
    row.key = key;
    row.kind = kind;
    row.text = text;
    return row;
}
} // namespace

MemberListModel::MemberListModel(QObject *parent) : QAbstractListModel(parent) {
}

int MemberListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row &row = _rows[size_t(index.row())];
    switch (role) {
    case KindRole:
        switch (row.kind) {
        case Kind::Label:
            return u"label"_s;
        case Kind::Member:
            return u"member"_s;
        case Kind::Empty:
            return u"empty"_s;
        case Kind::Gap:
            return u"gap"_s;
        }
        return {};
    case TextRole:
        return row.text;
    case UsernameRole:
        return row.username;
    case OnlineRole:
        return row.online;
    case SubRole:
        return row.sub;
    case VolumeControlRole:
        return row.volumeControl;
    case VolumeRole:
        return row.volume;
    case KeyRole:
        return row.key;
    }
    return {};
}

QHash<int, QByteArray> MemberListModel::roleNames() const {
    return {{KindRole, "kind"},     {TextRole, "text"}, {UsernameRole, "username"},
            {OnlineRole, "online"}, {SubRole, "sub"},   {VolumeControlRole, "volumeControl"},
            {VolumeRole, "volume"}, {KeyRole, "key"}};
}

// Each call adds its connections to those already made, so this belongs in set-up, once per model.
void MemberListModel::setSources(FriendListModel *friends, VoiceSession *voice) {
    _friends = friends;
    _voice = voice;
    const auto changed = [this] { refresh(); };
    connect(friends, &QAbstractItemModel::dataChanged, this, changed);
    connect(friends, &QAbstractItemModel::modelReset, this, changed);
    connect(friends, &QAbstractItemModel::rowsInserted, this, changed);
    connect(friends, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(friends, &QAbstractItemModel::rowsMoved, this, changed);
    connect(voice, &VoiceSession::channelChanged, this, changed);
    // Muting matters because the own row's second line tells whether the microphone is off.
    connect(voice, &VoiceSession::mutedChanged, this, changed);
    connect(voice, &VoiceSession::voiceUsersChanged, this, changed);
    connect(voice, &VoiceSession::peerVolumesChanged, this, changed);
    refresh();
}

void MemberListModel::setOwnUsername(const QString &username) {
    _username = username;
    // The name decides which voice occupant is shown as the user, so the rows depend on it.
    refresh();
}

std::vector<MemberListModel::Row> MemberListModel::build() const {
    std::vector<Row> rows;
    QSet<QString> keys;
    // Keys stay unique even when a name is listed twice.
    const auto add = [&](Row row) {
        QString key = row.key;
        // With "ada" online twice, the keys are "online:ada" and "online:ada#2"; a third would end
        // in "#3". apply() identifies rows by key alone and relies on this.
        for (int n = 2; keys.contains(key); ++n)
            key = row.key + u'#' + QString::number(n);
        keys.insert(key);
        row.key = key;
        rows.push_back(std::move(row));
    };

    // The voice section exists only while the user is in voice and the channel has listed
    // occupants; a channel missing from the map gives an empty list and no section.
    if (_voice && _voice->inVoice()) {
        const QStringList occupants =
            _voice->voiceUsers().value(_voice->voiceChannel()).toStringList();
        if (!occupants.isEmpty()) {
            add(entry(u"title:voice"_s, Kind::Label,
                      u"Seste — "_s + QString::number(occupants.size())));
            for (const QString &name : occupants) {
                const bool own = name == _username;
                // The prefix keeps this row apart from the same person's friend row, since a
                // friend in voice is listed in both places.
                Row row = entry(u"voice:"_s + name, Kind::Member);
                row.username = name;
                row.online = true;
                row.sub = own ? (_voice->muted() ? u"mikrofon kapalı"_s : u"sen"_s)
                              : _voice->voiceChannelName();
                // The user's own row has no volume control and a fixed 1.0; the others show the
                // volume kept for that peer.
                row.volumeControl = !own;
                row.volume = own ? 1.0 : _voice->peerVolume(name);
                add(std::move(row));
            }
            add(entry(u"gap:voice"_s, Kind::Gap));
        }
    }

    // Splitting keeps the friends' order within each group. Without a friend model both groups
    // stay empty.
    QStringList online, offline;
    if (_friends)
        for (int i = 0; i < _friends->count(); ++i) {
            const QModelIndex index = _friends->index(i);
            const QString name = index.data(FriendListModel::UsernameRole).toString();
            (index.data(FriendListModel::OnlineRole).toBool() ? online : offline) << name;
        }
    add(entry(u"title:online"_s, Kind::Label, u"Çevrimiçi — "_s + QString::number(online.size())));
    // The online section is shown even with nobody in it, as a title counting 0 and a placeholder,
    // whereas the offline section disappears when empty.
    if (online.isEmpty())
        add(entry(u"empty:online"_s, Kind::Empty, u"Kimse yok"_s));
    for (const QString &name : online) {
        Row row = entry(u"online:"_s + name, Kind::Member);
        row.username = name;
        row.online = true;
        add(std::move(row));
    }
    if (!offline.isEmpty()) {
        add(entry(u"gap:offline"_s, Kind::Gap));
        add(entry(u"title:offline"_s, Kind::Label,
                  u"Çevrimdışı — "_s + QString::number(offline.size())));
        for (const QString &name : offline) {
            // The group is part of the key, so a friend who comes online is removed as
            // "offline:ada" and inserted as "online:ada" instead of being moved.
            Row row = entry(u"offline:"_s + name, Kind::Member);
            row.username = name;
            add(std::move(row));
        }
    }
    return rows;
}

// Rows A B C D with target A X D: the run B C is removed, leaving A D, then X is inserted at 1.
// Each change is announced to the views around the moment it is made, as Qt's models require.
void MemberListModel::apply(std::vector<Row> target) {
    QSet<QString> targetKeys;
    for (const Row &row : target)
        targetKeys.insert(row.key);

    // Rows that are gone, in runs from the end.
    QSet<QString> kept;
    // Going from the end keeps the indexes of the rows still to be examined valid after an erase.
    for (int last = static_cast<int>(_rows.size()) - 1; last >= 0;) {
        if (targetKeys.contains(_rows[size_t(last)].key)) {
            kept.insert(_rows[size_t(last)].key);
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !targetKeys.contains(_rows[size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, last);
        _rows.erase(_rows.begin() + first, _rows.begin() + last + 1);
        endRemoveRows();
        // Everything from first on is settled, so the scan goes on just before the removed run.
        last = first - 1;
    }

    // The rows that stay must keep their order; a reordering is rare enough to redraw all.
    size_t next = 0;
    for (const Row &row : target)
        if (kept.contains(row.key)) {
            // _rows now holds just the kept rows in their old order, and the target must meet them
            // in that same order. With A B shown and B A wanted, the first kept row is B but
            // _rows[0] is A, so the model resets.
            if (next >= _rows.size() || _rows[next].key != row.key) {
                beginResetModel();
                _rows = std::move(target);
                endResetModel();
                // Must leave at once: the loop runs over target, which has just been moved from.
                return;
            }
            ++next;
        }

    // New rows in runs, and changed rows one by one.
    for (size_t i = 0; i < target.size();) {
        // Rows before i already match the target, so i is the right position in both lists. With A
        // D shown and A X Y D wanted, i is 1 and end is 3, and rows 1 to 2 are inserted together.
        if (!kept.contains(target[i].key)) {
            size_t end = i;
            while (end < target.size() && !kept.contains(target[end].key))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            _rows.insert(_rows.begin() + qsizetype(i), target.begin() + qsizetype(i),
                         target.begin() + qsizetype(end));
            endInsertRows();
            i = end;
            continue;
        }
        // Both sides have the same key here, so KeyRole never needs to be reported. When a second
        // friend comes online, the "title:online" row differs only in its text and reports
        // TextRole alone.
        if (!(_rows[i] == target[i])) {
            // Only the roles that changed, so a view re-evaluates no more than those.
            const Row &was = _rows[i], &now = target[i];
            QList<int> roles;
            if (was.kind != now.kind)
                roles << KindRole;
            if (was.text != now.text)
                roles << TextRole;
            if (was.username != now.username)
                roles << UsernameRole;
            if (was.online != now.online)
                roles << OnlineRole;
            if (was.sub != now.sub)
                roles << SubRole;
            if (was.volumeControl != now.volumeControl)
                roles << VolumeControlRole;
            if (was.volume != now.volume)
                roles << VolumeRole;
            // Comes after the comparisons, because was and now refer to the rows being overwritten
            // and moved from, and before the signal, so that views read the new values.
            _rows[i] = std::move(target[i]);
            emit dataChanged(index(int(i)), index(int(i)), roles);
        }
        ++i;
    }
}
