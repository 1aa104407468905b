/*
 * Test setup helpers that write rows with plain SQL instead of the admission code. occupyBed marks
 * one RoomGraph bed taken and files an active TenantDetails form for it. setNoticePeriod leaves a
 * single PGDetails row with the given notice period. Any refused write stops the test through
 * qFatal.
 */
#pragma once

#include "core/BedKey.h"
#include "core/Database.h"

#include <QtTest>

// Puts a tenant into a bed as an admission leaves it: the bed occupied and one active form.
inline void occupyBed(dorudi::Database& db, const QString& bedKey, const QString& name, const QString& mobile,
                      const QString& email, const QDate& joined) {
    const dorudi::BedKey key = dorudi::BedKey::split(bedKey);
    // Exactly one changed row is required. Zero means the key named no bed, and the helper stops
    // rather than file a form for a bed that stays vacant.
    if (!db.run(
            QStringLiteral(
                "UPDATE RoomGraph SET Vacant = 'No', StudentName = ?1, Mobile = ?2 WHERE MasterRoomNo = ?3 "
                "AND RoomNo = ?4"),
            {name, mobile, key.room, key.letter}) ||
        db.changes() != 1)
        qFatal("no bed %s", qPrintable(bedKey));
    // The form number is the row count plus one, cut to its last five characters after four
    // leading zeros: with 12 forms stored, '0000' || 13 gives '000013', then '00013'.
    if (!db.run(QStringLiteral(
                    "INSERT INTO TenantDetails (FormNo, StudentName, Mobile, EmailID, RoomNo, DOJ, Status) "
                    "SELECT substr('0000' || (count(*) + 1), -5), ?1, ?2, ?3, ?4, ?5, 'Active' FROM "
                    "TenantDetails"),
                {name, mobile, email, bedKey, joined}))
        qFatal("the form could not be stored");
}

// The settings row with the given notice period.
inline void setNoticePeriod(dorudi::Database& db, const QString& days) {
    if (!db.run(QStringLiteral("DELETE FROM PGDetails")) ||
        !db.run(QStringLiteral(
                    "INSERT INTO PGDetails (PGName, intimationdays) VALUES ('Shanti Residency PG', ?1)"),
                {days}))
        qFatal("the settings could not be stored");
}
