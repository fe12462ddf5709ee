#pragma once

// The SpO2 pages on the frame host: the patient 700 with recordings stored as a read-out stores
// them (O2SaveRecording), the three frames created and wired as the main window wires them, in
// a tab widget shown offscreen, and the data module standing on patient and period.

#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "support/FrameHost.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/spo2/FraSpO2Statistics.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLineSeries>
#include <QTabWidget>

namespace SpO2 {

inline const TDateTime Start = EncodeDateTime(2024, 3, 4, 22, 0, 0);

// The folder of the files the tests leave for checks with the command-line tools.
inline QString Artifacts()
{
    const QString dir = TestEnv::BinaryDir() + QStringLiteral("/artifacts/spo2/");
    QDir().mkpath(dir);
    return dir;
}

// One run of a recording: SpO2 and pulse for a number of seconds.
struct TRun
{
    int O2;
    int Puls;
    int Seconds;
};

inline TO2MeasArray Recording(const QList<TRun> &Runs, TDateTime From = Start)
{
    TO2MeasArray m;
    for (const TRun &r : Runs)
        for (int i = 0; i < r.Seconds; ++i)
            m.push_back({quint8(r.O2), quint8(r.Puls), From + double(m.size()) / 86400.0});
    return m;
}

// Ten minutes at 96 %, a 30-second drop to 85 %, ten minutes at 96 %: one event.
inline QList<TRun> WithEvent()
{
    return {{96, 60, 600}, {85, 70, 30}, {96, 60, 600}};
}

class SpO2PagesTest : public FrameHost::FrameHostTest
{
protected:
    void SetUp() override
    {
        FrameHostTest::SetUp();
        if (HasFatalFailure())
            return;
        Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (700, 'O2-7', 'Luft', 'Lena');\n"
                            "insert into patients (pa_id, pa_no, name, prename) values (701, 'O2-8', 'Leer', 'Lars');"));
    }
    void TearDown() override
    {
        if (Dm) {
            Dm->SrcSpO2Periods->SetOnDataChange(nullptr);
            Dm->SrcSpO2Events->SetOnDataChange(nullptr);
        }
        Tabs.reset();
        FrameHostTest::TearDown();
    }

    // A recording of patient 700 (or PaID) stored as the read-out stores it; its pe_id.
    int Store(const QList<TRun> &Runs, TDateTime From = Start, int PaID = 700)
    {
        const int peId = O2SaveRecording(Dm->Connection(), PaID, Recording(Runs, From));
        Dm->Transaction().CommitRetaining();
        return peId;
    }

    // The frames as the main window creates and hooks them; the editor is the message target.
    void CreateFrames()
    {
        Tabs = std::make_unique<QTabWidget>();
        Edit = new TFraSpO2Edit;
        Profile = new TFraSpO2Profile;
        Statistics = new TFraSpO2Statistics;
        Tabs->addTab(Edit, QStringLiteral("Events"));
        Tabs->addTab(Profile, QStringLiteral("Profile"));
        Tabs->addTab(Statistics, QStringLiteral("Statistics"));
        Edit->SetViews(Profile, Statistics);
        Gdt = new QAction(Edit);
        Edit->SetActExportGDT(Gdt);
        FraSpO2EditHandle = Edit;
        Dm->SrcSpO2Periods->SetOnDataChange([this](TFBDataSource *S) { Edit->PeriodsDataChange(S); });
        Dm->SrcSpO2Events->SetOnDataChange([this](TFBDataSource *S) { Edit->EventsDataChange(S); });
        Tabs->resize(1250, 760);
        Tabs->show();
    }

    // Printouts go to PDF files alone, in a new folder; the folder.
    QString PdfOnly()
    {
        const QString pdfDir = TestEnv::NewTempDir("o2pdf");
        Seed("insert into settings (name, content) values ('DEST_PRINTER', 'NO');"
             "insert into settings (name, content) values ('DEST_PDF', 'yes');"
             "insert into settings (name, content) values ('PDFPATH', '" + pdfDir + "');");
        return pdfDir;
    }

    // The data module on the patient and, when given, the period.
    void Select(int PeId = 0, int PaId = 700)
    {
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->LocateKey(PaId));
        if (PeId) {
            ASSERT_TRUE(Dm->QrySpO2Periods->LocateKey(PeId));
        }
        Deliver();
    }

    static int Points(const QChart *Chart, int Tag = 0)
    {
        int n = 0;
        for (QAbstractSeries *s : Chart->series())
            if (auto *xy = qobject_cast<QXYSeries *>(s); xy && s->property("Tag").toInt() == Tag
                                                          && !s->name().startsWith(QStringLiteral("SpO2 Limit")))
                n += int(xy->count());
        return n;
    }

    std::unique_ptr<QTabWidget> Tabs;
    TFraSpO2Edit *Edit = nullptr;
    TFraSpO2Profile *Profile = nullptr;
    TFraSpO2Statistics *Statistics = nullptr;
    QAction *Gdt = nullptr;
};

} // namespace SpO2
