/*
 * Puts every report test on a connected data module of its own and turns short calls into rows.
 * SetUp prepares the base environment, the formats and the layout file before it connects and sets
 * the language; TearDown puts the shared formats back. The Add helpers all pass through Exec and
 * so need a live Dm. Ids link the rows: a test adds a patient, then a period, then its readings,
 * and selects the patient last.
 */
#pragma once

// The fixture of the report tests: a data module on a copy of the shipped database, German
// texts and formats, the layout file of the tree in the program folder, and helpers that seed
// patients, ABI measures, periods, readings and weights.

#include "qvu/ui/UiTestHelpers.h"
#include "support/ProductDb.h"
#include "support/TestEnv.h"
#include "support/VitalogStart.h"

#include <QDir>
#include <QFile>

class ReportTest : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        FSavedFormat = FormatSettings();
        SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
        // QFile::copy does not overwrite, so this also requires that the program folder has no
        // layout file yet.
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + QStringLiteral("/vitalog/reports/vitalognx.qsf"),
                                FProgramFolder + QStringLiteral("vitalognx.qsf")));
        FPath = ProductDb::CopyShipped(QStringLiteral("reports"));
        Dm = NewDataModule();
        Dm->Connection().SetDatabase(FPath);
        Dm->Connection().SetUserName(QStringLiteral("SYSDBA"));
        Dm->Connection().Connect();
        // Language 1 is German. The strings are refreshed after the switch, so that texts already
        // loaded follow it.
        Dm->siLangDispatcher()->SetActiveLanguage(1);
        Dm->UpdateStrings();
    }

    void TearDown() override
    {
        SetFormatSettings(FSavedFormat);
        VitalogStart::TearDown();
    }

    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }

    void AddPatient(int PaId, const QString &PaNo, const QString &Name, const QString &PreName,
                    const QString &More = QString())
    {
        // The multi-argument arg fills its places in one pass, so a percent sign in a name is not
        // taken for another place. The fourth place has no quotes of its own, because it receives
        // either null or an already quoted name.
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, "
                            "weight, remarks) values (%1, '%2', '%3', %4, 'M', '1950-07-31', 'A123456789', 175, 80, "
                            "'Allergie: Penicillin')")
                 .arg(PaId).arg(PaNo, Name, PreName.isEmpty() ? QStringLiteral("null") : "'" + PreName + "'"));
        // More is the assignment part of an update, for example "pa_size = 180".
        if (!More.isEmpty())
            Exec(QStringLiteral("update patients set %1 where pa_id = %2").arg(More).arg(PaId));
    }

    void AddPeriod(int PeId, int PaId, const QString &Device, const QString &Start)
    {
        // The period ends when it starts, and its day part runs from midnight to noon.
        Exec(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date, daystart, nightstart) "
                            "values (%1, %2, '%3', '%4', '%4', '2000-01-01 00:00', '2000-01-01 12:00')")
                 .arg(PeId).arg(PaId).arg(Device, Start));
    }

    void AddReading(int MeId, int PeId, const QString &When, int Sys, int Dia, int Night = 0, int Exclude = 0)
    {
        // The mean pressure uses integer division: 128/82 gives 82 + 46 / 3 = 97. The id appears
        // again in the remark, which lets a test find a certain reading in the printed text.
        Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, map, pulse, exclude, date_time, "
                            "nightflag, remarks) values (%1, %2, %3, %4, %5, 70, %6, '%7', %8, 'Bem. %1')")
                 .arg(MeId).arg(PeId).arg(Sys).arg(Dia).arg(Dia + (Sys - Dia) / 3).arg(Exclude).arg(When).arg(Night));
    }

    // Makes the patient the data module's current one.
    void SelectPatient(int PaId)
    {
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("pa_id"), PaId));
    }

    static QString Shots()
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        return dir;
    }

    TDMMain *Dm = nullptr;
    QString FPath;

private:
    TFormatSettings FSavedFormat;
};
