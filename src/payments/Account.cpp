/*
 * Works out what each bed owes, builds a stay's account, and records changes to it: added charges,
 * electricity charges from meter readings, late-fee waivers and rent changes. Dues are
 * RepaymentSchedule rows with the given status inside a date window, set against Reciepts rows,
 * with bed keys matched without letter case as the database compares them. ledger merges schedule
 * rows, receipts and, for a settled stay, a closing settlement line into one dated list with a
 * running balance. Writes run through inTransaction, joining the caller's transaction when one is
 * open, and first check that the stay still holds its bed.
 */
#include "payments/Account.h"

#include "core/BedKey.h"
#include "core/BedLookUp.h"
#include "core/Database.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace dorudi::account {

namespace {

// Type names that the schedule keeps for its own rows: kindOf maps them to line kinds, and
// addCharge refuses them as charge names.
const QString kRent = QStringLiteral("Rent");
const QString kAdvance = QStringLiteral("Advance");

const QString kScheduleFilter = QStringLiteral("Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?1 AND ?2");
// The same with the flag bound as ?3. The dues window reaches back to 1800, so its
// date range selects nearly every row: written so that the engine walks the bed
// index (already in bed order, every column at hand) and not the due-date one.
const QString kFlaggedScheduleFilter =
    QStringLiteral("Status = ?3 COLLATE NOCASE AND COALESCE(DueDate, '') BETWEEN ?1 AND ?2");

// Runs `work` in the caller's transaction, or in one of its own when there is none.
template <typename F>
Status inTransaction(Database& db, F work) {
    // Nested use: work runs inside the open transaction and its status is returned without a
    // commit, so the caller decides whether the writes are kept.
    if (db.inTransaction())
        return work();
    // A transaction that cannot begin fails before any work is done. A failing step returns before
    // commit().
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (Status s = work(); !s)
        return s;
    return tx.commit();
}

// Matches the schedule's Type without letter case. Any type other than Advance, Rent or the
// late-fee name is an added charge, so "Electricity" gives Charge.
AccountLine::Kind kindOf(const QString& type) {
    if (type.compare(kAdvance, Qt::CaseInsensitive) == 0)
        return AccountLine::Kind::Deposit;
    if (type.compare(kRent, Qt::CaseInsensitive) == 0)
        return AccountLine::Kind::Rent;
    if (type.compare(kLateFee, Qt::CaseInsensitive) == 0)
        return AccountLine::Kind::LateFee;
    return AccountLine::Kind::Charge;
}

// The C locale keeps month abbreviations the same whatever the system locale is.
QString dayText(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("dd-MMM-yyyy")); }

} // namespace

// Keys are compared the way the database compares them: ASCII letters folded.
QString foldKey(const QString& bedKey) {
    // Only A to Z are lowered, as SQLite's lower() and NOCASE do for ASCII. Other letters stay as
    // given, so the result matches the keys loadDues groups by.
    QString out = bedKey;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// The last day of today's month, so every instalment due this month counts, even one due later in
// the month.
QDate duesWindowEnd(const QDate& today) { return QDate(today.year(), today.month(), today.daysInMonth()); }

// Returns dues keyed by the lowercased bed key. One grouped pass over the schedule gives the
// amounts and tenant fields, a second query runs only for beds whose key is stored in mixed letter
// case, and one grouped pass over receipts with the same flag adds what was received.
QHash<QString, BedDues> loadDues(Database& db, const QDate& today, const QString& flag) {
    QHash<QString, BedDues> dues;
    const QDate start = duesWindowStart(), end = duesWindowEnd(today);
    // Dues per bed, summed along the bed index. The tenant shown comes from the
    // row that sorts last by RoomNo and then as stored: the latest row, unless the
    // bed's key was written in more than one letter case.
    Statement due = db.prepare(
        QStringLiteral("SELECT g.k, g.due, g.variants, s.RoomNo, s.StudentName, s.Mobile, s.Email FROM "
                       "(SELECT lower(MIN(RoomNo)) AS k, SUM(%1) AS due, MAX(rowid) AS last, "
                       "MIN(RoomNo) <> MAX(RoomNo) AS variants FROM RepaymentSchedule WHERE %2 "
                       "GROUP BY RoomNo COLLATE NOCASE) AS g "
                       "JOIN RepaymentSchedule AS s ON s.rowid = g.last")
            .arg(sqlPaise(QStringLiteral("Rent")), kFlaggedScheduleFilter));
    due.bindAll({start, end, flag});
    QStringList mixedCase;
    while (due.next()) {
        BedDues& d = dues[due.text(0)];
        d.scheduled = true;
        d.due = Money::fromPaise(due.integer(1));
        d.scheduleBedKey = due.text(3);
        d.name = due.text(4);
        d.mobile = due.text(5);
        d.email = due.text(6);
        // For a bed whose key is stored in more than one letter case, the latest row by rowid need
        // not be the row that sorts last by RoomNo. Such beds are queued so the ordered query
        // below can take their tenant fields again.
        if (due.integer(2))
            mixedCase << due.text(0);
    }
    Statement last =
        db.prepare(QStringLiteral("SELECT RoomNo, StudentName, Mobile, Email FROM RepaymentSchedule "
                                  "WHERE RoomNo = ?4 COLLATE NOCASE AND %1 "
                                  "ORDER BY RoomNo DESC, rowid DESC LIMIT 1")
                       .arg(kFlaggedScheduleFilter));
    // The one prepared statement is reset and all four parameters are bound again for each key; ?4
    // is the key.
    for (const QString& key : mixedCase) {
        last.reset();
        last.bindAll({start, end, flag, key});
        if (last.next()) {
            BedDues& d = dues[key];
            d.scheduleBedKey = last.text(0);
            d.name = last.text(1);
            d.mobile = last.text(2);
            d.email = last.text(3);
        }
    }
    Statement received =
        db.prepare(QStringLiteral("SELECT lower(MIN(RoomNo)), SUM(%1) FROM Reciepts "
                                  "WHERE Active = ?1 COLLATE NOCASE GROUP BY RoomNo COLLATE NOCASE")
                       .arg(sqlPaise(QStringLiteral("Amount"))));
    received.bindAll({flag});
    // Receipts go into the same map, so a key with receipts but no scheduled rows gets an entry
    // with scheduled still false.
    while (received.next())
        dues[received.text(0)].received = Money::fromPaise(received.integer(1));
    return dues;
}

// The same window as loadDues: from duesWindowStart to the end of today's month.
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& today) {
    return duesOfBed(db, bedKey, duesWindowStart(), duesWindowEnd(today));
}

// Walks the bed's open rows in RoomNo then rowid order and sums Rent; the tenant fields end as
// those of the last row read. The received amount counts all of the bed's active receipts, with no
// date window.
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& from, const QDate& to) {
    BedDues d;
    Statement rows =
        db.prepare(QStringLiteral("SELECT RoomNo, StudentName, Mobile, Email, %1 AS paise "
                                  "FROM RepaymentSchedule WHERE RoomNo = ?3 COLLATE NOCASE AND %2 "
                                  "ORDER BY RoomNo, rowid")
                       .arg(sqlPaise(QStringLiteral("Rent")), kScheduleFilter));
    rows.bindAll({from, to, bedKey});
    while (rows.next()) {
        d.scheduled = true;
        d.due += Money::fromPaise(rows.integer(u"paise"));
        d.scheduleBedKey = rows.text(u"RoomNo");
        d.name = rows.text(u"StudentName");
        d.mobile = rows.text(u"Mobile");
        d.email = rows.text(u"Email");
    }
    d.received = receivedOfBed(db, bedKey);
    return d;
}

Money receivedOfBed(Database& db, const QString& bedKey) {
    Statement paid =
        db.prepare(QStringLiteral("SELECT SUM(%1) FROM Reciepts "
                                  "WHERE Active = 'Yes' COLLATE NOCASE AND RoomNo = ?1 COLLATE NOCASE")
                       .arg(sqlPaise(QStringLiteral("Amount"))));
    paid.bindAll({bedKey});
    return paid.next() ? Money::fromPaise(paid.integer(0)) : Money();
}

// A running stay exists only while the bed is occupied. It takes the bed's key, name and mobile
// and is marked not closed.
std::optional<Stay> runningStay(Database& db, const QString& bedKey) {
    const std::optional<BedRecord> bed = beds::find(db, bedKey);
    if (!bed || !bed->occupied)
        return std::nullopt;
    return Stay{bed->bedKey, bed->name, bed->mobile, false};
}

namespace {

// One schedule row as read. instalmentDue is the due date of the instalment a late fee was charged
// on, and is empty for other rows.
struct ScheduleLine {
    qint64 row;
    QString type, amount, status, note, waiver, instalmentDue;
    QDate due;
};

// The stay's schedule rows: a running stay's are the bed's open rows (what its dues count)
// and its own waived fees; a closed stay's are its settled and waived rows.
Status readSchedule(Database& db, const Stay& stay, QList<ScheduleLine>& out) {
    // The second part of the WHERE always adds the stay's own waived rows, matched by name and
    // mobile. A running stay sees them beside all of the bed's open rows; a closed stay sees them
    // beside its own settled rows.
    const QString open =
        stay.closed ? QStringLiteral("s.Status = 'No' COLLATE NOCASE AND s.StudentName = ?2 COLLATE NOCASE "
                                     "AND s.Mobile = ?3 COLLATE NOCASE")
                    : QStringLiteral("s.Status = 'Yes' COLLATE NOCASE");
    // The LEFT JOINs keep rows that have no note, waiver or late-fee link. A fee's instalment date
    // is found through LateFeeOf and a second join back into the schedule.
    Statement st = db.prepare(
        QStringLiteral("SELECT s.rowid, s.Type, s.Rent, s.DueDate, s.Status, n.Note, w.Reason, i.DueDate "
                       "FROM RepaymentSchedule AS s LEFT JOIN ChargeNote AS n ON n.ScheduleRow = s.rowid "
                       "LEFT JOIN FeeWaiver AS w ON w.ScheduleRow = s.rowid "
                       "LEFT JOIN LateFeeOf AS f ON f.FeeRow = s.rowid LEFT JOIN RepaymentSchedule AS i ON "
                       "i.rowid = f.Instalment "
                       "WHERE s.RoomNo = ?1 COLLATE NOCASE AND ((%1) OR (s.Status = ?4 AND s.StudentName = "
                       "?2 COLLATE NOCASE "
                       "AND s.Mobile = ?3 COLLATE NOCASE)) ORDER BY s.rowid")
            .arg(open));
    st.bindAll({stay.bedKey, stay.name, stay.mobile, kWaived});
    while (st.next())
        out.append({st.integer(0), st.text(1), st.text(2), st.text(4), st.text(5), st.text(6), st.text(7),
                    st.date(3)});
    // A read error ends the list early and is returned as the failure.
    return st.ok() ? Status() : Status::failure(st.error());
}

} // namespace

// Builds the account in four steps: stay details, schedule lines, receipts, then a settlement line
// for a closed stay. After a stable sort, the running balance counts only lines that fall inside
// the window and are not waived.
Result<Account> ledger(Database& db, const Stay& stay, const QDate& today) {
    Account account;
    account.stay = stay;
    // lastDue bounds what counts towards the balance: the end of this month for a running stay,
    // and the leaving date for a closed one.
    QDate lastDue = duesWindowEnd(today);
    // A closed stay ends at its settlement: its last one on the bed for this name and mobile.
    struct Settled {
        QDate joining, leaving;
        Money deposit, deduction, payout;
        QString deductionText, deduction1Text, payoutText, chequeNo, chequeDate, bank, email;
    };
    std::optional<Settled> settled;
    if (stay.closed) {
        Statement st = db.prepare(QStringLiteral("SELECT JoingDate, LeavingOn, SecurityDeposite, Deduction, "
                                                 "Deduction1, FinalPayout, ChequeNo, ChequeDate, "
                                                 "BankName, Email FROM Settelements WHERE RoomNo = ?1 "
                                                 "COLLATE NOCASE AND StudentName = ?2 COLLATE NOCASE AND "
                                                 "Mobile = ?3 COLLATE NOCASE ORDER BY rowid DESC LIMIT 1"));
        st.bindAll({stay.bedKey, stay.name, stay.mobile});
        // No row means either no settlement is stored or the read failed; the message tells the
        // two apart.
        if (!st.next())
            return Error{
                st.ok()
                    ? QStringLiteral("No settlement of %1 on bed %2 is stored.").arg(stay.name, stay.bedKey)
                    : st.error()};
        Settled s;
        s.joining = st.date(0);
        s.leaving = st.date(1);
        s.deposit = Money::fromText(st.text(2));
        s.deductionText = st.text(3);
        s.deduction1Text = st.text(4);
        // Both deduction columns are added: 500 and 250 give 750. Their texts are kept as stored
        // so the note can repeat them.
        s.deduction = Money::fromText(s.deductionText) + Money::fromText(s.deduction1Text);
        s.payoutText = st.text(5);
        s.payout = Money::fromText(s.payoutText);
        s.chequeNo = st.text(6);
        s.chequeDate = st.text(7);
        s.bank = st.text(8);
        s.email = st.text(9);
        account.joining = s.joining;
        account.leavingOn = s.leaving;
        account.email = s.email;
        lastDue = s.leaving;
        settled = s;
    } else {
        const std::optional<BedRecord> bed = beds::find(db, stay.bedKey);
        if (bed) {
            account.leavingOn = bed->leavingOn;
            // A stay given without a name takes the bed's current tenant, so the name and mobile
            // matches that follow use that tenant.
            if (account.stay.name.isEmpty() && bed->occupied) {
                account.stay.name = bed->name;
                account.stay.mobile = bed->mobile;
            }
        }
        Statement form = beds::tenantForm(db, QStringLiteral("EmailID, DOJ"), account.stay.name,
                                          account.stay.mobile, stay.bedKey);
        if (form.next()) {
            account.email = form.text(0);
            account.joining = form.date(1);
        }
    }

    QList<ScheduleLine> rows;
    if (Status s = readSchedule(db, account.stay, rows); !s)
        return Error{s.error()};
    QList<AccountLine> lines;
    lines.reserve(rows.size() + 16);
    for (const ScheduleLine& r : rows) {
        // A closed stay's account ends at the leaving date, as its settlement counted.
        if (settled && (!r.due.isValid() || r.due > settled->leaving))
            continue;
        AccountLine l;
        l.kind = kindOf(r.type);
        l.date = r.due;
        l.text = r.type;
        l.charged = Money::fromText(r.amount);
        l.scheduleRow = r.row;
        l.waived = r.status.compare(kWaived, Qt::CaseInsensitive) == 0;
        // due marks a line that counts towards the balance: a valid date from duesWindowStart up
        // to lastDue. A running stay's instalments after this month stay listed but do not count
        // yet.
        l.due = r.due.isValid() && r.due >= duesWindowStart() && r.due <= lastDue;
        // Note precedence: the waiver reason first, then a charge's own note, then, for a late
        // fee, the due date of the instalment it was charged on. left(10) takes the date part of
        // the stored text.
        if (l.waived)
            l.note = QStringLiteral("Waived: ") + r.waiver;
        else if (!r.note.isEmpty())
            l.note = r.note;
        else if (l.kind == AccountLine::Kind::LateFee && !r.instalmentDue.isEmpty())
            l.note = QStringLiteral("Rent due ") +
                     dayText(QDate::fromString(r.instalmentDue.left(10), Qt::ISODate));
        lines.append(l);
    }

    {
        // A running stay takes every active receipt of the bed. A closed stay takes only the
        // inactive receipts from its own name and mobile.
        const QString which =
            stay.closed ? QStringLiteral("Active = 'No' COLLATE NOCASE AND RecievedFrom = ?2 COLLATE NOCASE "
                                         "AND MobileNo = ?3 COLLATE NOCASE")
                        : QStringLiteral("Active = 'Yes' COLLATE NOCASE");
        Statement st =
            db.prepare(QStringLiteral("SELECT rowid, SerialNo, PaymentDate, Amount, Narration FROM Reciepts "
                                      "WHERE RoomNo = ?1 COLLATE NOCASE AND %1 ORDER BY rowid")
                           .arg(which));
        // The number of bound values follows the query: ?2 and ?3 appear only in the closed stay's
        // condition.
        if (stay.closed)
            st.bindAll({stay.bedKey, account.stay.name, account.stay.mobile});
        else
            st.bindAll({stay.bedKey});
        while (st.next()) {
            AccountLine l;
            l.kind = AccountLine::Kind::Receipt;
            l.date = st.date(2);
            l.text = st.text(1);
            l.note = st.text(4);
            l.paid = Money::fromText(st.text(3));
            lines.append(l);
        }
        if (!st.ok())
            return Error{st.error()};
    }

    // Date order; on one day what fell due comes before what was paid; undated rows last.
    std::stable_sort(lines.begin(), lines.end(), [](const AccountLine& a, const AccountLine& b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        if (a.date != b.date)
            return a.date < b.date;
        // false sorts before true, so schedule rows come before receipts on the same day.
        // stable_sort keeps each group in its rowid order.
        return (a.kind == AccountLine::Kind::Receipt) < (b.kind == AccountLine::Kind::Receipt);
    });

    if (settled) {
        // The settlement hands back the deposit, keeps the deductions and pays out the rest:
        // as settled, the account comes to nothing.
        AccountLine l;
        l.kind = AccountLine::Kind::Settlement;
        l.date = settled->leaving;
        l.text = QStringLiteral("Settlement");
        l.note = QStringLiteral("Deposit Rs. %1 set off; deductions Rs. %2 and Rs. %3; payout Rs. %4")
                     .arg(settled->deposit.toText(),
                          settled->deductionText.isEmpty() ? QStringLiteral("0") : settled->deductionText,
                          settled->deduction1Text.isEmpty() ? QStringLiteral("0") : settled->deduction1Text,
                          settled->payoutText.isEmpty() ? QStringLiteral("0") : settled->payoutText);
        if (!settled->chequeNo.isEmpty())
            l.note += QStringLiteral(" by cheque %1 of %2").arg(settled->chequeNo, settled->chequeDate);
        // charged is deductions plus payout and paid is the deposit. A deposit of 10000 with
        // deductions of 1500 and a payout of 8500 gives a line of zero.
        l.charged = settled->deduction + settled->payout;
        l.paid = settled->deposit;
        lines.append(l);
    }

    // Each line carries the balance after it. Lines outside the window, or waived, carry the
    // previous balance unchanged.
    Money balance;
    for (AccountLine& l : lines) {
        if (l.due && !l.waived)
            balance += l.charged - l.paid;
        l.balance = balance;
    }
    account.balance = balance;
    account.lines = std::move(lines);
    return account;
}

namespace {

// The stay must still run on its bed: the bed occupied by this name and mobile.
Status checkRunning(Database& db, const Stay& stay) {
    // Name and mobile are compared without letter case, as the queries compare them. A bed vacated
    // or let to someone else since the account was opened fails the check.
    if (stay.closed)
        return Status::failure(
            QStringLiteral("The stay of %1 on bed %2 is settled: nothing can be added to it.")
                .arg(stay.name, stay.bedKey));
    const std::optional<BedRecord> bed = beds::find(db, stay.bedKey);
    if (!bed || !bed->occupied || bed->name.compare(stay.name, Qt::CaseInsensitive) != 0 ||
        bed->mobile.compare(stay.mobile, Qt::CaseInsensitive) != 0)
        return Status::failure(QStringLiteral("%1 no longer stays on bed %2. Please open the account again.")
                                   .arg(stay.name, stay.bedKey));
    return {};
}

// A reading as the meter shows it: digits with at most two decimals, in hundredths of a unit.
std::optional<qint64> readingHundredths(const QString& text) {
    // Accepts up to nine whole digits and an optional point with zero to two decimals; "1520." is
    // taken as 1520.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{1,9})(?:\\.([0-9]{0,2}))?$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // Pads the fraction to two digits: "1520.5" gives 152050, and "1520.05" gives 152005.
    const QString fraction = (m.captured(2) + QStringLiteral("00")).left(2);
    return m.captured(1).toLongLong() * 100 + fraction.toLongLong();
}

// Uses Money's paise-to-text formatting for hundredths of a unit.
QString unitsText(qint64 hundredths) { return Money::fromPaise(hundredths).toText(); }

} // namespace

// Checks the charge before touching the database. Then, in one transaction, it checks the stay,
// copies the key and e-mail from the tenant's latest open schedule row, inserts the charge as an
// open row, and attaches a note when one is given.
Status addCharge(Database& db, const Stay& stay, const Charge& charge) {
    const QString name = charge.name.trimmed();
    if (name.isEmpty())
        return Status::failure(
            QStringLiteral("Please name the charge (Electricity, Food, Laundry, Damage, ...)."));
    // Names are compared without letter case, so "rent" is refused as well.
    for (const QString& reserved : {kRent, kAdvance, kLateFee, kWaived})
        if (name.compare(reserved, Qt::CaseInsensitive) == 0)
            return Status::failure(
                QStringLiteral("\"%1\" is kept for the rent schedule's own rows: please name the "
                               "charge otherwise.")
                    .arg(name));
    if (name.size() > 50)
        return Status::failure(QStringLiteral("A charge's name holds at most 50 characters."));
    if (!charge.date.isValid())
        return Status::failure(QStringLiteral("Please give the date of the charge."));
    if (charge.amount <= Money())
        return Status::failure(QStringLiteral("A charge must be more than Rs. 0."));
    return inTransaction(db, [&]() -> Status {
        if (Status s = checkRunning(db, stay); !s)
            return s;
        // The tenant's row as the schedule writes it: its stored key and e-mail.
        QString key = stay.bedKey, email;
        {
            Statement st = db.prepare(QStringLiteral("SELECT RoomNo, Email FROM RepaymentSchedule WHERE "
                                                     "RoomNo = ?1 COLLATE NOCASE AND Status = 'Yes' COLLATE "
                                                     "NOCASE AND StudentName = ?2 COLLATE NOCASE AND Mobile "
                                                     "= ?3 COLLATE NOCASE ORDER BY rowid DESC LIMIT 1"));
            st.bindAll({stay.bedKey, stay.name, stay.mobile});
            if (st.next()) {
                // The stored key's letter case is reused so the new row groups with the tenant's
                // other rows. With no open row, the stay's key and an empty e-mail are used.
                key = st.text(0);
                email = st.text(1);
            } else if (!st.ok()) {
                return Status::failure(st.error());
            }
        }
        if (Status s =
                db.run(QStringLiteral(
                           "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, "
                           "DueDate, Status, SMSSent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'Yes', NULL)"),
                       {key, stay.name, stay.mobile, email, name, charge.amount.toText(), charge.date});
            !s)
            return s;
        const QString note = charge.note.trimmed();
        if (note.isEmpty())
            return {};
        // lastInsertRowId is read straight after the schedule insert, so the note attaches to the
        // new row; INSERT OR REPLACE lets a row's note be replaced.
        return db.run(QStringLiteral("INSERT OR REPLACE INTO ChargeNote (ScheduleRow, Note) VALUES (?1, ?2)"),
                      {static_cast<long long>(db.lastInsertRowId()), note});
    });
}

Result<Charge> electricityCharge(const QString& previousReading, const QString& currentReading,
                                 Money ratePerUnit, const QDate& date) {
    const std::optional<qint64> previous = readingHundredths(previousReading),
                                current = readingHundredths(currentReading);
    if (!previous)
        return Error{
            QStringLiteral(
                "The previous reading \"%1\" is not a meter reading: give the number the meter showed, "
                "such as 1520 or 1520.5.")
                .arg(previousReading.trimmed())};
    if (!current)
        return Error{
            QStringLiteral(
                "The current reading \"%1\" is not a meter reading: give the number the meter shows, "
                "such as 1520 or 1520.5.")
                .arg(currentReading.trimmed())};
    // Equal readings are refused separately, so a charge is always for a positive number of units.
    if (*current < *previous)
        return Error{QStringLiteral("The current reading %1 is below the previous reading %2.")
                         .arg(unitsText(*current), unitsText(*previous))};
    if (*current == *previous)
        return Error{QStringLiteral("The readings are the same: no units were used.")};
    if (ratePerUnit <= Money())
        return Error{QStringLiteral(
            "The electricity rate per unit is not set: please set it on the basic settings screen.")};
    // Worked through: readings 1520 and 1570.5 are 152000 and 157050, so units is 5050, or 50.50
    // units. At a rate of 725 paise, exact is 3661250 hundredths of a paisa, and (3661250 + 50) /
    // 100 gives 36613 paise.
    const qint64 units = *current - *previous;
    // Hundredths of a unit at a rate in paise: hundredths of a paisa, rounded half up and said so.
    const qint64 exact = units * ratePerUnit.paise();
    Charge c;
    c.name = kElectricity;
    c.date = date;
    c.amount = Money::fromPaise((exact + 50) / 100);
    c.note = QStringLiteral("Reading %1 to %2: %3 units at Rs. %4")
                 .arg(unitsText(*previous), unitsText(*current), unitsText(units), ratePerUnit.toText());
    // The exact figure, to four decimals of a rupee, is added only when rounding changed the
    // amount. The example above notes "Rs. 366.1250".
    if (exact % 100 != 0)
        c.note += QStringLiteral(" (Rs. %1.%2, to the paisa)")
                      .arg(exact / 10000)
                      .arg(exact % 10000, 4, 10, QLatin1Char('0'));
    return c;
}

// Marks one late-fee row waived and stores the reason and the day. It refuses a missing row, a row
// of another type, one already waived, and one whose status is not Yes.
Status waiveLateFee(Database& db, qint64 scheduleRow, const QString& reason, const QDate& today) {
    const QString why = reason.trimmed();
    if (why.isEmpty())
        return Status::failure(QStringLiteral("Please give the reason for waiving the late fee."));
    return inTransaction(db, [&]() -> Status {
        Statement st =
            db.prepare(QStringLiteral("SELECT Type, Status FROM RepaymentSchedule WHERE rowid = ?1"));
        st.bindAll({static_cast<long long>(scheduleRow)});
        if (!st.next())
            return Status::failure(st.ok() ? QStringLiteral("The late fee is no longer stored.")
                                           : st.error());
        if (st.text(0).compare(kLateFee, Qt::CaseInsensitive) != 0)
            return Status::failure(
                QStringLiteral("Only a late fee can be waived; this row is \"%1\".").arg(st.text(0)));
        const QString status = st.text(1);
        if (status.compare(kWaived, Qt::CaseInsensitive) == 0)
            return Status::failure(QStringLiteral("This late fee is already waived."));
        if (status.compare(QLatin1String("Yes"), Qt::CaseInsensitive) != 0)
            return Status::failure(
                QStringLiteral("This late fee belongs to a settled stay: it can no longer be waived."));
        // The status change and the waiver row are written in one transaction, so a failure
        // between them commits neither.
        if (Status s = db.run(QStringLiteral("UPDATE RepaymentSchedule SET Status = ?2 WHERE rowid = ?1"),
                              {static_cast<long long>(scheduleRow), kWaived});
            !s)
            return s;
        return db.run(
            QStringLiteral(
                "INSERT OR REPLACE INTO FeeWaiver (ScheduleRow, Reason, WaivedOn) VALUES (?1, ?2, ?3)"),
            {static_cast<long long>(scheduleRow), why, today});
    });
}

// Accepts one to seven digits with up to two decimals and more than zero, such as "4500" or
// "4500.50". The text is stored as typed. Schedule rows already written keep their amounts.
Status changeRent(Database& db, const Stay& stay, const QString& rent) {
    const QString typed = rent.trimmed();
    static const QRegularExpression shape(QStringLiteral("^[0-9]{1,7}(\\.[0-9]{1,2})?$"));
    if (!shape.match(typed).hasMatch() || Money::fromText(typed) <= Money())
        return Status::failure(
            QStringLiteral("\"%1\" is not a monthly rent: give the rupees, such as 4500.").arg(typed));
    return inTransaction(db, [&]() -> Status {
        if (Status s = checkRunning(db, stay); !s)
            return s;
        // The bed key is split into room and letter to match RoomGraph's MasterRoomNo and RoomNo.
        // Only an occupied bed's rent is changed.
        const BedKey key = BedKey::split(stay.bedKey);
        if (Status s = db.run(
                QStringLiteral("UPDATE RoomGraph SET Rent = ?3 WHERE MasterRoomNo = ?1 COLLATE NOCASE AND "
                               "RoomNo = ?2 COLLATE NOCASE AND Vacant = 'No' COLLATE NOCASE"),
                {key.room, key.letter, typed});
            !s)
            return s;
        // The tenant's open form says the same.
        Statement form =
            beds::tenantForm(db, QStringLiteral("rowid, Status"), stay.name, stay.mobile, stay.bedKey);
        // The tenant form is updated only when its Status is Active. A missing form, or one with
        // another status, is left alone; only a read error fails.
        if (form.next() && form.text(1).compare(QLatin1String("Active"), Qt::CaseInsensitive) == 0)
            return db.run(QStringLiteral("UPDATE TenantDetails SET Rent = ?2 WHERE rowid = ?1"),
                          {form.integer(0), typed});
        return form.ok() ? Status() : Status::failure(form.error());
    });
}

} // namespace dorudi::account
