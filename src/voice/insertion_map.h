#pragma once

#include <QList>
#include <QString>
#include <utility>

// A small map from username to T that keeps insertion order (a replaced entry keeps its
// place), as the voice mesh walks its members in the order they came.
template <typename T> class InsertionMap {
public:
    bool contains(const QString &key) const { return indexOf(key) >= 0; }
    T value(const QString &key, T fallback = T()) const {
        const qsizetype i = indexOf(key);
        return i < 0 ? fallback : _entries[i].second;
    }
    void insert(const QString &key, T value) {
        const qsizetype i = indexOf(key);
        if (i < 0)
            _entries.append({key, std::move(value)});
        else
            _entries[i].second = std::move(value);
    }
    void remove(const QString &key) {
        const qsizetype i = indexOf(key);
        if (i >= 0)
            _entries.removeAt(i);
    }
    void clear() { _entries.clear(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    qsizetype size() const { return _entries.size(); }
    QList<QString> keys() const {
        QList<QString> k;
        for (const auto &e : _entries)
            k << e.first;
        return k;
    }
    QList<T> values() const {
        QList<T> v;
        for (const auto &e : _entries)
            v << e.second;
        return v;
    }

private:
    qsizetype indexOf(const QString &key) const {
        for (qsizetype i = 0; i < _entries.size(); ++i)
            if (_entries[i].first == key)
                return i;
        return -1;
    }
    QList<std::pair<QString, T>> _entries;
};
