/*
 * Checks, reads and writes the house's single UPI ID, kept in table HouseUpi in one row with Id 1.
 * saveAddress runs addressProblem on the trimmed text first, so a badly shaped ID is never
 * written.
 */
#include "core/UpiAddress.h"

#include "core/Database.h"

#include <QRegularExpression>

namespace dorudi::upi {

std::optional<QString> addressProblem(const QString& typed) {
    const QString t = typed.trimmed();
    // Blank input is no problem here; saving it removes the ID.
    if (t.isEmpty())
        return std::nullopt;
    // name@handle: what the payment apps accept in a "pa" field.
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z0-9._-]{2,256}@[A-Za-z][A-Za-z0-9]{1,63}$"));
    // For example, sunrisepg@okaxis passes, while a handle starting with a digit or a name shorter
    // than two characters fails.
    if (shape.match(t).hasMatch())
        return std::nullopt;
    return QStringLiteral(
               "The UPI ID \"%1\" is not in the form name@bank: letters, digits, dots, hyphens or "
               "underscores, then one @, then the bank's handle in letters and digits (for example "
               "sunrisepg@okaxis). Leave it empty when the house takes no UPI payments.")
        .arg(t);
}

Result<QString> loadAddress(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT Vpa FROM HouseUpi WHERE Id = 1"));
    if (st.next())
        return st.text(0);
    // next() false with ok() true means there is no row, which gives an empty text.
    if (!st.ok())
        return Error{st.error()};
    return QString();
}

Status saveAddress(Database& db, const QString& address) {
    const QString t = address.trimmed();
    if (auto problem = addressProblem(t))
        return Status::failure(*problem);
    if (t.isEmpty())
        return db.run(QStringLiteral("DELETE FROM HouseUpi"));
    // The Id is fixed at 1, so a second save replaces the row instead of adding another.
    return db.run(QStringLiteral("INSERT OR REPLACE INTO HouseUpi (Id, Vpa) VALUES (1, ?1)"), {t});
}

} // namespace dorudi::upi
