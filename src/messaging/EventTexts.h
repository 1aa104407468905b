#pragma once

#include <QString>

namespace dorudi {
struct SettingsCache;
struct TenantForm;

// The texts of the event SMS that no other subsystem writes.
namespace sms {

// "asha RAO" -> "Asha Rao": the first letter of each word capital, the rest small.
QString properCase(const QString& name);

// The welcome after an admission; the joining date in the short date form.
QString welcomeText(const TenantForm& form, const SettingsCache& settings);

} // namespace sms
} // namespace dorudi
