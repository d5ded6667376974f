// The member panel's rows: the three sections as the workspace state calls for them, and
// every change applied as the smallest edit, so a view redraws only the rows that changed.
#include "fake_voice_host.h"
#include "test_skip.h"
#include "voice/voice_session.h"
#include "voice_join.h"
#include "workspace/friend_list_model.h"
#include "workspace/member_list_model.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// A list of pairs rather than a map, so the records keep the order given and may name one user
// twice, as the random test does.
QJsonArray friendRecords(const QList<std::pair<QString, bool>> &friends) {
    QJsonArray records;
    for (const auto &[name, online] : friends)
        records.append(QJsonObject{{"username", name}, {"online", online}});
    return records;
}

// One line per row: "label Seste — 3", "member veli online sub=Sohbet vol=1", ...
QStringList lines(const MemberListModel &model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex at = model.index(i);
        const QString kind = at.data(MemberListModel::KindRole).toString();
        if (kind == u"member") {
            QString line = u"member "_s + at.data(MemberListModel::UsernameRole).toString();
            if (at.data(MemberListModel::OnlineRole).toBool())
                line += u" online"_s;
            if (const QString sub = at.data(MemberListModel::SubRole).toString(); !sub.isEmpty())
                line += u" sub="_s + sub;
            // Asks whether the row offers a volume control, not what the volume is: a peer turned
            // down to nothing still prints "vol=0", while the user's own row prints no volume.
            if (at.data(MemberListModel::VolumeControlRole).toBool())
                line +=
                    u" vol="_s + QString::number(at.data(MemberListModel::VolumeRole).toDouble());
            out << line;
        } else {
            // A row without text, such as the gap between sections, would end in a space; trimming
            // leaves the bare kind.
            out << (kind + u' ' + at.data(MemberListModel::TextRole).toString()).trimmed();
        }
    }
    return out;
}

// Hands the session the channel's occupants as a service event would. The number in the key is the
// channel id given to joinVoice(): "vc:5" goes with "5".
void update(VoiceSession &voice, const QString &key, const QStringList &users) {
    voice.onVoiceChannelUpdate(
        QJsonObject{{"voiceChannel", key}, {"users", QJsonArray::fromStringList(users)}});
}

// The rows a view would hold if it followed only the model's signals.
struct Mirror {
    QStringList keys;
    int inserted = 0, removed = 0, changed = 0, resets = 0;
    // Starts from the rows present now, so set-up done earlier is not counted. The lambdas hold
    // `this`: a Mirror must not be copied or moved, and the model must not signal after it is
    // gone. Row moves are not followed, so a model that signalled them would leave `keys` out of
    // order.
    explicit Mirror(MemberListModel &model) {
        const auto keyAt = [&model](int row) { return model.rows()[size_t(row)].key; };
        for (const auto &row : model.rows())
            keys << row.key;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, keyAt](const QModelIndex &, int first, int last) {
                             // The new rows are already in the model when this signal comes, so
                             // their keys can be read there. Going upwards keeps each index valid:
                             // with a, d held and rows 1 to 2 inserted, b goes in at 1 and then c
                             // at 2.
                             for (int i = first; i <= last; ++i)
                                 keys.insert(i, keyAt(i));
                             inserted += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex &, int first, int last) {
                             keys.remove(first, last - first + 1);
                             removed += last - first + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &a, const QModelIndex &b) {
                             // Counts rows, not signals: one signal for rows 3 to 5 adds 3. Keys
                             // are not read again, so a row whose key changed in place would show
                             // up as a mismatch.
                             changed += b.row() - a.row() + 1;
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this, &model] {
            keys.clear();
            for (const auto &row : model.rows())
                keys << row.key;
            ++resets;
        });
    }
    // Leaves `keys` alone, since they are the running state that later signals edit.
    void clearCounts() { inserted = removed = changed = resets = 0; }
};
} // namespace

// Each test builds its own friends, session and model. Results are compared straight after a
// change, without waiting, so the model must have applied it before the call returns.
class MemberListModelTest : public QObject {
    Q_OBJECT
private slots:
    void sections() {
        FriendListModel friends;
        FakeHost host;
        VoiceSession voice;
        voice.setHost(&host);
        MemberListModel model;
        // Attached before the sources are set, so the first filling is checked for consistent
        // signals too.
        QAbstractItemModelTester tester(&model);
        model.setSources(&friends, &voice);
        model.setOwnUsername(u"ali"_s);
        QCOMPARE(lines(model), (QStringList{"label Çevrimiçi — 0", "empty Kimse yok"}));

        // ayse stands between the two online friends here, so the expected rows also show that
        // each section keeps the order of the records.
        friends.setRecords(friendRecords({{"veli", true}, {"ayse", false}, {"can", true}}));
        QCOMPARE(lines(model),
                 (QStringList{"label Çevrimiçi — 2", "member veli online", "member can online",
                              "gap", "label Çevrimdışı — 1", "member ayse"}));

        // Occupants of a channel that is not joined are not listed; the joined one is, with
        // a stranger too, and the friends in voice stay in their presence section.
        update(voice, u"vc:5"_s, {u"veli"_s, u"ali"_s, u"zeynep"_s});
        // A voice section would come first, so the online title in the first row shows there is
        // none yet.
        QCOMPARE(lines(model).first(), "label Çevrimiçi — 2");
        QVERIFY(joinVoice(voice, u"5"_s, u"Sohbet"_s));
        voice.setPeerVolume(u"zeynep"_s, 0.0);
        QCOMPARE(lines(model),
                 (QStringList{"label Seste — 3", "member veli online sub=Sohbet vol=1",
                              "member ali online sub=sen", "member zeynep online sub=Sohbet vol=0",
                              "gap", "label Çevrimiçi — 2", "member veli online",
                              "member can online", "gap", "label Çevrimdışı — 1", "member ayse"}));
        voice.setMuted(true);
        // Row 0 is the title and row 1 veli, so row 2 is the user's own.
        QCOMPARE(lines(model)[2], "member ali online sub=mikrofon kapalı");

        // Everyone online: no offline section.
        friends.setOnline({u"veli"_s, u"ayse"_s, u"can"_s});
        QVERIFY(!lines(model).join('\n').contains(u"Çevrimdışı"_s));
    }

    // A presence change moves one row and renames the two titles; a volume change touches
    // the one row; the elapsed clock touches nothing.
    void smallestEdits() {
        FriendListModel friends;
        FakeHost host;
        VoiceSession voice;
        voice.setHost(&host);
        MemberListModel model;
        QList<std::pair<QString, bool>> list;
        // Every third friend is offline: 167 of the 500, with 333 online.
        for (int i = 0; i < 500; ++i)
            list.append({u"user%1"_s.arg(i), i % 3 != 0});
        friends.setRecords(friendRecords(list));
        model.setSources(&friends, &voice);
        model.setOwnUsername(u"ali"_s);
        QStringList occupants{u"ali"_s};
        for (int i = 0; i < 15; ++i)
            occupants << u"user%1"_s.arg(i);
        update(voice, u"vc:5"_s, occupants);
        QVERIFY(joinVoice(voice, u"5"_s, u"Sohbet"_s));

        Mirror mirror(model);
        QSet<QString> online;
        // The same set as now less user1, because setOnline() takes everyone who is online, not a
        // difference.
        for (const auto &[name, on] : list)
            if (on && name != u"user1")
                online.insert(name);
        friends.setOnline(online);
        // user1 leaves one section and enters the other; the two changed rows are the titles,
        // going from 333 to 332 and from 167 to 168. His voice row must stay untouched.
        QCOMPARE(mirror.inserted, 1);
        QCOMPARE(mirror.removed, 1);
        QCOMPARE(mirror.changed, 2);
        QCOMPARE(mirror.resets, 0);

        mirror.clearCounts();
        voice.setPeerVolume(u"user7"_s, 1.5);
        // user7 is online and in the channel, so he has two rows; only the voice one carries the
        // volume.
        QCOMPARE(mirror.changed, 1);
        QCOMPARE(mirror.inserted + mirror.removed + mirror.resets, 0);
        const auto row = std::find_if(model.rows().begin(), model.rows().end(),
                                      [](const auto &r) { return r.key == u"voice:user7"; });
        QVERIFY(row != model.rows().end());
        QCOMPARE(row->volume, 1.5);

        mirror.clearCounts();
        voice.setMuted(true);
        QCOMPARE(mirror.changed, 1);
        QCOMPARE(mirror.inserted + mirror.removed + mirror.resets, 0);
    }

    // Whatever the sequence of changes, a view following the signals holds the rows the
    // state calls for.
    void signalsFollowTheState() {
        FriendListModel friends;
        FakeHost host;
        VoiceSession voice;
        voice.setHost(&host);
        MemberListModel model;
        QAbstractItemModelTester tester(&model);
        model.setSources(&friends, &voice);
        model.setOwnUsername(u"u0"_s);
        Mirror mirror(model);
        // A fixed seed gives the same steps on each run, so a failure can be repeated.
        QRandomGenerator random(7);
        // Twelve names for all the lists make repeats and overlaps common, and u0 is the user's
        // own, so it can turn up as a friend as well.
        const auto name = [&] { return u"u%1"_s.arg(random.bounded(12)); };
        for (int step = 0; step < 400; ++step) {
            switch (random.bounded(5)) {
            case 0: {
                QList<std::pair<QString, bool>> list;
                // The count is drawn once, from 0 to 7; zero empties the list.
                for (int i = random.bounded(8); i > 0; --i)
                    list.append({name(), random.bounded(2) == 1});
                friends.setRecords(friendRecords(list));
                break;
            }
            case 1: {
                QSet<QString> online;
                for (int i = random.bounded(8); i > 0; --i)
                    online.insert(name());
                friends.setOnline(online);
                break;
            }
            case 2: {
                QStringList users;
                for (int i = random.bounded(6); i > 0; --i)
                    users << name();
                update(voice, u"vc:1"_s, users);
                break;
            }
            case 3:
                // Joins two times in three. Joining again while joined and leaving while not
                // joined both come up.
                if (random.bounded(3))
                    QVERIFY(joinVoice(voice, u"1"_s, u"Oda"_s));
                else
                    QVERIFY(leaveVoice(voice));
                break;
            case 4:
                // From 0.0 to 2.0 in tenths, also for names that are not in the channel.
                voice.setPeerVolume(name(), random.bounded(21) / 10.0);
                break;
            }
            QStringList expected;
            // build() works the rows out from the present state, which gives a reference that does
            // not depend on the edits made so far.
            for (const auto &row : model.build())
                expected << row.key;
            QCOMPARE(mirror.keys, expected);
            // Compares whole rows, so a stale text or volume under a correct key fails as well.
            QVERIFY(model.rows() == model.build());
        }
    }
};

TAVRI_TEST_GUILESS_MAIN(MemberListModelTest)
#include "member_list_model_test.moc"
