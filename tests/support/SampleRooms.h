#pragma once

#include "rooms/Rooms.h"

#include <QtTest>

// Two rooms of three beds at Rs. 4500 with Rs. 9000 advance: 101 for ladies, 102 not.
inline void addSampleRooms(dorudi::Database& db) {
    for (const auto& [room, ladies] : {std::pair{"101", true}, std::pair{"102", false}}) {
        dorudi::RoomInput r;
        r.room = QString::fromLatin1(room);
        r.type = QStringLiteral("3 Sharing");
        r.persons = QStringLiteral("3");
        r.advance = QStringLiteral("9000");
        r.rent = QStringLiteral("4500");
        r.ladies = ladies;
        if (!dorudi::rooms::saveNew(db, r))
            qFatal("the sample rooms could not be saved");
    }
}
