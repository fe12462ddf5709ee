#pragma once

// Dbkeeper's translation module: German (1) and English (2); the program's windows link to
// its dispatcher.

#include "qvu/ui/QvuDmLang.h"

class TDmLang : public TDmLangModule
{
    Q_OBJECT
public:
    TDmLang();
    ~TDmLang() override;
};
