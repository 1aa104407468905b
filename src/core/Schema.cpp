#include "core/Schema.h"

#include "core/Database.h"
#include "core/SqlDialect.h"

#include <QHash>
#include <QRegularExpression>

namespace dorudi::schema {
namespace {

struct Table {
    QString name;
    QStringList columns;
};

QStringList split(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

const QList<Table>& tables() {
    static const QList<Table> all = {
        {QStringLiteral("PGDetails"),
         split(
             "PGName PGAddress PGCity PGTel PGFax PGMobile PGWeb PGEmail PGLogoName PGSMTP PGsmtpport PGPOP "
             "PGpopport PGUsername PGpassword SMSSend SMSUserID SMSPassword SenderID SMSCode "
             "MaintananceManagerMobile RoomReadyManagerMobile AccountManagerMobile OwnerMobile "
             "MaintananceManagerEmail RoomReadyManagerEmail AccountManagerEmail OwnerEmail SentEmailDuration "
             "EmailSent Emailsenton UpdateCheckon BirthdayReminder intimationdays reminder1 reminder2 "
             "DefaultStay VacantShowDays BankName AccountName AccountNo Branch IFSCCode StartFormNo "
             "StartARNo "
             "StartRRNo")},
        {QStringLiteral("RoomBasics"), split("MasterRoomNo RoomNo RoomType Rent Advance Facilities Notes "
                                             "ImageNo ReservedforLadies Negotiable")},
        {QStringLiteral("RoomGraph"),
         split("MasterRoomNo RoomNo RoomType Rent Advance Reservedfor Vacant Status StudentName Mobile DOB "
               "SecurityDeposit IntimatedOn LeavingOn PreBooked PreName PReMobile WillJoin Amount")},
        {QStringLiteral("TenantDetails"),
         split(
             "FormNo FormDate StudentName Nationality Age Sex DOB EmailID Tele Mobile PerAddress City State "
             "Pin "
             "WhatsappMobile MobileMACID MobileMACID1 LaptopMacID LaptopMacID1 Remarks PGNo RoomNo Rent DOJ "
             "BookedBy SecurityDeposit Status Reference RefMobile ParentName Relationship ParentMobileNo "
             "ParentAddress ParentCity ParentState ParentPin ParentEmail ParentTele LocalGuardian "
             "GuardinMobileNo GuardianRelation GuardAddress GuardianCity GuardianState GuardianPin "
             "GuardianEmail GuardianTele TenantPhoto IDProof IDProof1 ADDProof Addproof1 InsurancePhot "
             "MedicalInsurance MedicalInsuranceName NameonCard InsurancePolicyNo InsuranceCompanyContact")},
        {QStringLiteral("TempTenantDetails"), {}},
        {QStringLiteral("RepaymentSchedule"),
         split("RoomNo StudentName Mobile Email Type Rent DueDate Status SMSSent")},
        {QStringLiteral("Reciepts"),
         split("Type SerialNumber SerialNo RoomNo RecievedFrom MobileNo PaymentDate FortheMonth Amount "
               "AmountinWords Narration Active")},
        {QStringLiteral("TempReciepts"), {}},
        {QStringLiteral("Settelements"),
         split("StudentName Mobile Email RoomNo JoingDate Intimatedon LeavingOn SecurityDeposite TotalRent "
               "AmountPaid Deduction Deduction1 FinalPayout ChequeNo BankName ChequeDate ChequeAmount")},
        {QStringLiteral("TempSettelements"), {}},
        {QStringLiteral("BDayDetails"), split("BDay BMonth BdayName BdayMobile Wished RunToday")},
    };
    return all;
}

const QHash<QString, QStringList>& columnsByTable() {
    static const QHash<QString, QStringList> map = [] {
        QHash<QString, QStringList> m;
        for (const Table& t : tables())
            m.insert(t.name, t.columns);
        // The Temp tables are the slip sources and carry their twin's columns.
        m[QStringLiteral("TempTenantDetails")] = m.value(QStringLiteral("TenantDetails"));
        m[QStringLiteral("TempReciepts")] = m.value(QStringLiteral("Reciepts"));
        m[QStringLiteral("TempSettelements")] = m.value(QStringLiteral("Settelements"));
        return m;
    }();
    return map;
}

// The receipts' running number is the one column kept as a whole number; the rest are text.
bool wholeNumbers(const QString& column) { return column == QLatin1String("SerialNumber"); }

QString createStatement(const QString& table) {
    QStringList defs;
    for (const QString& c : columns(table))
        defs << QStringLiteral("\"%1\" %2")
                    .arg(c, wholeNumbers(c) ? QStringLiteral("INTEGER") : QStringLiteral("TEXT"));
    return QStringLiteral("CREATE TABLE \"%1\" (%2);\n").arg(table, defs.join(QStringLiteral(", ")));
}

// Forward steps: each brings a database from the version before it to its own.
// A new installation runs them all at once, so each index is written here once.
struct Step {
    int version;
    const char* script;
};

constexpr Step kSteps[] = {
    // Receipt numbers are read from the top of each kind's numbering, and a receipt
    // is found again by its number when it is edited.
    {2, "CREATE INDEX IF NOT EXISTS RecieptsKind ON Reciepts (Type COLLATE NOCASE, SerialNumber);\n"
        "CREATE INDEX IF NOT EXISTS RecieptsSerial ON Reciepts (SerialNo COLLATE NOCASE);\n"},
    // The settlement finds the tenant's form by name and mobile, on loading a bed and on closing it.
    {3, "CREATE INDEX IF NOT EXISTS TenantDetailsTenant ON TenantDetails "
        "(StudentName COLLATE NOCASE, Mobile COLLATE NOCASE);\n"},
    // Every SMS and e-mail the program sends, with its outcome; never a URL or a password.
    // The reminders pick the open instalments by due date.
    {4, "CREATE TABLE IF NOT EXISTS Outbox (Id INTEGER PRIMARY KEY, QueuedAt TEXT NOT NULL, "
        "Kind TEXT NOT NULL, Purpose TEXT, Recipient TEXT, Subject TEXT, Body TEXT, Attachments TEXT, "
        "Outcome TEXT NOT NULL, Detail TEXT, Attempts INTEGER NOT NULL DEFAULT 0, LastTriedAt TEXT);\n"
        "CREATE INDEX IF NOT EXISTS OutboxOutcome ON Outbox (Outcome, Id);\n"
        "CREATE INDEX IF NOT EXISTS RepaymentScheduleDue ON RepaymentSchedule (Status COLLATE NOCASE, "
        "DueDate);\n"},
    // The "Collection" report reads a few weeks of receipts: found by date, every column
    // it shows in the index, so no receipt row is visited.
    {5, "CREATE INDEX IF NOT EXISTS RecieptsPaid ON Reciepts "
        "(PaymentDate, RecievedFrom COLLATE NOCASE, SerialNo, MobileNo, RoomNo, Amount);\n"},
    // Every board load asks for the instalments a reminder is due for, by state and due date,
    // and for birthday rows wished on an earlier day: both read only what they return.
    {6, "CREATE INDEX IF NOT EXISTS RepaymentScheduleReminder ON RepaymentSchedule "
        "(Status COLLATE NOCASE, SMSSent, DueDate);\n"
        "CREATE INDEX IF NOT EXISTS BDayDetailsRunToday ON BDayDetails (RunToday);\n"},
    // The admission screen's look-up lists and its next form number, read on every
    // opening and after every save, without walking the tenants' wide rows.
    {7, "CREATE INDEX IF NOT EXISTS TenantDetailsLookUps ON TenantDetails "
        "(City, State, BookedBy, Reference, MedicalInsuranceName);\n"
        "CREATE INDEX IF NOT EXISTS TenantDetailsFormText ON TenantDetails (FormNo);\n"},
    // The house's UPI ID for payment links and codes: one row, kept apart from the house's own tables.
    {8, "CREATE TABLE IF NOT EXISTS HouseUpi (Id INTEGER PRIMARY KEY CHECK (Id = 1), Vpa TEXT NOT NULL);\n"},
    // The owner's charts sum the open instalments' rent by due month (the receipts by
    // payment month read the payment-date index above).
    {9, "CREATE INDEX IF NOT EXISTS RepaymentScheduleDueRent ON RepaymentSchedule (Status COLLATE NOCASE, "
        "DueDate, Rent);\n"},
    // The outbox is the queue: a queued e-mail keeps the rest of its envelope until it goes.
    {10, "CREATE TABLE IF NOT EXISTS OutboxEnvelope (Id INTEGER PRIMARY KEY, ToName TEXT, FromName TEXT, "
         "FromAddress TEXT, Cc TEXT, Bcc TEXT);\n"},
    // The day's reminders make up only the days since their last run, and never a day that
    // came before an instalment was written; a mobile is wished at most once a day.
    {11,
     "CREATE TABLE IF NOT EXISTS ReminderRun (Id INTEGER PRIMARY KEY CHECK (Id = 1), RanOn TEXT NOT NULL);\n"
     "CREATE TABLE IF NOT EXISTS ScheduleWritten (ScheduleRow INTEGER PRIMARY KEY, WrittenOn TEXT NOT "
     "NULL);\n"
     "CREATE TABLE IF NOT EXISTS BirthdayWished (Mobile TEXT PRIMARY KEY, WishedOn TEXT NOT NULL);\n"},
    // The owner report's run under way: one row while a program prepares and mails it, so
    // that a second starter (the desk and the daily command) keeps off; a run that died
    // leaves a row that stops being renewed.
    {12, "CREATE TABLE IF NOT EXISTS OwnerReportRun (Id INTEGER PRIMARY KEY CHECK (Id = 1), Holder TEXT NOT "
         "NULL, "
         "ClaimedAt TEXT NOT NULL);\n"},
    // The tenant's account: how late rent and electricity are charged (one row), the day up to
    // which late rent was looked at, each late fee's instalment, a waived fee's reason and a
    // charge's note, all kept beside the schedule row they speak of. The late fees ask what was
    // paid by the end of the grace days: the open receipts of a bed by payment date.
    {13, "CREATE TABLE IF NOT EXISTS AccountSettings (Id INTEGER PRIMARY KEY CHECK (Id = 1), LateFeesOn TEXT "
         "NOT NULL, "
         "GraceDays INTEGER NOT NULL, FeeKind TEXT NOT NULL, FlatFee TEXT NOT NULL, FeePerDay TEXT NOT NULL, "
         "FeeCap TEXT NOT NULL, ElectricityRate TEXT NOT NULL);\n"
         "CREATE TABLE IF NOT EXISTS AccountRun (Id INTEGER PRIMARY KEY CHECK (Id = 1), FeesCheckedTo TEXT "
         "NOT NULL);\n"
         "CREATE TABLE IF NOT EXISTS LateFeeOf (FeeRow INTEGER PRIMARY KEY, Instalment INTEGER NOT NULL);\n"
         "CREATE INDEX IF NOT EXISTS LateFeeOfInstalment ON LateFeeOf (Instalment);\n"
         "CREATE TABLE IF NOT EXISTS FeeWaiver (ScheduleRow INTEGER PRIMARY KEY, Reason TEXT NOT NULL, "
         "WaivedOn TEXT NOT NULL);\n"
         "CREATE TABLE IF NOT EXISTS ChargeNote (ScheduleRow INTEGER PRIMARY KEY, Note TEXT NOT NULL);\n"
         "CREATE INDEX IF NOT EXISTS RecieptsActivePaid ON Reciepts "
         "(Active COLLATE NOCASE, RoomNo COLLATE NOCASE, PaymentDate, Amount);\n"},
    // A queued rent reminder names its instalment: a sender asks whether it still holds.
    {14, "CREATE TABLE IF NOT EXISTS OutboxInstalment (Id INTEGER PRIMARY KEY, RoomNo TEXT NOT NULL, "
         "DueDate TEXT NOT NULL);\n"},
    // The due-date index of step 4 is a prefix of step 9's: every read it served uses that
    // one, and the day's run need not keep a sixth index of the schedule up to date.
    {15, "DROP INDEX IF EXISTS RepaymentScheduleDue;\n"},
};

// Versions rise from step to step (a number may be left out) and the last is this program's.
constexpr bool stepsInOrder() {
    int last = 1;
    for (const Step& step : kSteps) {
        if (step.version <= last)
            return false;
        last = step.version;
    }
    return last == kVersion;
}
static_assert(stepsInOrder(), "steps in rising order, the last one of this version");

Status runSteps(Database& db, int from, int to = kVersion) {
    for (const Step& step : kSteps)
        if (step.version > from && step.version <= to) {
            const QString script = QString::fromLatin1(step.script);
            if (Status s = db.execScript(db.onServer() ? sqldialect::forServerDdl(script) : script); !s)
                return s;
        }
    return db.setUserVersion(to);
}

QString baseScript() {
    QString script;
    for (const QString& t : tableNames())
        script += createStatement(t);
    // Look-ups by bed key and form number are the hot paths of every screen.
    script += QStringLiteral(
        "CREATE INDEX RoomGraphBed ON RoomGraph (MasterRoomNo COLLATE NOCASE, RoomNo COLLATE NOCASE);\n"
        "CREATE INDEX RoomBasicsRoom ON RoomBasics (MasterRoomNo COLLATE NOCASE);\n"
        "CREATE INDEX TenantDetailsForm ON TenantDetails (FormNo COLLATE NOCASE);\n"
        "CREATE INDEX RepaymentScheduleBed ON RepaymentSchedule (RoomNo COLLATE NOCASE);\n"
        "CREATE INDEX RecieptsBed ON Reciepts (RoomNo COLLATE NOCASE);\n"
        // The board sums every bed's dues from these two alone, reading only the open
        // rows: closed tenancies pile up over the years and are never read there.
        "CREATE INDEX RepaymentScheduleOpen ON RepaymentSchedule "
        "(Status COLLATE NOCASE, RoomNo COLLATE NOCASE, DueDate, Rent);\n"
        "CREATE INDEX RecieptsActive ON Reciepts (Active COLLATE NOCASE, RoomNo COLLATE NOCASE, Amount);\n"
        "CREATE INDEX BDayDetailsDay ON BDayDetails (BMonth COLLATE NOCASE, BDay COLLATE NOCASE);\n");
    return script;
}

// One entry of a schema, as the engine lists it.
struct Object {
    QString type;
    QString name;
    QString table;
    QString sql;
};

// Letter case and runs of blanks do not change what a statement makes.
QString normalised(const QString& sql) { return sql.simplified().toLower(); }

Result<QList<Object>> objectsOf(Database& db) {
    Statement st =
        db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
    QList<Object> out;
    while (st.next())
        out.append({st.text(0), st.text(1), st.text(2), st.text(3)});
    if (!st.ok())
        return Error{st.error()};
    return out;
}

const Object* findObject(const QList<Object>& objects, const QString& type, const QString& name) {
    for (const Object& o : objects)
        if (o.type == type && o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// The schema this program makes at `version`, built in a database in memory.
Result<QList<Object>> expectedAt(int version) {
    auto mem = Database::open(QStringLiteral(":memory:"), QByteArrayLiteral("schema"),
                              Database::OpenMode::CreateNew);
    if (!mem)
        return Error{mem.error()};
    if (Status s = (*mem)->execScript(baseScript()); !s)
        return Error{s.error()};
    if (Status s = runSteps(**mem, 1, version); !s)
        return Error{s.error()};
    return objectsOf(**mem);
}

// Tables the engine keeps for itself: statistics (ANALYZE) and AUTOINCREMENT counters.
// Their rows steer no statement and run nothing.
bool isEnginesOwn(const Object& o) {
    static const QStringList names = {QStringLiteral("sqlite_stat1"), QStringLiteral("sqlite_stat2"),
                                      QStringLiteral("sqlite_stat3"), QStringLiteral("sqlite_stat4"),
                                      QStringLiteral("sqlite_sequence")};
    return o.type == QLatin1String("table") && names.contains(o.name, Qt::CaseInsensitive);
}

// An index of the program's own name may come from an older version with other
// columns: still only plain columns of its table in built-in orders, never an
// expression, a condition or a uniqueness rule. `own` is the program's index of that name.
Status checkPlainIndex(Database& db, const Object& own) {
    auto quoted = [](const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); };
    // The names pasted here are the program's own, never text read from the file.
    Statement list = db.prepare(QStringLiteral("PRAGMA index_list(%1)").arg(quoted(own.table)));
    bool found = false;
    while (list.next()) {
        if (list.text(QStringView(u"name")).compare(own.name, Qt::CaseInsensitive) != 0)
            continue;
        found = true;
        if (list.integer(QStringView(u"unique")) != 0 || list.integer(QStringView(u"partial")) != 0)
            return Status::failure(
                QStringLiteral("its index %1 is not one this program makes").arg(own.name));
    }
    if (!list.ok())
        return Status::failure(list.error());
    if (!found)
        return Status::failure(QStringLiteral("its index %1 is not one this program makes").arg(own.name));
    Statement cols = db.prepare(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoted(own.name)));
    static const QStringList orders = {QStringLiteral("BINARY"), QStringLiteral("NOCASE"),
                                       QStringLiteral("RTRIM")};
    while (cols.next()) {
        if (cols.integer(QStringView(u"key")) == 0)
            continue;
        if (cols.integer(QStringView(u"cid")) < 0 ||
            !orders.contains(cols.text(QStringView(u"coll")), Qt::CaseInsensitive))
            return Status::failure(
                QStringLiteral("its index %1 is not one this program makes").arg(own.name));
    }
    if (!cols.ok())
        return Status::failure(cols.error());
    return {};
}

} // namespace

const QStringList& tableNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const Table& t : tables())
            n << t.name;
        return n;
    }();
    return names;
}

const QStringList& columns(const QString& table) {
    static const QStringList none;
    auto it = columnsByTable().constFind(table);
    return it == columnsByTable().constEnd() ? none : *it;
}

QString storedName(const QString& column) {
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> n;
        for (const QStringList& columns : columnsByTable())
            for (const QString& c : columns)
                n.insert(c.toLower(), c);
        return n;
    }();
    return names.value(column.toLower(), column);
}

QString serverScript() {
    QString script;
    for (const QString& t : tableNames()) {
        QStringList defs{QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")};
        for (const QString& c : columns(t))
            defs << QStringLiteral("%1 %2").arg(c, wholeNumbers(c) ? QStringLiteral("bigint")
                                                                   : QStringLiteral("text"));
        script +=
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2);\n").arg(t, defs.join(QStringLiteral(", ")));
    }
    QString indexes = baseScript();
    indexes.remove(0, indexes.indexOf(QLatin1String("CREATE INDEX")));
    script += sqldialect::forServerDdl(indexes);
    for (const Step& step : kSteps)
        script += sqldialect::forServerDdl(QString::fromLatin1(step.script));
    script +=
        QStringLiteral("CREATE TABLE IF NOT EXISTS SchemaVersion (Id bigint PRIMARY KEY CHECK (Id = 1), "
                       "Version bigint NOT NULL);\n"
                       "INSERT INTO SchemaVersion (Id, Version) VALUES (1, %1) "
                       "ON CONFLICT (Id) DO UPDATE SET Version = EXCLUDED.Version;\n")
            .arg(kVersion);
    return script;
}

Status create(Database& db) {
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (Status s = db.execScript(baseScript()); !s)
        return s;
    if (Status s = runSteps(db, 1); !s)
        return s;
    return tx.commit();
}

Status checkOwnObjects(Database& db) {
    const int version = db.userVersion();
    if (version < 0)
        return Status::failure(QStringLiteral("its version cannot be read"));
    if (version > kVersion)
        return Status::failure(QStringLiteral("it was written by a newer version of the program"));
    Result<QList<Object>> found = objectsOf(db);
    if (!found)
        return Status::failure(found.error());
    // Tables of the file's own version must all be there; what later versions add may be missing.
    Result<QList<Object>> current = expectedAt(kVersion);
    Result<QList<Object>> required = version >= kVersion ? current : expectedAt(qMax(version, 1));
    if (!current || !required)
        return Status::failure(current ? required.error() : current.error());

    for (const Object& o : *found) {
        if (isEnginesOwn(o))
            continue;
        if (o.type == QLatin1String("table")) {
            const Object* own = findObject(*current, o.type, o.name);
            if (!own)
                return Status::failure(
                    QStringLiteral("it holds a table %1, which is not one of the house's").arg(o.name));
            if (normalised(o.sql) != normalised(own->sql))
                return Status::failure(
                    QStringLiteral("its table %1 is not laid out as this program makes it").arg(o.name));
        } else if (o.type == QLatin1String("index")) {
            // An index the file's own version made and a later one retired goes at the next opening.
            const Object* own = findObject(*current, o.type, o.name);
            if (!own)
                own = findObject(*required, o.type, o.name);
            if (!own || own->table.compare(o.table, Qt::CaseInsensitive) != 0)
                return Status::failure(
                    QStringLiteral("it holds an index %1, which this program never makes").arg(o.name));
            if (normalised(o.sql) != normalised(own->sql))
                if (Status s = checkPlainIndex(db, *own); !s)
                    return s;
        } else {
            // Triggers and views are code that would run inside the house's own work.
            return Status::failure(
                QStringLiteral("it holds the %1 %2, which this program never makes").arg(o.type, o.name));
        }
    }
    for (const Object& table : *required)
        if (table.type == QLatin1String("table") && !findObject(*found, table.type, table.name))
            return Status::failure(QStringLiteral("it has no table %1").arg(table.name));
    return {};
}

Result<QStringList> missingTables(Database& db) {
    Statement st = db.prepare(
        db.onServer()
            ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                             "current_schema() AND table_type = 'BASE TABLE'")
            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    QStringList present;
    while (st.next())
        present << st.text(0).toLower();
    if (!st.ok())
        return Error{st.error()};
    QStringList missing;
    for (const QString& t : tableNames())
        if (!present.contains(t.toLower()))
            missing << t;
    return missing;
}

Status migrate(Database& db) {
    const int version = db.userVersion();
    if (version < 0)
        return Status::failure(QStringLiteral("The database version cannot be read."));
    if (version > kVersion)
        return Status::failure(
            QStringLiteral("This database was written by a newer version of the program (schema %1).")
                .arg(version));
    // Tables are made only for a new installation: a file without them is not this house's database.
    Result<QStringList> lacking = missingTables(db);
    if (!lacking)
        return Status::failure(lacking.error());
    const QStringList& missing = *lacking;
    if (missing.size() == tableNames().size())
        return Status::failure(
            QStringLiteral("The database %1 holds none of the house's tables.").arg(db.path()));
    if (!missing.isEmpty())
        return Status::failure(QStringLiteral("The database %1 lacks the tables %2.")
                                   .arg(db.path(), missing.join(QStringLiteral(", "))));
    if (version == kVersion)
        return {};
    // Tables without a version stamp come from an older installation: they take every step.
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    if (Status s = runSteps(db, version == 0 ? 1 : version); !s)
        return Status::failure(QStringLiteral("The database could not be brought up to date: ") + s.error());
    return tx.commit();
}

} // namespace dorudi::schema
