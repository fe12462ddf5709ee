/*
 * Checks how a language is chosen from a tag or locale and how texts follow it. A table file has a
 * section for each text with a line per language tag; a TSiLang takes it, links to a
 * TLangDispatcher and sets the texts on the window's objects or hands them out by key. Changing
 * the dispatcher's language makes its linked tables apply their texts again. Language numbers
 * count from 1, with 1 for German and 2 for English. Tests that change the global Str texts use
 * the SharedLanguage fixture, which puts them back.
 */
#include "qvu/ui/QvuDmLang.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

namespace {

// The file is closed when f leaves scope, so its content is complete before a table reads it. The
// base name matters: an external file addresses FrmApp.lang as "@table FrmApp".
QString WriteFile(const QString &dir, const QString &name, const QByteArray &utf8)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(utf8);
    return path;
}

} // namespace

TEST(LanguageTable, IndexOfTag)
{
    // Letter case, region and a leading blank do not matter for German; an unknown or empty tag
    // ends at 2, English.
    const struct { const char *tag; int index; } cases[] = {
        {"de-DE", 1}, {"DE-de", 1}, {"de", 1}, {" de-AT", 1}, {"en-US", 2}, {"en-GB", 2},
        {"fr-FR", 2}, {"", 2}, {"xx-YY", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DmLangQvu()->LanguageIndex(QString::fromLatin1(c.tag)), c.index) << c.tag;
}

TEST(LanguageTable, IndexOfLocale)
{
    const TLanguageTable &table = TDmLangQvu::Languages();
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[0].RfcCode, "de-DE");
    EXPECT_EQ(table[1].NameGerman, "Englisch");

    int primary = 0, sub = 0;
    LocaleLangIds(QLocale(QLocale::German, QLocale::Austria), primary, sub);
    EXPECT_EQ(primary, 7);
    EXPECT_EQ(sub, 3);
    EXPECT_EQ(LocaleLanguageIn(table, primary, sub), 1); // through the primary identifier alone
    // French has no row in the table, so the result is English, not 0 or an error.
    LocaleLangIds(QLocale(QLocale::French, QLocale::France), primary, sub);
    EXPECT_EQ(LocaleLanguageIn(table, primary, sub), 2);
    LocaleLangIds(QLocale(QLocale::Chinese, QLocale::China), primary, sub);
    EXPECT_EQ(primary, 4);
    EXPECT_EQ(sub, 2);
}

// A system locale that names no country leaves the formats to the program's language; a real
// one is followed.
TEST(LanguageTable, FormatLanguageOfTheSystemLocale)
{
    // The encoding after "." and the modifier after "@" are dropped and "_" becomes "-", so
    // "en_US@euro" gives "en-US". The first four rows return the default passed in.
    const std::pair<const char *, const char *> cases[] = {
        {"C", "de-DE"},  {"POSIX", "de-DE"}, {"C.UTF-8", "de-DE"}, {"", "de-DE"},
        {"de_DE", "de-DE"}, {"de_AT.UTF-8", "de-AT"}, {"en_GB", "en-GB"}, {"en_US@euro", "en-US"},
    };
    for (const auto &[system, formats] : cases)
        EXPECT_EQ(FormatLanguageTag(QLatin1String(system), QStringLiteral("de-DE")), QLatin1String(formats)) << system;
}

TEST_F(SharedLanguage, PublishedTextsFollowTheLanguage)
{
    EXPECT_EQ(StrXofY, "((1)) von ((2))");
    EXPECT_EQ(StrMonthShort_3, "März");
    EXPECT_EQ(DmLangQvu()->siLang()->GetTextOrDefault("IDS_11"), "&Überschreiben|&Abbrechen");

    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    EXPECT_EQ(StrXofY, "((1)) of ((2))");
    EXPECT_EQ(StrMonthShort_3, "Mar.");
    EXPECT_EQ(StrDatafiles_Clipboard, "Text");
    EXPECT_EQ(DmLangQvu()->siLang()->GetTextOrDefault("IDS_39"), "< No data available >");
    // The standard dialog captions carry German texts only.
    EXPECT_EQ(DmLangQvu()->siLang()->GetTextOrDefault("DlgCaption_Yes"), "");

    // Russian has a column but no texts: English shows.
    DmLangQvu()->LangDisp()->SetActiveLanguage(3);
    EXPECT_EQ(StrCancel, "Cancel");
    // The tag is matched without regard to case, and setting it has the same effect as setting
    // number 1.
    DmLangQvu()->LangDisp()->SetLangTag("de-de");
    EXPECT_EQ(DmLangQvu()->LangDisp()->ActiveLanguage(), 1);
    EXPECT_EQ(StrCancel, "Abbrechen");
}

TEST(Translation, OpenWindowFollowsItsDispatcher)
{
    const QString dir = TestEnv::NewTempDir();
    // "Self" is the window and "BtnOK" a child by its object name. IDS_0 has an empty German entry
    // and IDS_1 no English line, to tell both kinds of gap apart. The doubled backslash puts the
    // two characters \n into the file, which the reader turns into a line break.
    const QString table = WriteFile(dir, "FrmTest.lang",
        "# a window's table\n"
        "[Self.windowTitle]\nde-DE=Meldung\nen-US=Message\n\n"
        "[BtnOK.text]\nde-DE=&Übernehmen\nen-US=&Apply\n"
        "[IDS_0]\nde-DE=\nen-US=Only English\\nsecond line\n"
        "[IDS_1]\nde-DE=Nur Deutsch\n");

    TLangDispatcher disp({"de-DE", "en-US", "ru-RU"});
    QWidget window;
    auto *btn = new QPushButton(&window);
    // The table finds the button by this name and sets its texts while it is constructed, so the
    // name has to be there first.
    btn->setObjectName("BtnOK");
    auto *siLang = new TSiLang(table, &disp, &window);
    QSignalSpy changed(siLang, &TSiLang::LanguageChanged);

    EXPECT_EQ(window.windowTitle(), "Meldung");
    EXPECT_EQ(btn->text(), "&Übernehmen");
    EXPECT_EQ(siLang->GetTextOrDefault("IDS_0"), "Only English\nsecond line"); // empty German -> English
    EXPECT_EQ(siLang->GetTextOrDefault("IDS_1"), "Nur Deutsch");
    EXPECT_EQ(siLang->GetTextOrDefault("IDS_99"), "");

    disp.SetActiveLanguage(2);
    EXPECT_EQ(window.windowTitle(), "Message");
    EXPECT_EQ(btn->text(), "&Apply");
    EXPECT_EQ(siLang->GetTextOrDefault("IDS_1"), ""); // no English text either
    EXPECT_EQ(changed.count(), 1);

    disp.SetActiveLanguage(2); // no change, no notification
    EXPECT_EQ(changed.count(), 1);
    disp.SetActiveLanguage(9); // outside the columns: English
    EXPECT_EQ(btn->text(), "&Apply");
    EXPECT_EQ(disp.LangTag(), "");

    // A table complete only in German falls back to German: an empty English entry and every
    // other language show the German text.
    siLang->SetFallbackTag("de-DE");
    // The dispatcher still stands at 9, so the button changes from "&Apply" through the new
    // fallback alone, without a language change.
    EXPECT_EQ(btn->text(), "&Übernehmen");
    disp.SetActiveLanguage(2);
    EXPECT_EQ(siLang->GetTextOrDefault("IDS_1"), "Nur Deutsch");
    EXPECT_EQ(btn->text(), "&Apply");
    disp.SetActiveLanguage(3);
    EXPECT_EQ(window.windowTitle(), "Meldung");

    // A deleted table takes itself off the dispatcher's list, so a later language change does not
    // reach a dead object.
    delete siLang;
    EXPECT_TRUE(disp.LinkedTables().isEmpty());
}

TEST_F(SharedLanguage, ExternalTranslationFile)
{
    const QString dir = TestEnv::NewTempDir();
    const QString appTable = WriteFile(dir, "FrmApp.lang", "[BtnOK.text]\nde-DE=OK\nen-US=OK\n");
    const QString external = WriteFile(dir, "texts.sil",
        "@table DmLangQvu\n[StrOk]\nde-DE=Jawohl\n"
        "@table FrmApp\n[BtnOK.text]\nde-DE=Gut\n"
        "@table FrmLater\n[BtnOK.text]\nde-DE=Später\n");

    // A second module beside the shared one. The Str texts are global, so what its file sets would
    // stay for later tests if TearDown did not call UpdateStrings on the shared module.
    TDmLangQvu module;
    TLangDispatcher appDisp({"de-DE", "en-US"});
    QWidget appWindow;
    auto *btn = new QPushButton(&appWindow);
    btn->setObjectName("BtnOK");
    new TSiLang(appTable, &appDisp, &appWindow);

    // A file that does not exist is not taken over: the stored name stays empty and the texts stay
    // as they were.
    module.SetExternalSilFile(dir + "/missing.sil");
    EXPECT_EQ(module.ExternalSilFile(), "");
    EXPECT_EQ(StrOk, "OK");

    module.SetAppLangDisp(&appDisp); // no file yet: nothing loaded
    EXPECT_EQ(btn->text(), "OK");

    // One call reaches both dispatchers: the module's own texts and the already open application
    // window change at once.
    module.SetExternalSilFile(external);
    EXPECT_EQ(module.ExternalSilFile(), external);
    EXPECT_EQ(StrOk, "Jawohl");
    EXPECT_EQ(btn->text(), "Gut");

    // A window created later on the library's dispatcher takes the file when it links.
    const QString laterTable = WriteFile(dir, "FrmLater.lang", "[BtnOK.text]\nde-DE=OK\n");
    QWidget later;
    auto *laterBtn = new QPushButton(&later);
    laterBtn->setObjectName("BtnOK");
    new TSiLang(laterTable, module.LangDisp(), &later);
    EXPECT_EQ(laterBtn->text(), "Später");

    module.SetExternalSilFile(QString());
    EXPECT_EQ(module.ExternalSilFile(), "");
    // Once the file is given up, a window created later keeps its own texts.
    QWidget afterwards;
    auto *afterBtn = new QPushButton(&afterwards);
    afterBtn->setObjectName("BtnOK");
    new TSiLang(laterTable, module.LangDisp(), &afterwards);
    EXPECT_EQ(afterBtn->text(), "OK");
}
