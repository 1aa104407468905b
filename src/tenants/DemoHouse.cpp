#include "tenants/DemoHouse.h"

#include "core/BedKey.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "rooms/Rooms.h"
#include "tenants/Admission.h"

#include <QStringList>

namespace dorudi {

Status fillDemoHouse(Database& db, const QDate& today) {
    HouseSettings house = HouseSettings::defaults();
    house.pgName = QStringLiteral("Shanti Residency PG");
    house.pgAddress = QStringLiteral("14, 2nd Main, Koramangala 5th Block");
    house.pgCity = QStringLiteral("Bengaluru");
    house.pgTel = QStringLiteral("080 4110 2233");
    house.pgMobile = QStringLiteral("9845000111");
    house.ownerMobile = house.pgMobile;
    house.startFormNo = QStringLiteral("100");
    if (auto s = settings::save(db, house, settings::SmsSwitch::No, today); !s)
        return s.status();

    const int persons[15] = {3, 3, 2, 4, 3, 3, 2, 3, 4, 3, 2, 3, 3, 4, 3}; // 45 beds
    for (int i = 0; i < 15; ++i) {
        RoomInput r;
        r.room = QString::number((i / 5 + 1) * 100 + i % 5 + 1);
        r.persons = QString::number(persons[i]);
        r.type = persons[i] == 2 ? QStringLiteral("2 Sharing AC") : QStringLiteral("%1 Sharing").arg(persons[i]);
        r.rent = persons[i] == 2 ? QStringLiteral("7500") : (persons[i] == 3 ? QStringLiteral("5500") : QStringLiteral("4500"));
        r.advance = QString::number(r.rent.toInt() * 2);
        r.facilities = QStringLiteral("Cot, mattress, cupboard, Wi-Fi");
        r.ladies = i < 8;
        r.negotiable = i % 4 == 0;
        if (Status s = rooms::saveNew(db, r); !s)
            return s;
    }

    const QStringList women = {QStringLiteral("ASHA RAO"),     QStringLiteral("MEERA IYER"),  QStringLiteral("FATIMA BEGUM"),
                               QStringLiteral("PRIYA NAIR"),   QStringLiteral("KAVYA SHETTY"), QStringLiteral("DIVYA MENON"),
                               QStringLiteral("LAKSHMI PATIL"), QStringLiteral("ANANYA KULKARNI"), QStringLiteral("SNEHA REDDY"),
                               QStringLiteral("POOJA THAKUR"), QStringLiteral("NEHA GUPTA"),  QStringLiteral("RITU BANSAL"),
                               QStringLiteral("SHRUTI JOSHI"), QStringLiteral("APARNA DAS"),  QStringLiteral("SWATHI GOWDA")};
    const QStringList men = {QStringLiteral("RAVI KUMAR"),   QStringLiteral("ARJUN SINGH"),  QStringLiteral("IMRAN KHAN"),
                             QStringLiteral("VIKRAM DESAI"), QStringLiteral("KARTHIK S"),    QStringLiteral("ROHAN MEHTA"),
                             QStringLiteral("SURESH BABU"),  QStringLiteral("ANIL VERMA"),   QStringLiteral("NIKHIL JAIN"),
                             QStringLiteral("PRAKASH HEGDE"), QStringLiteral("JOSEPH MATHEW"), QStringLiteral("AMIT SHARMA"),
                             QStringLiteral("DEEPAK YADAV"), QStringLiteral("SANJAY PILLAI"), QStringLiteral("VARUN KAPOOR")};
    SettingsCache cache = SettingsCache::load(db);
    for (int i = 0; i < 30; ++i) {
        const bool woman = i % 2 == 0;
        const QStringList beds = admission::freeBeds(db, woman ? QStringLiteral("F") : QStringLiteral("M"));
        if (beds.isEmpty())
            break;
        TenantForm f;
        f.formNo = admission::padFormNumber(admission::proposeFormNumber(db, cache));
        f.joining = today.addDays(-(i * 23 % 330) - 3);
        f.formDate = f.joining;
        f.name = (woman ? women : men)[i / 2];
        f.nationality = QStringLiteral("INDIAN");
        f.sex = woman ? QStringLiteral("F") : QStringLiteral("M");
        f.dob = QDate(1998 + i % 8, 1 + i % 12, 1 + (i * 7) % 28);
        f.age = QString::number(admission::age(f.dob, f.formDate));
        f.email = f.name.section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.com");
        f.mobile = QStringLiteral("98450%1").arg(10000 + i * 37);
        f.whatsapp = f.mobile;
        f.city = i % 3 ? QStringLiteral("Bengaluru") : QStringLiteral("Mysuru");
        f.state = QStringLiteral("Karnataka");
        f.bedKey = beds[(i * 5) % beds.size()];
        auto bed = admission::bedDetails(db, f.bedKey);
        f.deposit = bed ? bed->deposit : QStringLiteral("10000");
        f.rent = bed ? bed->rent : QStringLiteral("5000");
        f.bookedBy = i % 3 ? QStringLiteral("Front desk") : QStringLiteral("Owner");
        f.reference = i % 4 ? QString() : QStringLiteral("College notice board");
        f.parentName = QStringLiteral("PARENT OF ") + f.name.section(QLatin1Char(' '), 0, 0);
        f.relationship = QStringLiteral("FATHER");
        f.parentMobile = QStringLiteral("94480%1").arg(20000 + i * 41);
        f.medical = QStringLiteral("No");
        if (Result<TenantForm> saved = admission::save(db, f, false, f.joining); !saved)
            return saved.status();
    }

    // A few notices of leaving and pre-bookings, as the board shows them.
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (Status s = db.run(QStringLiteral("UPDATE RoomGraph SET IntimatedOn = ?1, LeavingOn = ?2 WHERE rowid IN "
                                         "(SELECT rowid FROM RoomGraph WHERE Vacant = 'No' ORDER BY rowid LIMIT 3)"),
                          {today.addDays(-20), today.addDays(9)});
        !s)
        return s;
    if (Status s = db.run(QStringLiteral("UPDATE RoomGraph SET PreBooked = 'Yes', PreName = 'NISHA PAUL', PReMobile = "
                                         "'9900112233', WillJoin = ?1, Amount = '3000' WHERE rowid IN (SELECT rowid FROM "
                                         "RoomGraph WHERE Vacant = 'Yes' ORDER BY rowid LIMIT 2)"),
                          {today.addDays(12)});
        !s)
        return s;
    return tx.commit();
}

} // namespace dorudi
