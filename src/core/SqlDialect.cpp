/*
 * Rewrites statements written for the file's SQL engine so that the server runs them with the same
 * results, working on a token list rather than on raw text. forServer sends CREATE statements to
 * forServerDdl's pattern replacements. Everything else is cut by tokens() into words, numbers,
 * parameters, quoted texts, blanks and one-character symbols, edited in one pass, reordered by
 * fileOrder, then joined back. An edit either replaces a token's text or clears it to empty, so
 * positions never shift during the pass and cleared tokens vanish on joining. Keywords inside
 * quotes never match, so they are never rewritten.
 */
#include "core/SqlDialect.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace dorudi::sqldialect {

namespace {

// One piece of the statement. Joining every token's text in order gives the statement back,
// comments and blanks included.
struct Token {
    enum class Kind { Word, Number, Parameter, Text, Space, Symbol };
    Kind kind;
    QString text;
    // True only for a Word whose text equals `word`, letter case aside. A keyword inside quotes,
    // inside a comment or in a cleared token therefore never matches.
    bool is(const char* word) const {
        return kind == Kind::Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool symbol(QChar c) const { return kind == Kind::Symbol && text.size() == 1 && text.at(0) == c; }
};

// A word starts with a letter or underscore and may go on with digits, underscores and $. So t1$x
// is one word, while 1abc starts a Number.
bool wordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool wordPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Splits `sql` into tokens that cover every character: each branch sets j past the end of its
// token. Comments become Space tokens that keep their text. A character no branch claims, such as
// ( , ; or =, is a one-character Symbol, because j starts at i + 1.
QList<Token> tokens(const QString& sql) {
    QList<Token> out;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        qsizetype j = i + 1;
        Token::Kind kind = Token::Kind::Symbol;
        if (c.isSpace()) {
            while (j < n && sql.at(j).isSpace())
                ++j;
            kind = Token::Kind::Space;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                   c == QLatin1Char('[')) {
            // A quoted text or name runs to its closing mark; a doubled mark stays inside.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            while (j < n) {
                if (sql.at(j) == close) {
                    // Inside '...' a doubled '' stays in the text, so 'it''s' is one token.
                    // Brackets take no doubling, and an unclosed quote runs to the end of the
                    // statement.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            kind = Token::Kind::Text;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A -- comment stops before its newline, which then starts the next Space token.
            while (j < n && sql.at(j) != QLatin1Char('\n'))
                ++j;
            kind = Token::Kind::Space;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            j = end < 0 ? n : end + 2;
            kind = Token::Kind::Space;
        } else if (c == QLatin1Char('?')) {
            // ?7 keeps its digits in the token; a bare ? is one character and is numbered later in
            // forServer.
            while (j < n && sql.at(j).isDigit())
                ++j;
            kind = Token::Kind::Parameter;
        } else if (wordStart(c)) {
            while (j < n && wordPart(sql.at(j)))
                ++j;
            kind = Token::Kind::Word;
        } else if (c.isDigit()) {
            // Letters and dots are taken into a number, so 1.5, 1e5 and 0x1F each stay one token
            // and their letters are never read as words.
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('.')))
                ++j;
            kind = Token::Kind::Number;
        }
        out.append({kind, sql.mid(i, j - i)});
        i = j;
    }
    return out;
}

// The next token that is not blank, from `i` on; the size when there is none.
qsizetype next(const QList<Token>& t, qsizetype i) {
    // Space tokens cover comments as well as blanks. Cleared tokens are not skipped here, unlike
    // in blank().
    while (i < t.size() && t.at(i).kind == Token::Kind::Space)
        ++i;
    return i;
}

// The closing parenthesis of the one at `open`.
qsizetype closing(const QList<Token>& t, qsizetype open) {
    // Depth is counted from `open` itself, so `open` must be a ( token. An unbalanced statement
    // gives t.size(), which callers treat as the end.
    int depth = 0;
    for (qsizetype i = open; i < t.size(); ++i) {
        if (t.at(i).symbol(QLatin1Char('(')))
            ++depth;
        else if (t.at(i).symbol(QLatin1Char(')')) && --depth == 0)
            return i;
    }
    return t.size();
}

// How many arguments the call whose parenthesis opens at `open` has.
int arguments(const QList<Token>& t, qsizetype open, qsizetype close) {
    // Counts the commas at the call's own depth, plus one. MAX(a, f(b, c)) gives 2, because the
    // comma inside f sits one level deeper; empty parentheses still give 1.
    int depth = 0, count = 1;
    for (qsizetype i = open + 1; i < close; ++i) {
        if (t.at(i).symbol(QLatin1Char('(')))
            ++depth;
        else if (t.at(i).symbol(QLatin1Char(')')))
            --depth;
        else if (depth == 0 && t.at(i).symbol(QLatin1Char(',')))
            ++count;
    }
    return count;
}

QString joined(const QList<Token>& t, qsizetype from, qsizetype to) {
    QString s;
    for (qsizetype i = from; i < to && i < t.size(); ++i)
        s += t.at(i).text;
    return s;
}

// Cleared tokens count as blank, so fileOrder's look-back steps over text already rewritten away
// just as it steps over whitespace.
bool blank(const Token& k) { return k.kind == Token::Kind::Space || k.text.isEmpty(); }

// The file's order: NULL before every value going up (after going down), and NOCASE folding A-Z
// alone, every other character by its code, where the server's case-blind collation would sort
// by language.
void fileOrder(QList<Token>& t) {
    // Replaces COLLATE in a term. It starts with a comma because the blanks between the expression
    // and COLLATE are cleared first, which closes the expression into translate(expr, A-Z, a-z)
    // COLLATE.
    static const QString kFold =
        QStringLiteral(", 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE");
    // Rewrites one ORDER BY term spanning [from, to), where `from` is its first non-blank token;
    // an empty term, such as after a trailing comma, is left alone. Traced: Name COLLATE NOCASE
    // DESC becomes translate(Name, the A-Z list, the a-z list) COLLATE "C" DESC NULLS LAST.
    const auto term = [&t](qsizetype from, qsizetype to) {
        qsizetype last = to - 1;
        while (last >= from && blank(t.at(last)))
            --last;
        if (last < from)
            return;
        // A trailing DESC or ASC is stepped over so that COLLATE NOCASE is found before it. A term
        // with neither counts as ascending.
        const bool down = t.at(last).is("DESC");
        qsizetype end = last;
        if (down || t.at(last).is("ASC"))
            for (--end; end >= from && blank(t.at(end));)
                --end;
        if (end > from && t.at(end).is("NOCASE")) {
            qsizetype collate = end - 1;
            while (collate > from && blank(t.at(collate)))
                --collate;
            if (collate > from && t.at(collate).is("COLLATE")) {
                // translate( goes onto the term's first token, so an expression of many tokens,
                // such as a || b, is wrapped whole.
                t[from].text.prepend(QStringLiteral("translate("));
                for (qsizetype b = collate - 1; b > from && blank(t.at(b)); --b)
                    t[b].text.clear();
                t[collate].text = kFold;
                t[end].text = QStringLiteral("\"C\"");
            }
        }
        // Every term gets an explicit NULLS clause, NULLS FIRST for ascending ones, so the server
        // places NULL where the file does.
        t[last].text += down ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!t.at(i).is("ORDER"))
            continue;
        const qsizetype by = next(t, i + 1);
        if (by >= t.size() || !t.at(by).is("BY"))
            continue;
        qsizetype start = next(t, by + 1), j = start;
        // Walks the term list. A ) met at depth 0 closes a parenthesis that the ORDER BY sits
        // inside, such as a subquery, and ends the list; LIMIT, OFFSET and ; at the top level end
        // it too.
        for (int depth = 0; j < t.size(); ++j) {
            const Token& k = t.at(j);
            if (k.symbol(QLatin1Char('('))) {
                ++depth;
            } else if (k.symbol(QLatin1Char(')'))) {
                if (depth-- == 0)
                    break;
            } else if (depth == 0 && k.symbol(QLatin1Char(','))) {
                term(start, j);
                start = next(t, j + 1);
            } else if (depth == 0 && (k.is("LIMIT") || k.is("OFFSET") || k.symbol(QLatin1Char(';')))) {
                break;
            }
        }
        term(start, j);
        // Scanning resumes just after BY rather than after the list, so an ORDER BY nested inside
        // one of the terms is still found.
        i = by;
    }
}

} // namespace

// Runs three pattern replacements in a fixed order. The key pattern goes first so that the later
// INTEGER-to-bigint pass finds no INTEGER left in a key. Traced: Id INTEGER PRIMARY KEY, Rent
// INTEGER becomes Id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Rent bigint.
QString forServerDdl(const QString& script) {
    static const QRegularExpression key(QStringLiteral("\\bINTEGER PRIMARY KEY\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression whole(QStringLiteral("\\bINTEGER\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(QStringLiteral("\\bCREATE INDEX (?!IF NOT EXISTS)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString s = script;
    s.replace(key, QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    s.replace(whole, QStringLiteral("bigint"));
    // Thanks to the lookahead, an index already written CREATE INDEX IF NOT EXISTS is left as it
    // is instead of getting the clause twice.
    s.replace(index, QStringLiteral("CREATE INDEX IF NOT EXISTS "));
    return s;
}

QString forServer(const QString& sql) {
    // A statement starting with CREATE gets only the DDL rewrite, none of the token edits below.
    if (sql.trimmed().startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive))
        return forServerDdl(sql);
    QList<Token> t = tokens(sql);
    QString conflict; // appended at the end: the ON CONFLICT of an INSERT OR ...
    // The largest parameter number seen so far, reading left to right.
    int highest = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        if (k.kind == Token::Kind::Text && k.text.startsWith(QLatin1Char('"'))) {
            // A quoted name: the server made every name unquoted, in small letters.
            k.text = k.text.toLower();
        } else if (k.kind == Token::Kind::Parameter) {
            // A numbered ?N keeps N, and a bare ? takes one past the highest so far: ?2, ?, ?1
            // become $2, $3, $1.
            const int number = k.text.size() > 1 ? k.text.mid(1).toInt() : highest + 1;
            highest = std::max(highest, number);
            k.text = QLatin1Char('$') + QString::number(number);
        } else if (k.is("BEGIN")) {
            // Only the mode word after BEGIN is cleared; BEGIN and its following blank remain.
            const qsizetype how = next(t, i + 1);
            if (how < t.size() &&
                (t.at(how).is("IMMEDIATE") || t.at(how).is("DEFERRED") || t.at(how).is("EXCLUSIVE")))
                t[how].text.clear();
        } else if (k.is("temp") && i + 1 < t.size() && t.at(i + 1).symbol(QLatin1Char('.'))) {
            // Matches only temp directly followed by a dot, as in temp.X; a lone word temp is left
            // alone.
            k.text = QStringLiteral("pg_temp");
        } else if (k.is("IS")) {
            // The file's IS compares any two values, NULL included: the server's IS DISTINCT FROM.
            const qsizetype notAt = next(t, i + 1);
            // x IS y becomes x IS NOT DISTINCT FROM y, and x IS NOT y becomes x IS DISTINCT FROM y
            // with the NOT cleared. When NULL, DISTINCT, TRUE or FALSE follows, the IS stays as
            // written.
            const bool negated = notAt < t.size() && t.at(notAt).is("NOT");
            const qsizetype what = negated ? next(t, notAt + 1) : notAt;
            if (what < t.size() && !t.at(what).is("NULL") && !t.at(what).is("DISTINCT") &&
                !t.at(what).is("TRUE") && !t.at(what).is("FALSE")) {
                k.text =
                    negated ? QStringLiteral("IS DISTINCT FROM") : QStringLiteral("IS NOT DISTINCT FROM");
                if (negated)
                    t[notAt].text.clear();
            }
        } else if (k.is("ifnull")) {
            k.text = QStringLiteral("COALESCE");
        } else if (k.is("LIKE")) {
            // NOT LIKE becomes NOT ILIKE as well, since only the LIKE token changes.
            k.text = QStringLiteral("ILIKE");
        } else if (k.is("INSERT")) {
            // Expects INSERT OR REPLACE or INSERT OR IGNORE followed by INTO, the table and a
            // column list. Each of these is found as the next non-blank token after the one
            // before.
            const qsizetype orAt = next(t, i + 1);
            const qsizetype how = next(t, orAt + 1);
            if (orAt >= t.size() || !t.at(orAt).is("OR") || how >= t.size())
                continue;
            const bool replace = t.at(how).is("REPLACE");
            if (!replace && !t.at(how).is("IGNORE"))
                continue;
            // Clears everything after INSERT up to and including REPLACE or IGNORE, so INSERT OR
            // REPLACE INTO reads INSERT INTO.
            for (qsizetype d = i + 1; d <= how; ++d)
                t[d].text.clear();
            const qsizetype into = next(t, how + 1);
            const qsizetype open = next(t, next(t, into + 1) + 1);
            QStringList columns;
            // Every word or quoted name inside the column list is taken, in the order written.
            if (open < t.size() && t.at(open).symbol(QLatin1Char('('))) {
                const qsizetype close = closing(t, open);
                for (qsizetype c = open + 1; c < close; ++c)
                    if (t.at(c).kind == Token::Kind::Word || t.at(c).kind == Token::Kind::Text)
                        columns << t.at(c).text;
            }
            // OR IGNORE, or a REPLACE naming fewer than two columns, becomes DO NOTHING. Otherwise
            // the first column is the conflict target and each other column is set from EXCLUDED:
            // (Id, Vpa) gives ON CONFLICT (Id) DO UPDATE SET Vpa = EXCLUDED.Vpa.
            if (!replace || columns.size() < 2) {
                conflict = QStringLiteral(" ON CONFLICT DO NOTHING");
            } else {
                QStringList set;
                for (qsizetype c = 1; c < columns.size(); ++c)
                    set << QStringLiteral("%1 = EXCLUDED.%1").arg(columns.at(c));
                conflict = QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                               .arg(columns.first(), set.join(QStringLiteral(", ")));
            }
        } else if (k.is("CAST")) {
            const qsizetype open = next(t, i + 1);
            if (open >= t.size() || !t.at(open).symbol(QLatin1Char('(')))
                continue;
            const qsizetype close = closing(t, open);
            qsizetype type = close - 1;
            while (type > open && t.at(type).kind == Token::Kind::Space)
                --type;
            qsizetype as = type - 1;
            while (as > open && t.at(as).kind == Token::Kind::Space)
                --as;
            // Acts only when the last two non-blank tokens before the closing ) are AS and
            // INTEGER. A CAST to any other type is left as written.
            if (type <= open || !t.at(type).is("INTEGER") || !t.at(as).is("AS"))
                continue;
            // CAST(x AS INTEGER) becomes dorudi_integer(x): the CAST token is renamed, and
            // everything from the blank before AS up to the ) is cleared.
            k.text = QStringLiteral("dorudi_integer");
            qsizetype from = as;
            while (from - 1 > open && t.at(from - 1).kind == Token::Kind::Space)
                --from;
            for (qsizetype d = from; d < close; ++d)
                t[d].text.clear();
            // What lies inside is still read: its own parameters and calls.
        } else if ((k.is("MAX") || k.is("MIN"))) {
            // Only a call with two or more top-level arguments is renamed, so MAX(x) over rows
            // stays an aggregate.
            const qsizetype open = next(t, i + 1);
            if (open < t.size() && t.at(open).symbol(QLatin1Char('(')) &&
                arguments(t, open, closing(t, open)) > 1)
                k.text = k.is("MAX") ? QStringLiteral("dorudi_greatest") : QStringLiteral("dorudi_least");
        }
    }
    // Runs after the token pass because fileOrder adds text to tokens, such as translate( on a
    // term's first token, and is() would then no longer match them.
    fileOrder(t);
    QString out = joined(t, 0, t.size());
    // Trailing blanks and ; are dropped so that the ON CONFLICT clause lands inside the statement
    // rather than after its end.
    if (!conflict.isEmpty()) {
        while (!out.isEmpty() && (out.back().isSpace() || out.back() == QLatin1Char(';')))
            out.chop(1);
        out += conflict;
    }
    return out;
}

} // namespace dorudi::sqldialect
