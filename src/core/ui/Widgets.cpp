/*
 * Builds the widgets and layout helpers the screens share. The restricted line edit runs each way
 * text can arrive (typing, the paste shortcut, the context menu, a drop, a middle click) through
 * one allowedPart pass, so partial input is trimmed rather than refused; its validator refuses any
 * edit that would still bring in a character outside the set. The elided label keeps the full text
 * and shortens only what it draws, again at each resize. The date picker adds section moves and
 * typed month names on top of QDateEdit, and sharedWidths divides spare room among growing
 * columns.
 */
#include "core/ui/Widgets.h"

#include <algorithm>

#include <QBoxLayout>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>

namespace dorudi {

HintLineEdit::HintLineEdit(const QString& hint, QWidget* parent) : QLineEdit(parent), m_hint(hint) {
    setPlaceholderText(m_hint);
}

// The hint is cleared before the base handler runs, so a focused empty field shows blank;
// focusOutEvent puts the hint back.
void HintLineEdit::focusInEvent(QFocusEvent* e) {
    setPlaceholderText(QString());
    QLineEdit::focusInEvent(e);
}

void HintLineEdit::focusOutEvent(QFocusEvent* e) {
    setPlaceholderText(m_hint);
    QLineEdit::focusOutEvent(e);
}

void HintLineEdit::keyPressEvent(QKeyEvent* e) {
    // Escape is accepted here and turned into a signal, so the base handler and the parent do not
    // receive it.
    if (e->key() == Qt::Key_Escape) {
        emit escapePressed();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// Windows metafiles are left out: no Qt image reader takes them, and a picture
// that cannot be shown is never stored.
const QString kPictureFilter = QStringLiteral(
    "All Picture Files (*.png *.jpg *.gif *.bmp *.ico);;JPEG Images(*.jpg) (*.jpg);;Bitmap Images (*.bmp) "
    "(*.bmp);;GIF Images (*.gif) (*.gif);;PNG Images (*.png) (*.png)");

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // An ignored horizontal policy lets the layout give the label less than its size hint; elide()
    // then fits the text to whatever width it gets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    setToolTip(text);
    elide();
    // sizeHint depends on the full text, so the layout is told the hint has changed.
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // The hint asks for the whole text plus margins; the layout may grant less.
    return {fontMetrics().horizontalAdvance(m_full) + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    // The least width asked for is twelve average characters plus margins, however long the text.
    return {fontMetrics().averageCharWidth() * 12 + m.left() + m.right(),
            fontMetrics().height() + m.top() + m.bottom()};
}

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    elide();
}

void ElidedLabel::elide() {
    // contentsRect leaves out the margins, so the shortened text fits the area the label draws in;
    // m_full stays whole for the next resize.
    setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width()));
}

QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption, int minimumWidth) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // With autoDefault off the button does not take the default role when it gains focus.
    button->setAutoDefault(false);
    button->setMinimumWidth(minimumWidth);
    return button;
}

QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons)
        row->addWidget(button);
    return row;
}

void centredColumn(QWidget* screen, std::initializer_list<QWidget*> boxes, QBoxLayout* buttons) {
    auto* column = new QVBoxLayout;
    for (QWidget* box : boxes)
        column->addWidget(box);
    column->addLayout(buttons);
    column->addStretch();
    auto* outer = new QHBoxLayout(screen);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    // The column has a stretch of 2 against 1 on each side, so spare width goes half to the column
    // and a quarter to each margin, keeping it in the middle.
    outer->addLayout(column, 2);
    outer->addStretch(1);
}

bool isEnterKey(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    // The event is read as a key event only after its type is checked.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QPushButton* screenButton(QWidget* parent, const char* name, const char* caption, bool ready) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setEnabled(ready);
    if (!ready)
        button->setToolTip(QStringLiteral("Not available in this version yet"));
    return button;
}

void showPicture(QLabel* label, const QPixmap& picture) {
    // The picture is scaled to the label's size at the time of the call; a later resize of the
    // label does not rescale it.
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void setMaskCharacter(QLineEdit* edit, QChar mask) {
    edit->setEchoMode(QLineEdit::Password);
    // The style sheet property takes the character as its code point number, hence mask.unicode().
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(mask.unicode()));
}

namespace {
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Arrows with Ctrl or Alt keep the base behaviour; only plain Left and Right move between
        // sections.
        const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            // The index is held to the first and last section, so Left on the day and Right on the
            // year stay where they are; Right on the month (index 1 of 0 to 2) gives 2.
            const int index = std::clamp(currentSectionIndex() + (e->key() == Qt::Key_Right ? 1 : -1), 0,
                                         sectionCount() - 1);
            // Moving to another section forgets the letters typed for the month.
            if (index != currentSectionIndex())
                m_typed.clear();
            setCurrentSectionIndex(index);
            setSelectedSection(currentSection());
            e->accept();
            return;
        }
        if (plain && currentSection() == MonthSection && e->text().size() == 1 && e->text()[0].isLetter()) {
            // Typed letters build up while some month still matches: M picks March, Ma keeps
            // March, May picks May; a letter that breaks the match starts again from itself alone,
            // and one that matches no month clears the typed text and leaves the date as it was.
            m_typed = pickMonth(m_typed + e->text()) ? m_typed + e->text()
                                                     : (pickMonth(e->text()) ? e->text() : QString());
            // The whole month section is selected again, so the next key meets a clean selection.
            takeSection(MonthSection);
            e->accept();
            return;
        }
        // Any other key ends a month name in progress and goes to the base editor.
        m_typed.clear();
        QDateEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        QDateEdit::focusInEvent(e);
        m_typed.clear();
        takeSection(currentSection());
    }

private:
    // The first month whose English name begins with `typed`; false when none does.
    bool pickMonth(const QString& typed) {
        const QLocale english(QLocale::English);
        for (int m = 1; m <= 12; ++m)
            if (english.monthName(m, QLocale::LongFormat).startsWith(typed, Qt::CaseInsensitive)) {
                const QDate d = date();
                const QDate first(d.year(), m, 1);
                // The day is held to the new month's length: 31 March with F typed gives the last
                // day of February of the same year.
                setDate(QDate(d.year(), m, std::min(d.day(), first.daysInMonth())));
                return true;
            }
        return false;
    }
    // A section entered is selected whole, so that what is typed replaces it.
    void takeSection(Section s) {
        if (s != currentSection())
            m_typed.clear();
        setCurrentSection(s);
        setSelectedSection(s);
    }
    QString m_typed;
};
} // namespace

QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* d = new DatePicker(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setLocale(QLocale(QLocale::English, QLocale::India));
    d->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    d->setCalendarPopup(true);
    // No date before 1 January 1900 can be chosen.
    d->setMinimumDate(QDate(1900, 1, 1));
    return d;
}

} // namespace dorudi

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

namespace dorudi {
namespace charset {
const QString kDigits = QStringLiteral("0123456789");
const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kName = kLetters + kDigits + QStringLiteral(" .,!@#$%^&*()_+[]{}:'\"<>/");
const QString kAddress = kName + QStringLiteral("-");
const QString kPhone = kLetters + kDigits + QStringLiteral(" .,/");
const QString kMobile = kDigits + QStringLiteral("+");
// The mail set has small letters only, so RestrictedLineEdit turns typed capitals into small ones.
const QString kMail = QStringLiteral("abcdefghijklmnopqrstuvwxyz-1234567890_.@");
const QString kAccount = kLetters + kDigits + QStringLiteral("/");
// The bank set has capitals only, so small letters typed or pasted come out as capitals.
const QString kBank = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + kDigits + QStringLiteral(" ().");
} // namespace charset

namespace {
// Refuses any edit that would bring in a character outside the set.
class CharSetValidator : public QValidator {
public:
    CharSetValidator(const QString& allowed, QObject* parent) : QValidator(parent), m_allowed(allowed) {}
    State validate(QString& input, int&) const override {
        // An empty set allows every character, as the line edit treats an empty set as any
        // character.
        if (m_allowed.isEmpty())
            return Acceptable;
        // The whole proposed text is checked, and Intermediate is never returned, so an edit is
        // either taken whole or refused.
        for (QChar c : input)
            if (!m_allowed.contains(c))
                return Invalid;
        return Acceptable;
    }

private:
    QString m_allowed;
};
} // namespace

RestrictedLineEdit::RestrictedLineEdit(const QString& allowed, int maxLength, QWidget* parent)
    : HintLineEdit({}, parent), m_allowed(allowed) {
    // The length limit makes insert() cut pasted text to what still fits, which pasteAllowed
    // relies on.
    setMaxLength(maxLength);
    setValidator(new CharSetValidator(allowed, this));
}

// A letter the set has only in the other case is taken in that case: a capitals-only
// name field turns "Suresh" into "SURESH", never into "S".
QString RestrictedLineEdit::allowedPart(const QString& text) const {
    if (m_allowed.isEmpty())
        return text;
    QString kept;
    kept.reserve(text.size());
    // With a set of capitals and digits, "ab-1" becomes "AB1": a and b have their capitals in the
    // set, while "-" is its own other case and is dropped.
    for (QChar c : text) {
        if (m_allowed.contains(c))
            kept += c;
        else if (const QChar other = c.isLower() ? c.toUpper() : c.toLower();
                 other != c && m_allowed.contains(other))
            kept += other;
    }
    return kept;
}

// The set decides each character, as typing does: the validator alone would refuse
// a whole pasted text for one character outside it.
void RestrictedLineEdit::pasteAllowed(const QString& text) {
    // A read-only field takes no paste.
    if (isReadOnly())
        return;
    insert(allowedPart(text)); // replaces the selection; the length limit keeps what fits
}

void RestrictedLineEdit::keyPressEvent(QKeyEvent* e) {
    // With an empty set every key goes straight to the base class, its own paste included.
    if (!m_allowed.isEmpty() && e->matches(QKeySequence::Paste)) {
        pasteAllowed(QGuiApplication::clipboard()->text());
        e->accept();
        return;
    }
    if (!m_allowed.isEmpty() && !e->text().isEmpty() &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // A typed character whose case the set lacks is sent on as a copy of the key event
        // carrying the converted text, so a in a capitals-only field goes in as A; when nothing of
        // it is allowed, or it is allowed as typed, the original event goes to the base class.
        // Keys with Ctrl or Alt are passed on untouched.
        if (const QString typed = allowedPart(e->text()); typed != e->text() && !typed.isEmpty()) {
            QKeyEvent inCase(e->type(), e->key(), e->modifiers(), typed, e->isAutoRepeat(),
                             ushort(e->count()));
            HintLineEdit::keyPressEvent(&inCase);
            // The original event takes the copy's acceptance, so whether it travels on to the
            // parent follows what the line edit did with the copy.
            e->setAccepted(inCase.isAccepted());
            return;
        }
    }
    HintLineEdit::keyPressEvent(e);
}

void RestrictedLineEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    // The menu's Paste (named as the line edit names it, shortcut after a tab) pastes
    // through the filter instead.
    if (!m_allowed.isEmpty())
        for (QAction* a : menu->actions())
            if (a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste")) {
                // The Paste action is found by its translated label with the shortcut cut off
                // after the tab; its connections to this edit are dropped and the filtered paste
                // is connected instead.
                disconnect(a, nullptr, this, nullptr);
                connect(a, &QAction::triggered, this,
                        [this] { pasteAllowed(QGuiApplication::clipboard()->text()); });
            }
    // popup returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

void RestrictedLineEdit::dropEvent(QDropEvent* e) {
    if (m_allowed.isEmpty() || !e->mimeData()->hasText()) {
        HintLineEdit::dropEvent(e);
        return;
    }
    QMimeData kept;
    kept.setText(allowedPart(e->mimeData()->text()));
    // The drop is replayed to the base class with mime data holding only the filtered text; that
    // data lives on the stack for the length of the call, and the original event then takes the
    // action and acceptance the base class chose.
    QDropEvent filtered(e->position(), e->possibleActions(), &kept, e->buttons(), e->modifiers(), e->type());
    HintLineEdit::dropEvent(&filtered);
    e->setDropAction(filtered.dropAction());
    e->setAccepted(filtered.isAccepted());
}

void RestrictedLineEdit::mouseReleaseEvent(QMouseEvent* e) {
    // The middle button pastes the selection on desktops that have one.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only a middle-button release inside the field pastes, and only where the system has a
    // selection clipboard; every other release goes to the base class.
    if (!m_allowed.isEmpty() && e->button() == Qt::MiddleButton && clipboard->supportsSelection() &&
        rect().contains(e->position().toPoint())) {
        // Deselecting first makes insert add at the cursor instead of replacing the text selected
        // in the field.
        deselect();
        pasteAllowed(clipboard->text(QClipboard::Selection));
        e->accept();
        return;
    }
    HintLineEdit::mouseReleaseEvent(e);
}

// With least {100, 50, 150}, grows {true, false, true} and room 400: used is 300, spare 100 and
// growing 250; column 0 gets 100 * 100 / 250 = 40 and becomes 140, and the last growing column
// takes 100 - 40 = 60 and becomes 210, so the widths add up to exactly 400.
QList<int> sharedWidths(const QList<int>& least, const QList<bool>& grows, int room) {
    QList<int> widths = least;
    // The sums are 64-bit, so products such as spare * least[c] are computed in 64 bits.
    qint64 used = 0, growing = 0;
    qsizetype last = -1;
    for (qsizetype c = 0; c < least.size(); ++c) {
        used += least[c];
        // grows.value(c) reads false past the end of grows, so columns it does not reach keep
        // their least width.
        if (grows.value(c)) {
            growing += least[c];
            last = c;
        }
    }
    const qint64 spare = room - used;
    // When the growing columns' least widths add up to zero, nothing is shared and the least
    // widths come back unchanged.
    if (spare <= 0 || growing <= 0)
        return widths;
    qint64 given = 0;
    for (qsizetype c = 0; c < last; ++c)
        if (grows.value(c)) {
            const qint64 extra = spare * least[c] / growing;
            widths[c] += static_cast<int>(extra);
            given += extra;
        }
    widths[last] += static_cast<int>(spare - given);
    return widths;
}

} // namespace dorudi
