#pragma once

#include "core/Result.h"

#include <QList>
#include <QPair>
#include <QString>

namespace dorudi {

// The sections-and-keys text form of Settings.ini. Section and key names
// ignore letter case; a value in double quotes loses them, as the classic
// profile readers did.
class IniFile {
public:
    static Result<IniFile> read(const QString& path);
    static IniFile parse(const QString& text);

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    QString toText() const;
    // Replaces the file whole, or leaves it as it was.
    Status write(const QString& path) const;

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> entries;
    };
    const Section* find(const QString& section) const;
    QList<Section> m_sections;
};

} // namespace dorudi
