#pragma once

// A data module connected to a copy of the shipped product database, texts in English: the
// fixture of the data module's helper tests.

#include "support/ProductDb.h"
#include "support/VitalogStart.h"

class DMMainOnProductDb : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        FPath = ProductDb::CopyShipped(QStringLiteral("helpers"));
        Dm = NewDataModule();
        Dm->Connection().SetDatabase(FPath);
        Dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
        Dm->Connection().Connect();
        Dm->siLangDispatcher()->SetActiveLanguage(2);
    }

    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }

    TDMMain *Dm = nullptr;
    QString FPath;
};
