/*
 * Builds the screen that edits a house's settings: house details and mail, the SMS gateway,
 * contacts, day counts, bank and serial-number panels, late payment charges and the UPI ID. Most
 * text fields are registered through addField with a pointer to a HouseSettings member, so fill()
 * copies stored values in and edited() copies them back over m_loaded, which keeps members the
 * screen never shows. The constructor loads the stored row, the UPI address and the charges; a UPI
 * ID or charges that cannot be read are disabled, and save() never writes them. save() checks the
 * name, mobiles, UPI ID and charges before a single settings::save call, then reads the row back
 * to tell whether a restart is needed. The event filter opens the panels from their link labels
 * and copies the account mail and mobile into the owner fields.
 */
#include "core/ui/SettingsScreen.h"

#include "core/SmsTemplateText.h"
#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/HelpLine.h"
#include "core/ui/PictureFile.h"
#include "core/ui/Widgets.h"
#include "core/ui/WindowPlacement.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace dorudi {
namespace {
// The number of characters typing can reach in the template; a stored template that is already
// longer keeps its length (see limitTemplateTyping).
const int kTemplateLimit = 250;
const QString kMailNote = QStringLiteral(
    "As of now I am supporting only Gmail, if you dont have gmail then please do open and update me");
// The program reads its settings once, at the start.
const QString kAppliesAtNextStart =
    QStringLiteral("\n\nThe new settings take effect when the program is next started.");
const QString kChargesTitle = QStringLiteral("Late Payment Charges");

// A default Money shows as an empty field rather than as an amount; typedAmount turns an empty
// field back into Money(), so the pair round-trips.
QString shownAmount(Money m) { return m == Money() ? QString() : m.toText(); }

// An amount field: empty is nothing; otherwise digits with at most one point and two decimals.
std::optional<Money> typedAmount(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Money();
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    // Rejects a lone point, a second point, or more than two digits after the point. For "12.505"
    // the point is at 2 and the size is 6, so 6 - 2 - 1 = 3 decimals and it is rejected; "12.5"
    // gives 1 and passes to Money::fromText.
    if (t == QLatin1String(".") || t.count(QLatin1Char('.')) > 1 || (point >= 0 && t.size() - point - 1 > 2))
        return std::nullopt;
    return Money::fromText(t);
}

// Compares each of the seven values the charges panel edits; save writes charges only when this
// finds a difference from what was last shown or saved.
bool sameCharges(const AccountSettings& a, const AccountSettings& b) {
    return a.lateFeesOn == b.lateFeesOn && a.graceDays == b.graceDays && a.kind == b.kind &&
           a.flatFee == b.flatFee && a.feePerDay == b.feePerDay && a.capPerInstalment == b.capPerInstalment &&
           a.electricityRatePerUnit == b.electricityRatePerUnit;
}
} // namespace

// Each registered edit goes into m_fields with its member and limit, the list that fill, edited,
// showText and field all walk. A member registered twice would be found by field() only at its
// first entry.
RestrictedLineEdit* SettingsScreen::addField(const char* name, QString HouseSettings::*member,
                                             const QString& allowed, int maxLength) {
    auto* e = new RestrictedLineEdit(allowed, maxLength, this);
    e->setObjectName(QString::fromLatin1(name));
    m_fields.push_back({member, e, maxLength});
    // A stored text longer than the limit widened the field; once edited back
    // within the limit, the limit holds again.
    connect(e, &QLineEdit::textEdited, this, [e, maxLength] {
        // For example, a limit of 12 widened to 15 by showText: once the operator cuts the text to
        // 12 or fewer, the limit returns to 12 and typing cannot take it past 12 again.
        if (e->text().size() <= maxLength)
            e->setMaxLength(maxLength);
    });
    return e;
}

// A linear search by member pointer that returns null for a member never passed to addField, so
// callers here must ask only for registered members.
QLineEdit* SettingsScreen::field(QString HouseSettings::*member) const {
    for (const auto& f : m_fields)
        if (f.member == member)
            return f.edit;
    return nullptr;
}

// Limits stop typing; a stored or copied text is shown whole, and typing cannot lengthen it.
void SettingsScreen::showText(QLineEdit* edit, const QString& text) {
    for (const auto& f : m_fields)
        if (f.edit == edit)
            edit->setMaxLength(qMax(f.limit, static_cast<int>(text.size())));
    edit->setText(text);
}

// Characters typed or pasted beyond the limit are not taken; what was there stays,
// however long it was.
void SettingsScreen::limitTemplateTyping() {
    // Runs on every textChanged; m_templateText holds the last accepted text, and the room is the
    // larger of the limit and that text's length.
    const QString now = m_template->toPlainText();
    const QString before = m_templateText;
    const qsizetype room = qMax<qsizetype>(kTemplateLimit, before.size());
    if (now.size() <= room) {
        m_templateText = now;
        return;
    }
    // The longest common prefix and suffix of the old and new text bound the inserted run, so only
    // typed or pasted characters are trimmed, never text that was already there.
    qsizetype head = 0;
    while (head < before.size() && head < now.size() && before[head] == now[head])
        ++head;
    qsizetype tail = 0;
    // The tail stops at before.size() - head, so the prefix and suffix never overlap within the
    // old text.
    while (tail < before.size() - head && tail < now.size() - head &&
           before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
        ++tail;
    const qsizetype insertedEnd = now.size() - tail;
    // The inserted run is at least as long as the excess, because the old text fits the room, so
    // the removed span lies inside it. For example, 249 characters with "XYZ" pasted after the
    // first 10 give 252: head 10, tail 239, insertedEnd 13, excess 2, so "YZ" is removed and "X"
    // stays.
    const qsizetype excess = now.size() - room;
    QTextCursor c(m_template->document());
    c.setPosition(static_cast<int>(insertedEnd - excess));
    c.setPosition(static_cast<int>(insertedEnd), QTextCursor::KeepAnchor);
    // Set first: the removal below brings the text back through here.
    m_templateText = now.left(insertedEnd - excess) + now.mid(insertedEnd);
    // The removal fires textChanged again; the re-entrant call finds the text within the room and
    // only records it.
    c.removeSelectedText();
    // Leaves the caret where the cut was made, right after the part of the insertion that was
    // kept.
    m_template->setTextCursor(c);
}

SettingsScreen::SettingsScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_template(new QPlainTextEdit(this)),
      m_smsYes(new QCheckBox(QStringLiteral("Yes"), this)),
      m_smsNo(new QCheckBox(QStringLiteral("No"), this)),
      m_birthday(new QCheckBox(QStringLiteral("Birthday Wish ?"), this)), m_logo(new QLabel(this)),
      m_help(new QLabel(this)),
      m_bankLink(new QLabel(QStringLiteral("Click Here to Update Bank Details"), this)),
      m_bankPanel(new QGroupBox(QStringLiteral("Bank Details"), this)),
      m_serialPanel(new QGroupBox(QStringLiteral("Serial Numbers"), this)), m_blink(new QTimer(this)),
      m_upi(
          new RestrictedLineEdit(charset::kLetters + charset::kDigits + QStringLiteral("._-@"), 100, this)) {
    using H = HouseSettings;
    namespace cs = charset;
    setObjectName(QStringLiteral("FrmUserSetup"));
    setWindowTitle(QStringLiteral("Basic Information"));

    // House details and the mail account.
    auto* house = new QGroupBox(QStringLiteral("House Details"), this);
    auto* hg = new QGridLayout(house);
    // Each row gives the label, the object name, the member, the allowed characters and the length
    // limit; Web and Password pass an empty character set.
    const struct {
        const char* label;
        const char* name;
        QString H::*member;
        const QString& set;
        int length;
    } houseFields[] = {
        {"Name", "TxtCompanyName", &H::pgName, cs::kName, 250},
        {"Address", "TxtAdd1", &H::pgAddress, cs::kAddress, 250},
        {"City", "TxtAdd2", &H::pgCity, cs::kAddress, 145},
        {"Phone", "TxtPhone", &H::pgTel, cs::kPhone, 145},
        {"Fax", "TxtFax", &H::pgFax, cs::kPhone, 145},
        {"Web", "TxtPGWeb", &H::pgWeb, QString(), 250},
        {"Mobile", "TxtPGMobile", &H::pgMobile, cs::kMobile, 12},
        {"Email ", "TxtCodeIntial", &H::pgUsername, cs::kMail, 250},
        {"Password", "TxtEmailPass", &H::pgPassword, QString(), 250},
    };
    int row = 0;
    for (const auto& f : houseFields) {
        hg->addWidget(new QLabel(QString::fromLatin1(f.label), house), row, 0);
        hg->addWidget(addField(f.name, f.member, f.set, f.length), row, 1);
        ++row;
    }
    setMaskCharacter(field(&H::pgPassword), QChar(0x00B0));
    // Payment links and codes carry this address; the house name is the payee shown.
    m_upi->setObjectName(QStringLiteral("TxtUpiId"));
    m_upi->setPlaceholderText(QStringLiteral("name@bank"));
    m_upi->setMinimumWidth(150);
    hg->addWidget(new QLabel(QStringLiteral("UPI ID"), house), row, 0);
    hg->addWidget(m_upi, row, 1);
    // The default tab order follows creation, and m_upi is created in the initialiser list before
    // these fields, so without this call Tab would reach it out of place.
    setTabOrder(field(&H::pgPassword), m_upi);
    ++row;
    m_logo->setObjectName(QStringLiteral("PGLogo"));
    m_logo->setFixedSize(120, 72);
    m_logo->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_logo->setAlignment(Qt::AlignCenter);
    auto* browse = new QPushButton(QStringLiteral("&Browse"), house);
    browse->setObjectName(QStringLiteral("AButton3"));
    hg->addWidget(new QLabel(QStringLiteral("Logo"), house), row, 0);
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(m_logo);
    logoRow->addWidget(browse, 0, Qt::AlignBottom);
    logoRow->addStretch();
    hg->addLayout(logoRow, row, 1);

    // Mail-server fields are kept but not shown.
    const struct {
        const char* name;
        QString H::*member;
        int length;
    } hidden[] = {{"TxtInvIntials", &H::pgSmtp, 250},
                  {"TxtInvLength", &H::pgSmtpPort, 3},
                  {"TxtCodeLength", &H::pgPop, 250},
                  {"TxtCStartFrom", &H::pgPopPort, 3}};
    // Although hidden, these fields are registered, so fill and edited carry their stored values
    // through a save unchanged.
    for (const auto& f : hidden)
        addField(f.name, f.member, QString(), f.length)->hide();

    // SMS gateway.
    auto* smsBox = new QGroupBox(QStringLiteral("SMS"), this);
    auto* sg = new QGridLayout(smsBox);
    m_smsYes->setObjectName(QStringLiteral("Check1"));
    m_smsNo->setObjectName(QStringLiteral("Check2"));
    auto* ask = new QHBoxLayout;
    ask->addWidget(new QLabel(QStringLiteral("Should I sent SMS automatically ??"), smsBox));
    ask->addWidget(m_smsYes);
    ask->addWidget(m_smsNo);
    ask->addStretch();
    sg->addLayout(ask, 0, 0, 1, 2);
    const struct {
        const char* label;
        const char* name;
        QString H::*member;
        int length;
    } smsFields[] = {{"User ID", "TxtWebSMSUID", &H::smsUserId, 145},
                     {"Password", "TxtWebSMSPASS", &H::smsPassword, 145},
                     {"Sender ID", "TxtWebSMSSID", &H::senderId, 6}};
    // The rows start at 1 because row 0 holds the Yes/No line.
    row = 1;
    for (const auto& f : smsFields) {
        sg->addWidget(new QLabel(QString::fromLatin1(f.label), smsBox), row, 0);
        sg->addWidget(addField(f.name, f.member, cs::kAccount, f.length), row, 1);
        ++row;
    }
    m_template->setObjectName(QStringLiteral("TxtWebSMSCode"));
    // Tab leaves the template instead of inserting a tab character, as the note below tells the
    // operator.
    m_template->setTabChangesFocus(true);
    m_template->setFixedHeight(64);
    // The filter sees the template's focus loss, which schedules checkTemplate.
    m_template->installEventFilter(this);
    connect(m_template, &QPlainTextEdit::textChanged, this, &SettingsScreen::limitTemplateTyping);
    sg->addWidget(new QLabel(QStringLiteral("Webcode"), smsBox), row, 0, Qt::AlignTop);
    sg->addWidget(m_template, row, 1);
    auto* tabNote =
        new QLabel(QStringLiteral("Use TAB to move into Next Field, SHIFT+TAB to go Back"), smsBox);
    tabNote->setObjectName(QStringLiteral("LblTabNote"));
    QFont small = tabNote->font();
    small.setItalic(true);
    tabNote->setFont(small);
    sg->addWidget(tabNote, row + 1, 0, 1, 2);

    // Contacts.
    auto* contacts = new QGroupBox(QStringLiteral("Contacts"), this);
    auto* cg = new QGridLayout(contacts);
    const char* heads[] = {"Maintenance", "Room Ready", "Accounts", "Owner"};
    // The headings fill columns 1 to 4; the loop below puts mobiles[c] and mails[c] in the same
    // column under heading c.
    for (int c = 0; c < 4; ++c)
        cg->addWidget(new QLabel(QString::fromLatin1(heads[c]), contacts), 0, c + 1, Qt::AlignCenter);
    cg->addWidget(new QLabel(QStringLiteral("Mobile"), contacts), 1, 0);
    cg->addWidget(new QLabel(QStringLiteral("Email"), contacts), 2, 0);
    const struct {
        const char* name;
        QString H::*member;
    } mobiles[] = {{"TxtMaintainMobile", &H::maintenanceMobile},
                   {"TxtRoomReadyMobile", &H::roomReadyMobile},
                   {"TxtAccountMobile", &H::accountMobile},
                   {"TxtOwnerMobile", &H::ownerMobile}},
      mails[] = {{"TxtMaintianEmail", &H::maintenanceEmail},
                 {"TxtRommReadyEmail", &H::roomReadyEmail},
                 {"TxtxAccountEmail", &H::accountEmail},
                 {"TxtOwnerEmail", &H::ownerEmail}};
    for (int c = 0; c < 4; ++c) {
        cg->addWidget(addField(mobiles[c].name, mobiles[c].member, cs::kDigits, 10), 1, c + 1);
        cg->addWidget(addField(mails[c].name, mails[c].member, cs::kMail, 250), 2, c + 1);
    }

    // Day counts.
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* og = new QGridLayout(options);
    // Two digits only, so each day count is 0 to 99 as typed.
    auto dayField = [&](const char* name, QString H::*member) {
        auto* e = addField(name, member, cs::kDigits, 2);
        e->setFixedWidth(44);
        return e;
    };
    // Builds one line of label, field, label and field; a null middle, b or after is left out.
    auto daysRow = [&](int r, const char* before, QWidget* a, const char* middle, QWidget* b,
                       const char* after) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::fromLatin1(before), options));
        line->addWidget(a);
        if (middle)
            line->addWidget(new QLabel(QString::fromLatin1(middle), options));
        if (b)
            line->addWidget(b);
        if (after)
            line->addWidget(new QLabel(QString::fromLatin1(after), options));
        line->addStretch();
        og->addLayout(line, r, 0);
    };
    daysRow(0, "Email Reports in ", dayField("TxtEmailReport", &H::sentEmailDuration), "Days", nullptr,
            nullptr);
    m_birthday->setObjectName(QStringLiteral("ChkBdayWish"));
    og->addWidget(m_birthday, 1, 0);
    daysRow(2, "Intimation           in Days", dayField("TxtIntimationDays", &H::intimationDays), nullptr,
            nullptr, nullptr);
    daysRow(3, "Due Reminder sent before ", dayField("TxtDueReminder1", &H::reminder1), "Days",
            dayField("TxtDueReminder2", &H::reminder2), "Days");
    daysRow(4, "Stay Duration (Months)", dayField("TxtDefaultStay", &H::defaultStay), nullptr, nullptr,
            nullptr);
    daysRow(5, "Leaving Days : ", dayField("TxtVacat", &H::vacantShowDays), "Days", nullptr, nullptr);

    // Bank details and serial numbers, each behind its link.
    m_bankLink->setObjectName(QStringLiteral("Label42"));
    auto* serialLink = new QLabel(QStringLiteral("Click Here to Update Serial Number"), this);
    serialLink->setObjectName(QStringLiteral("Label44"));
    // The links are plain labels; their clicks reach eventFilter, which opens the matching panel.
    for (QLabel* link : {m_bankLink, serialLink}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
        link->installEventFilter(this);
    }
    m_bankPanel->setObjectName(QStringLiteral("FraBank"));
    auto* bg = new QGridLayout(m_bankPanel);
    const struct {
        const char* label;
        const char* name;
        QString H::*member;
    } bank[] = {{"Bank Name", "TxtBankName", &H::bankName},
                {"Account Name", "TxtAccountName", &H::accountName},
                {"Account No", "TxtAccountNo", &H::accountNo},
                {"Branch", "TxtBranch", &H::branch},
                {"IFSC Code", "TxtIFSCCode", &H::ifscCode}};
    row = 0;
    for (const auto& f : bank) {
        bg->addWidget(new QLabel(QString::fromLatin1(f.label), m_bankPanel), row, 0);
        bg->addWidget(addField(f.name, f.member, cs::kBank, 250), row, 1);
        ++row;
    }
    auto* bankDone = new QPushButton(QStringLiteral("&Update"), m_bankPanel);
    bankDone->setObjectName(QStringLiteral("AButton2"));
    bg->addWidget(bankDone, row, 1, Qt::AlignRight);
    m_serialPanel->setObjectName(QStringLiteral("FraSerial"));
    auto* ng = new QGridLayout(m_serialPanel);
    const struct {
        const char* label;
        const char* name;
        QString H::*member;
    } serials[] = {{"Form Number", "TxtFormNo", &H::startFormNo},
                   {"AR Number", "txtARNo", &H::startArNo},
                   {"RR Number", "TxtRRNo", &H::startRrNo}};
    row = 0;
    for (const auto& f : serials) {
        ng->addWidget(new QLabel(QString::fromLatin1(f.label), m_serialPanel), row, 0);
        ng->addWidget(addField(f.name, f.member, cs::kDigits, 9), row, 1);
        ++row;
    }
    auto* serialDone = new QPushButton(QStringLiteral("&Update"), m_serialPanel);
    serialDone->setObjectName(QStringLiteral("AButton4"));
    ng->addWidget(serialDone, row, 1, Qt::AlignRight);
    // The panels start hidden. Their Update buttons only hide them again; the values stay in the
    // fields and are written by Save.
    m_bankPanel->hide();
    m_serialPanel->hide();

    auto* saveButton = new QPushButton(QStringLiteral(" &Save      "), this);
    saveButton->setObjectName(QStringLiteral("CmdSave"));
    auto* homeButton = new QPushButton(QStringLiteral(" &Home    "), this);
    homeButton->setObjectName(QStringLiteral("AButton1"));
    m_help->setObjectName(QStringLiteral("LblHelp"));
    m_help->setWordWrap(true);
    new HelpLineRotation(m_help);

    auto* left = new QVBoxLayout;
    left->addWidget(house);
    left->addWidget(buildCharges());
    left->addStretch();
    auto* middle = new QVBoxLayout;
    middle->addWidget(smsBox);
    middle->addWidget(options);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(contacts);
    right->addWidget(m_bankLink);
    right->addWidget(m_bankPanel);
    right->addWidget(serialLink);
    right->addWidget(m_serialPanel);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(middle, 3);
    columns->addLayout(right, 4);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_help, 1);
    bottom->addWidget(saveButton);
    bottom->addWidget(homeButton);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns);
    outer->addLayout(bottom);
    for (const auto& f : m_fields)
        f.edit->setMinimumWidth(f.limit <= 12 ? 60 : 150);
    for (auto* c : {field(&H::maintenanceMobile), field(&H::roomReadyMobile), field(&H::accountMobile),
                    field(&H::ownerMobile), field(&H::maintenanceEmail), field(&H::roomReadyEmail),
                    field(&H::accountEmail), field(&H::ownerEmail)})
        c->setMinimumWidth(100);

    // Field events.
    // Two boxes, not a switch: unticking one leaves the other as it is.
    connect(m_smsYes, &QCheckBox::clicked, this, [this](bool on) {
        // Only ticking acts; tickSmsYes also clears "No".
        if (on)
            tickSmsYes();
    });
    connect(m_smsNo, &QCheckBox::clicked, this, [this](bool on) {
        // Ticking "No" clears "Yes". Unticking either box can leave both clear, which smsSwitch
        // reports as Neither, and edited then keeps the stored smsSend.
        if (on)
            m_smsYes->setChecked(false);
    });
    // Watching focus on the account mail and mobile lets the filter record their values on entry,
    // for the owner-follow rule on leaving.
    field(&H::pgUsername)->installEventFilter(this);
    field(&H::pgUsername)->setToolTip(kMailNote);
    field(&H::pgMobile)->installEventFilter(this);
    connect(browse, &QPushButton::clicked, this, &SettingsScreen::browseLogo);
    connect(bankDone, &QPushButton::clicked, m_bankPanel, &QWidget::hide);
    connect(serialDone, &QPushButton::clicked, m_serialPanel, &QWidget::hide);
    connect(saveButton, &QPushButton::clicked, this, &SettingsScreen::save);
    connect(homeButton, &QPushButton::clicked, this, &SettingsScreen::homeRequested);
    m_blink->setObjectName(QStringLiteral("TmrBlink"));
    m_blink->setInterval(300);
    connect(m_blink, &QTimer::timeout, this, [this] {
        static const QString red = QStringLiteral("color: #d32f2f; text-decoration: underline;");
        static const QString white =
            QStringLiteral("color: white; background: #d32f2f; text-decoration: underline;");
        // Alternates between the two exact strings every 300 ms; the link's first style matches
        // neither, so the first tick sets red. Only fill starts the timer, and only when the bank
        // name is empty.
        m_bankLink->setStyleSheet(m_bankLink->styleSheet() == red ? white : red);
    });

    // Opening.
    m_ctx.showOperation(QStringLiteral("Business Details >> Add or Modify"));
    // "No" is the starting state; fill ticks "Yes" only when the stored switch says so.
    m_smsNo->setChecked(true);
    m_smsYes->setChecked(false);
    // Without a house, the defaults are shown; a failed load also falls back to the defaults on
    // the next line, while save still needs a house to write.
    Result<HouseSettings> stored = m_ctx.house() ? settings::loadForEditing(*m_ctx.house())
                                                 : Result<HouseSettings>(HouseSettings::defaults());
    m_loaded = stored ? *stored : HouseSettings::defaults();
    fill(m_loaded);
    // The UPI ID and the charges are read only with a house; m_upiRead and m_chargesRead record
    // success, and save writes neither without it.
    if (m_ctx.house()) {
        if (Result<QString> address = upi::loadAddress(*m_ctx.house())) {
            m_shownUpi = *address;
            m_upiRead = true;
            m_upi->setText(*address);
        } else {
            // A UPI ID that cannot be read is shown disabled, with the reason in its tooltip,
            // rather than as an empty value that could be saved over the stored one.
            m_upi->setEnabled(false);
            m_upi->setToolTip(QStringLiteral("The UPI ID could not be read: ") + address.error());
        }
        if (Result<AccountSettings> charges = AccountSettings::load(*m_ctx.house())) {
            m_chargesRead = true;
            fillCharges(*charges);
        } else {
            m_charges->setEnabled(false);
            m_charges->setToolTip(QStringLiteral("The late payment charges could not be read: ") +
                                  charges.error());
        }
    }
}

// Called from the constructor's layout code, before the charges are loaded, so m_charges and its
// controls exist when the constructor fills or disables them.
QGroupBox* SettingsScreen::buildCharges() {
    m_charges = new QGroupBox(kChargesTitle, this);
    m_charges->setObjectName(QStringLiteral("FraLateFees"));
    const QString amount = charset::kDigits + QStringLiteral(".");
    // These edits have fixed widths and are not registered in m_fields, so fill, edited and
    // showText never touch them; editedCharges reads them directly.
    const auto edit = [this](const char* name, const QString& allowed, int length, int width) {
        auto* e = new RestrictedLineEdit(allowed, length, m_charges);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(width);
        return e;
    };
    m_lateFeesOn = new QCheckBox(QStringLiteral("Charge a late fee on rent unpaid after"), m_charges);
    m_lateFeesOn->setObjectName(QStringLiteral("ChkLateFees"));
    // Two digits, so at most 99 grace days can be typed.
    m_graceDays = edit("TxtGraceDays", charset::kDigits, 2, 44);
    m_flat = new QRadioButton(QStringLiteral("Flat, per instalment"), m_charges);
    m_flat->setObjectName(QStringLiteral("OptFlatFee"));
    m_perDay = new QRadioButton(QStringLiteral("Per day late"), m_charges);
    m_perDay->setObjectName(QStringLiteral("OptFeePerDay"));
    m_flatFee = edit("TxtFlatFee", amount, 9, 90);
    m_feePerDay = edit("TxtFeePerDay", amount, 9, 90);
    m_feeCap = edit("TxtFeeCap", amount, 9, 90);
    m_rate = edit("TxtElectricityRate", amount, 9, 90);

    auto* g = new QGridLayout(m_charges);
    auto* on = new QHBoxLayout;
    on->addWidget(m_lateFeesOn);
    on->addWidget(m_graceDays);
    on->addWidget(new QLabel(QStringLiteral("grace days"), m_charges));
    on->addStretch();
    g->addLayout(on, 0, 0, 1, 4);
    g->addWidget(m_flat, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Rs."), m_charges), 1, 1);
    g->addWidget(m_flatFee, 1, 2);
    g->addWidget(m_perDay, 2, 0);
    g->addWidget(new QLabel(QStringLiteral("Rs."), m_charges), 2, 1);
    g->addWidget(m_feePerDay, 2, 2);
    auto* cap = new QLabel(QStringLiteral("up to, per instalment"), m_charges);
    cap->setIndent(24); // under the per-day choice it caps
    g->addWidget(cap, 3, 0);
    g->addWidget(new QLabel(QStringLiteral("Rs."), m_charges), 3, 1);
    g->addWidget(m_feeCap, 3, 2);
    g->addWidget(new QLabel(QStringLiteral("Electricity, per unit"), m_charges), 4, 0);
    g->addWidget(new QLabel(QStringLiteral("Rs."), m_charges), 4, 1);
    g->addWidget(m_rate, 4, 2);
    g->setColumnStretch(3, 1);

    // Radio buttons emit toggled both for the one turned on and the one turned off, so any change
    // of choice re-runs enableCharges.
    for (QAbstractButton* b :
         {static_cast<QAbstractButton*>(m_lateFeesOn), static_cast<QAbstractButton*>(m_flat),
          static_cast<QAbstractButton*>(m_perDay)})
        connect(b, &QAbstractButton::toggled, this, &SettingsScreen::enableCharges);
    // Until stored charges arrive, or if they cannot be read, a default AccountSettings is shown
    // and becomes m_shownCharges.
    fillCharges(AccountSettings());
    return m_charges;
}

void SettingsScreen::fillCharges(const AccountSettings& s) {
    // The shown values are the base that editedCharges starts from and that save compares against.
    m_shownCharges = s;
    m_lateFeesOn->setChecked(s.lateFeesOn);
    // The grace days always show as a number, so zero reads "0", unlike the amounts, which show
    // blank at their default.
    m_graceDays->setText(QString::number(s.graceDays));
    (s.kind == AccountSettings::LateFeeKind::PerDay ? m_perDay : m_flat)->setChecked(true);
    m_flatFee->setText(shownAmount(s.flatFee));
    m_feePerDay->setText(shownAmount(s.feePerDay));
    m_feeCap->setText(shownAmount(s.capPerInstalment));
    m_rate->setText(shownAmount(s.electricityRatePerUnit));
    // Called directly because setting the checkbox to the state it already has emits no toggled
    // signal.
    enableCharges();
}

void SettingsScreen::enableCharges() {
    // Every value stays in sight; only those the choice uses take typing.
    const bool on = m_lateFeesOn->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(m_graceDays), static_cast<QWidget*>(m_flat), static_cast<QWidget*>(m_perDay)})
        w->setEnabled(on);
    // For example, with fees on and Flat chosen, the grace days, both choices and the flat fee are
    // editable, while the per-day fee and the cap are disabled; the electricity rate is never
    // disabled here.
    m_flatFee->setEnabled(on && m_flat->isChecked());
    m_feePerDay->setEnabled(on && m_perDay->isChecked());
    m_feeCap->setEnabled(on && m_perDay->isChecked());
}

Result<AccountSettings> SettingsScreen::editedCharges() const {
    // Starts from the shown charges, so any AccountSettings values not on this panel keep what was
    // shown.
    AccountSettings s = m_shownCharges;
    s.lateFeesOn = m_lateFeesOn->isChecked();
    s.kind =
        m_perDay->isChecked() ? AccountSettings::LateFeeKind::PerDay : AccountSettings::LateFeeKind::Flat;
    bool ok = false;
    // The field is trimmed before conversion: " 7 " gives 7, while an empty field fails toInt and
    // is reported.
    const int grace = m_graceDays->text().trimmed().toInt(&ok);
    if (!ok || grace < 0)
        return Error{QStringLiteral("The grace days are not a number of days.")};
    s.graceDays = grace;
    const struct {
        QLineEdit* edit;
        Money AccountSettings::*member;
        const char* what;
    } amounts[] = {{m_flatFee, &AccountSettings::flatFee, "flat late fee"},
                   {m_feePerDay, &AccountSettings::feePerDay, "late fee per day"},
                   {m_feeCap, &AccountSettings::capPerInstalment, "cap per instalment"},
                   {m_rate, &AccountSettings::electricityRatePerUnit, "electricity rate per unit"}};
    // Disabled fields are parsed too, and the first amount that fails stops the loop with its own
    // message.
    for (const auto& a : amounts) {
        const std::optional<Money> m = typedAmount(a.edit->text());
        if (!m)
            return Error{QStringLiteral("The %1 \"%2\" is not an amount.")
                             .arg(QString::fromLatin1(a.what), a.edit->text())};
        s.*a.member = *m;
    }
    return s;
}

void SettingsScreen::fill(const HouseSettings& s) {
    // The gateway account shows as stored whatever the switch says, so that ticking
    // "Yes" and saving stores what the operator sees, never a blank over a kept account.
    for (const auto& f : m_fields)
        showText(f.edit, s.*f.member);
    // Set before setPlainText, because the textChanged that setPlainText fires runs
    // limitTemplateTyping, which takes its room from m_templateText; a stored template over 250
    // characters is therefore not cut.
    m_templateText = s.smsCode;
    m_template->setPlainText(s.smsCode);
    // Clearing the modified flag lets edited tell an operator's change from the loaded text.
    m_template->document()->setModified(false);
    // Read back from the field, which keeps line breaks its own way, so later comparisons start
    // from what the field actually holds.
    m_templateText = m_template->toPlainText();
    // The stored text is kept exactly, so that edited can save it unchanged when the template was
    // not touched.
    m_shownTemplate = s.smsCode;
    // Only the exact text "Yes" ticks the box; any other value leaves the constructor's "No".
    if (s.smsSend == QLatin1String("Yes"))
        tickSmsYes();
    m_birthday->setChecked(s.birthdayReminder == QLatin1String("Yes"));
    // An empty bank name starts the bank link blinking to draw attention to it.
    if (s.bankName.isEmpty())
        m_blink->start();
    m_logoName = s.pgLogoName;
    showPicture(m_logo, QPixmap(settings::logoPath(m_ctx.config.home, s.pgLogoName)));
}

void SettingsScreen::tickSmsYes() {
    m_smsYes->setChecked(true);
    // During construction the screen is not yet visible, so the internet note is deferred to
    // showEvent through m_internetNoteDue rather than shown over nothing.
    if (isVisible())
        tellAboutInternet();
    else
        m_internetNoteDue = true;
    m_smsNo->setChecked(false);
}

void SettingsScreen::tellAboutInternet() {
    m_internetNoteDue = false;
    m_ctx.dialogs.message(
        this, QStringLiteral("You must have Internet access to enable software to send SMS to customers"),
        QString(), Dialogs::Icon::None);
}

void SettingsScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // After the frame has placed the screen, which follows its showing.
    if (m_internetNoteDue)
        QTimer::singleShot(0, this, [this] {
            if (m_internetNoteDue && isVisible())
                tellAboutInternet();
        });
}

settings::SmsSwitch SettingsScreen::smsSwitch() const {
    // "Yes" wins if both boxes are ticked; neither ticked gives Neither.
    if (m_smsYes->isChecked())
        return settings::SmsSwitch::Yes;
    return m_smsNo->isChecked() ? settings::SmsSwitch::No : settings::SmsSwitch::Neither;
}

HouseSettings SettingsScreen::edited() const {
    // Starting from m_loaded keeps members that no field edits, and after a save it holds the row
    // read back.
    HouseSettings s = m_loaded;
    for (const auto& f : m_fields)
        s.*f.member = f.edit->text();
    // No separate field holds pgEmail; it is stored as a copy of the account mail.
    s.pgEmail = s.pgUsername;
    // The field keeps line breaks its own way; an untouched template is stored as it came.
    s.smsCode = m_template->document()->isModified() ? m_template->toPlainText() : m_shownTemplate;
    switch (smsSwitch()) {
    case settings::SmsSwitch::Yes:
        s.smsSend = QStringLiteral("Yes");
        break;
    case settings::SmsSwitch::No:
        s.smsSend = QStringLiteral("No");
        break;
    case settings::SmsSwitch::Neither:
        break;
    }
    s.birthdayReminder = m_birthday->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No");
    s.pgLogoName = m_logoName;
    return s;
}

void SettingsScreen::save() {
    QLineEdit* name = field(&HouseSettings::pgName);
    // An empty name only moves focus there, with no message, and nothing is saved.
    if (name->text().isEmpty()) {
        name->setFocus();
        return;
    }
    // Without a house, save does nothing.
    if (!m_ctx.house())
        return;
    if (auto bad = settings::firstBadMobile(edited())) {
        m_ctx.dialogs.message(this, bad->message, QStringLiteral("Mobile"), Dialogs::Icon::Warning);
        // The control is found by object name, which addField set, so the reported mobile field
        // gets the focus.
        if (auto* mobile = findChild<QWidget*>(bad->control))
            mobile->setFocus();
        return;
    }
    // Only a UPI ID the operator has seen, and changed, is written.
    const QString upiTyped = m_upi->text().trimmed();
    // The comparison is on trimmed text: a shown "a@b" against a typed " a@b " counts as
    // unchanged. When the ID was never read, it is never written.
    const bool upiChanged = m_upiRead && upiTyped != m_shownUpi;
    if (upiChanged)
        if (auto problem = upi::addressProblem(upiTyped)) {
            m_ctx.dialogs.message(this, *problem, QStringLiteral("UPI ID"), Dialogs::Icon::Warning);
            m_upi->setFocus();
            return;
        }
    // Only charges the operator has seen, and changed, are written; they are read at each use.
    std::optional<AccountSettings> charges;
    if (m_chargesRead) {
        Result<AccountSettings> typed = editedCharges();
        // Either a text that does not parse, or a non-empty problem() of the parsed charges,
        // blocks the whole save.
        const QString problem = typed ? typed->problem() : typed.error();
        if (!problem.isEmpty()) {
            m_ctx.dialogs.message(this, problem + QStringLiteral(" Nothing was saved."), kChargesTitle,
                                  Dialogs::Icon::Warning);
            m_lateFeesOn->setFocus();
            return;
        }
        // Charges equal to those shown leave the optional empty, so settings::save is not asked to
        // write them.
        if (!sameCharges(*typed, m_shownCharges))
            charges = *typed;
    }
    auto saved = settings::save(*m_ctx.house(), edited(), smsSwitch(), m_ctx.clock.today(),
                                upiChanged ? std::optional<QString>(upiTyped) : std::nullopt, charges);
    if (!saved) {
        m_ctx.dialogs.message(this, QStringLiteral("The settings could not be saved: ") + saved.error(),
                              QString(), Dialogs::Icon::Critical);
        return;
    }
    // The baselines move only after a successful save, so a second save without edits writes
    // neither the UPI ID nor the charges again.
    if (upiChanged)
        m_shownUpi = upiTyped;
    if (charges)
        m_shownCharges = *charges;
    // ChangedRow chooses the "updated" wording; any other result uses "new data saved".
    const bool changed = *saved == settings::Saved::ChangedRow;
    // Without a house at the start nothing was read; otherwise only a changed setting that
    // is read once per run waits. A row that cannot be read back is taken to wait.
    auto again = settings::loadForEditing(*m_ctx.house());
    // The restart note appears if settings were not loaded at the start, if the row cannot be read
    // back, or if changeWaitsForRestart finds a once-per-run setting that differs from m_loaded.
    const bool waits = !m_ctx.settings.loaded || !again || settings::changeWaitsForRestart(m_loaded, *again);
    // Refreshing m_loaded makes the next restart comparison and edited start from the row as
    // saved.
    if (again)
        m_loaded = *again;
    m_ctx.dialogs.message(
        this,
        (changed ? QStringLiteral(" Data Updation Done .......") : QStringLiteral(" New Data Saved.......")) +
            (waits ? kAppliesAtNextStart : QString()),
        QString(), Dialogs::Icon::None);
    m_help->setText(
        changed ? QStringLiteral("Hoooorrrreeeeyyyyyy Data is updated now and its ready to use....")
                : QStringLiteral("Hoooorrrreeeeyyyyyy New Data is Saved now and its ready to use...."));
}

void SettingsScreen::checkTemplate() {
    // Advice is shown only when sms::checkTemplate returns some, and the focus then goes back to
    // the template.
    if (auto advice = sms::checkTemplate(m_template->toPlainText())) {
        m_ctx.dialogs.message(this, *advice, QString(), Dialogs::Icon::Information);
        m_template->setFocus();
    }
}

void SettingsScreen::browseLogo() {
    const QString chosen = m_ctx.dialogs.openFile(this, QStringLiteral("Logo"), kPictureFilter);
    // Cancelling takes the picture chosen earlier on this opening again.
    const QString file = chosen.isEmpty() ? m_chosenLogo : chosen;
    if (file.isEmpty())
        return;
    // The logo is replaced only by a picture known to show.
    Result<QByteArray> picture = readPicture(file);
    // Only a picture that reads and decodes is installed; a readPicture error passes into the same
    // warning path as an install failure.
    Result<QString> installed = picture ? settings::installLogo(m_ctx.config.home, file, *picture)
                                        : Result<QString>(Error{picture.error()});
    if (!installed) {
        m_ctx.dialogs.message(this, installed.error() + QStringLiteral(" The logo stays as it was."),
                              QString(), Dialogs::Icon::Warning);
        return;
    }
    QPixmap shown;
    // Drawn from the bytes already checked rather than by reading the file again.
    shown.loadFromData(*picture);
    showPicture(m_logo, shown);
    m_chosenLogo = file;
    // The installed name reaches pgLogoName through edited, so it is stored on the next Save.
    m_logoName = *installed;
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event) {
    using H = HouseSettings;
    if (event->type() == QEvent::MouseButtonPress) {
        // The bank link is matched by pointer; the serial link, which is not kept as a member, is
        // matched by its object name "Label44".
        QWidget* panel = watched == m_bankLink                               ? m_bankPanel
                         : watched->objectName() == QLatin1String("Label44") ? m_serialPanel
                                                                             : nullptr;
        if (panel) {
            panel->show();
            // Make room for the panel rather than squeezing the fields.
            if (QWidget* frame = parentWidget()) {
                frame->adjustSize();
                placeCentredInParent(frame);
            }
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn && watched == field(&H::pgUsername)) {
        m_usernameOnEntry = field(&H::pgUsername)->text();
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The mail note appears once per screen and not on focus returning from a popup or from
        // window activation, for instance after a dialog closes.
        if (!m_mailNoteShown && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            m_mailNoteShown = true;
            QLineEdit* mail = field(&H::pgUsername);
            // Placed just below the field's bottom-left corner, for 10000 ms.
            QToolTip::showText(mail->mapToGlobal(QPoint(0, mail->height())), kMailNote, mail, QRect(), 10000);
        }
    }
    if (event->type() == QEvent::FocusIn && watched == field(&H::pgMobile))
        m_mobileOnEntry = field(&H::pgMobile)->text();
    if (event->type() == QEvent::FocusOut) {
        // The owner's address and mobile follow the account's only while they held the same
        // (or nothing): a different owner's value is the operator's own and stays.
        const auto follow = [this](QLineEdit* from, const QString& onEntry, QLineEdit* to) {
            // For example, an account mail of "a@x" on entry with an owner mail of "a@x": changing
            // the account mail to "b@x" makes the owner mail "b@x", while an owner mail of "c@x"
            // stays.
            if (from->text() != onEntry && (to->text().isEmpty() || to->text() == onEntry))
                showText(to, from->text());
        };
        if (watched == field(&H::pgUsername))
            follow(field(&H::pgUsername), m_usernameOnEntry, field(&H::ownerEmail));
        else if (watched == field(&H::pgMobile))
            follow(field(&H::pgMobile), m_mobileOnEntry, field(&H::ownerMobile));
        else if (watched == m_template &&
                 static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                 static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            QTimer::singleShot(0, this, &SettingsScreen::checkTemplate);
    }
    // Everything else, including the focus events handled above, goes on to the base class and is
    // not consumed.
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
