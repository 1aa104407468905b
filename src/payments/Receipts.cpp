/*
 * Issues, numbers, loads and replaces advance and rent receipts, and works out the figures the
 * receipts screen shows for a bed. save opens one transaction and hands over to writeReceipt,
 * which either deletes the loaded receipt and keeps its number or asks nextNumber for a new one.
 * It then writes the row to Reciepts, and a copy to TempReciepts for the slip. The caller's hook
 * runs before the commit, so everything stands or falls together. figures finds the bed's earliest
 * open due date, builds the receivable window from it and takes the dues and payments from the
 * account module.
 */
#include "payments/Receipts.h"

#include "core/BedKey.h"
#include "core/BedLookUp.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "payments/Account.h"
#include "payments/AmountInWords.h"

#include <limits>

namespace dorudi {

// Receivable 5000 with 6000 received gives "Advance " followed by the text of 1000; equal amounts
// fall to the second branch and show a zero balance.
QString BedFigures::balanceText() const {
    if (received > receivable)
        return QStringLiteral("Advance ") + (received - receivable).toText();
    return (receivable - received).toText();
}

namespace receipts {
namespace {

// The order must match the ?1..?11 placeholders and the bind list in insertRow; the twelfth
// column, Active, is always written as 'Yes'.
const QString kColumns = QStringLiteral("Type, SerialNumber, SerialNo, RoomNo, RecievedFrom, MobileNo, "
                                        "PaymentDate, FortheMonth, Amount, AmountinWords, "
                                        "Narration, Active");

// Digits with at most one point, and at least one digit.
bool plainNumber(const QString& t, int* decimals = nullptr) {
    // Counts digits, points and the digits after the first point; any other character, a sign or
    // blank included, fails. "12." passes with 0 decimals, ".5" passes with 1, "." fails for want
    // of a digit, and "1.2.3" fails on its points.
    int digits = 0, points = 0, after = 0;
    for (QChar c : t) {
        if (c == u'.') {
            ++points;
        } else if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++digits;
            if (points)
                ++after;
        } else {
            return false;
        }
    }
    if (decimals)
        *decimals = after;
    return digits > 0 && points <= 1;
}

// The table name is put in as text; here it is only ever "Reciepts" or "TempReciepts".
Status insertRow(Database& db, const QString& table, const SavedReceipt& r) {
    return db.run(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'Yes')")
            .arg(table, kColumns),
        {r.type, static_cast<long long>(r.serialNumber), r.serialNo, r.bedKey, r.name, r.mobile,
         r.paymentDate, r.forTheMonth, r.amount, r.amountInWords, r.narration});
}

} // namespace

QString kindName(ReceiptKind kind) {
    return kind == ReceiptKind::Advance ? QStringLiteral("Advance") : QStringLiteral("Rent");
}

QString prefix(ReceiptKind kind) {
    return kind == ReceiptKind::Advance ? QStringLiteral("AR") : QStringLiteral("RR");
}

QString startNumberSetting(const SettingsCache& settings, ReceiptKind kind) {
    return kind == ReceiptKind::Advance ? settings.row.startArNo : settings.row.startRrNo;
}

Result<std::int64_t> nextNumber(Database& db, ReceiptKind kind, const QString& startNumber) {
    const QString failed =
        QStringLiteral("The next %1 receipt number cannot be worked out: ").arg(kindName(kind).toLower());
    // Straight from the top of the kind's numbering in the index.
    Statement top =
        db.prepare(QStringLiteral("SELECT SerialNumber FROM Reciepts WHERE Type = ?1 COLLATE NOCASE AND "
                                  "typeof(SerialNumber) = 'integer' ORDER BY SerialNumber DESC LIMIT 1"));
    // The typeof filter skips serial numbers stored as text or NULL, so they never count as the
    // top number.
    top.bindAll({kindName(kind)});
    std::int64_t last = 0;
    if (top.next()) {
        last = top.integer(0);
    } else {
        // No row can mean an empty table or a failed read; a failed read stops here, because
        // falling back to the start number could hand out a number already used.
        if (!top.ok())
            return Error{failed + top.error()};
        const QString start = startNumber.trimmed();
        // An empty start setting is accepted and leaves last at 0, so the first receipt is number
        // 1.
        bool ok = start.isEmpty();
        // At most 15 digits keeps the value inside a 64-bit integer; the start must be whole, so
        // "0100" gives 100 (next 101) and "12.0" is refused.
        if (!ok && start.size() <= 15 && plainNumber(start) && !start.contains(u'.'))
            last = start.toLongLong(&ok);
        if (!ok)
            return Error{failed + QStringLiteral(
                                      "the starting number of %1 receipts in the settings, \"%2\", is not a "
                                      "whole number. Correct it in the settings and start the program again.")
                                      .arg(kindName(kind).toLower(), startNumber)};
    }
    // A negative stored number restarts the count, so the next number is 1.
    if (last < 0)
        last = 0;
    // Stopping at half the largest 64-bit value keeps last + 1 from overflowing.
    if (last >= std::numeric_limits<std::int64_t>::max() / 2)
        return Error{failed + QStringLiteral("the numbers are used up.")};
    return last + 1;
}

QString displayNumber(std::int64_t number) {
    // Field width 4 pads with '0': 7 becomes "0007", while 12345 is kept whole.
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

QString serialNo(ReceiptKind kind, std::int64_t number) {
    return prefix(kind) + QLatin1Char(' ') + QString::number(number);
}

QStringList occupiedBeds(Database& db) { return beds::keys(db, beds::Which::Occupied, beds::Order::ByRoom); }

// An earliest due date on the 15th gives the 13th to the month's end. One on the 1st gives the
// 30th of a 31-day month, only one day before its end, so the end moves two days into the next
// month.
Window receivableWindow(const QDate& earliestDue) {
    Window w;
    w.start = earliestDue.addDays(-2);
    w.end = QDate(w.start.year(), w.start.month(), w.start.daysInMonth());
    if (w.start.daysTo(w.end) < 2)
        w.end = w.end.addDays(2);
    return w;
}

BedFigures figures(Database& db, const QString& bedKey) {
    BedFigures f;
    f.bedKey = bedKey;
    // The earliest open due date, from the top of the bed's open rows in the index.
    Statement first = db.prepare(QStringLiteral("SELECT DueDate FROM RepaymentSchedule WHERE Status = 'Yes' "
                                                "COLLATE NOCASE AND RoomNo = ?1 COLLATE NOCASE "
                                                "AND DueDate > '' ORDER BY DueDate LIMIT 1"));
    first.bindAll({bedKey});
    const QDate earliest = first.next() ? first.date(u"DueDate") : QDate();
    // With no readable open due date, only what was received is filled in; the window dates stay
    // invalid and the receivable keeps its default.
    if (!earliest.isValid()) {
        f.received = account::receivedOfBed(db, bedKey);
        return f;
    }
    const Window w = receivableWindow(earliest);
    const BedDues dues = account::duesOfBed(db, bedKey, w.start, w.end);
    f.windowStart = w.start;
    f.windowEnd = w.end;
    f.receivable = dues.due;
    f.received = dues.received;
    f.name = dues.name;
    f.mobile = dues.mobile;
    f.email = dues.email;
    return f;
}

double amountValue(const QString& typed) {
    const QString t = typed.trimmed();
    if (!plainNumber(t))
        return 0;
    // ".5" is read as "0.5"; the C locale reads the point as the decimal mark whatever the user's
    // locale.
    return QLocale::c().toDouble(t.startsWith(u'.') ? QLatin1Char('0') + t : t);
}

QString wordsCaption(const QString& typed) { return words::receiptCaption(amountValue(typed)); }

// Checks run in order: empty, then not a plain number, then more than two decimals. "12.30" is
// accepted and "12.345" is refused.
std::optional<QString> amountProblem(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Enter the amount received.");
    int decimals = 0;
    if (!plainNumber(t, &decimals))
        return QStringLiteral("The amount \"%1\" is not a number: type digits with at most one point.")
            .arg(typed);
    if (decimals > 2)
        return QStringLiteral(
                   "The amount \"%1\" has more than two decimals: the smallest amount is one paisa.")
            .arg(typed);
    return std::nullopt;
}

// The C locale keeps the month abbreviation in English whatever the system locale.
QString forTheMonth(const QDate& today) { return QLocale::c().toString(today, QStringLiteral("MMM-yyyy")); }

// Rows numbered 0 or lower are left out; DISTINCT lists a number once even when several rows carry
// it. Text order puts "RR 10" before "RR 2".
QStringList editList(Database& db, ReceiptKind kind) {
    Statement st =
        db.prepare(QStringLiteral("SELECT DISTINCT SerialNo FROM Reciepts WHERE Type = ?1 COLLATE NOCASE "
                                  "AND SerialNumber > 0 ORDER BY SerialNo"));
    st.bindAll({kindName(kind)});
    QStringList numbers;
    while (st.next())
        numbers << st.text(0);
    return numbers;
}

// Every row under the number is read. Inactive rows are skipped, and when several active rows
// share the number the one with the highest rowid wins. `any` tells "only settled rows" apart from
// "no rows".
Result<StoredReceipt> loadForEdit(Database& db, const QString& serialNumberText) {
    Statement st =
        db.prepare(QStringLiteral("SELECT rowid AS id, * FROM Reciepts WHERE SerialNo = ?1 COLLATE NOCASE "
                                  "ORDER BY SerialNo, rowid"));
    st.bindAll({serialNumberText});
    std::optional<StoredReceipt> found;
    bool any = false;
    while (st.next()) {
        any = true;
        if (st.text(u"Active").compare(QLatin1String("Yes"), Qt::CaseInsensitive) != 0)
            continue;
        StoredReceipt r;
        r.rowId = st.integer(u"id");
        r.kind = st.text(u"Type").compare(QLatin1String("Advance"), Qt::CaseInsensitive) == 0
                     ? ReceiptKind::Advance
                     : ReceiptKind::Rent;
        r.serialNumber = st.integer(u"SerialNumber");
        r.serialNo = st.text(u"SerialNo");
        r.bedKey = st.text(u"RoomNo");
        r.amount = st.text(u"Amount");
        r.narration = st.text(u"Narration");
        r.paymentDate = st.date(u"PaymentDate");
        found = r;
    }
    // The read error is checked after the loop, because next() ending the loop does not say
    // whether the rows ran out or the read failed.
    if (!st.ok())
        return Error{QStringLiteral("Receipt %1 cannot be read: %2").arg(serialNumberText, st.error())};
    if (found)
        return *found;
    if (any)
        return Error{
            QStringLiteral("Receipt %1 belongs to a tenancy that has been settled. It is kept as it is and "
                           "cannot be changed.")
                .arg(serialNumberText)};
    return Error{QStringLiteral("No receipt is stored under number %1.").arg(serialNumberText)};
}

Status clearSlipSource(Database& db) { return db.run(QStringLiteral("DELETE FROM TempReciepts")); }

namespace {

// The receipt's rows, inside the caller's transaction.
Result<SavedReceipt> writeReceipt(Database& db, const ReceiptEntry& entry, const QString& startNumber,
                                  const QDate& today, const std::optional<StoredReceipt>& replacing,
                                  const std::function<void(int)>& step, bool slipCopy) {
    // These checks repeat save's because writeNew reaches this function without them.
    if (entry.bedKey.isEmpty())
        return Error{QStringLiteral("Choose the bed the money is for.")};
    if (auto problem = amountProblem(entry.amount))
        return Error{*problem};

    SavedReceipt r;
    r.kind = entry.kind;
    r.type = kindName(entry.kind);
    r.bedKey = entry.bedKey;
    r.name = entry.name;
    r.mobile = entry.mobile;
    r.email = entry.email;
    r.amount = entry.amount;
    r.amountInWords = wordsCaption(entry.amount);
    r.narration = entry.narration;
    r.paymentDate = entry.paymentDate;
    r.forTheMonth = forTheMonth(today);
    r.replaced = replacing.has_value();

    // Matching on rowid, SerialNo and Active together means that if the row was changed, settled
    // or removed since it was loaded, nothing is deleted and the replacement stops before writing.
    if (replacing) {
        // Only the loaded row goes, and only while its tenancy runs.
        if (Status s = db.run(QStringLiteral("DELETE FROM Reciepts WHERE rowid = ?1 AND SerialNo = ?2 AND "
                                             "Active = 'Yes' COLLATE NOCASE"),
                              {static_cast<long long>(replacing->rowId), replacing->serialNo});
            !s)
            return Error{s.error()};
        // changes() here counts the rows this DELETE removed, so it is read before any other
        // statement runs.
        if (db.changes() != 1)
            return Error{QStringLiteral("Receipt %1 is no longer active or was changed meanwhile: it was not "
                                        "replaced. Press Refresh and load it again.")
                             .arg(replacing->serialNo)};
        // A replaced receipt keeps its number; no new number is drawn.
        r.serialNumber = replacing->serialNumber;
        r.serialNo = replacing->serialNo;
        step(10);
    } else {
        // Numbered inside the transaction, from what is stored now.
        Result<std::int64_t> number = nextNumber(db, entry.kind, startNumber);
        if (!number)
            return Error{number.error()};
        r.serialNumber = *number;
        r.serialNo = serialNo(entry.kind, *number);
    }
    // The step values are positions for the progress window; from writeNew they go to a function
    // that does nothing.
    step(15);
    step(20);
    if (Status s = insertRow(db, QStringLiteral("Reciepts"), r); !s)
        return Error{s.error()};
    step(25);
    step(30);
    // save always asks for the slip copy; writeNew passes on the caller's choice.
    if (slipCopy)
        if (Status s = insertRow(db, QStringLiteral("TempReciepts"), r); !s)
            return Error{s.error()};
    step(35);
    return r;
}

} // namespace

Result<SavedReceipt> writeNew(Database& db, const ReceiptEntry& entry, const QString& startNumber,
                              const QDate& today, bool slipCopy) {
    // Nothing is replaced and no transaction is opened here; the caller's transaction holds the
    // rows.
    return writeReceipt(
        db, entry, startNumber, today, std::nullopt, [](int) {}, slipCopy);
}

Result<SavedReceipt> save(Database& db, const ReceiptEntry& entry, const QString& startNumber,
                          const QDate& today, const std::optional<StoredReceipt>& replacing,
                          const std::function<void(int)>& progress, const SaveHook<SavedReceipt>& alongWith) {
    // progress may be empty, so every call goes through this guard.
    auto step = [&](int value) {
        if (progress)
            progress(value);
    };
    // A bad entry is turned away before any transaction is opened.
    if (entry.bedKey.isEmpty())
        return Error{QStringLiteral("Choose the bed the money is for.")};
    if (auto problem = amountProblem(entry.amount))
        return Error{*problem};
    // Each return below that comes before the commit leaves the transaction uncommitted.
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};
    Result<SavedReceipt> r = writeReceipt(db, entry, startNumber, today, replacing, step, true);
    if (!r)
        return r;
    // The hook sees the receipt as written, including its number, and runs before the commit, so
    // its failure drops the receipt too.
    if (Status s = runHook(alongWith, db, *r); !s)
        return Error{s.error()};
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    step(40);
    step(45);
    return r;
}

QString smsText(const SavedReceipt& r, const QLocale& locale) {
    // The amount is sent as typed, and the date in the short form of the given locale.
    return QStringLiteral("Dear ") + r.name +
           QStringLiteral(" We confirmed to have received a sum of Rs.  ") + r.amount +
           QStringLiteral(" , vide Receipt No ") + r.serialNo + QStringLiteral(" Dated : ") +
           locale.toString(r.paymentDate, QLocale::ShortFormat) + QStringLiteral(" Thank U.");
}

} // namespace receipts
} // namespace dorudi
