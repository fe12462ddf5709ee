#pragma once

// A data module connected to a copy of the shipped product database, texts in English: the
// fixture of the data module's helper tests.

#include "qvu/db/QvuFBStatement.h"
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
    // One statement with "?" values, committed.
    void Run(const char *Sql, const QVariantList &Values = {})
    {
        TFBTransaction tr(Dm->Connection());
        TFBStatement st(tr, QString::fromUtf8(Sql));
        for (int i = 0; i < Values.size(); ++i)
            st.Params(i).SetValue(Values[i]);
        st.Execute();
        tr.Commit();
    }

    TDMMain *Dm = nullptr;
    QString FPath;
};
