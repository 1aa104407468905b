#pragma once

#include "core/ui/Dialogs.h"

#include <QList>
#include <QStringList>
#include <QWidget>

// Answers the program's questions from a script and remembers what it was shown.
class ScriptedDialogs : public dorudi::Dialogs {
public:
    struct Shown {
        QString text;
        QString title;
        Icon icon;
        bool defaultYes = false; // questions only: the button Enter would press
        // A box over a window not yet on screen is placed as if that window sat in the corner.
        bool overShownWindow = false;
    };
    QList<Shown> messages;
    QList<Shown> questions;
    QList<bool> answers; // next answers to Yes/No questions; No when empty
    QStringList files;   // next answers to file choosers; cancelled when empty

    void message(QWidget* parent, const QString& text, const QString& title, Icon icon) override {
        messages.append({text, title, icon, false, parent && parent->isVisible()});
    }
    bool askYesNo(QWidget*, const QString& text, const QString& title, Icon icon, bool defaultYes) override {
        questions.append({text, title, icon, defaultYes});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    QString openFile(QWidget*, const QString&, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString chooseFolder(QWidget*, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};
