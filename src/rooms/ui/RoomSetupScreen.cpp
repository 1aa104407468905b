#include "rooms/ui/RoomSetupScreen.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/HelpLine.h"
#include "core/ui/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dorudi {
namespace {
const QString kSavedText = QStringLiteral("Hoooorrrreeeeyyyyyy new data is saved and ready to use. ");
} // namespace

RoomSetupScreen::RoomSetupScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_room(new RestrictedLineEdit(rooms::kRoomNumberChars, 10, this)),
      m_type(new QComboBox(this)), m_persons(new RestrictedLineEdit(charset::kDigits, 2, this)),
      m_advance(new RestrictedLineEdit(charset::kDigits, 8, this)),
      m_rent(new RestrictedLineEdit(charset::kDigits, 6, this)), m_facilities(new QPlainTextEdit(this)),
      m_notes(new QPlainTextEdit(this)), m_ladies(new QCheckBox(QStringLiteral("For Ladies"), this)),
      m_negotiable(new QCheckBox(QStringLiteral("Negotiable ??"), this)), m_photo(new QLabel(this)),
      m_grid(new QTableWidget(0, 6, this)), m_save(new QPushButton(this)),
      m_viewImage(new QPushButton(QStringLiteral("&View Image"), this)), m_help(new QLabel(this)),
      m_helpPicture(new QLabel(this)), m_blink(new QTimer(this)), m_photoStage(ctx.config.home) {
    setObjectName(QStringLiteral("FrmRoomSetup"));
    setWindowTitle(QStringLiteral("Room Details"));
    m_room->setObjectName(QStringLiteral("TxtRoomNo"));
    m_type->setObjectName(QStringLiteral("CmbRoomType"));
    m_type->setEditable(true);
    m_type->setInsertPolicy(QComboBox::NoInsert);
    m_type->lineEdit()->setMaxLength(rooms::kMaxTypeLength);
    m_persons->setObjectName(QStringLiteral("TxtNoofPersons"));
    m_advance->setObjectName(QStringLiteral("TxtAdvance"));
    m_rent->setObjectName(QStringLiteral("TxtRent"));
    m_facilities->setObjectName(QStringLiteral("TxtFacilities"));
    m_notes->setObjectName(QStringLiteral("TxtNotes"));
    m_ladies->setObjectName(QStringLiteral("ChkLadies"));
    m_negotiable->setObjectName(QStringLiteral("ChkNegotiable"));
    m_photo->setObjectName(QStringLiteral("PGLogo"));
    m_grid->setObjectName(QStringLiteral("RouteGrid"));
    m_save->setObjectName(QStringLiteral("CmdSave"));
    m_viewImage->setObjectName(QStringLiteral("CmdViewImage"));
    m_help->setObjectName(QStringLiteral("LblHelp"));
    m_helpPicture->setObjectName(QStringLiteral("IMgHelp"));
    m_facilities->setTabChangesFocus(true);
    m_notes->setTabChangesFocus(true);
    m_facilities->setFixedHeight(54);
    m_notes->setFixedHeight(54);

    auto* form = new QGridLayout;
    form->setVerticalSpacing(8);
    const struct {
        const char* label;
        QWidget* field;
    } rows[] = {{"Room No", m_room},    {"Room Type", m_type}, {"No of Person", m_persons},
                {"Advance", m_advance}, {"Rent", m_rent},      {"Facilities", m_facilities},
                {"Notes", m_notes}};
    int r = 0;
    for (const auto& row : rows) {
        form->addWidget(new QLabel(QString::fromLatin1(row.label), this), r, 0, Qt::AlignTop);
        form->addWidget(row.field, r, 1);
        ++r;
    }
    auto* each = new QLabel(QStringLiteral("Each Accomadation"), this);
    each->setObjectName(QStringLiteral("LblEach"));
    form->addWidget(each, 3, 2, 2, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_ladies);
    checks->addWidget(m_negotiable);
    checks->addStretch();
    form->addLayout(checks, r, 1);
    m_room->setMinimumWidth(160);

    // The photo, and over it the bed grid of an existing room.
    m_photo->setMinimumSize(360, 240);
    m_photo->setAlignment(Qt::AlignCenter);
    m_photo->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Room No"), QStringLiteral(" "), QStringLiteral("Type"),
                                       QStringLiteral(" "), QStringLiteral("Rent"), QStringLiteral(" ")});
    m_grid->horizontalHeader()->setMinimumSectionSize(3);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    const int widths[6] = {90, 3, 200, 3, 100, 3};
    for (int c = 0; c < 6; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* pictureArea = new QWidget(this);
    auto* stack = new QStackedLayout(pictureArea);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_grid);
    stack->addWidget(m_photo);
    auto* photoLabel = new QLabel(QStringLiteral("Room Photo"), this);

    auto* browse = new QPushButton(QStringLiteral("&Browse"), this);
    browse->setObjectName(QStringLiteral("AButton3"));
    auto* home = m_home = new QPushButton(QStringLiteral(" &Home    "), this);
    home->setObjectName(QStringLiteral("AButton1"));
    auto* refresh = m_refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("AButton2"));
    for (QPushButton* b : {m_save, home, refresh, browse, m_viewImage})
        b->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(photoLabel);
    right->addWidget(pictureArea, 1);
    auto* photoButtons = new QHBoxLayout;
    photoButtons->addWidget(browse);
    photoButtons->addWidget(m_viewImage);
    photoButtons->addStretch();
    right->addLayout(photoButtons);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addSpacing(12);
    columns->addLayout(right, 1);

    m_helpPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    m_help->setWordWrap(true);
    m_help->setMinimumWidth(400);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_helpPicture);
    bottom->addWidget(m_help, 1);
    bottom->addWidget(m_save);
    bottom->addWidget(refresh);
    bottom->addWidget(home);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->addLayout(columns);
    outer->addLayout(bottom);
    new HelpLineRotation(m_help);

    for (QWidget* w :
         {static_cast<QWidget*>(m_room), static_cast<QWidget*>(m_type), static_cast<QWidget*>(m_persons),
          static_cast<QWidget*>(m_advance), static_cast<QWidget*>(m_rent),
          static_cast<QWidget*>(m_facilities), static_cast<QWidget*>(m_notes),
          static_cast<QWidget*>(m_ladies), static_cast<QWidget*>(m_negotiable)})
        w->installEventFilter(this);

    connect(m_save, &QPushButton::clicked, this, &RoomSetupScreen::save);
    connect(home, &QPushButton::clicked, this, &RoomSetupScreen::homeRequested);
    connect(refresh, &QPushButton::clicked, this, &RoomSetupScreen::resetScreen);
    connect(browse, &QPushButton::clicked, this, &RoomSetupScreen::browsePhoto);
    connect(m_viewImage, &QPushButton::clicked, this, [this] {
        const bool gridShown = m_grid->isVisible();
        m_grid->setVisible(!gridShown);
        m_viewImage->setText(gridShown ? QStringLiteral("View Grid") : QStringLiteral("&View Image"));
    });
    m_blink->setObjectName(QStringLiteral("TmrBlink"));
    m_blink->setInterval(100);
    connect(m_blink, &QTimer::timeout, this, [this] {
        m_helpPicture->setVisible(!m_helpPicture->isVisible());
        if (++m_blinkTicks >= 60) {
            m_blink->stop();
            m_helpPicture->show();
        }
    });

    m_ctx.showOperation(QStringLiteral("Room Additions...."));
    resetScreen();
}

void RoomSetupScreen::resetScreen() {
    m_update = false;
    m_room->setReadOnly(false);
    m_persons->setReadOnly(false);
    m_room->setText(QStringLiteral("0"));
    m_type->clear();
    if (m_ctx.house())
        m_type->addItems(rooms::roomTypes(*m_ctx.house()));
    m_type->lineEdit()->setMaxLength(rooms::kMaxTypeLength);
    m_type->setEditText(QString());
    m_persons->clear();
    m_advance->setText(QStringLiteral("0"));
    m_rent->setText(QStringLiteral("0"));
    m_facilities->clear();
    m_notes->clear();
    m_ladies->setChecked(false);
    m_negotiable->setChecked(false);
    m_photo->clear();
    m_grid->setRowCount(0);
    m_grid->hide();
    m_viewImage->hide();
    m_viewImage->setText(QStringLiteral("&View Image"));
    m_save->setText(QStringLiteral(" &Save      "));
    m_imageRef.clear();
    m_chosenPhoto.clear();
    m_photoStage.clear();
    m_room->setFocus();
}

RoomInput RoomSetupScreen::input() const {
    RoomInput r;
    r.room = m_room->text();
    r.type = m_type->currentText();
    r.persons = m_persons->text();
    r.advance = m_advance->text();
    r.rent = m_rent->text();
    r.facilities = m_facilities->toPlainText();
    r.notes = m_notes->toPlainText();
    r.ladies = m_ladies->isChecked();
    r.negotiable = m_negotiable->isChecked();
    r.imageRef = m_imageRef;
    return r;
}

void RoomSetupScreen::lookUpRoom() {
    if (m_update || !m_ctx.house())
        return;
    if (!rooms::isRoomNumber(m_room->text())) {
        // Taking the focus back from Home or Refresh would swallow their click (a button
        // that loses the focus while pressed lets go): both leave the room number behind anyway.
        const QWidget* to = QApplication::focusWidget();
        if (to != m_home && to != m_refresh)
            QTimer::singleShot(0, m_room, [this] { m_room->setFocus(); });
        return;
    }
    const rooms::LookUpResult found = rooms::lookUp(*m_ctx.house(), m_room->text());
    if (found.kind == rooms::LookUp::OtherCase)
        m_grid->hide();
    if (found.kind != rooms::LookUp::Existing)
        return;
    m_grid->setRowCount(0);
    for (const BedRow& bed : found.room.grid) {
        const int row = m_grid->rowCount();
        m_grid->insertRow(row);
        m_grid->setItem(row, 0, new QTableWidgetItem(bed.bedKey));
        m_grid->setItem(row, 2, new QTableWidgetItem(bed.type));
        m_grid->setItem(row, 4, new QTableWidgetItem(bed.rent));
    }
    m_grid->show();
    const RoomInput& f = found.room.fields;
    m_persons->setText(f.persons);
    m_persons->setReadOnly(true);
    m_room->setReadOnly(true);
    m_viewImage->show();
    m_save->setText(QStringLiteral("&Update"));
    m_update = true;
    m_imageRef = f.imageRef;
    showPicture(m_photo, QPixmap(rooms::photoPath(m_ctx.config.home, f.imageRef)));
    // The typing limit must not cut a longer type stored before it existed.
    m_type->lineEdit()->setMaxLength(std::max<int>(rooms::kMaxTypeLength, static_cast<int>(f.type.size())));
    m_type->setEditText(f.type);
    m_rent->setText(f.rent);
    m_advance->setText(f.advance);
    m_facilities->setPlainText(f.facilities);
    m_notes->setPlainText(f.notes);
    m_ladies->setChecked(f.ladies);
    m_negotiable->setChecked(f.negotiable);
}

void RoomSetupScreen::save() {
    if (m_room->text().isEmpty()) {
        m_room->setFocus();
        return;
    }
    if (!m_ctx.house())
        return;
    const RoomInput room = input();
    if (room.persons.toInt() > rooms::kMaxBeds) {
        m_ctx.dialogs.message(this, rooms::kTooManyPersons, QString(), Dialogs::Icon::Critical);
        return;
    }
    const Status s = m_update ? rooms::saveUpdate(*m_ctx.house(), room, &m_photoStage)
                              : rooms::saveNew(*m_ctx.house(), room, &m_photoStage);
    if (!s) {
        m_ctx.dialogs.message(this, QStringLiteral("The room could not be saved: ") + s.error(), QString(),
                              Dialogs::Icon::Critical);
        return;
    }
    resetScreen();
    m_help->setText(kSavedText);
    m_blinkTicks = 0;
    m_blink->start();
}

void RoomSetupScreen::browsePhoto() {
    const QString chosen = m_ctx.dialogs.openFile(this, QStringLiteral("Room Photo"), kPictureFilter);
    if (!chosen.isEmpty())
        m_chosenPhoto = chosen;
    if (m_chosenPhoto.isEmpty())
        return;
    // The copy waits under a temporary name: the stored photo changes only when the room is saved.
    if (Status s = m_photoStage.stage(m_chosenPhoto); !s) {
        m_ctx.dialogs.message(this, s.error() + QStringLiteral(" The room keeps its earlier photo."),
                              QString(), Dialogs::Icon::Warning);
        return;
    }
    showPicture(m_photo, QPixmap(m_chosenPhoto));
}

void RoomSetupScreen::showHelpFor(QObject* field) {
    const QString room = m_room->text();
    QString text;
    if (field == m_room)
        text = QStringLiteral("Please provide Room No");
    else if (field == m_type)
        text = QStringLiteral("What is Room Type ? 2 Sharing ? 3 Sharing ? Deluxe ? AC ?");
    else if (field == m_persons)
        text = QStringLiteral("How many perosns going to stay in room no ") + room +
               QStringLiteral(" I will add Bed Number, you dont worry. Just provide me how many peoples.");
    else if (field == m_advance)
        text = QStringLiteral("How much Advance you want to take from each person in Room No ") + room;
    else if (field == m_rent)
        text = QStringLiteral("How much Rent you want to take from each person in Room No ") + room;
    else if (field == m_facilities)
        text = QStringLiteral(" What are the facilities your going to provide ? AC, TV, Fridge, etc etc ");
    else if (field == m_notes)
        text = QStringLiteral(
            " What extra you want me to store in software ? this is only shown here no where else.");
    else if (field == m_ladies)
        text =
            QStringLiteral(" Do you want me to resereve Room No ") + room + QStringLiteral(" for Ladies ? ");
    else if (field == m_negotiable)
        text = QStringLiteral(
            " You like Negotiation ??? If you allow me to do then will book room in lower rate ..");
    if (!text.isEmpty())
        m_help->setText(text);
}

bool RoomSetupScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        showHelpFor(watched);
        if (watched == m_rent)
            if (auto proposal = rooms::proposedRent(m_advance->text(), m_persons->text()))
                m_rent->setText(*proposal);
    }
    if (event->type() == QEvent::FocusOut && watched == m_room) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            lookUpRoom();
    }
    if (isEnterKey(event)) {
        // Enter walks the fields in order; on the last one it saves.
        QWidget* next = nullptr;
        if (watched == m_room)
            next = m_type;
        else if (watched == m_type)
            next = m_persons->isReadOnly() ? static_cast<QWidget*>(m_advance) : m_persons;
        else if (watched == m_persons)
            next = m_advance;
        else if (watched == m_advance)
            next = m_rent;
        else if (watched == m_rent)
            next = m_facilities;
        else if (watched == m_facilities)
            next = m_notes;
        else if (watched == m_notes)
            next = m_ladies;
        else if (watched == m_ladies)
            next = m_negotiable;
        else if (watched == m_negotiable) {
            save();
            return true;
        }
        if (next) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dorudi
