#include "core/ui/Widgets.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QPushButton>

namespace dorudi {

HintLineEdit::HintLineEdit(const QString& hint, QWidget* parent) : QLineEdit(parent), m_hint(hint) {
    setPlaceholderText(m_hint);
}

void HintLineEdit::focusInEvent(QFocusEvent* e) {
    setPlaceholderText(QString());
    QLineEdit::focusInEvent(e);
}

void HintLineEdit::focusOutEvent(QFocusEvent* e) {
    setPlaceholderText(m_hint);
    QLineEdit::focusOutEvent(e);
}

void HintLineEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        emit escapePressed();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

const QString kPictureFilter = QStringLiteral(
    "All Picture Files (*.png *.jpg *.gif *.bmp *.wmf *.ico);;JPEG Images(*.jpg) (*.jpg);;Bitmap Images (*.bmp) "
    "(*.bmp);;Word Meta Files (*.wmf) (*.wmf);;GIF Images (*.gif) (*.gif);;PNG Images (*.png) (*.png)");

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
    if (picture.isNull())
        label->clear();
    else
        label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void setMaskCharacter(QLineEdit* edit, QChar mask) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(mask.unicode()));
}

QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setLocale(QLocale(QLocale::English, QLocale::India));
    d->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    d->setCalendarPopup(true);
    d->setMinimumDate(QDate(1900, 1, 1));
    return d;
}

} // namespace dorudi

#include <QValidator>

namespace dorudi {
namespace charset {
const QString kDigits = QStringLiteral("0123456789");
const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kName = kLetters + kDigits + QStringLiteral(" .,!@#$%^&*()_+[]{}:'\"<>/");
const QString kAddress = kName + QStringLiteral("-");
const QString kPhone = kLetters + kDigits + QStringLiteral(" .,/");
const QString kMobile = kDigits + QStringLiteral("+");
const QString kMail = QStringLiteral("abcdefghijklmnopqrstuvwxyz-1234567890_.@");
const QString kAccount = kLetters + kDigits + QStringLiteral("/");
const QString kBank = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") + kDigits + QStringLiteral(" ().");
} // namespace charset

namespace {
// Refuses any edit that would bring in a character outside the set.
class CharSetValidator : public QValidator {
public:
    CharSetValidator(const QString& allowed, QObject* parent) : QValidator(parent), m_allowed(allowed) {}
    State validate(QString& input, int&) const override {
        if (m_allowed.isEmpty())
            return Acceptable;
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
    setMaxLength(maxLength);
    setValidator(new CharSetValidator(allowed, this));
}

} // namespace dorudi
