#pragma once

#include <QObject>

namespace dorudi {
struct AppContext;
struct SavedSettlement;
struct TenantForm;

// The one place where each stored event's follow-ups run, in their fixed order,
// after the event's transaction has committed:
//   admission   slip, e-mail, SMS
//   intimation  SMS, e-mail
//   receipt     SMS, slip, e-mail
//   settlement  SMS, slip, e-mail (the closing is part of the stored event)
// A follow-up that fails never undoes the event; the operator is told.
class EventFollowUps : public QObject {
    Q_OBJECT
public:
    explicit EventFollowUps(AppContext& ctx, QObject* parent = nullptr);

    void admissionSaved(const TenantForm& form);
    void settlementSaved(const SavedSettlement& settlement);

private:
    AppContext& m_ctx;
};

} // namespace dorudi
