#include "core/ui/Widgets.h"

#include <QKeyEvent>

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

void setMaskCharacter(QLineEdit* edit, QChar mask) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(mask.unicode()));
}

} // namespace dorudi
