#pragma once

#include <QString>

class QWidget;

namespace dorudi {

// Every modal question, message and file choice goes through here, so that a
// test can answer them.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    virtual ~Dialogs() = default;
    virtual void message(QWidget* parent, const QString& text, const QString& title, Icon icon) = 0;
    // Yes/No question with the given icon; true means Yes. `defaultYes` picks the button Enter presses.
    virtual bool askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon,
                          bool defaultYes) = 0;
    // Empty when the choice was cancelled.
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* parent, const QString& caption) = 0;
};

class QtDialogs : public Dialogs {
public:
    void message(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon,
                  bool defaultYes) override;
    QString openFile(QWidget* parent, const QString& caption, const QString& filter) override;
    QString chooseFolder(QWidget* parent, const QString& caption) override;
};

} // namespace dorudi
