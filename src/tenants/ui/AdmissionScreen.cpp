#include "tenants/ui/AdmissionScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/Widgets.h"
#include "safety/Scrambler.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dorudi {
namespace {
namespace sets {
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ .");
const QString kName = charset::kLetters + QStringLiteral(" .");
const QString kMail = charset::kLetters + charset::kDigits + QStringLiteral(".~!@#$%^&*()_-\\|'\"");
const QString kMac = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:");
const QString kPolicy = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ./[]()-_");
const QString kContact = charset::kDigits + QStringLiteral(" /-");
const QString kAny;
} // namespace sets


// The Enter chain of the form, field by field.
const char* const kChain[] = {
    "CmbFormNo",          "DtpFromDate",      "TxtName",           "TxtNationality",     "DtpDOB",
    "TxtAge",             "TxtEmailID",       "TxtTele",           "TxtPrimaryMobile",   "CmbSex",
    "TxtPerAdd",          "CmbCity",          "CmbState",          "TxtPincode",         "TxtWhatsAppMobile",
    "TxtLapMac1",         "TxtLapMac2",       "TxtMobMac1",        "TxtMobMac2",         "TxtRemark",
    "TxtPGNo",            "CmballotedRoom",   "TxtDeposite",       "TxtRent",            "DTPJoiningDATE",
    "CmbBookedBy",        "CmbRef",           "TxtRefMobile",      "TxtParentName",      "TxtParentRetion",
    "TxtParentMobile",    "TxtParentEmailID", "TxtParentTele",     "TxtParentAddress",   "cmbParentCity",
    "CmbParentState",     "TxtParentPin",     "TxtGuardianName",   "TxtGuardianRelation", "TxtGuardianMobile",
    "TxtGuardianEmailId", "TxtGuardianTele",  "TxtGuardianAddress", "cmbGuardianCity",   "CmbGuardianState",
    "TxtGuardianPin",     "CmbMedical",       "CmbInsuranceCompany", "TxtCardName",      "TxtPolicyNo",
    "TxtInsuranceContact"};

// Which control edits which stored text.
const std::pair<const char*, QString TenantForm::*> kTexts[] = {
    {"CmbFormNo", &TenantForm::formNo},         {"TxtName", &TenantForm::name},
    {"TxtNationality", &TenantForm::nationality}, {"TxtAge", &TenantForm::age},
    {"TxtEmailID", &TenantForm::email},         {"TxtTele", &TenantForm::tele},
    {"TxtPrimaryMobile", &TenantForm::mobile},  {"CmbSex", &TenantForm::sex},
    {"TxtPerAdd", &TenantForm::perAddress},     {"CmbCity", &TenantForm::city},
    {"CmbState", &TenantForm::state},           {"TxtPincode", &TenantForm::pin},
    {"TxtWhatsAppMobile", &TenantForm::whatsapp}, {"TxtMobMac1", &TenantForm::mobileMac1},
    {"TxtMobMac2", &TenantForm::mobileMac2},    {"TxtLapMac1", &TenantForm::laptopMac1},
    {"TxtLapMac2", &TenantForm::laptopMac2},    {"TxtRemark", &TenantForm::remarks},
    {"TxtPGNo", &TenantForm::pgNo},             {"CmballotedRoom", &TenantForm::bedKey},
    {"TxtRent", &TenantForm::rent},             {"CmbBookedBy", &TenantForm::bookedBy},
    {"TxtDeposite", &TenantForm::deposit},      {"CmbRef", &TenantForm::reference},
    {"TxtRefMobile", &TenantForm::refMobile},   {"TxtParentName", &TenantForm::parentName},
    {"TxtParentRetion", &TenantForm::relationship}, {"TxtParentMobile", &TenantForm::parentMobile},
    {"TxtParentAddress", &TenantForm::parentAddress}, {"cmbParentCity", &TenantForm::parentCity},
    {"CmbParentState", &TenantForm::parentState}, {"TxtParentPin", &TenantForm::parentPin},
    {"TxtParentEmailID", &TenantForm::parentEmail}, {"TxtParentTele", &TenantForm::parentTele},
    {"TxtGuardianName", &TenantForm::guardian}, {"TxtGuardianMobile", &TenantForm::guardianMobile},
    {"TxtGuardianRelation", &TenantForm::guardianRelation}, {"TxtGuardianAddress", &TenantForm::guardianAddress},
    {"cmbGuardianCity", &TenantForm::guardianCity}, {"CmbGuardianState", &TenantForm::guardianState},
    {"TxtGuardianPin", &TenantForm::guardianPin}, {"TxtGuardianEmailId", &TenantForm::guardianEmail},
    {"TxtGuardianTele", &TenantForm::guardianTele}, {"CmbMedical", &TenantForm::medical},
    {"CmbInsuranceCompany", &TenantForm::insuranceName}, {"TxtCardName", &TenantForm::nameOnCard},
    {"TxtPolicyNo", &TenantForm::policyNo},     {"TxtInsuranceContact", &TenantForm::insuranceContact}};
const std::pair<const char*, QDate TenantForm::*> kDates[] = {
    {"DtpFromDate", &TenantForm::formDate}, {"DtpDOB", &TenantForm::dob}, {"DTPJoiningDATE", &TenantForm::joining}};

const char* const kSlotButtons[6] = {"CmdPhoto", "CmdID1", "CmdID2", "CmdAD1", "CmdAD2", "CmdMEDI"};
const char* const kSlotViews[6] = {"PGPhoto", "PGID1", "PGID2", "PGADD1", "PGADD2", "PGMEDI"};

QGridLayout* grid(QWidget* parent, const QString& title, QLayout* into) {
    auto* box = new QGroupBox(title, parent);
    auto* g = new QGridLayout(box);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    into->addWidget(box);
    return g;
}
} // namespace

QLineEdit* AdmissionScreen::text(QGridLayout* g, int row, int column, const char* caption, const char* name,
                                 const QString& allowed, int maxLength) {
    auto* e = new RestrictedLineEdit(allowed, maxLength, this);
    e->setObjectName(QString::fromLatin1(name));
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column);
    g->addWidget(e, row, column + 1);
    m_controls.insert(e->objectName(), e);
    e->installEventFilter(this);
    return e;
}

QComboBox* AdmissionScreen::combo(QGridLayout* g, int row, int column, const char* caption, const char* name,
                                  bool editable) {
    auto* c = new QComboBox(this);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(250);
        c->lineEdit()->installEventFilter(this);
    }
    c->setMinimumWidth(150);
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column);
    g->addWidget(c, row, column + 1);
    m_controls.insert(c->objectName(), c);
    c->installEventFilter(this);
    return c;
}

QDateEdit* AdmissionScreen::date(QGridLayout* g, int row, int column, const char* caption, const char* name) {
    QDateEdit* d = datePicker(this, name);
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column);
    g->addWidget(d, row, column + 1);
    m_controls.insert(d->objectName(), d);
    d->installEventFilter(this);
    return d;
}

AdmissionScreen::AdmissionScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_pages(new QTabWidget(this)), m_stage(ctx.config.home) {
    setObjectName(QStringLiteral("FrmNewParty"));
    setWindowTitle(QStringLiteral("Admission"));
    m_pages->setObjectName(QStringLiteral("BaciDataTab"));
    namespace cs = charset;

    // Page 0: form, tenant, contact, devices, bed and money, booking.
    auto* page0 = new QWidget(this);
    auto* p0 = new QHBoxLayout(page0);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    p0->addLayout(left, 1);
    p0->addLayout(right, 1);
    QGridLayout* g = grid(page0, QStringLiteral("Tenant"), left);
    combo(g, 0, 0, "Form No", "CmbFormNo");
    date(g, 0, 2, "Date", "DtpFromDate");
    text(g, 1, 0, "Name", "TxtName", sets::kName);
    text(g, 1, 2, "Nationality", "TxtNationality", sets::kUpper);
    date(g, 2, 0, "Birth Date", "DtpDOB");
    text(g, 2, 2, "Age", "TxtAge", cs::kDigits, 2);
    text(g, 3, 0, "Email ID", "TxtEmailID", sets::kMail);
    text(g, 3, 2, "Tele", "TxtTele", cs::kDigits);
    text(g, 4, 0, "Mobile", "TxtPrimaryMobile", cs::kDigits);
    auto* sex = combo(g, 4, 2, "Sex", "CmbSex", false);
    sex->addItems({QString(), QStringLiteral("F"), QStringLiteral("M")});
    text(g, 5, 0, "Permanent Address", "TxtPerAdd", sets::kAny);
    combo(g, 6, 0, "City", "CmbCity");
    combo(g, 6, 2, "State", "CmbState");
    text(g, 7, 0, "Pin", "TxtPincode", cs::kDigits, 6);
    text(g, 7, 2, "WhatsApp Mobile", "TxtWhatsAppMobile", cs::kDigits);
    g = grid(page0, QStringLiteral("Devices"), left);
    text(g, 0, 0, "Laptop MAC", "TxtLapMac1", sets::kMac);
    text(g, 0, 2, "", "TxtLapMac2", sets::kMac);
    text(g, 1, 0, "Mobile MAC", "TxtMobMac1", sets::kMac);
    text(g, 1, 2, "", "TxtMobMac2", sets::kMac);
    text(g, 2, 0, "Remarks", "TxtRemark", sets::kAny);
    left->addStretch();

    g = grid(page0, QStringLiteral("Bed and Money"), right);
    text(g, 0, 0, "PG No", "TxtPGNo", cs::kDigits);
    auto* roomType = new QLabel(this);
    roomType->setObjectName(QStringLiteral("Label61"));
    g->addWidget(roomType, 1, 1);
    combo(g, 2, 0, "Room No", "CmballotedRoom", false);
    auto* notice = new QLabel(this);
    notice->setObjectName(QStringLiteral("Label66"));
    notice->setStyleSheet(QStringLiteral("color: #b000b0; font-weight: bold;"));
    notice->setWordWrap(true);
    g->addWidget(notice, 3, 0, 1, 2);
    text(g, 4, 0, "Deposit", "TxtDeposite", cs::kDigits);
    text(g, 5, 0, "Rent", "TxtRent", cs::kDigits);
    date(g, 6, 0, "Joining On", "DTPJoiningDATE");
    g = grid(page0, QStringLiteral("Booking"), right);
    combo(g, 0, 0, "Booked By", "CmbBookedBy");
    auto* bookedCount = new QLabel(QStringLiteral("Total: 0"), this);
    bookedCount->setObjectName(QStringLiteral("Label62"));
    g->addWidget(bookedCount, 0, 2);
    combo(g, 1, 0, "Ref", "CmbRef");
    auto* refCount = new QLabel(QStringLiteral("Total: 0"), this);
    refCount->setObjectName(QStringLiteral("Label65"));
    g->addWidget(refCount, 1, 2);
    text(g, 2, 0, "Ref Mobile", "TxtRefMobile", cs::kDigits);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("Total Bookings"), this));
    auto* total = new QLabel(this);
    total->setObjectName(QStringLiteral("Label63"));
    total->setStyleSheet(QStringLiteral("font-weight: bold;"));
    totals->addWidget(total);
    totals->addStretch();
    right->addLayout(totals);
    auto* hint = new QLabel(QStringLiteral("Press F2 to get Old Form Number and after selecting press F5 to Retrive data."), this);
    hint->setObjectName(QStringLiteral("Label60"));
    hint->setWordWrap(true);
    right->addWidget(hint);
    right->addStretch();
    auto* buttons0 = new QHBoxLayout;
    buttons0->addStretch();
    const struct {
        QHBoxLayout* row;
        const char* name;
        const char* caption;
    } pageButtons[] = {{buttons0, "AButton1", "&Next"}, {buttons0, "cmdSave", " &Save"}, {buttons0, "CmdExit", " &Home"}};
    for (const auto& b : pageButtons) {
        auto* button = new QPushButton(QString::fromLatin1(b.caption), this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setAutoDefault(false);
        b.row->addWidget(button);
        m_controls.insert(button->objectName(), button);
    }
    right->addLayout(buttons0);

    // Page 1: family, local guardian, medical insurance.
    auto* page1 = new QWidget(this);
    auto* p1 = new QVBoxLayout(page1);
    auto* heading = new QLabel(QStringLiteral("Family Background / Local Guardian / Office "), page1);
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSize(hf.pointSize() + 2);
    heading->setFont(hf);
    p1->addWidget(heading);
    auto* blocks = new QHBoxLayout;
    p1->addLayout(blocks);
    struct Person {
        const char *title, *name, *relation, *mobile, *email, *tele, *address, *city, *state, *pin;
    };
    const Person people[] = {
        {"Parent / Family", "TxtParentName", "TxtParentRetion", "TxtParentMobile", "TxtParentEmailID", "TxtParentTele",
         "TxtParentAddress", "cmbParentCity", "CmbParentState", "TxtParentPin"},
        {"Local Guardian", "TxtGuardianName", "TxtGuardianRelation", "TxtGuardianMobile", "TxtGuardianEmailId",
         "TxtGuardianTele", "TxtGuardianAddress", "cmbGuardianCity", "CmbGuardianState", "TxtGuardianPin"}};
    for (const Person& p : people) {
        auto* column = new QVBoxLayout;
        blocks->addLayout(column, 1);
        g = grid(page1, QString::fromLatin1(p.title), column);
        text(g, 0, 0, "Name", p.name, sets::kUpper);
        text(g, 1, 0, "Relation", p.relation, sets::kUpper);
        text(g, 2, 0, "Mobile", p.mobile, cs::kDigits);
        text(g, 3, 0, "Email ID", p.email, sets::kMail);
        text(g, 4, 0, "Tele", p.tele, cs::kDigits);
        text(g, 5, 0, p.title[0] == 'P' ? "Permanent Address" : "Address", p.address, sets::kAny);
        combo(g, 6, 0, "City", p.city);
        combo(g, 7, 0, "State", p.state);
        text(g, 8, 0, "Pin", p.pin, cs::kDigits, 6);
    }
    g = grid(page1, QStringLiteral("Medical Details"), p1);
    auto* medical = combo(g, 0, 0, "Medical Insurance ", "CmbMedical", false);
    medical->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    combo(g, 0, 2, "Insurance Company", "CmbInsuranceCompany");
    text(g, 1, 0, "Card Name", "TxtCardName", sets::kUpper);
    text(g, 1, 2, "Policy No", "TxtPolicyNo", sets::kPolicy);
    text(g, 2, 0, "Contact No", "TxtInsuranceContact", sets::kContact);
    p1->addStretch();
    auto* buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    for (const auto& [name, caption] : {std::pair{"AButton2", "&Previous"}, std::pair{"AButton3", "&Next"}}) {
        auto* button = new QPushButton(QString::fromLatin1(caption), page1);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        buttons1->addWidget(button);
        m_controls.insert(button->objectName(), button);
    }
    p1->addLayout(buttons1);

    // Page 2: the six documents.
    auto* page2 = new QWidget(this);
    auto* p2 = new QVBoxLayout(page2);
    auto* documentGrid = new QGridLayout;
    for (int i = 0; i < 6; ++i) {
        auto* box = new QGroupBox(QString::fromLatin1(kDocumentSlots[static_cast<std::size_t>(i)].caption), page2);
        auto* v = new QVBoxLayout(box);
        auto* view = new QLabel(box);
        view->setObjectName(QString::fromLatin1(kSlotViews[i]));
        view->setFixedSize(200, 130);
        view->setAlignment(Qt::AlignCenter);
        view->setFrameStyle(QFrame::Box | QFrame::Plain);
        auto* browse = new QPushButton(QStringLiteral("&Browse"), box);
        browse->setObjectName(QString::fromLatin1(kSlotButtons[i]));
        browse->setAutoDefault(false);
        v->addWidget(view, 0, Qt::AlignCenter);
        v->addWidget(browse, 0, Qt::AlignCenter);
        documentGrid->addWidget(box, i / 3, i % 3);
        m_documentViews << view;
        connect(browse, &QPushButton::clicked, this, [this, i] { attachDocument(i); });
    }
    p2->addLayout(documentGrid);
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("Label59"));
    auto* buttons2 = new QHBoxLayout;
    buttons2->addWidget(mark);
    buttons2->addStretch();
    for (const auto& [name, caption] :
         {std::pair{"AButton5", "&Previous"}, std::pair{"AButton6", " &Save"}, std::pair{"AButton4", " &Home"}}) {
        auto* button = new QPushButton(QString::fromLatin1(caption), page2);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        buttons2->addWidget(button);
        m_controls.insert(button->objectName(), button);
    }
    p2->addLayout(buttons2);
    p2->addStretch();

    m_pages->addTab(page0, QStringLiteral("Basic Information / Office"));
    m_pages->addTab(page1, QStringLiteral("Family / Guardian Info / Medical Details"));
    m_pages->addTab(page2, QStringLiteral("Proofs"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(m_pages);

    auto button = [this](const char* name) { return qobject_cast<QPushButton*>(control(QString::fromLatin1(name))); };
    connect(button("AButton1"), &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(1);
        control(QStringLiteral("TxtParentName"))->setFocus();
    });
    connect(button("AButton2"), &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
    connect(button("AButton3"), &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(2); });
    connect(button("AButton5"), &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(1); });
    connect(button("cmdSave"), &QPushButton::clicked, this, &AdmissionScreen::save);
    connect(button("AButton6"), &QPushButton::clicked, this, &AdmissionScreen::save);
    connect(button("CmdExit"), &QPushButton::clicked, this, &AdmissionScreen::homeRequested);
    connect(button("AButton4"), &QPushButton::clicked, this, &AdmissionScreen::homeRequested);
    auto* beds = qobject_cast<QComboBox*>(control(QStringLiteral("CmballotedRoom")));
    connect(beds, &QComboBox::activated, this, &AdmissionScreen::showBedDetails);
    connect(qobject_cast<QComboBox*>(control(QStringLiteral("CmbBookedBy"))), &QComboBox::activated, this,
            &AdmissionScreen::countBookedBy);
    connect(qobject_cast<QComboBox*>(control(QStringLiteral("CmbRef"))), &QComboBox::activated, this,
            &AdmissionScreen::countReference);
    connect(qobject_cast<QComboBox*>(control(QStringLiteral("CmbInsuranceCompany"))), &QComboBox::activated, this,
            &AdmissionScreen::fillInsuranceContact);
    for (const char* name : {"Label59", "Label61", "Label62", "Label63", "Label65", "Label66"})
        m_controls.insert(QString::fromLatin1(name), findChild<QLabel*>(QString::fromLatin1(name)));

    m_ctx.showOperation(QStringLiteral("New Tenant Addition or Existing Updation "));
    reset();
    if (m_ctx.database && !admission::anyBeds(*m_ctx.database))
        QTimer::singleShot(0, this, [this] { m_ctx.dialogs.message(this, admission::kNoRooms, QString(), Dialogs::Icon::Information); });
}

QWidget* AdmissionScreen::control(const QString& name) const { return m_controls.value(name); }

QString AdmissionScreen::value(const char* name) const {
    QWidget* w = control(QString::fromLatin1(name));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

void AdmissionScreen::setValue(const char* name, const QString& v) {
    QWidget* w = control(QString::fromLatin1(name));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable())
            c->setEditText(v);
        else {
            if (c->findText(v) < 0)
                c->addItem(v);
            c->setCurrentIndex(c->findText(v));
        }
    }
}

void AdmissionScreen::reset() {
    m_update = false;
    m_retrieval = false;
    m_documents = {};
    m_stage.clear();
    for (QWidget* w : m_controls)
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->clear();
    const QDate today = m_ctx.clock.today();
    for (const auto& [name, member] : kDates) {
        Q_UNUSED(member);
        qobject_cast<QDateEdit*>(control(QString::fromLatin1(name)))->setDate(today);
    }
    qobject_cast<QDateEdit*>(control(QStringLiteral("DtpDOB")))->setDate(today.addDays(-6600));
    setValue("TxtNationality", QStringLiteral("INDIAN"));
    qobject_cast<QComboBox*>(control(QStringLiteral("CmbSex")))->setCurrentIndex(0);
    qobject_cast<QComboBox*>(control(QStringLiteral("CmbMedical")))->setCurrentIndex(0);
    for (const char* name : {"CmbFormNo", "CmballotedRoom", "CmbSex"})
        control(QString::fromLatin1(name))->setEnabled(true);
    qobject_cast<QPushButton*>(control(QStringLiteral("cmdSave")))->setText(QStringLiteral(" &Save"));
    for (QLabel* v : m_documentViews)
        v->clear();
    for (const char* name : {"Label59", "Label61", "Label66"})
        qobject_cast<QLabel*>(control(QString::fromLatin1(name)))->clear();
    for (const char* name : {"Label62", "Label65"})
        qobject_cast<QLabel*>(control(QString::fromLatin1(name)))->setText(QStringLiteral("Total: 0"));
    if (!m_ctx.database)
        return;
    Database& db = *m_ctx.database;
    const std::pair<admission::LookUp, QStringList> lists[] = {
        {admission::LookUp::City, {QStringLiteral("CmbCity"), QStringLiteral("cmbParentCity"), QStringLiteral("cmbGuardianCity")}},
        {admission::LookUp::State, {QStringLiteral("CmbState"), QStringLiteral("CmbParentState"), QStringLiteral("CmbGuardianState")}},
        {admission::LookUp::BookedBy, {QStringLiteral("CmbBookedBy")}},
        {admission::LookUp::Reference, {QStringLiteral("CmbRef")}},
        {admission::LookUp::InsuranceCompany, {QStringLiteral("CmbInsuranceCompany")}}};
    const auto found = admission::lookUpLists(db);
    for (const auto& [which, names] : lists) {
        const QStringList& items = found[static_cast<std::size_t>(which)];
        for (const QString& n : names) {
            auto* c = qobject_cast<QComboBox*>(control(n));
            c->clear();
            c->addItems(items);
            c->setEditText(QString());
        }
    }
    refillBeds(false);
    auto* form = qobject_cast<QComboBox*>(control(QStringLiteral("CmbFormNo")));
    form->clear();
    form->setEditText(admission::proposeFormNumber(db, m_ctx.settings));
    qobject_cast<QLabel*>(control(QStringLiteral("Label63")))->setText(QString::number(admission::countForms(db)));
    m_pages->setCurrentIndex(0);
}

void AdmissionScreen::refillBeds(bool filterBySex) {
    if (!m_ctx.database)
        return;
    auto* beds = qobject_cast<QComboBox*>(control(QStringLiteral("CmballotedRoom")));
    beds->clear();
    beds->addItems(admission::freeBeds(*m_ctx.database, filterBySex ? std::optional<QString>(value("CmbSex")) : std::nullopt));
    beds->setCurrentIndex(-1);
}

void AdmissionScreen::showBedDetails() {
    auto* notice = qobject_cast<QLabel*>(control(QStringLiteral("Label66")));
    notice->clear();
    if (!m_ctx.database)
        return;
    auto details = admission::bedDetails(*m_ctx.database, value("CmballotedRoom"));
    if (!details)
        return;
    setValue("TxtDeposite", details->deposit);
    setValue("TxtRent", details->rent);
    qobject_cast<QLabel*>(control(QStringLiteral("Label61")))->setText(details->type);
    notice->setText(details->preBookingNotice);
}

void AdmissionScreen::countBookedBy() {
    if (m_ctx.database)
        qobject_cast<QLabel*>(control(QStringLiteral("Label62")))
            ->setText(QStringLiteral("Total: %1").arg(
                admission::countMatching(*m_ctx.database, admission::LookUp::BookedBy, value("CmbBookedBy"))));
}

void AdmissionScreen::countReference() {
    if (m_ctx.database)
        qobject_cast<QLabel*>(control(QStringLiteral("Label65")))
            ->setText(QStringLiteral("Total: %1").arg(
                admission::countMatching(*m_ctx.database, admission::LookUp::Reference, value("CmbRef"))));
}

void AdmissionScreen::fillInsuranceContact() {
    if (m_ctx.database)
        if (auto contact = admission::firstInsuranceContact(*m_ctx.database, value("CmbInsuranceCompany")))
            setValue("TxtInsuranceContact", *contact);
}

bool AdmissionScreen::checkFormNumber() {
    setValue("CmbFormNo", admission::padFormNumber(value("CmbFormNo")));
    if (m_ctx.database && admission::activeFormExists(*m_ctx.database, value("CmbFormNo"))) {
        m_ctx.dialogs.message(this, admission::kDuplicateForm, QString(), Dialogs::Icon::Warning);
        control(QStringLiteral("CmbFormNo"))->setFocus();
        return false;
    }
    return true;
}

void AdmissionScreen::computeAge() {
    const QDate dob = qobject_cast<QDateEdit*>(control(QStringLiteral("DtpDOB")))->date();
    const QDate on = qobject_cast<QDateEdit*>(control(QStringLiteral("DtpFromDate")))->date();
    setValue("TxtAge", QString::number(admission::age(dob, on)));
}

TenantForm AdmissionScreen::form() const {
    TenantForm f;
    for (const auto& [name, member] : kTexts)
        f.*member = value(name);
    for (const auto& [name, member] : kDates)
        f.*member = qobject_cast<QDateEdit*>(control(QString::fromLatin1(name)))->date();
    f.documents = m_documents;
    return f;
}

void AdmissionScreen::fill(const TenantForm& f) {
    for (const auto& [name, member] : kTexts)
        setValue(name, f.*member);
    for (const auto& [name, member] : kDates)
        if ((f.*member).isValid())
            qobject_cast<QDateEdit*>(control(QString::fromLatin1(name)))->setDate(f.*member);
    m_documents = f.documents;
}

void AdmissionScreen::save() {
    if (!m_ctx.database)
        return;
    const TenantForm f = form();
    if (auto missing = admission::firstMissing(f)) {
        QWidget* field = control(*missing);
        m_pages->setCurrentIndex(0);
        field->setFocus();
        return;
    }
    if (auto bad = admission::firstBadMobile(f)) {
        // Nothing typed is lost: the form stays as it is, the number to correct in focus.
        m_ctx.dialogs.message(this, bad->message, QStringLiteral("Admission not saved"), Dialogs::Icon::Warning);
        QWidget* field = control(bad->control);
        for (int page = 0; page < m_pages->count(); ++page)
            if (m_pages->widget(page)->isAncestorOf(field))
                m_pages->setCurrentIndex(page);
        field->setFocus();
        return;
    }
    if (!m_update)
        if (Status s = admission::checkFormNumber(f.formNo); !s) {
            m_ctx.dialogs.message(this, s.error(), QStringLiteral("Admission not saved"), Dialogs::Icon::Warning);
            m_pages->setCurrentIndex(0);
            control(QStringLiteral("CmbFormNo"))->setFocus();
            return;
        }
    const Result<TenantForm> saved = admission::save(*m_ctx.database, f, m_update, m_ctx.clock.today(), &m_stage, m_alongWithSave);
    if (!saved) {
        m_ctx.dialogs.message(this, saved.error(), QStringLiteral("Admission not saved"), Dialogs::Icon::Warning);
        return;
    }
    emit admissionSaved(saved.value());
    m_ctx.dialogs.message(this,
                          QStringLiteral("The admission of %1 is saved: form %2, bed %3.").arg(f.name, f.formNo, f.bedKey),
                          QStringLiteral("Saved"), Dialogs::Icon::Information);
    reset();
}

void AdmissionScreen::attachDocument(int slot) {
    auto* mark = qobject_cast<QLabel*>(control(QStringLiteral("Label59")));
    mark->setText(QStringLiteral("....."));
    const QString chosen = m_ctx.dialogs.openFile(this, QString::fromLatin1(kDocumentSlots[static_cast<std::size_t>(slot)].caption),
                                                  kPictureFilter);
    if (chosen.isEmpty())
        return;
    // The scrambled copy waits under a temporary name until the form is saved.
    if (Status s = m_stage.attach(m_ctx.config.documentKey, value("CmbFormNo"), slot, chosen); !s) {
        m_ctx.dialogs.message(this, QStringLiteral("The document could not be attached: ") + s.error(), QString(),
                              Dialogs::Icon::Warning);
        return;
    }
    showPicture(m_documentViews[slot], QPixmap(chosen));
    mark->setText(scrambler::kScrambledMark);
}

void AdmissionScreen::listForms() {
    if (!m_ctx.database)
        return;
    auto* form = qobject_cast<QComboBox*>(control(QStringLiteral("CmbFormNo")));
    const QString typed = form->currentText();
    form->clear();
    form->addItems(admission::activeFormNumbers(*m_ctx.database));
    form->setEditText(typed);
    m_retrieval = true;
}

void AdmissionScreen::retrieve() {
    auto* formField = control(QStringLiteral("CmbFormNo"));
    if (value("CmbFormNo").isEmpty()) {
        formField->setFocus();
        return;
    }
    if (!m_retrieval || !m_ctx.database)
        return;
    auto found = admission::retrieve(*m_ctx.database, value("CmbFormNo"));
    if (!found) {
        m_ctx.dialogs.message(this, QStringLiteral("No admission form is stored under number %1.").arg(value("CmbFormNo")),
                              QString(), Dialogs::Icon::Information);
        formField->setFocus();
        return;
    }
    ProgressWindow progress(ProgressWindow::Kind::Admission, window());
    progress.show();
    m_pages->setEnabled(false);
    progress.setValue(5);
    // The stored bed is occupied by this tenant: offer it in the list.
    fill(*found);
    progress.setValue(10);
    const int steps[6] = {15, 25, 30, 40, 45, 50};
    const bool anyDocument = std::any_of(found->documents.begin(), found->documents.end(),
                                         [](const QString& name) { return !name.isEmpty(); });
    const Status keyUsable = anyDocument ? admission::documentKeyUsable(m_ctx.config.home, m_ctx.config.documentKey) : Status();
    m_stage.clear();
    for (int i = 0; i < 6; ++i) {
        // A slot shows this form's document or nothing, never a picture from before.
        m_documentViews[i]->clear();
        const QString& name = found->documents[static_cast<std::size_t>(i)];
        if (!name.isEmpty() && keyUsable)
            if (auto bytes = admission::readDocument(m_ctx.config.home, m_ctx.config.documentKey, name)) {
                QPixmap picture;
                picture.loadFromData(*bytes);
                showPicture(m_documentViews[i], picture);
            }
        progress.setValue(steps[i]);
    }
    // The copies were read in memory and stay scrambled on disk, as after scrambling them again.
    qobject_cast<QLabel*>(control(QStringLiteral("Label59")))->setText(scrambler::kScrambledMark);
    for (const char* name : {"CmbFormNo", "CmballotedRoom", "CmbSex"})
        control(QString::fromLatin1(name))->setEnabled(false);
    qobject_cast<QPushButton*>(control(QStringLiteral("cmdSave")))->setText(QStringLiteral("&Update"));
    m_update = true;
    progress.setValue(100);
    m_pages->setEnabled(true);
    if (!keyUsable)
        m_ctx.dialogs.message(this, keyUsable.error(), QString(), Dialogs::Icon::Critical);
}

bool AdmissionScreen::enterFrom(QObject* field) {
    const QString name = field->objectName();
    const int count = static_cast<int>(std::size(kChain));
    int at = -1;
    for (int i = 0; i < count; ++i)
        if (name == QLatin1String(kChain[i]))
            at = i;
    if (at < 0)
        return false;
    if (name == QLatin1String("CmbFormNo") && !m_retrieval && !checkFormNumber())
        return true;
    if (name == QLatin1String("TxtName")) {
        if (value("TxtName").isEmpty())
            return true;
        setValue("TxtName", value("TxtName").toUpper());
    }
    if (name == QLatin1String("TxtPrimaryMobile") && value("TxtPrimaryMobile").size() != 10)
        return true;
    if (name == QLatin1String("DtpDOB"))
        computeAge();
    if (name == QLatin1String("TxtInsuranceContact")) {
        m_pages->setCurrentIndex(2);
        findChild<QWidget*>(QString::fromLatin1(kSlotButtons[0]))->setFocus();
        return true;
    }
    // The next field that takes input: a field locked in update mode is passed over.
    QWidget* next = nullptr;
    for (int i = at + 1; i < count && !next; ++i)
        if (QWidget* w = control(QString::fromLatin1(kChain[i])); w && w->isEnabled())
            next = w;
    if (!next)
        return true;
    for (int page = 0; page < m_pages->count(); ++page)
        if (m_pages->widget(page)->isAncestorOf(next))
            m_pages->setCurrentIndex(page);
    next->setFocus(Qt::TabFocusReason);
    return true;
}

bool AdmissionScreen::eventFilter(QObject* watched, QEvent* event) {
    QObject* field = watched;
    // A combo box's line edit speaks for its combo box.
    if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && qobject_cast<QComboBox*>(edit->parentWidget()))
        field = edit->parentWidget();
    const QString name = field->objectName();
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (name == QLatin1String("CmbFormNo") && key == Qt::Key_F2) {
            listForms();
            return true;
        }
        if (name == QLatin1String("CmbFormNo") && key == Qt::Key_F5) {
            retrieve();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return enterFrom(field);
    }
    if (event->type() == QEvent::FocusIn && name == QLatin1String("TxtAge"))
        computeAge();
    if (event->type() == QEvent::FocusOut && watched == field) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QWidget::eventFilter(watched, event);
        if (name == QLatin1String("CmbFormNo"))
            setValue("CmbFormNo", admission::padFormNumber(value("CmbFormNo")));
        else if (name == QLatin1String("TxtPrimaryMobile"))
            setValue("TxtWhatsAppMobile", value("TxtPrimaryMobile"));
        else if (name == QLatin1String("TxtEmailID") && !admission::emailLooksValid(value("TxtEmailID")))
            QTimer::singleShot(0, this, [this] { control(QStringLiteral("TxtEmailID"))->setFocus(); });
        else if (name == QLatin1String("CmbSex") && !m_update)
            refillBeds(true);
        else if (name == QLatin1String("CmballotedRoom"))
            showBedDetails();
        else if (name == QLatin1String("CmbMedical") && value("CmbMedical") == QLatin1String("Yes"))
            setValue("TxtCardName", value("TxtName"));
        else if (name == QLatin1String("CmbRef")) {
            if (m_ctx.database)
                if (auto mobile = admission::firstReferenceMobile(*m_ctx.database, value("CmbRef")))
                    setValue("TxtRefMobile", *mobile);
            countReference();
        } else if (name == QLatin1String("CmbBookedBy"))
            countBookedBy();
        else if (name == QLatin1String("CmbInsuranceCompany"))
            fillInsuranceContact();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
