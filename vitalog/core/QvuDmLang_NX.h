#pragma once

// The main program's translation module: the design of the shared module TDmLangQvu
// (qvu/ui/QvuDmLang.h) with the fifteen languages of VitalogNX. Its dispatcher LangDisp is the
// one the message-box window follows in the main program, so message boxes appear in the
// chosen language; the main data module hands it its own dispatcher as AppLangDisp.
//
// DmLangQvu_NX() is the one instance (created on first use; the program creates it during
// start-up, after the shared module and the splash window).

#include "qvu/ui/QvuDmLang.h"

class TDmLangQvu_NX : public TDmLangModule
{
    Q_OBJECT
public:
    TDmLangQvu_NX();

    // The fifteen languages, index 1 German, 2 English, ... 15 Indonesian.
    static const TLanguageTable &Languages();
    // Their tags in table order ("de-DE", "en-US", ...): the columns of every dispatcher of the
    // main program.
    static QStringList LanguageTags();
};

TDmLangQvu_NX *DmLangQvu_NX();
// Frees the instance (program end).
void FreeDmLangQvu_NX();
