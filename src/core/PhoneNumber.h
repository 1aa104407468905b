#pragma once

#include <QString>

#include <optional>

namespace dorudi::phone {

// Why a typed mobile number cannot be stored, or nothing when it can: digits only
// (a leading "+" allowed), 6 to 15 of them. It goes into the SMS gateway's address,
// so nothing else may stand in it. `what` names the field in the message.
// An empty number is not judged here: whether one is required is the screen's rule.
std::optional<QString> mobileProblem(const QString& typed, const QString& what);

// A mobile a save refuses: the screen's control that holds it, and why.
struct Refusal {
    QString control;
    QString message;
};

} // namespace dorudi::phone
