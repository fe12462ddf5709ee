#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text of an ini file with the rules of the Windows profile functions: section and key
// names without case, the first of two equal sections or keys wins, names and values
// trimmed, one pair of enclosing quotes (double or single) removed from a value, lines
// starting with ";" are comments. A rewrite changes only the lines it must: comments, blank
// lines, unknown lines and the order stay; lines end with CR LF.
//
// A file written on Windows is read as UTF-16 (byte order mark), UTF-8, or else as ANSI
// text (the system ANSI code page; Windows-1252 where that is UTF-8), and written back in
// the same encoding as long as every character fits it, else as UTF-8.
class TIniFile
{
public:
    void Parse(const QByteArray &Content);
    QByteArray Content() const;

    bool ReadValue(const QString &Section, const QString &Key, QString &Value) const;
    // "Key=Value" in place of the key's line, else behind the section's last key, else in a
    // new section at the end. Line breaks in Value become blanks: a value is one line.
    void WriteValue(const QString &Section, const QString &Key, const QString &Value);
    bool DeleteKey(const QString &Section, const QString &Key);

    QStringList SectionNames() const;
    QStringList KeyNames(const QString &Section) const;

private:
    // Index of the section's header line, -1 when there is none.
    qsizetype FindSection(const QString &Section) const;
    // Index of the key's line below the header at line Header, -1 when there is none.
    qsizetype FindKey(qsizetype Header, const QString &Key) const;

    QStringList FLines;
    int FCodePage = 65001;
    bool FBom = false;
};
