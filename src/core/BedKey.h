#pragma once

#include <QString>

namespace dorudi {

// A bed's letter is " A" .. " Y"; its key is the room number followed by the letter ("101 A").
struct BedKey {
    QString room;
    QString letter;

    static QString compose(const QString& room, const QString& letter) { return room + letter; }
    // The last two characters are the letter; the rest, trimmed, is the room.
    static BedKey split(const QString& key) {
        if (key.size() < 2)
            return {key.trimmed(), QString()};
        return {key.left(key.size() - 2).trimmed(), key.right(2)};
    }
    // Letter of the n-th bed of a room, n from 1 to 25.
    static QString letterFor(int n) { return QStringLiteral(" ") + QChar(u'A' + (n - 1)); }
    static constexpr int kMaxBeds = 25;
};

} // namespace dorudi
