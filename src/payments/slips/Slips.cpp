/*
 * Fills slip templates with Mustache and names the slips' files. compose reads every schema column
 * of a kind's copy table in rowid order and turns each row into a context through row, which
 * reformats dates and adds rupee, word and sign variants of amounts. composeStatement builds its
 * context from an Account instead. Both add the house's details from the settings, check the
 * template before and after rendering, and return the HTML. loadTemplate prefers the house's own
 * file in home over the built-in resource.
 */
#include "payments/slips/Slips.h"

#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "payments/Account.h"
#include "payments/AmountInWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <kainjow/mustache.hpp>

#include <string>

namespace dorudi::slips {
namespace {

using Data = kainjow::mustache::data;

std::string utf8(const QString& s) { return s.toStdString(); }

// Room enough under the usual 255-byte limit for " (999).pdf" and a temporary suffix.
constexpr int kMaxNameBytes = 200;

// Drops one UTF-16 unit at a time until the UTF-8 form fits the limit, then passes the name
// through installation::safeFileName.
QString fitName(QString name) {
    while (name.toUtf8().size() > kMaxNameBytes)
        name.chop(1);
    return installation::safeFileName(name);
}

struct Columns {
    QStringList dates;
    QStringList amounts;
};

// Per kind, the columns to show as dates and the columns to expand as amounts; the lookups in row
// ignore case.
const Columns& shownAs(Kind kind) {
    static const Columns application{
        {QStringLiteral("FormDate"), QStringLiteral("DOB"), QStringLiteral("DOJ")},
        {QStringLiteral("Rent"), QStringLiteral("SecurityDeposit")}};
    static const Columns receipt{{QStringLiteral("PaymentDate")}, {QStringLiteral("Amount")}};
    static const Columns settlement{{QStringLiteral("JoingDate"), QStringLiteral("Intimatedon"),
                                     QStringLiteral("LeavingOn"), QStringLiteral("ChequeDate")},
                                    {QStringLiteral("SecurityDeposite"), QStringLiteral("TotalRent"),
                                     QStringLiteral("AmountPaid"), QStringLiteral("Deduction"),
                                     QStringLiteral("Deduction1"), QStringLiteral("FinalPayout"),
                                     QStringLiteral("ChequeAmount")}};
    switch (kind) {
    case Kind::Application:
        return application;
    case Kind::Receipt:
        return receipt;
    case Kind::Settlement:
        return settlement;
    case Kind::Statement:
        break;
    }
    // A statement has no copy table; the receipt list is returned only so the reference is never
    // dangling.
    return receipt;
}

// Mustache treats any text, even an empty one, as true in a section: empty values
// are left out so that {{#Column}} ... {{/Column}} hides what was never filled in.
void put(Data& d, const QString& key, const QString& value) {
    if (!value.isEmpty())
        d.set(utf8(key), utf8(value));
}

Data house(const SettingsCache& settings, const QString& home) {
    const HouseSettings& s = settings.row;
    Data h;
    put(h, QStringLiteral("name"), s.pgName);
    put(h, QStringLiteral("address"), s.pgAddress);
    put(h, QStringLiteral("city"), s.pgCity);
    put(h, QStringLiteral("tel"), s.pgTel);
    put(h, QStringLiteral("mobile"), s.pgMobile);
    put(h, QStringLiteral("email"), s.pgEmail);
    put(h, QStringLiteral("web"), s.pgWeb);
    // The logo is offered only when it names an existing file, as an absolute file URL that the
    // text document can load.
    const QString logo = settings::logoPath(home, s.pgLogoName);
    if (!logo.isEmpty() && QFileInfo(logo).isFile())
        put(h, QStringLiteral("logo"), QUrl::fromLocalFile(QFileInfo(logo).absoluteFilePath()).toString());
    return h;
}

// One row of the copy table: every column under its stored name as the screens show
// it, and for amounts "<Column>_rs", "<Column>_words" and "<Column>_negative".
Data row(const Statement& st, Kind kind) {
    const Columns& as = shownAs(kind);
    Data d;
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString column = st.columnName(i);
        const QString stored = st.text(i).trimmed();
        // A date column is stored as text and shown as dd-MMM-yyyy through shownDate; text that is
        // not a date passes through unchanged.
        if (as.dates.contains(column, Qt::CaseInsensitive)) {
            put(d, column, shownDate(stored));
        } else if (as.amounts.contains(column, Qt::CaseInsensitive)) {
            put(d, column, stored);
            // An empty amount gets no _rs, _words or _negative keys, so sections on those keys
            // stay hidden.
            if (stored.isEmpty())
                continue;
            const Money m = Money::fromText(stored);
            put(d, column + QStringLiteral("_rs"), inRupees(m));
            // The words are made from the magnitude: "-1500" gives words for 1500 plus _negative,
            // so a template can print the sign itself.
            const qint64 p = m.paise() < 0 ? -m.paise() : m.paise();
            put(d, column + QStringLiteral("_words"), words::receiptCaption(static_cast<double>(p) / 100.0));
            if (m.paise() < 0)
                d.set(utf8(column + QStringLiteral("_negative")), true);
        } else {
            put(d, column, stored);
        }
    }
    switch (kind) {
    case Kind::Receipt: {
        // A receipt is titled Advance when its Type says so, in any case; every other type is
        // titled Rent.
        const bool advance =
            st.text(u"Type").trimmed().compare(QLatin1String("Advance"), Qt::CaseInsensitive) == 0;
        put(d, QStringLiteral("Title"),
            advance ? QStringLiteral("Advance Receipt") : QStringLiteral("Rent Receipt"));
        // A row stored without its words still prints them.
        if (st.text(u"AmountinWords").trimmed().isEmpty() && !st.text(u"Amount").trimmed().isEmpty()) {
            const Money m = Money::fromText(st.text(u"Amount"));
            put(d, QStringLiteral("AmountinWords"),
                words::receiptCaption(static_cast<double>(m.paise()) / 100.0));
        }
        break;
    }
    case Kind::Application: {
        const QString sex = st.text(u"Sex").trimmed();
        // "F" and "M" become full words; any other stored text is shown as it is.
        put(d, QStringLiteral("Sex_shown"),
            sex == QLatin1String("F")   ? QStringLiteral("Female")
            : sex == QLatin1String("M") ? QStringLiteral("Male")
                                        : sex);
        // Only the exact text "Yes" sets the flag.
        if (st.text(u"MedicalInsurance").trimmed() == QLatin1String("Yes"))
            d.set("MedicalInsurance_yes", true);
        break;
    }
    case Kind::Settlement:
    case Kind::Statement:
        break;
    }
    return d;
}

} // namespace

QString templateName(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return QStringLiteral("Application.html");
    case Kind::Receipt:
        return QStringLiteral("Reciepts.html");
    case Kind::Settlement:
        return QStringLiteral("Settlement.html");
    case Kind::Statement:
        return QStringLiteral("Statement.html");
    }
    return {};
}

QString folder(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return QStringLiteral("Documents/Applications");
    case Kind::Receipt:
        return QStringLiteral("Documents/Receipts");
    case Kind::Settlement:
        return QStringLiteral("Documents/Settlements");
    case Kind::Statement:
        return QStringLiteral("Documents/Statements");
    }
    return {};
}

QString sourceTable(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return QStringLiteral("TempTenantDetails");
    case Kind::Receipt:
        return QStringLiteral("TempReciepts");
    case Kind::Settlement:
        return QStringLiteral("TempSettelements");
    case Kind::Statement:
        break;
    }
    return {};
}

QString applicationName(const QString& formNo, const QString& tenantName) {
    return fitName(formNo + QLatin1Char(' ') + tenantName);
}

QString receiptName(const QString& prefix, const QString& numberShown) {
    return fitName(prefix + numberShown);
}

QString settlementName(const QString& bedKey, const QDate& openedOn) {
    return fitName(bedKey + QLatin1Char(' ') +
                   QLocale(QLocale::C).toString(openedOn, QStringLiteral("dd-MMM-yyyy")));
}

QString statementName(const QString& bedKey, const QString& tenantName, const QDate& on) {
    return fitName(bedKey + QLatin1Char(' ') + tenantName + QLatin1Char(' ') +
                   QLocale(QLocale::C).toString(on, QStringLiteral("dd-MMM-yyyy")));
}

Result<Template> loadTemplate(const QString& home, Kind kind) {
    const QString own = QDir(home).filePath(templateName(kind));
    const QFileInfo info(own);
    // A link to nothing still names the house's own layout: report it rather than
    // quietly printing the shipped one.
    const bool houseHasOne = info.exists() || info.isSymLink();
    // Without a house template the built-in one is read from the Qt resource under
    // :/dorudi/slips/.
    const QString path = houseHasOne ? own : QStringLiteral(":/dorudi/slips/") + templateName(kind);
    QFile f(path);
    // A dangling link fails isFile, so the house's broken template is reported as missing.
    if (!QFileInfo(path).isFile())
        return Error{QStringLiteral("the template %1 is missing.").arg(path)};
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("the template %1 cannot be read (%2).").arg(path, f.errorString())};
    return Template{QString::fromUtf8(f.readAll()), path};
}

Result<QString> compose(Database& db, const SettingsCache& settings, const QString& home, Kind kind,
                        const Template& tmpl) {
    // A template that does not parse is refused before the table is queried.
    kainjow::mustache::mustache engine(utf8(tmpl.text));
    if (!engine.is_valid())
        return Error{QStringLiteral("the template %1 is broken: %2")
                         .arg(tmpl.origin, QString::fromStdString(engine.error_message()))};

    // The columns are named, never "*": a house template sees the same names on every database.
    const QString table = sourceTable(kind);
    QStringList quoted;
    // schema::columns gives the names, and double quotes keep them valid as SQLite identifiers
    // whatever they contain.
    for (const QString& c : schema::columns(table))
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    Statement st = db.prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(quoted.join(QStringLiteral(", ")), table));
    // An explicit list type, so that a table with no rows still renders {{#rows}} as an empty
    // list.
    Data rows{Data::type::list};
    int count = 0;
    while (st.next()) {
        // The flag lets the template put a page break before every row after the first.
        Data r = row(st, kind);
        // Every row after the first starts on a page of its own.
        if (count > 0)
            r.set("later", true);
        rows.push_back(r);
        ++count;
    }
    if (!st.ok())
        return Error{QStringLiteral("%1 cannot be read: %2").arg(table, st.error())};

    Data context;
    context.set("house", house(settings, home));
    context.set("rows", rows);
    // Mustache renders text, so the count is passed as its decimal string.
    context.set("count", std::to_string(count));
    const std::string html = engine.render(context);
    // Rendering can fail on its own terms, a partial that cannot be found for one, so the engine
    // is checked a second time.
    if (!engine.is_valid())
        return Error{QStringLiteral("the template %1 is broken: %2")
                         .arg(tmpl.origin, QString::fromStdString(engine.error_message()))};
    return QString::fromStdString(html);
}

namespace {

QString shownDay(const QDate& d) {
    return d.isValid() ? QLocale(QLocale::C).toString(d, QStringLiteral("dd-MMM-yyyy")) : QString();
}

// The statement's columns are all rupees: its headers say so once.
QString figure(const Money& m) { return inRupees(m).mid(QStringLiteral("Rs. ").size()); }

// The line's words as the account screen shows them.
QString lineText(const AccountLine& l) {
    if (l.kind == AccountLine::Kind::Receipt)
        return QStringLiteral("Receipt ") + l.text;
    return l.text;
}

} // namespace

Result<QString> composeStatement(const Account& account, const SettingsCache& settings, const QString& home,
                                 const QDate& today, const Template& tmpl) {
    kainjow::mustache::mustache engine(utf8(tmpl.text));
    if (!engine.is_valid())
        return Error{QStringLiteral("the template %1 is broken: %2")
                         .arg(tmpl.origin, QString::fromStdString(engine.error_message()))};
    Data stay;
    put(stay, QStringLiteral("bed"), account.stay.bedKey);
    put(stay, QStringLiteral("name"), account.stay.name);
    put(stay, QStringLiteral("mobile"), account.stay.mobile);
    put(stay, QStringLiteral("email"), account.email);
    put(stay, QStringLiteral("joining"), shownDay(account.joining));
    put(stay, QStringLiteral("leaving"), shownDay(account.leavingOn));
    if (account.stay.closed)
        stay.set("closed", true);

    Data lines{Data::type::list};
    Money charged, paid;
    bool later = false, waived = false;
    for (const AccountLine& l : account.lines) {
        Data d;
        put(d, QStringLiteral("date"), shownDay(l.date));
        put(d, QStringLiteral("text"), lineText(l));
        // The figures are set on every line, empty or not: a missing key is looked up further out.
        d.set("charged", utf8(l.charged == Money() ? QString() : figure(l.charged)));
        d.set("paid", utf8(l.paid == Money() ? QString() : figure(l.paid)));
        d.set("balance", utf8(figure(l.balance)));
        put(d, QStringLiteral("note"), l.note);
        if (l.waived) {
            d.set("waived", true);
            waived = true;
        }
        // Lines not yet due and waived lines are left out of both totals; each sets a flag the
        // template can use to explain the gap.
        if (!l.due) {
            d.set("notDue", true);
            later = true;
        } else if (!l.waived) {
            charged += l.charged;
            paid += l.paid;
        }
        lines.push_back(d);
    }

    Data context;
    context.set("house", house(settings, home));
    context.set("stay", stay);
    context.set("lines", lines);
    context.set("today", utf8(shownDay(today)));
    context.set("totalCharged", utf8(figure(charged)));
    context.set("totalPaid", utf8(figure(paid)));
    if (later)
        context.set("notDueLines", true);
    if (waived)
        context.set("waivedLines", true);
    // What is owed, or what the house holds in advance: never a minus sign for the tenant to puzzle over.
    const Money balance = account.balance;
    // A balance of -500 shows 500 with "advance" set; 500 shows 500 with "owed", and zero counts
    // as owed.
    const Money shown = balance < Money() ? Money() - balance : balance;
    context.set("balanceDue", utf8(inRupees(shown)));
    context.set(balance < Money() ? "advance" : "owed", true);
    const qint64 p = shown.paise();
    context.set("balanceWords", utf8(words::receiptCaption(static_cast<double>(p) / 100.0)));
    const std::string html = engine.render(context);
    if (!engine.is_valid())
        return Error{QStringLiteral("the template %1 is broken: %2")
                         .arg(tmpl.origin, QString::fromStdString(engine.error_message()))};
    return QString::fromStdString(html);
}

QString shownDate(const QString& stored) {
    // Only text beginning with a yyyy-MM-dd pattern is parsed, and anything after the tenth
    // character, such as a time, is dropped.
    if (stored.size() >= 10 && stored.at(4) == u'-' && stored.at(7) == u'-') {
        const QDate d = QDate::fromString(stored.left(10), Qt::ISODate);
        if (d.isValid())
            return QLocale(QLocale::C).toString(d, QStringLiteral("dd-MMM-yyyy"));
    }
    return stored;
}

} // namespace dorudi::slips
