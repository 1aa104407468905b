#pragma once

#include "core/Money.h"
#include "core/Result.h"

#include <QDate>
#include <QString>

#include <functional>

namespace dorudi {
struct Account;
class Database;
struct SettingsCache;

// The printed record an admission, a receipt and a settlement leave: an HTML
// template with Mustache tags, filled from the event's copy table
// (TempTenantDetails, TempReciepts, TempSettelements) and the house header,
// drawn into a PDF under Documents/.
namespace slips {

// A statement is drawn from a tenant's account, not from a copy table.
enum class Kind { Application, Receipt, Settlement, Statement };

// Reports how far the work has come (0..100) for the screen's progress window.
using Progress = std::function<void(int)>;

// The template's file name: the house's own copy in the home folder wins over the
// one shipped with the program.
QString templateName(Kind kind);
// The slip's folder, relative to the home folder.
QString folder(Kind kind);
// The copy table the slip prints; none for a statement.
QString sourceTable(Kind kind);

// File names without ".pdf"; the typed parts are made path-safe.
// "00012 Asha Rao"
QString applicationName(const QString& formNo, const QString& tenantName);
// Prefix and the receipt number box's text: "RR" + "0012", or "RR" + "RR 12" after an edit.
QString receiptName(const QString& prefix, const QString& numberShown);
// "101 A 05-Mar-2024", the date being the day the settlement screen was opened.
QString settlementName(const QString& bedKey, const QDate& openedOn);

// "101 A Asha Rao 14-Dec-2026", the date being the day the statement was drawn.
QString statementName(const QString& bedKey, const QString& tenantName, const QDate& on);

struct Template {
    QString text;
    QString origin; // the file it came from, for messages
};
// The house's file in the home folder when one stands under the template's name,
// otherwise the shipped one. A house file that cannot be read is an error, not a
// silent fall-back: the house asked for its own layout.
Result<Template> loadTemplate(const QString& home, Kind kind);

// The slip's HTML: the template filled with every row of the kind's copy table (as
// "rows", each column under its stored name) and the house header (as "house").
Result<QString> compose(Database& db, const SettingsCache& settings, const QString& home, Kind kind,
                        const Template& tmpl);

// The statement's HTML: the house header (as "house"), the stay (as "stay"), its lines in
// date order (as "lines") and the balance, as the account screen shows them.
Result<QString> composeStatement(const Account& account, const SettingsCache& settings, const QString& home,
                                 const QDate& today, const Template& tmpl);

// A stored date (ISO) as the screens show it, "05-Mar-2024"; other text as stored.
QString shownDate(const QString& stored);

// The rendered slip: its PDF, written whole or not at all, owner-only.
// Each checks that the copy table holds the event's row before drawing, so that a
// failed save can never print the previous tenant's slip under the new name.
Result<QString> renderApplicationSlip(Database& db, const SettingsCache& settings, const QString& home,
                                      const QString& formNo, const Progress& progress = {});
Result<QString> renderReceiptSlip(Database& db, const SettingsCache& settings, const QString& home,
                                  const QString& prefix, const QString& numberShown,
                                  const Progress& progress = {});
// A second settlement of the same bed on the same day keeps the first one's slip:
// it is written as "... (2).pdf", "... (3).pdf".
Result<QString> renderSettlementSlip(Database& db, const SettingsCache& settings, const QString& home,
                                     const QString& bedKey, const QDate& openedOn,
                                     const Progress& progress = {});

// The statement of the account, drawn as of `today` under Documents/Statements; a second one
// on the same day replaces the first (it shows the account as it stands now).
Result<QString> renderStatement(const Account& account, const SettingsCache& settings, const QString& home,
                                const QDate& today, const Progress& progress = {});

} // namespace slips
} // namespace dorudi
