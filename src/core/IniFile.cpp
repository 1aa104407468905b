/*
 * Reads, queries, edits and writes the sections-and-keys text of Settings.ini. read checks that
 * the path is a regular file and hands its UTF-8 text to parse, which builds an ordered list of
 * sections, each an ordered list of key-value pairs. value, contains and setValue match names
 * without regard to case. toText and write turn the list back into text with CRLF line ends;
 * comments and blank lines are dropped by parse, so a read-then-write loses them.
 */
#include "core/IniFile.h"

#include "core/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace dorudi {

Result<IniFile> IniFile::read(const QString& path) {
    QFile f(path);
    // A folder gets its own message before the general regular-file check.
    if (QFileInfo(path).isDir())
        return Error{QStringLiteral("%1 is a folder, not a settings file.").arg(path)};
    if (Status s = files::requireRegularFile(path); !s)
        return Error{s.error()};
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("Cannot read %1: %2").arg(path, f.errorString())};
    return parse(QString::fromUtf8(f.readAll()));
}

IniFile IniFile::parse(const QString& text) {
    IniFile ini;
    Section* current = nullptr;
    // CRLF comes first in the alternation, so it counts as one break, not two.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            if (close < 0) {
                current = nullptr; // a broken header: its keys belong to no section
                continue;
            }
            // The name is the trimmed text between '[' and the first ']'; anything after ']' is
            // ignored, so "[Main] x" gives "Main".
            ini.m_sections.append({line.mid(1, close - 1).trimmed(), {}});
            // Appending may move earlier sections, so current is taken afresh after each append.
            current = &ini.m_sections.last();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines before any header, lines without '=' and lines with an empty key (eq 0) are
        // skipped.
        if (!current || eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // A lone quote stays, since its size is below 2.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // The split is at the first '=', so "Password=a=b" gives the value "a=b"; duplicate keys
        // are all kept, and lookups return the first.
        current->entries.append({line.left(eq).trimmed(), value});
    }
    return ini;
}

const IniFile::Section* IniFile::find(const QString& section) const {
    // With duplicate headers, the first matching section answers.
    for (const Section& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    if (const Section* s = find(section))
        for (const auto& e : s->entries)
            if (e.first.compare(key, Qt::CaseInsensitive) == 0)
                return e.second;
    return fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    Section* target = nullptr;
    for (Section& s : m_sections)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            target = &s;
    if (!target) {
        m_sections.append({section, {}});
        target = &m_sections.last();
    }
    for (auto& e : target->entries)
        if (e.first.compare(key, Qt::CaseInsensitive) == 0) {
            e.second = value;
            return;
        }
    target->entries.append({key, value});
}

QString IniFile::toText() const {
    QString out;
    for (const Section& s : m_sections) {
        // Values are written without quotes, so a value that was quoted loses them after a write.
        out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const auto& e : s.entries)
            out += e.first + QLatin1Char('=') + e.second + QStringLiteral("\r\n");
    }
    return out;
}

Status IniFile::write(const QString& path) const {
    // Settings.ini holds the database password.
    return files::writePrivate(path, toText().toUtf8());
}

} // namespace dorudi
