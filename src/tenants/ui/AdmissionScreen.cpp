/*
 * Builds a three-page tabbed form for entering a new tenant admission or updating a stored one,
 * and moves its contents into and out of a TenantForm through two binding tables that pair each
 * text or combo field and each date picker with a TenantForm member. Every field gets this screen
 * as its event filter, which routes F2 and F5 on the form number, Enter, focus-in and focus-out to
 * handlers: Enter walks a fixed chain of fields, and focus-out runs per-field side effects such as
 * filling defaults or recounting. reset returns the form to a new admission, reloading lookup
 * lists, free beds, a proposed form number and the form count from the open house database.
 * retrieve, which needs F2's listForms first, fills the form from a stored admission, shows its
 * documents, locks form number, bed and sex, and switches to update mode. save checks the form in
 * a fixed order and hands it, with the staged documents in m_stage, to admission::save, then
 * resets on success.
 */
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
#include <variant>

namespace dorudi {
namespace {
namespace sets {
// Character sets handed to RestrictedLineEdit as the characters each text field accepts; several
// fields share one set, and the person blocks on page 1 reuse them.
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ .");
const QString kName = charset::kLetters + QStringLiteral(" .");
const QString kMail = charset::kLetters + charset::kDigits + QStringLiteral(".~!@#$%^&*()_-\\|'\"");
const QString kMac = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789:");
const QString kPolicy = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ./[]()-_");
const QString kContact = charset::kDigits + QStringLiteral(" /-");
const QString kAny;
} // namespace sets

// The browse buttons and pictures of the document slots.
const char* const kSlotButtons[6] = {"CmdPhoto", "CmdID1", "CmdID2", "CmdAD1", "CmdAD2", "CmdMEDI"};
// Indexed by document slot 0 to 5, in step with kSlotButtons and kDocumentSlots; m_documentViews
// is filled in the same order, so slot i's button, picture and caption always match.
const char* const kSlotViews[6] = {"PGPhoto", "PGID1", "PGID2", "PGADD1", "PGADD2", "PGMEDI"};

// Wraps a fresh grid layout in a titled group box owned by parent, adds the box to `into` and
// returns the grid, so callers place caption and field pairs straight into it.
QGridLayout* grid(QWidget* parent, const QString& title, QLayout* into) {
    auto* box = new QGroupBox(title, parent);
    auto* g = new QGridLayout(box);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(5);
    into->addWidget(box);
    return g;
}

// autoDefault is turned off so a focused button never becomes the default button that Enter would
// press; Enter is handled by eventFilter and enterFrom instead.
QPushButton* pageButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

// Reads whichever widget the variant holds; a combo gives currentText, which for an editable combo
// is what is typed in its edit.
QString textOf(const std::variant<QLineEdit*, QComboBox*>& field) {
    if (auto* const* edit = std::get_if<QLineEdit*>(&field))
        return (*edit)->text();
    return std::get<QComboBox*>(field)->currentText();
}

// An editable combo takes any text directly; a fixed combo gets the value added as an item when
// absent, so a stored value outside its list still shows, such as a retrieved bed that is no
// longer among the free beds refillBeds listed.
void setComboText(QComboBox* c, const QString& v) {
    if (c->isEditable()) {
        c->setEditText(v);
        return;
    }
    if (c->findText(v) < 0)
        c->addItem(v);
    // findText is called again because addItem may have just appended the value, and the fresh
    // index is the one to select.
    c->setCurrentIndex(c->findText(v));
}

// The write side of textOf, used by fill to push each stored member into its widget.
void setTextOf(const std::variant<QLineEdit*, QComboBox*>& field, const QString& v) {
    if (auto* const* edit = std::get_if<QLineEdit*>(&field))
        (*edit)->setText(v);
    else
        setComboText(std::get<QComboBox*>(field), v);
}
} // namespace

// Each field takes two grid cells, the caption at column and the edit at column + 1, which is why
// callers place fields at columns 0 and 2; installing the filter routes the edit's keys and focus
// changes to eventFilter.
QLineEdit* AdmissionScreen::text(QGridLayout* g, int row, int column, const char* caption, const char* name,
                                 const QString& allowed, int maxLength) {
    auto* e = new RestrictedLineEdit(allowed, maxLength, this);
    e->setObjectName(QString::fromLatin1(name));
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column);
    g->addWidget(e, row, column + 1);
    e->installEventFilter(this);
    return e;
}

// NoInsert keeps typed text from being added to the item list. An editable combo's keys arrive on
// its inner line edit, so that edit gets the filter too, and eventFilter maps it back to the
// combo.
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
    c->installEventFilter(this);
    return c;
}

// The picker comes from datePicker with the given object name, then is laid out and filtered like
// the text fields.
QDateEdit* AdmissionScreen::date(QGridLayout* g, int row, int column, const char* caption, const char* name) {
    QDateEdit* d = datePicker(this, name);
    g->addWidget(new QLabel(QString::fromLatin1(caption), this), row, column);
    g->addWidget(d, row, column + 1);
    d->installEventFilter(this);
    return d;
}

// m_stage is built from the configured home folder and holds the documents attached before saving;
// the pages are built first, then the binding tables and Enter chain, and reset runs last because
// it relies on all of them.
AdmissionScreen::AdmissionScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_pages(new QTabWidget(this)), m_stage(ctx.config.home) {
    setObjectName(QStringLiteral("FrmNewParty"));
    setWindowTitle(QStringLiteral("Admission"));
    m_pages->setObjectName(QStringLiteral("BaciDataTab"));
    namespace cs = charset;

    // Page 0: form, tenant, contact, devices, bed and money, booking.
    auto* page0 = new QWidget(this);
    // Page 0 splits into two equally stretched columns, tenant and devices on the left, bed, money
    // and booking on the right.
    auto* p0 = new QHBoxLayout(page0);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    p0->addLayout(left, 1);
    p0->addLayout(right, 1);
    QGridLayout* g = grid(page0, QStringLiteral("Tenant"), left);
    m_formNo = combo(g, 0, 0, "Form No", "CmbFormNo");
    m_formDate = date(g, 0, 2, "Date", "DtpFromDate");
    m_name = text(g, 1, 0, "Name", "TxtName", sets::kName);
    m_nationality = text(g, 1, 2, "Nationality", "TxtNationality", sets::kUpper);
    m_dob = date(g, 2, 0, "Birth Date", "DtpDOB");
    m_age = text(g, 2, 2, "Age", "TxtAge", cs::kDigits, 2);
    m_email = text(g, 3, 0, "Email ID", "TxtEmailID", sets::kMail);
    m_tele = text(g, 3, 2, "Tele", "TxtTele", cs::kDigits);
    m_mobile = text(g, 4, 0, "Mobile", "TxtPrimaryMobile", cs::kDigits);
    m_sex = combo(g, 4, 2, "Sex", "CmbSex", false);
    // The blank first item is what reset selects with index 0, so a new admission starts with no
    // sex chosen.
    m_sex->addItems({QString(), QStringLiteral("F"), QStringLiteral("M")});
    m_perAddress = text(g, 5, 0, "Permanent Address", "TxtPerAdd", sets::kAny);
    m_city = combo(g, 6, 0, "City", "CmbCity");
    m_state = combo(g, 6, 2, "State", "CmbState");
    m_pin = text(g, 7, 0, "Pin", "TxtPincode", cs::kDigits, 6);
    m_whatsapp = text(g, 7, 2, "WhatsApp Mobile", "TxtWhatsAppMobile", cs::kDigits);
    g = grid(page0, QStringLiteral("Devices"), left);
    m_laptopMac1 = text(g, 0, 0, "Laptop MAC", "TxtLapMac1", sets::kMac);
    // The second MAC field of each kind has an empty caption, sitting beside the first on the same
    // row.
    m_laptopMac2 = text(g, 0, 2, "", "TxtLapMac2", sets::kMac);
    m_mobileMac1 = text(g, 1, 0, "Mobile MAC", "TxtMobMac1", sets::kMac);
    m_mobileMac2 = text(g, 1, 2, "", "TxtMobMac2", sets::kMac);
    m_remarks = text(g, 2, 0, "Remarks", "TxtRemark", sets::kAny);
    left->addStretch();

    g = grid(page0, QStringLiteral("Bed and Money"), right);
    m_pgNo = text(g, 0, 0, "PG No", "TxtPGNo", cs::kDigits);
    // Shows the room type without a caption, filled by showBedDetails and cleared by reset.
    m_roomType = new QLabel(this);
    m_roomType->setObjectName(QStringLiteral("Label61"));
    g->addWidget(m_roomType, 1, 1);
    // Not editable: beds can only be picked from the list refillBeds fills with free beds.
    m_beds = combo(g, 2, 0, "Room No", "CmballotedRoom", false);
    m_bedNotice = new QLabel(this);
    m_bedNotice->setObjectName(QStringLiteral("Label66"));
    m_bedNotice->setStyleSheet(QStringLiteral("color: #b000b0; font-weight: bold;"));
    m_bedNotice->setWordWrap(true);
    // The pre-booking notice spans both columns of its row and wraps, so long notices stay inside
    // the box.
    g->addWidget(m_bedNotice, 3, 0, 1, 2);
    m_deposit = text(g, 4, 0, "Deposit", "TxtDeposite", cs::kDigits);
    m_rent = text(g, 5, 0, "Rent", "TxtRent", cs::kDigits);
    m_joining = date(g, 6, 0, "Joining On", "DTPJoiningDATE");
    g = grid(page0, QStringLiteral("Booking"), right);
    m_bookedBy = combo(g, 0, 0, "Booked By", "CmbBookedBy");
    m_bookedByCount = new QLabel(QStringLiteral("Total: 0"), this);
    m_bookedByCount->setObjectName(QStringLiteral("Label62"));
    g->addWidget(m_bookedByCount, 0, 2);
    m_reference = combo(g, 1, 0, "Ref", "CmbRef");
    m_referenceCount = new QLabel(QStringLiteral("Total: 0"), this);
    m_referenceCount->setObjectName(QStringLiteral("Label65"));
    g->addWidget(m_referenceCount, 1, 2);
    m_refMobile = text(g, 2, 0, "Ref Mobile", "TxtRefMobile", cs::kDigits);
    auto* totals = new QHBoxLayout;
    totals->addWidget(new QLabel(QStringLiteral("Total Bookings"), this));
    m_formCount = new QLabel(this);
    m_formCount->setObjectName(QStringLiteral("Label63"));
    m_formCount->setStyleSheet(QStringLiteral("font-weight: bold;"));
    totals->addWidget(m_formCount);
    totals->addStretch();
    right->addLayout(totals);
    auto* hint = new QLabel(
        QStringLiteral("Press F2 to get Old Form Number and after selecting press F5 to Retrive data."),
        this);
    hint->setObjectName(QStringLiteral("Label60"));
    hint->setWordWrap(true);
    right->addWidget(hint);
    right->addStretch();
    auto* buttons0 = new QHBoxLayout;
    buttons0->addStretch();
    QPushButton* next0 = pageButton(this, "AButton1", "&Next");
    // Kept as a member because reset and retrieve switch its caption between Save and Update.
    m_saveButton = pageButton(this, "cmdSave", " &Save");
    QPushButton* home0 = pageButton(this, "CmdExit", " &Home");
    for (QPushButton* b : {next0, m_saveButton, home0})
        buttons0->addWidget(b);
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
    // One entry per person block; `into` points at the member PersonFields, so the loop below
    // fills the parent and guardian widgets from the same code with their own object names.
    struct Person {
        PersonFields* into;
        const char *title, *name, *relation, *mobile, *email, *tele, *address, *city, *state, *pin;
    };
    const Person people[] = {{&m_parent, "Parent / Family", "TxtParentName", "TxtParentRetion",
                              "TxtParentMobile", "TxtParentEmailID", "TxtParentTele", "TxtParentAddress",
                              "cmbParentCity", "CmbParentState", "TxtParentPin"},
                             {&m_guardian, "Local Guardian", "TxtGuardianName", "TxtGuardianRelation",
                              "TxtGuardianMobile", "TxtGuardianEmailId", "TxtGuardianTele",
                              "TxtGuardianAddress", "cmbGuardianCity", "CmbGuardianState", "TxtGuardianPin"}};
    for (const Person& p : people) {
        auto* column = new QVBoxLayout;
        blocks->addLayout(column, 1);
        g = grid(page1, QString::fromLatin1(p.title), column);
        PersonFields& f = *p.into;
        f.name = text(g, 0, 0, "Name", p.name, sets::kUpper);
        f.relation = text(g, 1, 0, "Relation", p.relation, sets::kUpper);
        f.mobile = text(g, 2, 0, "Mobile", p.mobile, cs::kDigits);
        f.email = text(g, 3, 0, "Email ID", p.email, sets::kMail);
        f.tele = text(g, 4, 0, "Tele", p.tele, cs::kDigits);
        // Only the parent block's address is captioned Permanent Address; the guardian's reads
        // Address.
        f.address =
            text(g, 5, 0, p.into == &m_parent ? "Permanent Address" : "Address", p.address, sets::kAny);
        f.city = combo(g, 6, 0, "City", p.city);
        f.state = combo(g, 7, 0, "State", p.state);
        f.pin = text(g, 8, 0, "Pin", p.pin, cs::kDigits, 6);
    }
    g = grid(page1, QStringLiteral("Medical Details"), p1);
    // Index 0 is No, which reset selects; leave copies the tenant's name to the card name when Yes
    // is chosen.
    m_medical = combo(g, 0, 0, "Medical Insurance ", "CmbMedical", false);
    m_medical->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    m_insurer = combo(g, 0, 2, "Insurance Company", "CmbInsuranceCompany");
    m_cardName = text(g, 1, 0, "Card Name", "TxtCardName", sets::kUpper);
    m_policyNo = text(g, 1, 2, "Policy No", "TxtPolicyNo", sets::kPolicy);
    m_insuranceContact = text(g, 2, 0, "Contact No", "TxtInsuranceContact", sets::kContact);
    p1->addStretch();
    auto* buttons1 = new QHBoxLayout;
    buttons1->addStretch();
    QPushButton* previous1 = pageButton(page1, "AButton2", "&Previous");
    QPushButton* next1 = pageButton(page1, "AButton3", "&Next");
    for (QPushButton* b : {previous1, next1})
        buttons1->addWidget(b);
    p1->addLayout(buttons1);

    // Page 2: the six documents.
    auto* page2 = new QWidget(this);
    auto* p2 = new QVBoxLayout(page2);
    auto* documentGrid = new QGridLayout;
    // Lays out the six document slots; each browse button's lambda captures its own index i, so it
    // attaches to that slot only.
    for (int i = 0; i < 6; ++i) {
        auto* box =
            new QGroupBox(QString::fromLatin1(kDocumentSlots[static_cast<std::size_t>(i)].caption), page2);
        auto* v = new QVBoxLayout(box);
        auto* view = new QLabel(box);
        view->setObjectName(QString::fromLatin1(kSlotViews[i]));
        view->setFixedSize(200, 130);
        view->setAlignment(Qt::AlignCenter);
        view->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPushButton* browse = pageButton(box, kSlotButtons[i], "&Browse");
        // The first slot's button is kept so Enter on the last field of page 1 can move focus onto
        // page 2.
        if (i == 0)
            m_firstBrowse = browse;
        v->addWidget(view, 0, Qt::AlignCenter);
        v->addWidget(browse, 0, Qt::AlignCenter);
        // Three slots per row: slot 4, for example, lands at row 4 / 3 = 1, column 4 % 3 = 1.
        documentGrid->addWidget(box, i / 3, i % 3);
        m_documentViews << view;
        connect(browse, &QPushButton::clicked, this, [this, i] { attachDocument(i); });
    }
    p2->addLayout(documentGrid);
    // Marks the document state: dots while a file is being chosen, the scrambled mark after an
    // attach or retrieve, empty after reset.
    m_documentMark = new QLabel(this);
    m_documentMark->setObjectName(QStringLiteral("Label59"));
    auto* buttons2 = new QHBoxLayout;
    buttons2->addWidget(m_documentMark);
    buttons2->addStretch();
    QPushButton* previous2 = pageButton(page2, "AButton5", "&Previous");
    QPushButton* save2 = pageButton(page2, "AButton6", " &Save");
    QPushButton* home2 = pageButton(page2, "AButton4", " &Home");
    for (QPushButton* b : {previous2, save2, home2})
        buttons2->addWidget(b);
    p2->addLayout(buttons2);
    p2->addStretch();

    m_pages->addTab(page0, QStringLiteral("Basic Information / Office"));
    m_pages->addTab(page1, QStringLiteral("Family / Guardian Info / Medical Details"));
    m_pages->addTab(page2, QStringLiteral("Proofs"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(m_pages);

    // Moving to page 1 focuses the parent's name, the first field of that page.
    connect(next0, &QPushButton::clicked, this, [this] {
        m_pages->setCurrentIndex(1);
        m_parent.name->setFocus();
    });
    connect(previous1, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(0); });
    connect(next1, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(2); });
    connect(previous2, &QPushButton::clicked, this, [this] { m_pages->setCurrentIndex(1); });
    // Both save buttons, on page 0 and page 2, run the same save.
    connect(m_saveButton, &QPushButton::clicked, this, &AdmissionScreen::save);
    connect(save2, &QPushButton::clicked, this, &AdmissionScreen::save);
    connect(home0, &QPushButton::clicked, this, &AdmissionScreen::homeRequested);
    connect(home2, &QPushButton::clicked, this, &AdmissionScreen::homeRequested);
    // activated fires only on a user's choice, not when code sets the index, so refilling or
    // filling these combos triggers none of these handlers.
    connect(m_beds, &QComboBox::activated, this, &AdmissionScreen::showBedDetails);
    connect(m_bookedBy, &QComboBox::activated, this, &AdmissionScreen::countBookedBy);
    connect(m_reference, &QComboBox::activated, this, &AdmissionScreen::countReference);
    connect(m_insurer, &QComboBox::activated, this, &AdmissionScreen::fillInsuranceContact);

    // form() and fill() walk this table, so a field missing here is neither saved nor retrieved.
    // reset clears only its line edits; combos are refilled from the lookup lists instead.
    m_texts = {{m_formNo, &TenantForm::formNo},
               {m_name, &TenantForm::name},
               {m_nationality, &TenantForm::nationality},
               {m_age, &TenantForm::age},
               {m_email, &TenantForm::email},
               {m_tele, &TenantForm::tele},
               {m_mobile, &TenantForm::mobile},
               {m_sex, &TenantForm::sex},
               {m_perAddress, &TenantForm::perAddress},
               {m_city, &TenantForm::city},
               {m_state, &TenantForm::state},
               {m_pin, &TenantForm::pin},
               {m_whatsapp, &TenantForm::whatsapp},
               {m_mobileMac1, &TenantForm::mobileMac1},
               {m_mobileMac2, &TenantForm::mobileMac2},
               {m_laptopMac1, &TenantForm::laptopMac1},
               {m_laptopMac2, &TenantForm::laptopMac2},
               {m_remarks, &TenantForm::remarks},
               {m_pgNo, &TenantForm::pgNo},
               {m_beds, &TenantForm::bedKey},
               {m_rent, &TenantForm::rent},
               {m_bookedBy, &TenantForm::bookedBy},
               {m_deposit, &TenantForm::deposit},
               {m_reference, &TenantForm::reference},
               {m_refMobile, &TenantForm::refMobile},
               {m_parent.name, &TenantForm::parentName},
               {m_parent.relation, &TenantForm::relationship},
               {m_parent.mobile, &TenantForm::parentMobile},
               {m_parent.address, &TenantForm::parentAddress},
               {m_parent.city, &TenantForm::parentCity},
               {m_parent.state, &TenantForm::parentState},
               {m_parent.pin, &TenantForm::parentPin},
               {m_parent.email, &TenantForm::parentEmail},
               {m_parent.tele, &TenantForm::parentTele},
               {m_guardian.name, &TenantForm::guardian},
               {m_guardian.mobile, &TenantForm::guardianMobile},
               {m_guardian.relation, &TenantForm::guardianRelation},
               {m_guardian.address, &TenantForm::guardianAddress},
               {m_guardian.city, &TenantForm::guardianCity},
               {m_guardian.state, &TenantForm::guardianState},
               {m_guardian.pin, &TenantForm::guardianPin},
               {m_guardian.email, &TenantForm::guardianEmail},
               {m_guardian.tele, &TenantForm::guardianTele},
               {m_medical, &TenantForm::medical},
               {m_insurer, &TenantForm::insuranceName},
               {m_cardName, &TenantForm::nameOnCard},
               {m_policyNo, &TenantForm::policyNo},
               {m_insuranceContact, &TenantForm::insuranceContact}};
    // The three date pickers, read by form(), set by fill() and set to today by reset().
    m_dates = {
        {{m_formDate, &TenantForm::formDate}, {m_dob, &TenantForm::dob}, {m_joining, &TenantForm::joining}}};
    // Enter walks the form in this order.
    m_enterChain = {m_formNo,
                    m_formDate,
                    m_name,
                    m_nationality,
                    m_dob,
                    m_age,
                    m_email,
                    m_tele,
                    m_mobile,
                    m_sex,
                    m_perAddress,
                    m_city,
                    m_state,
                    m_pin,
                    m_whatsapp,
                    m_laptopMac1,
                    m_laptopMac2,
                    m_mobileMac1,
                    m_mobileMac2,
                    m_remarks,
                    m_pgNo,
                    m_beds,
                    m_deposit,
                    m_rent,
                    m_joining,
                    m_bookedBy,
                    m_reference,
                    m_refMobile,
                    m_parent.name,
                    m_parent.relation,
                    m_parent.mobile,
                    m_parent.email,
                    m_parent.tele,
                    m_parent.address,
                    m_parent.city,
                    m_parent.state,
                    m_parent.pin,
                    m_guardian.name,
                    m_guardian.relation,
                    m_guardian.mobile,
                    m_guardian.email,
                    m_guardian.tele,
                    m_guardian.address,
                    m_guardian.city,
                    m_guardian.state,
                    m_guardian.pin,
                    m_medical,
                    m_insurer,
                    m_cardName,
                    m_policyNo,
                    m_insuranceContact};

    // Shows the operation name through the app context.
    m_ctx.showOperation(QStringLiteral("New Tenant Addition or Existing Updation "));
    reset();
    // The no-rooms check runs only with a house database open; the message is deferred through the
    // event loop so it appears after construction, over the screen.
    if (m_ctx.house() && !admission::anyBeds(*m_ctx.house()))
        QTimer::singleShot(0, this, [this] {
            m_ctx.dialogs.message(this, admission::kNoRooms, QString(), Dialogs::Icon::Information);
        });
}

// Maps a validation Field to its widget for focusing; every listed Field maps to a page 0 widget,
// and a value outside the switch gives nullptr.
QWidget* AdmissionScreen::control(admission::Field field) const {
    using F = admission::Field;
    switch (field) {
    case F::Name:
        return m_name;
    case F::Email:
        return m_email;
    case F::Mobile:
        return m_mobile;
    case F::Sex:
        return m_sex;
    case F::Bed:
        return m_beds;
    case F::Deposit:
        return m_deposit;
    case F::Rent:
        return m_rent;
    case F::BookedBy:
        return m_bookedBy;
    case F::WhatsApp:
        return m_whatsapp;
    }
    return nullptr;
}

// Selects the page that contains the field; a widget on no page leaves the current page shown.
void AdmissionScreen::showPageOf(QWidget* field) {
    for (int page = 0; page < m_pages->count(); ++page)
        if (m_pages->widget(page)->isAncestorOf(field))
            m_pages->setCurrentIndex(page);
}

// Both flags go off first so the form number check and bed refilling behave as for a new
// admission, and staged documents are dropped with the form's document names.
void AdmissionScreen::reset() {
    m_update = false;
    m_retrieval = false;
    m_documents = {};
    m_stage.clear();
    for (const auto& binding : m_texts)
        if (auto* const* edit = std::get_if<QLineEdit*>(&binding.first))
            (*edit)->clear();
    const QDate today = m_ctx.clock.today();
    for (const auto& binding : m_dates)
        binding.first->setDate(today);
    // The birth date starts a fixed 6600 days before today rather than at today like the other
    // pickers.
    m_dob->setDate(today.addDays(-6600));
    m_nationality->setText(QStringLiteral("INDIAN"));
    m_sex->setCurrentIndex(0);
    m_medical->setCurrentIndex(0);
    // Unlocks the three combos retrieve locks for update mode, and the caption goes back from
    // Update to Save.
    for (QComboBox* c : {m_formNo, m_beds, m_sex})
        c->setEnabled(true);
    m_saveButton->setText(QStringLiteral(" &Save"));
    for (QLabel* v : m_documentViews)
        v->clear();
    for (QLabel* l : {m_documentMark, m_roomType, m_bedNotice})
        l->clear();
    for (QLabel* l : {m_bookedByCount, m_referenceCount})
        l->setText(QStringLiteral("Total: 0"));
    // Without a house database the lookup lists, beds, proposed form number and count keep what
    // they held.
    if (!m_ctx.house())
        return;
    Database& db = *m_ctx.house();
    // Each lookup kind fills every combo in its group; found is indexed by the LookUp value, so
    // the city list, for example, feeds the tenant's, parent's and guardian's city combos alike.
    const std::pair<admission::LookUp, QList<QComboBox*>> lists[] = {
        {admission::LookUp::City, {m_city, m_parent.city, m_guardian.city}},
        {admission::LookUp::State, {m_state, m_parent.state, m_guardian.state}},
        {admission::LookUp::BookedBy, {m_bookedBy}},
        {admission::LookUp::Reference, {m_reference}},
        {admission::LookUp::InsuranceCompany, {m_insurer}}};
    const auto found = admission::lookUpLists(db);
    for (const auto& [which, combos] : lists) {
        const QStringList& items = found[static_cast<std::size_t>(which)];
        for (QComboBox* c : combos) {
            c->clear();
            c->addItems(items);
            // Clearing the edit text leaves the combo showing nothing chosen rather than its first
            // item.
            c->setEditText(QString());
        }
    }
    // Lists every free bed, unfiltered by sex, since sex is not yet chosen.
    refillBeds(false);
    m_formNo->clear();
    m_formNo->setEditText(admission::proposeFormNumber(db, m_ctx.settings));
    m_formCount->setText(QString::number(admission::countForms(db)));
    m_pages->setCurrentIndex(0);
}

// With filterBySex the list holds only beds matching the chosen sex; index -1 leaves no bed
// picked, so showBedDetails finds no details until one is chosen.
void AdmissionScreen::refillBeds(bool filterBySex) {
    if (!m_ctx.house())
        return;
    m_beds->clear();
    m_beds->addItems(admission::freeBeds(
        *m_ctx.house(), filterBySex ? std::optional<QString>(m_sex->currentText()) : std::nullopt));
    m_beds->setCurrentIndex(-1);
}

// The notice is cleared first so a previous bed's notice never stays when the new choice has no
// details; when details are found, deposit and rent are overwritten with the bed's stored figures.
void AdmissionScreen::showBedDetails() {
    m_bedNotice->clear();
    if (!m_ctx.house())
        return;
    auto details = admission::bedDetails(*m_ctx.house(), m_beds->currentText());
    if (!details)
        return;
    m_deposit->setText(details->deposit);
    m_rent->setText(details->rent);
    m_roomType->setText(details->type);
    m_bedNotice->setText(details->preBookingNotice);
}

// Shows how many stored records match the chosen booked-by name.
void AdmissionScreen::countBookedBy() {
    if (m_ctx.house())
        m_bookedByCount->setText(
            QStringLiteral("Total: %1")
                .arg(admission::countMatching(*m_ctx.house(), admission::LookUp::BookedBy,
                                              m_bookedBy->currentText())));
}

// The same count as countBookedBy, for the chosen reference.
void AdmissionScreen::countReference() {
    if (m_ctx.house())
        m_referenceCount->setText(
            QStringLiteral("Total: %1")
                .arg(admission::countMatching(*m_ctx.house(), admission::LookUp::Reference,
                                              m_reference->currentText())));
}

// The contact is only set when the insurer has one stored; otherwise the field keeps what was
// typed.
void AdmissionScreen::fillInsuranceContact() {
    if (m_ctx.house())
        if (auto contact = admission::firstInsuranceContact(*m_ctx.house(), m_insurer->currentText()))
            m_insuranceContact->setText(*contact);
}

// Pads the typed number first and checks the padded one against active forms, so the check sees
// the same number the form saves; on a duplicate the focus stays on the form number.
bool AdmissionScreen::checkFormNumber() {
    m_formNo->setEditText(admission::padFormNumber(m_formNo->currentText()));
    if (m_ctx.house() && admission::activeFormExists(*m_ctx.house(), m_formNo->currentText())) {
        m_ctx.dialogs.message(this, admission::kDuplicateForm, QString(), Dialogs::Icon::Warning);
        m_formNo->setFocus();
        return false;
    }
    return true;
}

// Age derives from the birth date as of the form date, not today.
void AdmissionScreen::computeAge() {
    m_age->setText(QString::number(admission::age(m_dob->date(), m_formDate->date())));
}

// Each binding writes its widget's text or date through a member pointer, so form() holds exactly
// what m_texts and m_dates cover, plus the document names.
TenantForm AdmissionScreen::form() const {
    TenantForm f;
    for (const auto& [field, member] : m_texts)
        f.*member = textOf(field);
    for (const auto& [picker, member] : m_dates)
        f.*member = picker->date();
    f.documents = m_documents;
    return f;
}

// A stored date that is invalid leaves the picker at its current date rather than blanking it.
void AdmissionScreen::fill(const TenantForm& f) {
    for (const auto& [field, member] : m_texts)
        setTextOf(field, f.*member);
    for (const auto& [picker, member] : m_dates)
        if ((f.*member).isValid())
            picker->setDate(f.*member);
    m_documents = f.documents;
}

// Checks run in order: required fields, mobile numbers, then the form number for new admissions;
// the first failure keeps everything typed and focuses the field to correct.
void AdmissionScreen::save() {
    if (!m_ctx.house())
        return;
    const TenantForm f = form();
    // Every widget control() returns sits on page 0, so selecting page 0 is enough to show the
    // missing field.
    if (auto missing = admission::firstMissing(f)) {
        m_pages->setCurrentIndex(0);
        control(*missing)->setFocus();
        return;
    }
    if (auto bad = admission::firstBadMobile(f)) {
        // Nothing typed is lost: the form stays as it is, the number to correct in focus.
        m_ctx.dialogs.message(this, bad->message, QStringLiteral("Admission not saved"),
                              Dialogs::Icon::Warning);
        QWidget* field = control(bad->field);
        showPageOf(field);
        field->setFocus();
        return;
    }
    // Skipped in update mode, where the form number is the retrieved one and locked.
    if (!m_update)
        if (Status s = admission::checkFormNumber(f.formNo); !s) {
            m_ctx.dialogs.message(this, s.error(), QStringLiteral("Admission not saved"),
                                  Dialogs::Icon::Warning);
            m_pages->setCurrentIndex(0);
            m_formNo->setFocus();
            return;
        }
    // The save gets today's date, the staged documents and m_alongWithSave; a failure keeps the
    // form so it can be saved again.
    const Result<TenantForm> saved =
        admission::save(*m_ctx.house(), f, m_update, m_ctx.clock.today(), &m_stage, m_alongWithSave);
    if (!saved) {
        m_ctx.dialogs.message(this, saved.error(), QStringLiteral("Admission not saved"),
                              Dialogs::Icon::Warning);
        return;
    }
    // Listeners get the saved form before the confirmation, and reset then starts a new admission.
    emit admissionSaved(saved.value());
    m_ctx.dialogs.message(
        this,
        QStringLiteral("The admission of %1 is saved: form %2, bed %3.").arg(f.name, f.formNo, f.bedKey),
        QStringLiteral("Saved"), Dialogs::Icon::Information);
    reset();
}

// The dots stay when the chooser is cancelled or the attach fails, and the slot's picture is
// unchanged.
void AdmissionScreen::attachDocument(int slot) {
    m_documentMark->setText(QStringLiteral("....."));
    const QString chosen = m_ctx.dialogs.openFile(
        this, QString::fromLatin1(kDocumentSlots[static_cast<std::size_t>(slot)].caption), kPictureFilter);
    if (chosen.isEmpty())
        return;
    // The scrambled copy waits under a temporary name until the form is saved.
    if (Status s = m_stage.attach(m_ctx.config.documentKey, m_formNo->currentText(), slot, chosen); !s) {
        m_ctx.dialogs.message(this, QStringLiteral("The document could not be attached: ") + s.error(),
                              QString(), Dialogs::Icon::Warning);
        return;
    }
    // The preview is loaded from the chosen file itself, not from the staged copy.
    showPicture(m_documentViews[slot], QPixmap(chosen));
    m_documentMark->setText(scrambler::kScrambledMark);
}

// Replaces the form number's items with the active form numbers while keeping the typed text, and
// sets m_retrieval so F5 can retrieve and Enter skips the duplicate check an existing number would
// fail.
void AdmissionScreen::listForms() {
    if (!m_ctx.house())
        return;
    const QString typed = m_formNo->currentText();
    m_formNo->clear();
    m_formNo->addItems(admission::activeFormNumbers(*m_ctx.house()));
    m_formNo->setEditText(typed);
    m_retrieval = true;
}

// An empty number only refocuses the field; without a prior F2 or an open house database, F5 does
// nothing.
void AdmissionScreen::retrieve() {
    const QString formNo = m_formNo->currentText();
    if (formNo.isEmpty()) {
        m_formNo->setFocus();
        return;
    }
    if (!m_retrieval || !m_ctx.house())
        return;
    auto found = admission::retrieve(*m_ctx.house(), formNo);
    if (!found) {
        m_ctx.dialogs.message(this,
                              QStringLiteral("No admission form is stored under number %1.").arg(formNo),
                              QString(), Dialogs::Icon::Information);
        m_formNo->setFocus();
        return;
    }
    // The pages stay disabled while the form and documents load, so nothing is typed into a
    // half-filled form; the progress window lives only for this call.
    ProgressWindow progress(ProgressWindow::Kind::Admission, window());
    progress.show();
    m_pages->setEnabled(false);
    progress.setValue(5);
    // The stored bed is occupied by this tenant: offer it in the list.
    fill(*found);
    progress.setValue(10);
    // Progress values after each of the six slots, from 15 to 50 before the final 100.
    const int steps[6] = {15, 25, 30, 40, 45, 50};
    const bool anyDocument = std::any_of(found->documents.begin(), found->documents.end(),
                                         [](const QString& name) { return !name.isEmpty(); });
    // The document key is checked only when at least one slot names a document; a key that fails
    // the check leaves every picture blank and is reported once at the end.
    const Status keyUsable =
        anyDocument ? admission::documentKeyUsable(m_ctx.config.home, m_ctx.config.documentKey) : Status();
    // Drops documents staged before retrieval, so the stored form's documents are the ones kept
    // unless new ones are attached.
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
    m_documentMark->setText(scrambler::kScrambledMark);
    // Locks form number, bed and sex for the update; enterFrom passes over them and leave no
    // longer refills beds when sex loses focus.
    for (QComboBox* c : {m_formNo, m_beds, m_sex})
        c->setEnabled(false);
    m_saveButton->setText(QStringLiteral("&Update"));
    m_update = true;
    progress.setValue(100);
    m_pages->setEnabled(true);
    // Reported after the pages are enabled again, so the form is usable behind the message.
    if (!keyUsable)
        m_ctx.dialogs.message(this, keyUsable.error(), QString(), Dialogs::Icon::Critical);
}

// Returns false for a widget outside the chain so its Enter goes on to normal handling; for any
// chain member the Enter is consumed, including when the focus stays put.
bool AdmissionScreen::enterFrom(QObject* field) {
    const auto at = std::find(m_enterChain.cbegin(), m_enterChain.cend(), field);
    if (at == m_enterChain.cend())
        return false;
    // A duplicate number keeps the focus here; when retrieving, the number is meant to exist, so
    // no check is made.
    if (field == m_formNo && !m_retrieval && !checkFormNumber())
        return true;
    // An empty name holds the focus; a typed one is upper-cased before moving on.
    if (field == m_name) {
        if (m_name->text().isEmpty())
            return true;
        m_name->setText(m_name->text().toUpper());
    }
    // The mobile needs exactly ten characters before Enter moves on; with nine, the focus stays.
    if (field == m_mobile && m_mobile->text().size() != 10)
        return true;
    if (field == m_dob)
        computeAge();
    // The insurance contact ends page 1, so Enter moves to page 2's first browse button instead of
    // continuing the chain.
    if (field == m_insuranceContact) {
        m_pages->setCurrentIndex(2);
        m_firstBrowse->setFocus();
        return true;
    }
    // The next field that takes input: a field locked in update mode is passed over.
    const auto next =
        std::find_if(at + 1, m_enterChain.cend(), [](const QWidget* w) { return w->isEnabled(); });
    // At the end of the chain nothing moves.
    if (next == m_enterChain.cend())
        return true;
    showPageOf(*next);
    (*next)->setFocus(Qt::TabFocusReason);
    return true;
}

// What a field does as the focus leaves it.
void AdmissionScreen::leave(QObject* field) {
    // Pads the form number as the focus leaves, the same padding checkFormNumber applies.
    if (field == m_formNo) {
        m_formNo->setEditText(admission::padFormNumber(m_formNo->currentText()));
    } else if (field == m_mobile) {
        // The WhatsApp number is overwritten with the mobile each time the mobile loses focus, so
        // a different WhatsApp number must be typed after the mobile.
        m_whatsapp->setText(m_mobile->text());
    } else if (field == m_email) {
        // An invalid email takes the focus back after the current focus change finishes, so the
        // widget gaining focus does not keep it.
        if (!admission::emailLooksValid(m_email->text()))
            QTimer::singleShot(0, this, [this] { m_email->setFocus(); });
    } else if (field == m_sex) {
        // Refilling clears any bed already chosen, since refillBeds leaves no bed selected.
        if (!m_update)
            refillBeds(true);
    } else if (field == m_beds) {
        showBedDetails();
    } else if (field == m_medical) {
        if (m_medical->currentText() == QLatin1String("Yes"))
            m_cardName->setText(m_name->text());
    } else if (field == m_reference) {
        // The reference's stored mobile replaces the typed one only when one is found; the count
        // updates either way.
        if (m_ctx.house())
            if (auto mobile = admission::firstReferenceMobile(*m_ctx.house(), m_reference->currentText()))
                m_refMobile->setText(*mobile);
        countReference();
    } else if (field == m_bookedBy) {
        countBookedBy();
    } else if (field == m_insurer) {
        fillInsuranceContact();
    }
}

// Keys and focus events from fields land here; a combo's inner line edit is treated as its combo
// so both reach the same handlers.
bool AdmissionScreen::eventFilter(QObject* watched, QEvent* event) {
    QObject* field = watched;
    // A combo box's line edit speaks for its combo box.
    if (auto* edit = qobject_cast<QLineEdit*>(watched);
        edit && qobject_cast<QComboBox*>(edit->parentWidget()))
        field = edit->parentWidget();
    // F2 and F5 are consumed only on the form number; elsewhere they pass through.
    if (event->type() == QEvent::KeyPress && field == m_formNo) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2) {
            listForms();
            return true;
        }
        if (key == Qt::Key_F5) {
            retrieve();
            return true;
        }
    }
    // enterFrom's result decides whether the Enter is consumed.
    if (isEnterKey(event))
        return enterFrom(field);
    if (event->type() == QEvent::FocusIn && field == m_age)
        computeAge();
    // Only the event on the field itself runs leave, so a combo's inner line edit never triggers
    // it; focus lost to window switching or a popup such as a combo's dropdown is ignored, so
    // those side effects run only when the user really moves on.
    if (event->type() == QEvent::FocusOut && watched == field) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            leave(field);
    }
    // All other events take the base class's handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
