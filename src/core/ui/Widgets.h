#pragma once

#include <QLabel>
#include <QLineEdit>

#include <initializer_list>

class QBoxLayout;
class QDateEdit;
class QEvent;
class QHBoxLayout;
class QLayout;
class QProgressBar;
class QPushButton;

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

// One line of text that never asks for more width than it gets: when the text (a path)
// does not fit it is shortened in the middle, and the whole text is its tooltip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void elide();
    QString m_full;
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

// The file chooser's filter for every picture the screens take (logo, room photo, documents).
extern const QString kPictureFilter;

// A button that opens another screen; one whose screen is not built yet is visibly disabled.
QPushButton* screenButton(QWidget* parent, const char* name, const char* caption, bool ready);

// A push button that Enter in a field never presses by accident.
QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption, int minimumWidth = 110);

// A row of buttons pushed to the right.
QHBoxLayout* buttonRow(std::initializer_list<QPushButton*> buttons);

// The form screens' shape: their boxes and buttons in one column in the middle of the screen.
void centredColumn(QWidget* screen, std::initializer_list<QWidget*> boxes, QBoxLayout* buttons);

// Return or Enter pressed.
bool isEnterKey(const QEvent* event);

// Shows a picture scaled into the label, keeping its shape; a null picture clears the label.
void showPicture(QLabel* label, const QPixmap& picture);

// Masks input with the given character ("°" on the login, "*" elsewhere).
void setMaskCharacter(QLineEdit* edit, QChar mask);

// A date picker that shows "dd-MMM-yyyy" with English month names, whatever the system's language.
// Left and Right move through day, month and year, each taken whole; in the month a typed
// name picks the month ("M" March, "May" May), as in any date field.
QDateEdit* datePicker(QWidget* parent, const char* name);

// Widths for a list's columns in `room` pixels: each keeps at least its width in `least`,
// and the room left over is shared among the columns `grows` marks, in proportion to their
// least widths; the last of them takes what rounding left. Too little room leaves `least`.
QList<int> sharedWidths(const QList<int>& least, const QList<bool>& grows, int room);

} // namespace dorudi

namespace dorudi {

// Character sets of the entry fields.
namespace charset {
extern const QString kDigits;
extern const QString kLetters; // a-z A-Z
extern const QString kName;    // letters, digits, blank and . , ! @ # $ % ^ & * ( ) _ + [ ] { } : ' " < > /
extern const QString kAddress; // kName and "-"
extern const QString kPhone;   // letters, digits, blank and . , /
extern const QString kMobile;  // 0-9 and "+"
extern const QString kMail;    // a-z, digits, - _ . @
extern const QString kAccount; // letters, digits and "/"
extern const QString kBank;    // A-Z, digits, blank, ( ) .
} // namespace charset

// A line edit that takes only the characters of its set (any, when the set is
// empty) up to its length; other characters are ignored as they are typed, and
// pasted or dropped text keeps its allowed characters (as many as fit). A letter
// the set holds only in the other case is entered in that case.
class RestrictedLineEdit : public HintLineEdit {
    Q_OBJECT
public:
    RestrictedLineEdit(const QString& allowed, int maxLength, QWidget* parent = nullptr);
    const QString& allowed() const { return m_allowed; }
    // `text` without the characters outside the set, letters brought into its case.
    QString allowedPart(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void dropEvent(QDropEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void pasteAllowed(const QString& text);

    QString m_allowed;
};

} // namespace dorudi
