#include "app/ui/EventFollowUps.h"

#include "core/ui/AppContext.h"
#include "payments/Settlement.h"
#include "tenants/Admission.h"

namespace dorudi {

EventFollowUps::EventFollowUps(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

// The slips, SMS and e-mail senders plug in here as they are built; until then an
// event has no follow-up.
void EventFollowUps::admissionSaved(const TenantForm&) {}

void EventFollowUps::settlementSaved(const SavedSettlement&) {}

} // namespace dorudi
