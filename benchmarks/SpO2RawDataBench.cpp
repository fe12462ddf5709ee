// The SpO2 raw-data dialog on a 24-hour recording (86,400 seconds, 150 desaturation events) in
// an embedded copy of the shipped database: opening the dialog (loading and listing every
// second), cutting at second 43,200, storing the cut with events and summary values computed
// anew, and exporting the listed seconds to a workbook. Each step runs once; prints its time.
//
//   build/benchmarks/spo2_raw_data_bench

#include "BenchDMMain.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/spo2/FrmSpO2RawData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Seconds = 86400;
constexpr int EventEvery = Seconds / 150; // a 30-second drop to 85 % in every such stretch
constexpr int CutAt = 43200;

QElapsedTimer gClock;

void Step(const char *What, const QString &Detail = QString())
{
    std::printf("%-40s %9.1f ms  %s\n", What, double(gClock.nsecsElapsed()) / 1e6, qPrintable(Detail));
    std::fflush(stdout);
    gClock.restart();
}

TO2MeasArray Day(TDateTime From)
{
    TO2MeasArray m;
    m.reserve(Seconds);
    for (int s = 0; s < Seconds; ++s) {
        const bool drop = s % EventEvery >= 300 && s % EventEvery < 330;
        m.push_back({quint8(drop ? 85 : 95 + s % 3), quint8(60 + s % 9), From + double(s) / 86400.0});
    }
    return m;
}

int EventCount(TFBConnection &Db, int PeId)
{
    TFBTransaction tr(Db, TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select count(*) from o2events where pe_id = :pe"));
    st.ParamByName(QStringLiteral("pe")).SetAsInteger(PeId);
    st.Execute();
    return st.Fields(0).AsInteger();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir; // the database copy and the settings
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TDMMain *dm = BenchMeasures::StartDMMain(dir);
    if (!dm)
        return 1;
    dm->Connection().ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values (900001, 'B-1', 'Bench', 'Berta')"));
    const int peId = O2SaveRecording(dm->Connection(), 900001, Day(EncodeDateTime(2024, 3, 4, 21, 0, 0)));
    std::printf("stored period %d: %d events\n", peId, EventCount(dm->Connection(), peId));
    dm->OpenQueries();
    if (!dm->QryPatients->LocateKey(900001) || !dm->QrySpO2Periods->LocateKey(peId)) {
        std::fprintf(stderr, "patient or period not found\n");
        return 1;
    }

    // The cut is answered "Löschen", the workbook is handed to nobody (the file is measured).
    MsgBox2Proc = [](const QString &, const QString &, const QString &, unsigned, QWidget *) { return -1; };
    QString workbook;
    SetShellOpener([&workbook](const QString &Target) {
        workbook = Target;
        return true;
    });
    QTimer::singleShot(0, [&] {
        auto *f = qobject_cast<TFrmSpO2RawData *>(QApplication::activeModalWidget());
        if (!f) {
            std::fprintf(stderr, "the dialog did not open\n");
            std::exit(1);
        }
        Step("open (load, list every second)", QString::number(f->Model->Count()) + QStringLiteral(" rows"));
        f->GrdRawData->setCurrentIndex(f->Model->index(CutAt, 0));
        gClock.restart();
        f->ActDeleteLastRecExecute();
        Step("cut at 43,200", QString::number(f->Model->Count()) + QStringLiteral(" rows"));
        f->BtnExportExcelClick();
        Step("export to .xlsx", QStringLiteral("%1 bytes").arg(QFileInfo(workbook).size()));
        f->reject();
    });
    gClock.start();
    TFrmSpO2RawData::Execute(nullptr, peId);
    Step("store with recompute", QString::number(EventCount(dm->Connection(), peId)) + QStringLiteral(" events left"));
    if (!workbook.isEmpty())
        QFile::remove(workbook);
    delete dm;
    return 0;
}
