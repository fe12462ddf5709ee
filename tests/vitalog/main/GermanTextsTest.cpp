// The German program's texts: every table compiled into VitalogNX (the tables its resource
// files list, of the library and of the program's folders) has a German text for every English
// one, and a German text equal to its English one is made only of words German uses as well
// (names, units, abbreviations, loanwords): no English sentence or word is left untranslated.

#include "qvu/ui/QvuTranslation.h"
#include "support/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The table files the program's resource files list.
QStringList ProgramTables()
{
    QStringList tables;
    static const QRegularExpression file(QStringLiteral("<file[^>]*>([^<]+\\.lang)</file>"));
    for (const char *folder : {"qvu/ui", "qvu/export", "qvu/layout", "vitalog"}) {
        QDirIterator it(TestEnv::SourceDir() + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.qrc")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString qrc = it.next();
            QFile f(qrc);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString dir = QFileInfo(qrc).absolutePath() + QLatin1Char('/');
            for (const QRegularExpressionMatch &m : file.globalMatch(QString::fromUtf8(f.readAll())))
                tables << dir + m.captured(1).trimmed();
        }
    }
    return tables;
}

// Words a German text uses as they are in English.
bool GermanWordToo(const QString &Word)
{
    static const QSet<QString> words = {
        "Arm",   "Auto",    "Codepage", "Diastole", "Diff",     "Excel",  "Export",   "Filter", "Import",
        "Info",  "Information", "Login", "Minimum", "Minute",   "Name",   "Patient",  "Port",   "Position",
        "Scan",  "Server",  "Start",    "Status",   "Systole",  "Test",   "Text",     "Version", "Zoom",
        "mmHg",  "min",     "Adobe",    "Acrobat",  "Orvana",   "Vitalog", "https",   "www",    "telvar",
        "de",    "support", "xml",      "Plan",     "Telvar",
        // abbreviations in both languages
        "Jan",   "Feb",     "Apr",      "Aug",      "Sep",      "Nov",    "Pos",      "Sys",    "Dia",
        "Pul",   "Arr",     "Tel",      "kg",       "cm",       "Min",    "Max",
        // German texts shown in every language
        "Alle",  "Keinen",  "auswählen", "Abbrechen",
    };
    // Abbreviations and device names: two capitals or more (PDF, SpO2, QX71), or one letter.
    const auto capitals = std::count_if(Word.begin(), Word.end(), [](QChar c) { return c.isUpper(); });
    return words.contains(Word) || capitals >= 2 || (Word.size() == 1 && capitals == 1);
}

} // namespace

TEST(GermanTexts, EveryEnglishTextHasAGermanOne)
{
    const QStringList tables = ProgramTables();
    ASSERT_GT(tables.size(), 40);
    static const QRegularExpression wordRe(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    for (const QString &path : tables) {
        const TLangTexts texts = ReadLangTable(path);
        ASSERT_FALSE(texts.isEmpty()) << path.toStdString();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const QString english = it->value(QStringLiteral("en-US"));
            const QString german = it->value(QStringLiteral("de-DE"));
            const std::string where = (QFileInfo(path).fileName() + QLatin1Char(' ') + it.key()).toStdString();
            if (english.trimmed().isEmpty())
                continue;
            EXPECT_FALSE(german.trimmed().isEmpty()) << where << ": no German text for \"" << english.toStdString() << '"';
            if (german != english)
                continue;
            QStringList english_only;
            for (const QRegularExpressionMatch &m : wordRe.globalMatch(QString(english).remove(QLatin1Char('&'))))
                if (!GermanWordToo(m.captured()))
                    english_only << m.captured();
            EXPECT_TRUE(english_only.isEmpty())
                << where << ": the German text is the English \"" << english.toStdString() << "\" ("
                << english_only.join(", ").toStdString() << ")";
        }
    }
}
