#pragma once

#include <QLabel>
#include <QLineEdit>

class QProgressBar;

namespace dorudi {

// A picture that acts on a click.
class PictureLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent*) override { emit clicked(); }
};

// A line edit that shows a grey hint only while it is empty and has no focus,
// and reports Escape.
class HintLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HintLineEdit(const QString& hint = {}, QWidget* parent = nullptr);
signals:
    void escapePressed();

protected:
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QString m_hint;
};

// Masks input with the given character ("°" on the login, "*" elsewhere).
void setMaskCharacter(QLineEdit* edit, QChar mask);

} // namespace dorudi
