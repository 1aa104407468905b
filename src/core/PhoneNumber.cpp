/*
 * Checks typed mobile numbers against the digits-only rule and finds the first field of a form
 * that fails it.
 */
#include "core/PhoneNumber.h"

#include <QRegularExpression>

namespace dorudi::phone {

std::optional<QString> mobileProblem(const QString& typed, const QString& what) {
    if (typed.isEmpty())
        return std::nullopt;
    // 15 digits is the longest number the international plan gives.
    static const QRegularExpression shape(QStringLiteral("^[0-9]{6,15}$"));
    // "+919876543210" fails on the "+", and "12345" fails with only five digits.
    if (shape.match(typed).hasMatch())
        return std::nullopt;
    return QStringLiteral(
               "The %1 \"%2\" is not a phone number: it may hold only digits (6 to 15 of them), no \"+\", "
               "blanks or other signs; \"91\" is put in front when an SMS goes.")
        .arg(what, typed);
}

std::optional<Refusal> firstRefusal(std::initializer_list<MobileField> fields) {
    // The loop stops at the first failing field, so only one refusal is ever reported.
    for (const MobileField& f : fields)
        if (auto problem = mobileProblem(f.value, QString::fromLatin1(f.what)))
            return Refusal{QString::fromLatin1(f.control), *problem};
    return std::nullopt;
}

} // namespace dorudi::phone
