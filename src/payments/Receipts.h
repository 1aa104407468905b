#pragma once

#include "core/Money.h"
#include "core/Result.h"
#include "core/SaveHook.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace dorudi {
class Database;
struct SettingsCache;

// Advance receipts (the deposit) and rent receipts, each numbered on its own.
enum class ReceiptKind { Advance, Rent };

// What the receipts screen shows for a bed: what was due at joining, what the
// tenancy has paid so far, and the tenant the schedule names.
struct BedFigures {
    QString bedKey;
    Money receivable;
    Money received;
    QDate windowStart, windowEnd; // invalid when the bed has no open schedule rows
    QString name, mobile, email;

    bool outstanding() const { return receivable > received; }
    // Receivable less received, or "Advance " and the excess when more was received.
    QString balanceText() const;
};

// The receipt as the operator entered it.
struct ReceiptEntry {
    ReceiptKind kind = ReceiptKind::Rent;
    QString bedKey;
    QString amount; // as typed
    QString narration;
    QDate paymentDate;
    QString name, mobile, email; // the tenant shown for the bed
};

// A stored receipt loaded to be changed: the row it came from and its number.
struct StoredReceipt {
    std::int64_t rowId = 0;
    ReceiptKind kind = ReceiptKind::Rent;
    std::int64_t serialNumber = 0;
    QString serialNo;
    QString bedKey, amount, narration;
    QDate paymentDate;
};

// A receipt as committed, with what the slip, the SMS and the e-mail need.
struct SavedReceipt {
    ReceiptKind kind = ReceiptKind::Rent;
    QString type; // "Advance" or "Rent"
    std::int64_t serialNumber = 0;
    QString serialNo; // "RR 12"
    QString bedKey;
    QString name, mobile, email;
    QString amount;        // as typed
    QString amountInWords; // "Rupees ... Only."
    QString narration;
    QDate paymentDate;
    QString forTheMonth;   // "Mar-2024"
    bool replaced = false; // an existing receipt was changed
};

namespace receipts {

QString kindName(ReceiptKind kind); // "Advance", "Rent"
QString prefix(ReceiptKind kind);   // "AR", "RR"
// The start-number setting of the kind, as stored in the settings row.
QString startNumberSetting(const SettingsCache& settings, ReceiptKind kind);

// The kind's next number: one above the highest stored one (settled tenancies'
// receipts included), or one above the start number when none is stored yet.
// There is no upper cap. Fails with a readable reason when the start number is not
// a number or the database cannot be read; a failure never proposes a used number.
Result<std::int64_t> nextNumber(Database& db, ReceiptKind kind, const QString& startNumber);
// Zeros in front up to four digits: 0001, 0123, 12345.
QString displayNumber(std::int64_t number);
// "RR 12": prefix, one blank, the number without zeros in front.
QString serialNo(ReceiptKind kind, std::int64_t number);

// Bed keys of the occupied beds, in room and bed order.
QStringList occupiedBeds(Database& db);

// The days whose dues were owed at joining: from two days before the earliest open
// due date to the end of that month, stretched two days when that is less than two.
struct Window {
    QDate start, end;
};
Window receivableWindow(const QDate& earliestDue);
BedFigures figures(Database& db, const QString& bedKey);

// The amount's value for the words: 0 unless the text is a plain number.
double amountValue(const QString& typed);
// "Rupees " + the amount in words + "Only."
QString wordsCaption(const QString& typed);
// Why a typed amount cannot be stored, or nothing when it can.
std::optional<QString> amountProblem(const QString& typed);

// The month a receipt is made in, "MMM-yyyy" (Mar-2024): the day of entry, not of payment.
QString forTheMonth(const QDate& today);

// Receipt numbers of the kind that can be chosen for a change, in text order.
QStringList editList(Database& db, ReceiptKind kind);
// The receipt stored under the number, when it belongs to a running tenancy.
// A receipt of a settled tenancy is refused with a message saying so.
Result<StoredReceipt> loadForEdit(Database& db, const QString& serialNo);

// Empties the receipt slip's source table.
Status clearSlipSource(Database& db);

// Stores a receipt in one transaction: numbered from the stored numbers, written to
// Reciepts and copied to TempReciepts. With `replacing`, that receipt is replaced under
// its own number instead, and only while it is still active. A failure stores nothing.
// `progress` gets the progress window's values on the way. `alongWith` runs inside the
// transaction with the receipt as stored; its failure stores nothing.
Result<SavedReceipt> save(Database& db, const ReceiptEntry& entry, const QString& startNumber,
                          const QDate& today, const std::optional<StoredReceipt>& replacing = std::nullopt,
                          const std::function<void(int)>& progress = {},
                          const SaveHook<SavedReceipt>& alongWith = {});

// A new receipt numbered from the stored numbers and written to Reciepts (with
// `slipCopy` also to TempReciepts), inside the caller's transaction.
Result<SavedReceipt> writeNew(Database& db, const ReceiptEntry& entry, const QString& startNumber,
                              const QDate& today, bool slipCopy);

// The SMS that confirms a receipt to the tenant; the date in the short form of `locale`.
QString smsText(const SavedReceipt& receipt, const QLocale& locale = QLocale());

} // namespace receipts
} // namespace dorudi
