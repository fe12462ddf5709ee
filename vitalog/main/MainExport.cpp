// The main window's export commands: the export menu, the spreadsheet export of the current
// or the marked patients and the text export of the ABI measures.

#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/export/QvuExcel.h"
#include "qvu/export/QvuExcelRun.h"
#include "qvu/export/QvuTableExport.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntExcelExport.h"
#include "vitalog/main/UntXmlExport.h"
#include "vitalog/main/UntXmlImport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

#include <exception>

namespace {

// "Name (*.ext)|*.ext" as a file dialog's filter.
QString DialogFilter(const QString &Filter)
{
    // The parts alternate between caption and pattern, so only the even ones are kept, as the
    // captions already hold their pattern in brackets. "Text (*.txt)|*.txt|All (*.*)|*.*" gives
    // "Text (*.txt);;All (*.*)", the form QFileDialog expects.
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList names;
    for (int i = 0; i < parts.size(); i += 2)
        names << parts[i];
    return names.join(QStringLiteral(";;"));
}

QString DefaultSaveDialog(QWidget *Owner, const QString &Filter, const QString &DefaultExt, const QString &Proposal)
{
    QFileDialog dialog(Owner, QString(), QString(), DialogFilter(Filter));
    dialog.setObjectName(QStringLiteral("DlgSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    // Added only when the name entered has no suffix of its own, so the proposal can be a bare
    // name.
    dialog.setDefaultSuffix(DefaultExt);
    dialog.selectFile(Proposal);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().constFirst() : QString();
}

// The text export's query of the current patient's ABI measures.
const char *const MeasuresTextSql =
    "select  date_pre, sys_left_top, dia_left_top, puls_left_top, arrhythm_left_top,  sys_right_top, dia_right_top, "
    "puls_right_top, arrhythm_right_top, sys_left_bottom, sys_right_bottom from measures where pa_id = :paid order by "
    "date_pre";

// One row of a result into a table writer: numbers as numbers, dates as "yyyy-mm-dd hh:nn:ss".
void WriteResultRow(TTableExport &Out, TFBStatement &St)
{
    const int last = St.FieldCount() - 1;
    for (int i = 0; i <= last; ++i) {
        const TFBField f = St.Fields(i);
        const QVariant v = f.Value();
        const bool first = i == 0;
        // Tested before the types, because a null QVariant can still report a number type and
        // would otherwise be written as a value such as 0.
        if (!v.isValid() || v.isNull())
            Out.WriteNullCell(first, i == last);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            Out.WriteIntCell(f.AsInt64(), first, i == last);
        else if (v.typeId() == QMetaType::Double)
            Out.WriteFloatCell(v.toDouble(), -1, first, i == last);
        else if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            Out.WriteCell(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), f.AsDateTime()), first, i == last, false, -1);
        else
            Out.WriteCell(f.AsString(), first, i == last, false, -1);
    }
}

} // namespace

TSaveDialogProc SaveDialogProc = DefaultSaveDialog;

QString TFrmMain::ExchangeTxt(const char *Id) const
{
    // Yields an empty string while siLangExchange is null, so callers can join the result to other
    // text without a check.
    return siLangExchange ? siLangExchange->GetTextOrDefault(QLatin1String(Id)) : QString();
}

void TFrmMain::CreateExportCommands()
{
    // Created without a slot because its handler needs the application's kind as an argument; the
    // lambda connected below supplies it.
    ActImportXML = NewAction("ActImportXML", nullptr);
    ActImportGDT = NewAction("ActImportGDT", &TFrmMain::ActImportGDTExecute);
    // Evaluated when an action is triggered, not here, so a later application switch is respected.
    // It captures only the window pointer, so the copies held by the connected lambdas stay usable
    // after this method returns.
    auto activeKind = [this] { return FIsAppAbi ? xkAbi : FIsApp2430 ? xk2430 : FIsAppTonara ? xkTonara : xkSpO2; };
    // The export actions and BtnExport are not created in this method, so they must exist before
    // it runs.
    connect(ActExportExcel, &QAction::triggered, this, &TFrmMain::ActExportExcelExecute);
    connect(ActExportCSV, &QAction::triggered, this, [this] { ActExportTextExecute(ActExportCSV); });
    connect(ActExportText, &QAction::triggered, this, [this] { ActExportTextExecute(ActExportText); });
    connect(ActExportXML, &QAction::triggered, this, [this, activeKind] {
        if (PatientSelected())
            ActExportXMLExecute(this, DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger(), activeKind());
    });
    // Unlike the export above, the import needs no selected patient and passes on only the kind.
    connect(ActImportXML, &QAction::triggered, this, [this, activeKind] { ActImportXMLExecute(this, activeKind()); });
    connect(BtnExport, &QPushButton::clicked, this, &TFrmMain::BtnExportClick);

    MnuExport = new QMenu(this);
    MnuExport->setObjectName(QStringLiteral("MnuExport"));
    MnuExport->addAction(ActExportExcel);
    MnuExport->addSeparator();
    MnuExport->addAction(ActExportXML);
    MnuExport->addAction(ActImportXML);
    MnuExport->addSeparator();
    MnuExport->addAction(ActImportGDT);

    // The measures popup menu keeps the export entries; the window attaches it to no control.
    MnuMeasures = new QMenu(this);
    MnuMeasures->setObjectName(QStringLiteral("MnuMeasures"));
    // The menus share the QAction objects, so enabling or disabling ActExportExcel shows in both
    // of them.
    for (QAction *a : {ActExportGDT, ActExportExcel, ActExportText, ActExportCSV})
        MnuMeasures->addAction(a);
}

void TFrmMain::BtnExportClick()
{
    ActImportXML->setEnabled(true);
    const QRect r = BtnExport->rect();
    // popup() takes global coordinates and returns at once; the menu opens with its left edge
    // under the middle of the button's bottom edge.
    MnuExport->popup(BtnExport->mapToGlobal(QPoint(r.center().x(), r.bottom())));
}

// ---- Spreadsheet export ------------------------------------------------------------------

namespace {

// The flags are tested in this order and the first one set wins; ekPeriodsTonara is the result
// when none of the three is set.
TExcelExportKind ExportKindOf(bool Abi, bool Rec2430, bool SpO2)
{
    return Abi ? ekAbi : Rec2430 ? ekPeriods2430 : SpO2 ? ekSpO2 : ekPeriodsTonara;
}

} // namespace

void TFrmMain::ActExportExcelExecute()
{
    if (!DMMain || !DMMain->QryPatients->Active())
        return;
    // The marked rows of the patient query, in row order.
    FIntArray.clear();
    const TFBDataset &q = *DMMain->QryPatients;
    const int idColumn = q.FieldIndex(QStringLiteral("PA_ID"));
    // Walking the rows instead of FMarked gives the list's order, which a QSet lacks, and leaves
    // out marks whose patient is not in the current result. Marks {3, 7, 9} with rows 9, 4, 3 give
    // 9, 3.
    for (int r = 0; r < q.RecordCount(); ++r) {
        const int id = q.Value(r, idColumn).toInt();
        if (FMarked.contains(id))
            FIntArray << id;
    }
    // The list's own selection of the current row is no mark.
    if (FIntArray.size() == 1 && PatientSelected() && FIntArray[0] == q.FieldByName(QStringLiteral("PA_ID")).AsInteger())
        FIntArray.clear();
    const TExcelExportKind kind = ExportKindOf(FIsAppAbi, FIsApp2430, FIsAppSpO2);
    // With only patient 12 marked and 12 also current, the array was emptied above and the current
    // patient's export runs. With 12 marked and 15 current, 12 is exported through the marked
    // patients' path. Without marks and without a current row nothing happens.
    if (FIntArray.isEmpty()) {
        if (PatientSelected())
            ExportExcelCurrent(kind);
    } else {
        ExportExcelSelected(kind);
    }
}

void TFrmMain::ExportExcelCurrent(int Kind)
{
    // Pending events are handled before the export occupies this thread. The patient is read only
    // after both calls, since a handled event could change the current row.
    QCoreApplication::processEvents();
    TBusy busy;
    QCoreApplication::processEvents();
    const TFBDataset &q = *DMMain->QryPatients;
    const int paId = q.FieldByName(QStringLiteral("PA_ID")).AsInteger();
    const QString fullName = q.FieldByName(QStringLiteral("FULLNAME")).AsString();
    const QString paNo = q.FieldByName(QStringLiteral("PA_NO")).AsString();
    struct TStatusText
    {
        QLabel *Panel;
        QString Saved;
        // Runs on every way out of the method, an exception included, so the progress text does
        // not stay in the status bar.
        ~TStatusText() { Panel->setText(Saved); }
    } status{StbPanels[1], StbPanels[1]->text()};
    TExcelWrapper excel;
    // The function captures locals by reference and is therefore valid only while this method is
    // running.
    RunExcelExport(excel, this, [&] {
        excel.NewWorkbook(3);
        excel.SetWorkSheet(excel.WorkSheets().constFirst());
        WriteExcelPatientRows(excel, fullName, paNo);
        WriteExcelPatient(excel, DMMain->Transaction(), paId, TExcelExportKind(Kind), false, [this](int Row, int Count) {
            // Row 5 of 20 appears as the IDS_308 text followed by "5/20". The repaint() after it
            // draws at once, as an ordinary update would wait for the event loop.
            StbPanels[1]->setText(ExchangeTxt("IDS_308") + QString::number(Row) + QLatin1Char('/') + QString::number(Count));
            StbPanels[1]->repaint();
        });
        excel.SetVisible(true);
    }, ExcelExportErrorMessage);
}

void TFrmMain::ExportExcelSelected(int Kind)
{
    TBusy busy;
    TExcelWrapper excel;
    // The wrapper's errors are shown as the current patient's export shows them.
    RunExcelExport(excel, this, [&] {
        // One sheet for each marked patient; ActExportExcelExecute calls this method only when
        // FIntArray is not empty.
        excel.NewWorkbook(int(FIntArray.size()));
        const QStringList sheets = excel.WorkSheets();
        // One statement serves all patients, with only the parameter changing. In SQL, joining
        // text to null gives null, so a missing prename drops the comma too: "A" and "B" give "A,
        // B", "A" alone stays "A".
        TFBStatement patient(DMMain->Transaction(), QStringLiteral("select   pa_id,   pa_no,   (name || coalesce(', ' || prename, '')) "
                                                                   "as fullname from patients where pa_id = :paid"));
        TExcelPatientExport writer(DMMain->Transaction(), TExcelExportKind(Kind));
        for (int i = 0; i < FIntArray.size(); ++i) {
            patient.ParamByName(QStringLiteral("paid")).SetAsInteger(FIntArray[i]);
            patient.Execute();
            if (!patient.HasRow())
                continue; // a patient gone since it was marked: its sheet stays unnamed and empty
            // The index ties patient and sheet together, so a skipped patient does not shift the
            // others. The names in the list were read before any renaming, and each is used before
            // its own sheet is renamed below.
            excel.SetWorkSheet(sheets.value(i));
            excel.SetWorksheetName(patient.FieldByName(QStringLiteral("FULLNAME")).AsString());
            writer.Write(excel, FIntArray[i], true);
        }
        excel.SetVisible(true);
    }, ExcelExportErrorMessage);
}

// ---- Text export -------------------------------------------------------------------------

void TFrmMain::ActExportTextExecute(QAction *Sender)
{
    if (!PatientSelected())
        return;
    const bool csv = Sender == ActExportCSV;
    // FSaveName holds the full path after an earlier export; "/out/list.csv" becomes "list", so a
    // text export after a CSV export does not propose the old extension.
    FSaveName = QFileInfo(FSaveName).completeBaseName();
    const QString fileName = SaveDialogProc(this, ExchangeTxt(csv ? "IDS_328" : "IDS_330"), csv ? QStringLiteral("csv") : QStringLiteral("txt"),
                                            FSaveName);
    if (fileName.isEmpty())
        return;
    // Stored before writing, so the name is proposed again even when the export fails.
    FSaveName = fileName;
    QCoreApplication::processEvents();
    try {
        // Both writers are handled through the TCsvTableExport pointer, so the steps below are the
        // same for either format.
        std::unique_ptr<TCsvTableExport> out = csv ? std::make_unique<TCsvTableExport>() : std::make_unique<TTsvTableExport>();
        TFBStatement st(DMMain->Transaction(), QLatin1String(MeasuresTextSql));
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger());
        out->CreateFile(fileName);
        // After CreateFile, which takes the regional list separator (";" in German): this
        // file's separator is "," whatever the system's region.
        if (csv)
            out->SetFieldSeparator(QLatin1Char(','));
        out->WriteProlog(QString(), QString());
        // The header comes from the statement's column information before the query is opened, so
        // a patient without measures still gets the column names. The query has 11 columns, so
        // last is 10.
        const int last = st.FieldCount() - 1;
        for (int i = 0; i <= last; ++i)
            out->WriteCell(st.ColumnInfo(i).Name, i == 0, i == last, true, -1);
        st.Open();
        while (st.Next())
            WriteResultRow(*out, st);
        out->WriteEpilog();
    } catch (const EQvuError &e) {
        // Returning here keeps the success message and the offer to open the file from following a
        // failed export.
        MsgBox(e.Message(), MB_ICONWARNING, this);
        return;
    }
    // MsgBoxDsa can change this value; the file is opened only if it is true after the box closes.
    bool load = false;
    MsgBoxDsa(ExchangeTxt("IDS_332") + fileName + ExchangeTxt("IDS_319"), ExchangeTxt("IDS_334"), load, MB_ICONINFORMATION,
              TMsgBoxOptions());
    if (load)
        ShellOpenFile(fileName, this);
}
