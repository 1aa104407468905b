/*
 * Maps the single PGDetails settings row to and from HouseSettings through fields(), a table of
 * column names and member pointers that readRow, loadForEditing, save and changeWaitsForRestart
 * all iterate. SettingsCache::load takes a snapshot for one run. loadForEditing and save serve the
 * settings screen: save validates, then updates the first row or inserts one inside a transaction,
 * together with the optional UPI address and account settings. The settings helpers turn the row's
 * stored text into dates, day counts and the notice period, place the logo file and build the
 * letter signature.
 */
#include "core/HouseSettings.h"

#include "core/UpiAddress.h"

#include "core/Database.h"
#include "core/Files.h"
#include "core/Installation.h"
#include "core/SmsTemplateText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace dorudi {

const QList<HouseSettings::Field>& HouseSettings::fields() {
    using H = HouseSettings;
    // Built once on first call and shared by every caller. Its order fixes the column order save
    // writes, and so the numbering of its bound parameters.
    static const QList<Field> all = {
        {"PGName", &H::pgName},
        {"PGAddress", &H::pgAddress},
        {"PGCity", &H::pgCity},
        {"PGTel", &H::pgTel},
        {"PGFax", &H::pgFax},
        {"PGMobile", &H::pgMobile},
        {"PGWeb", &H::pgWeb},
        {"PGEmail", &H::pgEmail},
        {"PGLogoName", &H::pgLogoName},
        {"PGSMTP", &H::pgSmtp},
        {"PGsmtpport", &H::pgSmtpPort},
        {"PGPOP", &H::pgPop},
        {"PGpopport", &H::pgPopPort},
        {"PGUsername", &H::pgUsername},
        {"PGpassword", &H::pgPassword},
        {"SMSSend", &H::smsSend},
        {"SMSUserID", &H::smsUserId},
        {"SMSPassword", &H::smsPassword},
        {"SenderID", &H::senderId},
        {"SMSCode", &H::smsCode},
        {"MaintananceManagerMobile", &H::maintenanceMobile},
        {"RoomReadyManagerMobile", &H::roomReadyMobile},
        {"AccountManagerMobile", &H::accountMobile},
        {"OwnerMobile", &H::ownerMobile},
        {"MaintananceManagerEmail", &H::maintenanceEmail},
        {"RoomReadyManagerEmail", &H::roomReadyEmail},
        {"AccountManagerEmail", &H::accountEmail},
        {"OwnerEmail", &H::ownerEmail},
        {"SentEmailDuration", &H::sentEmailDuration},
        {"EmailSent", &H::emailSent},
        {"Emailsenton", &H::emailSentOn},
        {"UpdateCheckon", &H::updateCheckOn},
        {"BirthdayReminder", &H::birthdayReminder},
        {"intimationdays", &H::intimationDays},
        {"reminder1", &H::reminder1},
        {"reminder2", &H::reminder2},
        {"DefaultStay", &H::defaultStay},
        {"VacantShowDays", &H::vacantShowDays},
        {"BankName", &H::bankName},
        {"AccountName", &H::accountName},
        {"AccountNo", &H::accountNo},
        {"Branch", &H::branch},
        {"IFSCCode", &H::ifscCode},
        {"StartFormNo", &H::startFormNo},
        {"StartARNo", &H::startArNo},
        {"StartRRNo", &H::startRrNo},
    };
    return all;
}

HouseSettings HouseSettings::defaults() {
    // Members not set here stay empty.
    HouseSettings h;
    h.pgSmtp = QStringLiteral("SMTP");
    h.pgSmtpPort = QStringLiteral("25");
    h.pgPop = QStringLiteral("POp");
    h.pgPopPort = QStringLiteral("110");
    h.smsSend = QStringLiteral("No");
    h.smsCode = sms::sampleTemplate();
    h.sentEmailDuration = QStringLiteral("1");
    h.intimationDays = QStringLiteral("30");
    h.reminder1 = QStringLiteral("7");
    h.reminder2 = QStringLiteral("5");
    h.defaultStay = QStringLiteral("11");
    h.vacantShowDays = QStringLiteral("15");
    h.birthdayReminder = QStringLiteral("No");
    h.startFormNo = QStringLiteral("0");
    h.startArNo = QStringLiteral("0");
    h.startRrNo = QStringLiteral("0");
    return h;
}

namespace {
HouseSettings readRow(const Statement& st) {
    HouseSettings h;
    // Unlike loadForEditing, every member is taken straight from the row with no Null check, so
    // the defaults play no part.
    for (const auto& f : HouseSettings::fields())
        h.*f.member = st.text(QString::fromLatin1(f.column));
    return h;
}
} // namespace

QDate SettingsCache::lastOwnerReport() const { return settings::parseStoredDate(row.emailSentOn); }

SettingsCache SettingsCache::load(Database& db) {
    SettingsCache cache;
    // Only the first row in PGName order is read.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM PGDetails ORDER BY PGName"));
    if (!st.next())
        return cache;
    HouseSettings row = readRow(st);
    // A nameless row leaves `loaded` false, so smsOn, mailOn and birthdayWishesOn all report off.
    if (row.pgName.isEmpty())
        return cache;
    cache.row = row;
    cache.loaded = true;
    return cache;
}

namespace settings {

QDate parseStoredDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QLocale c(QLocale::C);
    // Only the first ten characters are parsed as ISO, so a value with a time part after the date
    // still parses.
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (d.isValid())
        return d;
    // The C locale fixes English month abbreviations whatever the system language.
    d = c.toDate(t, QStringLiteral("dd-MMM-yyyy"));
    if (d.isValid())
        return d;
    d = c.toDate(t, QStringLiteral("dd-MMM-yy"));
    // Qt reads a two-digit year nn as 19nn; adding 100 moves it to 20nn.
    if (d.isValid() && d.year() < 2000)
        d = d.addYears(100); // two-digit years are this century's
    return d;
}

int dayCount(const QString& text) {
    int n = 0;
    // Reads digits up to the first non-digit: "15 days" gives 15 and "x5" gives 0.
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
        // Stops past 100000 so a long run of digits cannot overflow int. "1234567" stops at
        // 123456.
        if (n > 100000)
            break;
    }
    return n;
}

std::optional<int> noticePeriod(const QString& stored) {
    const QString t = stored.trimmed();
    // Five ASCII digits at most, so toInt stays at or below 99999. Unlike dayCount, any non-digit
    // refuses the whole value.
    if (t.isEmpty() || t.size() > 5)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toInt();
}

Result<HouseSettings> loadForEditing(Database& db) {
    // Orders by rowid, the same row save updates.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM PGDetails ORDER BY rowid"));
    HouseSettings h = HouseSettings::defaults();
    if (st.next()) {
        for (const auto& f : HouseSettings::fields()) {
            const QString column = QString::fromLatin1(f.column);
            if (!st.isNull(column))
                h.*f.member = st.text(column);
        }
        return h;
    }
    // No row and no error gives the defaults; a failed query gives its error.
    if (!st.ok())
        return Error{st.error()};
    return h;
}

std::optional<phone::Refusal> firstBadMobile(const HouseSettings& edited) {
    // Checked in the order listed, so the house's mobile is reported before the managers'.
    return phone::firstRefusal(
        {{edited.pgMobile, "TxtPGMobile", "house's mobile"},
         {edited.maintenanceMobile, "TxtMaintainMobile", "maintenance manager's mobile"},
         {edited.roomReadyMobile, "TxtRoomReadyMobile", "room-ready manager's mobile"},
         {edited.accountMobile, "TxtAccountMobile", "account manager's mobile"},
         {edited.ownerMobile, "TxtOwnerMobile", "owner's mobile"}});
}

Result<Saved> save(Database& db, const HouseSettings& edited, SmsSwitch sms, const QDate& today,
                   const std::optional<QString>& upiAddress, const std::optional<AccountSettings>& account) {
    // All checks come before the transaction, so a refused save writes nothing.
    if (edited.pgName.isEmpty())
        return Error{QStringLiteral("The house name is required.")};
    if (auto bad = firstBadMobile(edited))
        return Error{bad->message};
    if (account)
        if (const QString problem = account->problem(); !problem.isEmpty())
            return Error{problem};
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};
    Statement find = db.prepare(QStringLiteral("SELECT rowid FROM PGDetails ORDER BY rowid LIMIT 1"));
    const bool exists = find.next();
    const qint64 rowid = exists ? find.integer(u"rowid") : 0;
    if (!find.ok())
        return Error{find.error()};

    // Columns this screen never writes keep what is stored.
    QStringList columns;
    // Kept parallel with `columns`: entry i binds to ?i+1.
    QList<SqlValue> values;
    const QStringList smsColumns = {QStringLiteral("SMSUserID"), QStringLiteral("SMSPassword"),
                                    QStringLiteral("SenderID"), QStringLiteral("SMSCode")};
    for (const auto& f : HouseSettings::fields()) {
        const QString column = QString::fromLatin1(f.column);
        // Kept by the program itself; save stamps only one of them, below.
        if (column == QLatin1String("Emailsenton") || column == QLatin1String("UpdateCheckon") ||
            column == QLatin1String("EmailSent"))
            continue;
        // With No or Neither, the four gateway columns are left out: an UPDATE keeps what is
        // stored, and an INSERT does not name them.
        if (sms != SmsSwitch::Yes && smsColumns.contains(column))
            continue;
        if (column == QLatin1String("SMSSend")) {
            if (sms == SmsSwitch::Neither)
                continue;
            columns << column;
            values << SqlValue(sms == SmsSwitch::Yes ? QStringLiteral("Yes") : QStringLiteral("No"));
            continue;
        }
        columns << column;
        values << SqlValue(edited.*f.member);
    }
    // PGEmail is never skipped above, so indexOf finds it.
    const int emailIndex = static_cast<int>(columns.indexOf(QStringLiteral("PGEmail")));
    values[emailIndex] = SqlValue(edited.pgUsername); // the address is the account's
    // An existing row gets UpdateCheckon in the "dd-MMM-yyyy" form parseStoredDate reads; a new
    // row gets EmailSent "No" instead.
    if (exists) {
        columns << QStringLiteral("UpdateCheckon");
        values << SqlValue(QLocale(QLocale::C).toString(today, QStringLiteral("dd-MMM-yyyy")));
    } else {
        columns << QStringLiteral("EmailSent");
        values << SqlValue(QStringLiteral("No"));
    }

    QString sql;
    if (exists) {
        QStringList sets;
        for (int i = 0; i < columns.size(); ++i)
            sets << QStringLiteral("\"%1\" = ?%2").arg(columns[i]).arg(i + 1);
        sql = QStringLiteral("UPDATE PGDetails SET %1 WHERE rowid = ?%2")
                  .arg(sets.join(QStringLiteral(", ")))
                  .arg(columns.size() + 1);
        values << SqlValue(static_cast<std::int64_t>(rowid));
    } else {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?%1").arg(i + 1);
        sql = QStringLiteral("INSERT INTO PGDetails (\"%1\") VALUES (%2)")
                  .arg(columns.join(QStringLiteral("\", \"")), marks.join(QStringLiteral(", ")));
    }
    Statement st = db.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i]);
    if (Status s = st.run(); !s)
        return Error{s.error()};
    // These writes share the transaction; a failure returns before tx.commit().
    if (upiAddress)
        if (Status s = upi::saveAddress(db, *upiAddress); !s)
            return Error{QStringLiteral("The UPI ID could not be saved: ") + s.error()};
    if (account)
        if (Status s = account->save(db); !s)
            return Error{QStringLiteral("The late payment charges could not be saved: ") + s.error()};
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    return exists ? Saved::ChangedRow : Saved::NewRow;
}

bool changeWaitsForRestart(const HouseSettings& before, const HouseSettings& after) {
    using H = HouseSettings;
    // Read at each use, or kept by the program itself rather than by the operator.
    static const QList<QString H::*> notCached = {&H::vacantShowDays, &H::intimationDays, &H::bankName,
                                                  &H::emailSent,      &H::emailSentOn,    &H::updateCheckOn};
    // Compares member by member through the table; a difference in any field outside notCached
    // means a restart.
    for (const auto& f : HouseSettings::fields())
        if (!notCached.contains(f.member) && before.*f.member != after.*f.member)
            return true;
    return false;
}

QString logoPath(const QString& home, const QString& logoName) {
    return logoName.isEmpty() ? QString() : QDir(home).filePath(logoName);
}

Result<QString> installLogo(const QString& home, const QString& chosenFile, const QByteArray& picture) {
    // The last four characters of the chosen name, "photo.png" giving ".png", pass through
    // safeFileName. A shorter name is taken whole.
    const QString name =
        QStringLiteral("logo") + installation::safeFileName(QFileInfo(chosenFile).fileName().right(4));
    QSaveFile out(QDir(home).filePath(name));
    // commit replaces an earlier logo of the same name in one step.
    if (!files::openPrivate(out) || out.write(picture) != picture.size() || !out.commit())
        return Error{QStringLiteral("The picture could not be copied into %1.").arg(home)};
    return name;
}

QString signatureBlock(const SettingsCache& settings) {
    const HouseSettings& s = settings.row;
    // Lines are joined with CRLF. The Email shown is pgEmail, which save fills from pgUsername.
    return QStringList{QStringLiteral("   "),
                       QStringLiteral("Thanking you "),
                       QStringLiteral("Regards "),
                       s.pgName,
                       s.pgAddress,
                       s.pgCity,
                       QStringLiteral("Tel: ") + s.pgTel + QStringLiteral(" Email: ") + s.pgEmail}
        .join(QStringLiteral("\r\n"));
}

} // namespace settings
} // namespace dorudi
