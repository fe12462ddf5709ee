#pragma once

// The fixture of the dialog tests (header-only, for test executables that link vitalog_core):
// a data module on a copy of the shipped database with its queries open, English texts,
// German number and date formats, message boxes recorded and answered from a script.

#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"
#include "support/VitalogStart.h"

#include <QDir>
#include <QImage>
#include <QWidget>

class DialogTest : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        FSavedFormats = FormatSettings();
        FSavedDefaultFormats = DefaultFormatSettings();
        ApplyFormatLanguage(QStringLiteral("de-DE"));
        Dm = NewDataModule();
        if (FOnServer)
            QVU_REQUIRE_FB_SERVER();
        FPath = ConnectShippedCopy(*Dm, QStringLiteral("dialogs"), FOnServer);
        Dm->siLangDispatcher()->SetActiveLanguage(2);
        Dm->UpdateStrings();
        Dm->OpenQueries();
    }
    void TearDown() override
    {
        SetFormatSettings(FSavedDefaultFormats);
        SaveDefaultFormatSettings();
        SetFormatSettings(FSavedFormats);
        VitalogStart::TearDown();
    }

    // Runs a statement in a transaction of its own, committed.
    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }
    // The first column of the first row, read in a fresh transaction (only committed data);
    // an invalid value for no row or NULL.
    QVariant Value(const QString &Sql)
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, Sql);
        st.Execute();
        return st.HasRow() && !st.Fields(0).IsNull() ? st.Fields(0).Value() : QVariant();
    }
    int Count(const QString &Sql) { return Value(Sql).toInt(); }

    // Writes build/screenshots/<Name>.png.
    static void Screenshot(QWidget *Widget, const QString &Name)
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        EXPECT_TRUE(Widget->grab().toImage().save(dir + QLatin1Char('/') + Name + QStringLiteral(".png")));
    }

    TDMMain *Dm = nullptr;
    // The copy of the shipped database: a local file, or (FOnServer, set by a derived fixture
    // before SetUp) a path on the test server, which the test skips without one.
    QString FPath;
    bool FOnServer = false;

private:
    TFormatSettings FSavedFormats;
    TFormatSettings FSavedDefaultFormats;
};
