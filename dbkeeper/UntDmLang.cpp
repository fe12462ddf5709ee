/*
 * Publishes the translation dispatcher while a TDmLang lives; the comma expression initialises the
 * resources before the base constructor runs.
 */
#include "dbkeeper/UntDmLang.h"

#include "dbkeeper/Bib.h"

TDmLang::TDmLang()
    : TDmLangModule(TDmLangQvu::Languages(), {QStringLiteral("de-DE"), QStringLiteral("en-US")},
                    (InitDbkeeperResources(), QStringLiteral(":/dbkeeper/lang/DmLang.lang")))
{
    SetDbkeeperLangDisp(LangDisp());
}

TDmLang::~TDmLang()
{
    SetDbkeeperLangDisp(nullptr);
}
