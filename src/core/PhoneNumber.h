#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

namespace dorudi::phone {

// Why a typed mobile number cannot be stored, or nothing when it can: digits only, 6 to
// 15 of them. It goes into the SMS gateway's address behind the "91" the gateway puts in
// front, so nothing else may stand in it, not even a "+". `what` names the field in the
// message. An empty number is not judged here: whether one is required is the screen's rule.
std::optional<QString> mobileProblem(const QString& typed, const QString& what);

// A mobile a save refuses: the screen's control that holds it, and why.
struct Refusal {
    QString control;
    QString message;
};

// One mobile field of a form: its value, the control that holds it, and its name in a message.
struct MobileField {
    const QString& value;
    const char* control;
    const char* what;
};
// The first of the fields whose number cannot be stored, in the order given.
std::optional<Refusal> firstRefusal(std::initializer_list<MobileField> fields);

} // namespace dorudi::phone
