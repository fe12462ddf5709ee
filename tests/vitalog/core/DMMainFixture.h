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
        Dm = NewDataModule();
        if (FOnServer)
            QVU_REQUIRE_FB_SERVER();
        FPath = ConnectShippedCopy(*Dm, QStringLiteral("helpers"), FOnServer);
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
    // A local copy, or (FOnServer, set by a derived fixture before SetUp) one on the test
    // server, which the test skips without one.
    QString FPath;
    bool FOnServer = false;
};
