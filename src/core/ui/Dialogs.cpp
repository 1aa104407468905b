/*
 * Implements Dialogs with Qt's modal message boxes and file dialogs, and each call blocks in its
 * own event loop until it is answered. toQt maps the program's icon enum onto QMessageBox's, with
 * None becoming NoIcon.
 */
#include "core/ui/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace dorudi {

namespace {

QMessageBox::Icon toQt(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    // Icon::None breaks out of the switch and arrives here.
    return QMessageBox::NoIcon;
}

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    const QMessageBox::Icon qtIcon = toQt(icon);
    // Some texts break lines with a lone carriage return; show them as line breaks.
    QString shown = text;
    // The "\r\n" pairs are replaced before lone '\r' so each pair gives one break, not two:
    // "a\r\nb" becomes "a\nb", not "a\n\nb".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // An empty title falls back to the product name; askYesNo passes its title through unchanged.
    QMessageBox box(qtIcon, title.isEmpty() ? QStringLiteral("Dorudi D EZ") : title, shown, QMessageBox::Ok,
                    parent);
    box.exec();
}

bool QtDialogs::askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon,
                         bool defaultYes) {
    QMessageBox box(toQt(icon), title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
    // Any result other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::openFile(QWidget* parent, const QString& caption, const QString& filter) {
    // An empty directory lets the dialog start in its own default place; a cancelled choice gives
    // an empty string.
    return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString QtDialogs::chooseFolder(QWidget* parent, const QString& caption) {
    return QFileDialog::getExistingDirectory(parent, caption);
}

} // namespace dorudi
