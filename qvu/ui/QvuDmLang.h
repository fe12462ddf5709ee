#pragma once

// The shared library's translation module: the language table, the library's dispatcher
// LangDisp that every library window links to, the library messages IDS_n and the published
// texts (StrOk, StrMonthShort_3, ...) that library code reads directly.
//
// DmLangQvu() is the one instance; it exists from program start (before any window) to the end
// and fills the published texts in the active language (German at start). A program switches
// the library's language with DmLangQvu()->LangDisp()->SetActiveLanguage(index).
// Library messages: DmLangQvu()->siLang()->GetTextOrDefault("IDS_11").

#include "qvu/ui/QvuTranslation.h"

#include <QLocale>

// The design of a translation module (the library's TDmLangQvu and a program's own): a language
// table, a dispatcher LangDisp with the module's language columns, the module's text table
// siLang linked to it, a program dispatcher handed in (AppLangDisp) and an external
// translation file that reaches both dispatchers.
class TDmLangModule : public QObject
{
    Q_OBJECT
public:
    // Languages: the language table (index 1 first); LangTags: the dispatcher's columns;
    // TablePath: the module's text table.
    TDmLangModule(const TLanguageTable &Languages, const QStringList &LangTags, const QString &TablePath);
    ~TDmLangModule() override;

    TLangDispatcher *LangDisp() const { return FLangDisp; }
    TSiLang *siLang() const { return FSiLang; }

    // Language index for a language tag, and for the program's locale (rules in
    // LanguageIndexIn / LocaleLanguageIn).
    int LanguageIndex(const QString &LangTag) const;
    int LocaleLanguage() const;

    // A program's own dispatcher; an external translation file set here reaches it too.
    TLangDispatcher *AppLangDisp() const { return FAppLangDisp; }
    void SetAppLangDisp(TLangDispatcher *Disp);

    // An external translation file (format of QvuTranslation.h, one "@table <Name>" section per
    // table). A path that names no existing file clears the remembered path and loads nothing.
    const QString &ExternalSilFile() const { return FExternalSilFile; }
    void SetExternalSilFile(const QString &Path);

    // Re-reads the texts the module publishes (none here).
    virtual void UpdateStrings() {}

private:
    const TLanguageTable &FLanguages;
    TLangDispatcher *FLangDisp;
    TSiLang *FSiLang;
    QPointer<TLangDispatcher> FAppLangDisp;
    QString FExternalSilFile;
};

class TDmLangQvu : public TDmLangModule
{
    Q_OBJECT
public:
    TDmLangQvu();
    ~TDmLangQvu() override;

    // The language table of the library (index 1 German, 2 English).
    static const TLanguageTable &Languages();

    // Re-reads every published text in the active language.
    void UpdateStrings() override;
};

// The one instance of the library (created on first use, at the latest at program start).
TDmLangQvu *DmLangQvu();

// True when the program's locale is German (Windows primary language 7).
bool IsGermanLocale();

// The published texts, in a fixed order.
#define QVU_PUBLISHED_TEXTS(X) \
    X(StrOk) X(StrCancel) X(StrYes) X(StrNo) X(StrRepeat) X(StrIgnore) X(StrNew) X(StrAdd) \
    X(StrEdit) X(StrReplace) X(StrCopy) X(StrCopyNoun) X(StrDelete) X(StrRemove) X(StrUpdate) \
    X(StrRefresh) X(StrAllItems) X(StrNone) X(StrNoItemsFound) X(StrFrom) X(StrTo) X(StrName) \
    X(StrEmpty) X(StrLanguage) X(StrLanguages) X(StrLanguageCode) X(StrPage) X(StrXofY) \
    X(StrLegend) X(StrRow) X(StrColumn) X(StrSum) X(StrSubTotal) X(StrGrandTotal) X(StrFile) \
    X(StrFolder) X(StrDocument) X(StrSignature) X(StrUser) X(StrUsers) X(StrResult) X(StrResults) \
    X(StrError) X(StrErroneous) X(StrException) X(StrSuccess) X(StrSuccessful) X(StrScan) \
    X(StrDoScan) X(StrTimeRange) X(StrEvalTimeRange) X(StrTelvarSupportUrl) X(StrDate) X(StrTime) \
    X(StrDay) X(StrDays) X(StrWeek) X(StrWeeks) X(StrKW) X(StrMonth) X(StrMonths) X(StrQuarter) \
    X(StrQuarters) X(StrYear) X(StrYears) X(StrHour) X(StrHours) X(StrHourShort) X(StrMinute) \
    X(StrMinutes) X(StrMinuteShort) X(StrSecond) X(StrSeconds) X(StrSecondShort) X(StrMilliSecond) \
    X(StrMilliSeconds) X(StrMonthShort_1) X(StrMonthShort_2) X(StrMonthShort_3) X(StrMonthShort_4) \
    X(StrMonthShort_5) X(StrMonthShort_6) X(StrMonthShort_7) X(StrMonthShort_8) X(StrMonthShort_9) \
    X(StrMonthShort_10) X(StrMonthShort_11) X(StrMonthShort_12) X(StrTimeRange_Day) \
    X(StrTimeRange_Days) X(StrTimeRange_Week) X(StrTimeRange_Weeks) X(StrTimeRange_Month) \
    X(StrTimeRange_Months) X(StrTimeRange_Quarter) X(StrTimeRange_Quarters) X(StrTimeRange_Year) \
    X(StrTimeRange_Years) X(StrTimeRange_Decade) X(StrTimeRange_Decades) X(StrTimeRange_Century) \
    X(StrTimeRange_Centuries) X(StrComma) X(StrDot) X(StrSemicolon) X(StrSpace) X(StrApos) \
    X(StrQuote) X(StrColon) X(StrMiddleDot) X(StrQuestionMark) X(StrExlamationMark) X(StrDash) \
    X(StrHyphen) X(StrSlash) X(StrBackslash) X(StrDataMissing) X(StrDataTooShort) \
    X(StrDataTooLong) X(StrDataWrongFormat) X(StrDataNotFound) X(StrDataUnknown) \
    X(StrDataMaxLength) X(StrDataMinLength) X(StrDataTooSmall) X(StrDataTooLarge) \
    X(StrDataTooEarly) X(StrDataTooLate) X(StrBlobEmbed) X(StrBlobEmbedded) X(StrBlobLink) \
    X(StrBlobLinked) X(StrBlobLinkFile) X(StrBlobLoadFrom) X(StrBlobFolderLink) \
    X(StrBlobFolderLinked) X(StrBlobUrlLink) X(StrBlobUrlLinked) X(StrDatatype_BMP) \
    X(StrDatatype_CSV) X(StrDatatype_Excel) X(StrDatatype_HTML) X(StrDatatype_JPEG) \
    X(StrDatatype_PDF) X(StrDatatype_PNG) X(StrDatatype_Text) X(StrDatatype_TIFF) \
    X(StrDatatype_WAV) X(StrDatatype_Word) X(StrDatatype_Zip) X(StrDataType_Clipboard) \
    X(StrDatafiles_All) X(StrDatafiles_AllGraphic) X(StrDatafiles_BMP) X(StrDatafiles_CSV) \
    X(StrDatafiles_Excel) X(StrDatafiles_HTML) X(StrDatafiles_JPEG) X(StrDatafiles_PDF) \
    X(StrDatafiles_PNG) X(StrDatafiles_Text) X(StrDatafiles_TIFF) X(StrDatafiles_WAV) \
    X(StrDatafiles_Word) X(StrDatafiles_Zip) X(StrDatafiles_Clipboard) X(StrExcelNotPresent) \
    X(StrExcelDirtyTerm) X(StrExcelWbAlreadyOpen) X(StrExcelWbWriteProt) X(StrExcelWbNoSave) \
    X(StrExcelWbNotAssigned) X(StrExcelWbNoAssign) X(StrExcelNoOpener) X(StrShellNoOpener) X(StrCpkTypeNever) \
    X(StrCpkTypeToLtl) \
    X(StrCpkTypeToUtl) X(StrCpkTypeBoth) X(StrDnrOK) X(StrDnrDbNameEmpty) X(StrDnrUnknownDrive) \
    X(StrDnrFileNoExist) X(StrDnrCdRom) X(StrDnrRemoteDrive) X(StrDnrUncPath)

#define QVU_DECLARE_PUBLISHED_TEXT(Name) extern QString Name;
QVU_PUBLISHED_TEXTS(QVU_DECLARE_PUBLISHED_TEXT)
#undef QVU_DECLARE_PUBLISHED_TEXT
