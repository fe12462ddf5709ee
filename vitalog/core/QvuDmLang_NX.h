#pragma once

// The main program's translation module: the design of the shared module TDmLangQvu
// (qvu/ui/QvuDmLang.h) with the fifteen languages of VitalogNX. Its dispatcher LangDisp is the
// one the message-box window follows in the main program, so message boxes appear in the
// chosen language; the main data module hands it its own dispatcher as AppLangDisp.
//
// DmLangQvu_NX() is the one instance (created on first use; the program creates it during
// start-up, after the shared module and the splash window).

#include "qvu/ui/QvuTranslation.h"

class TDmLangQvu_NX : public QObject
{
    Q_OBJECT
public:
    TDmLangQvu_NX();
    ~TDmLangQvu_NX() override;

    // The fifteen languages, index 1 German, 2 English, ... 15 Indonesian.
    static const TLanguageTable &Languages();
    // Their tags in table order ("de-DE", "en-US", ...): the columns of every dispatcher of the
    // main program.
    static QStringList LanguageTags();

    TLangDispatcher *LangDisp() const { return FLangDisp; }
    TSiLang *siLang() const { return FSiLang; }

    int LanguageIndex(const QString &LangTag) const;
    int LocaleLanguage() const;

    TLangDispatcher *AppLangDisp() const { return FAppLangDisp; }
    void SetAppLangDisp(TLangDispatcher *Disp);

    const QString &ExternalSilFile() const { return FExternalSilFile; }
    void SetExternalSilFile(const QString &Path);

    // The module publishes no texts of its own; kept for the module's interface.
    void UpdateStrings() {}

private:
    TLangDispatcher *FLangDisp;
    TSiLang *FSiLang;
    QPointer<TLangDispatcher> FAppLangDisp;
    QString FExternalSilFile;
};

TDmLangQvu_NX *DmLangQvu_NX();
// Frees the instance (program end).
void FreeDmLangQvu_NX();
