#pragma once

// The translation component of the suite: a language dispatcher and per-window text tables.
//
// How a window of the suite follows the language (the pattern every window copies):
//
// 1. Its texts live in a UTF-8 table file compiled in as a Qt resource, one block per
//    identifier, one line per language tag; "\n" is a line break, "\\" a backslash, lines
//    starting with "#" are comments:
//
//        [Self.windowTitle]          <- "Name.property": set on the window's child widget or
//        de-DE=Meldung                  action with that object name ("Self" = the window
//        en-US=Message Box              itself) each time the language changes
//
//        [IDS_0]                     <- a plain identifier: read by code through
//        de-DE=Datei nicht gefunden.    GetTextOrDefault("IDS_0")
//        en-US=File not found.
//
//    A missing or empty text in the active language falls back to the English ("en-US") one
//    (a table may name another fallback language, SetFallbackTag).
//    Only German and English are filled; other columns stay empty.
//
// 2. The window creates its controls (object names = control names), then its table:
//
//        siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmMsgBox.lang"),
//                             DmLangQvu()->LangDisp(), this);
//        connect(siLang, &TSiLang::LanguageChanged, this, &TFrmX::UpdateTexts);
//        UpdateTexts();     // texts the window builds in code, read with siLang->GetTextOrDefault
//
//    Creating the table links it to the dispatcher and applies its "Name.property" texts in the
//    dispatcher's active language. Each later change of the dispatcher's language re-applies
//    them and then emits LanguageChanged, so the window re-reads its code-built texts.
//    A frame placed into a host later links with SetLangDispatcher().
//
// 3. A library in a static archive registers its resource file once before the first table is
//    read: Q_INIT_RESOURCE(<qrc base name>) at global scope in a function of that library.
//
// A program switches its windows' language only through its dispatcher's SetActiveLanguage
// (the language index, 1 = first column). The library's windows link to DmLangQvu()->LangDisp()
// (qvu/ui/QvuDmLang.h); a program may keep a dispatcher of its own with more language columns:
// a table is keyed by language tag, so one table file serves any dispatcher.

#include <QHash>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class TSiLang;

// Texts of one table: identifier -> (language tag -> text).
using TLangTexts = QHash<QString, QHash<QString, QString>>;

// Reads a table file (the format above). An "@table <Name>" line starts the texts of the table
// <Name> (used by external translation files that carry several tables); texts before any such
// line belong to the table named ""; Table selects which table's texts are returned.
// Unknown or unreadable files give an empty result.
TLangTexts ReadLangTable(const QString &path, const QString &table = QString());

// The fallback language of every table.
inline const QString FallbackLangTag = QStringLiteral("en-US");

// One row of a language table; a table is indexed from 1 (the language index).
struct TLanguage
{
    QString NameGerman;
    QString NameEnglish;
    QString NameNative;
    QString RfcCode;    // "de-DE"
    int LangIdPrimary;  // Windows primary language identifier
    int LangIdSub;      // Windows sublanguage identifier
};
using TLanguageTable = QList<TLanguage>;

// The part of a tag before the first "-", trimmed and in lower case.
QString PrimarySubtag(const QString &LangTag);
// The index of the row whose tag equals LangTag (without case), else of the first row with the
// same primary subtag, else 2 (English).
int LanguageIndexIn(const TLanguageTable &Table, const QString &LangTag);
// The index of the row matching both identifiers, else the first matching the primary one,
// else 2 (English).
int LocaleLanguageIn(const TLanguageTable &Table, int LangIdPrimary, int LangIdSub);
// The Windows language identifiers of a locale (primary 0 when the language is not known here).
void LocaleLangIds(const QLocale &Locale, int &LangIdPrimary, int &LangIdSub);
// The program's locale as it was at program start.
QLocale ProgramLocale();
// The language whose number, date and time formats the program takes: the system locale's
// (a name such as "de_DE"), or the program's own language (ProgramTag) where the system locale
// names no country ("C", "POSIX", "C.UTF-8", none).
QString FormatLanguageTag(const QString &SystemLocaleName, const QString &ProgramTag);
// Makes the program's language (a tag such as "de-DE") reach beyond its own texts: the
// formats and Qt's locale follow it where the system locale names no country, and Qt's own
// dialogs (print, open, save) take Qt's translations of it where Qt has them. An empty tag
// takes Qt's translations away again.
void ApplyProgramLanguage(const QString &ProgramTag);

// The language dispatcher: holds the active language; every table linked to it follows it.
class TLangDispatcher : public QObject
{
    Q_OBJECT
public:
    // LangTags: the language columns in order; index 1 is the first.
    explicit TLangDispatcher(const QStringList &LangTags, QObject *parent = nullptr);
    ~TLangDispatcher() override;

    const QStringList &Languages() const { return FLanguages; }

    // The active language index (1-based). Any value is kept; one outside the columns has no
    // tag, and its tables show their English texts.
    int ActiveLanguage() const { return FActiveLanguage; }
    void SetActiveLanguage(int Index);

    // The tag of the active language ("" outside the columns). Setting a tag selects its
    // column (compared without case); an unknown tag selects "en-US".
    QString LangTag() const;
    void SetLangTag(const QString &Tag);

    // Loads an external translation file into every linked table, and into every table that
    // links later. An empty Path forgets the file: tables keep their texts, later ones load
    // nothing.
    void LoadAllFromFile(const QString &Path);
    const QString &LoadedFile() const { return FLoadedFile; }

    QList<TSiLang *> LinkedTables() const;

signals:
    void LanguageChanged(int Index);
    // A table has linked (its window was created); it has taken the active language already.
    void LinkedToDispatcher(TSiLang *ASiLang);

private:
    friend class TSiLang;
    void Link(TSiLang *ASiLang);
    void Unlink(TSiLang *ASiLang);

    QStringList FLanguages;
    int FActiveLanguage = 1;
    QString FLoadedFile;
    QList<QPointer<TSiLang>> FLinked;
};

// The translation table of one window, module or frame.
class TSiLang : public QObject
{
    Q_OBJECT
public:
    // TablePath: the window's table file (usually a resource, ":/..."); its base name (without
    // the extension) is the table's name in external translation files. Owner: the window
    // whose children receive the "Name.property" texts; also the QObject parent.
    TSiLang(const QString &TablePath, TLangDispatcher *Dispatcher, QObject *Owner);
    ~TSiLang() override;

    const QString &Name() const { return FName; }

    TLangDispatcher *LangDispatcher() const { return FDispatcher; }
    void SetLangDispatcher(TLangDispatcher *Dispatcher);

    // The dispatcher's active language (1 without a dispatcher) and its tag.
    int ActiveLanguage() const;
    QString LangTag() const;

    // The text of Id in the active language, or the fallback language's where that is empty.
    QString GetTextOrDefault(const QString &Id) const;
    // The language whose text stands in for an empty one: English ("en-US") unless the table
    // is set to another (a program whose texts are complete only in German sets "de-DE").
    const QString &FallbackTag() const { return FFallbackTag; }
    void SetFallbackTag(const QString &LangTag);
    // The text of Id in one language column, as stored ("" when missing).
    QString GetText(const QString &Id, const QString &LangTag) const;

    // Takes every text of this table's section of an external translation file over the
    // built-in ones and re-applies the texts.
    void LoadAllFromFile(const QString &Path);

    // Applies the "Name.property" texts to the owner's children in the active language.
    void Translate();

signals:
    // After the language changed and the "Name.property" texts were re-applied.
    void LanguageChanged();

private:
    friend class TLangDispatcher;
    void DispatcherChanged();

    QString FName;
    QString FFallbackTag = FallbackLangTag;
    TLangTexts FTexts;
    QPointer<TLangDispatcher> FDispatcher;
};
