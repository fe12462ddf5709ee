/*
 * Builds the patient page and runs its list: search, marks, header and the commands on a patient.
 * Search turns the search fields into an SQL filter on QryPatients through FilterPatients, and the
 * refreshed list resets the grid's model, after which ReapplyMarks selects the marked rows again.
 * FMarked holds the marks as PA_ID values, so they outlive filtering and sorting; the grid's
 * selection is a picture of it, and FReapplyingMarks keeps changes made by code from being written
 * back. PatientDataChange carries a change of patient to the header first, then to the commands
 * and the self-measurement date range. The application flags decide which period list counts as
 * active.
 */
#include "vitalog/main/MainPatients.h"

#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmPatient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/MainPrint.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Field names go into the SQL text itself, so they must be column names of the query; the typed
// texts travel as parameters. With PA_NO and NAME the filter is two "containing" terms joined by
// "and", on :s1 and :s2; with an empty Field2 the first term stands alone. Errors of the refresh
// go to the caller, which has to put the previous filter back.
void FilterPatients(TFBDataset &Patients, const QString &Field1, const QString &Text1, const QString &Field2,
                    const QString &Text2)
{
    // The cast gives the parameter a length of its own, SearchTermMax, which is also the input
    // limit of both search edits, so a typed term fits however narrow the column is.
    const QString term = QStringLiteral("(%1 containing cast(:%2 as varchar(%3)))");
    QString filter = term.arg(Field1, QStringLiteral("s1")).arg(SearchTermMax);
    if (!Field2.isEmpty())
        filter = QStringLiteral("(%1) and (%2)").arg(filter, term.arg(Field2, QStringLiteral("s2")).arg(SearchTermMax));
    // The filter text comes before the values, because it is what brings the parameters s1 and s2
    // into the query.
    Patients.SetSqlFilter(filter);
    Patients.SetFiltered(true);
    Patients.ParamByName(QStringLiteral("s1")).SetAsString(Text1.toUpper());
    if (!Field2.isEmpty())
        Patients.ParamByName(QStringLiteral("s2")).SetAsString(Text2.toUpper());
    Patients.Refresh();
}

// A closed dataset just loses its filter and is not opened by this; an open one is read again, and
// an error of that read goes to the caller.
void UnfilterPatients(TFBDataset &Patients)
{
    Patients.SetFiltered(false);
    Patients.SetSqlFilter(QString());
    if (Patients.Active())
        Patients.Refresh();
}

// Takes the filter with its bound terms, so that RestorePatientFilter can undo a failed search. It
// must run before FilterPatients, which overwrites both. A filter switched on with an empty text
// counts as none, and its parameters are then not asked for.
TPatientFilter PatientFilter(TFBDataset &Patients)
{
    TPatientFilter saved;
    saved.Filter = Patients.SqlFilter();
    saved.Filtered = Patients.Filtered() && !saved.Filter.isEmpty();
    if (saved.Filtered) {
        saved.Text1 = Patients.ParamByName(QStringLiteral("s1")).Value().toString();
        // A search on one field has no parameter s2, so the filter text decides whether there is a
        // second term to save.
        if (saved.Filter.contains(QLatin1String(":s2")))
            saved.Text2 = Patients.ParamByName(QStringLiteral("s2")).Value().toString();
    }
    return saved;
}

// Mirrors PatientFilter: text, switch, then terms, and a refresh to show the result. The refresh
// can fail as well, which Search answers by dropping the filter altogether.
void RestorePatientFilter(TFBDataset &Patients, const TPatientFilter &Saved)
{
    Patients.SetSqlFilter(Saved.Filter);
    Patients.SetFiltered(Saved.Filtered);
    if (Saved.Filtered) {
        // The failed filter's terms would otherwise be kept for the restored one.
        Patients.ParamByName(QStringLiteral("s1")).SetAsString(Saved.Text1);
        if (Saved.Filter.contains(QLatin1String(":s2")))
            Patients.ParamByName(QStringLiteral("s2")).SetAsString(Saved.Text2);
    }
    Patients.Refresh();
}

namespace {

// -1: not stored.
const QString SearchField1Entry = QStringLiteral("Search\rField1\r-1");
// Both entries consist of parts joined by \r, the last being the value read when nothing is
// stored. Search writes under the same first two parts, so a renamed entry has to be changed there
// too.
const QString SearchField2Entry = QStringLiteral("Search\rField2\r-1");

// Selects the entry of a search-field list for the stored column position; none stored (-1):
// the entry of the column named Default.
void SelectSearchField(QComboBox *List, int Stored, const QString &Default)
{
    // The entries carry column positions as their data. A position that is not in the list gives
    // index -1 and leaves nothing chosen; SearchFieldName then returns an empty name.
    List->setCurrentIndex(List->findData(Stored >= 0 ? Stored : DMMain->QryPatients->FieldIndex(Default)));
}

// The name of the patient-query column of the chosen entry ("" without one).
QString SearchFieldName(const QComboBox *List)
{
    const int column = List->currentIndex() >= 0 ? List->currentData().toInt() : -1;
    // The range check keeps a position beyond the query's present columns from being used as an
    // index.
    return column >= 0 && column < DMMain->QryPatients->FieldCount() ? DMMain->QryPatients->FieldName(column) : QString();
}

} // namespace

// ---- The page ------------------------------------------------------------------------------

void TFrmMain::CreatePatientPage()
{
    // The buttons and the menu are built on the actions, so those must exist before the page is
    // created.
    auto *page = new QVBoxLayout(TshPatient);
    auto *search = new QHBoxLayout;
    // Returns the widget with its own type, so one line can create it, name it and assign it to
    // its member.
    auto named = [this](auto *Widget, const char *Name) {
        Widget->setObjectName(QLatin1String(Name));
        return Widget;
    };
    CmbSearchField1 = named(new QComboBox(TshPatient), "CmbSearchField1");
    EdtSearch1 = named(new QLineEdit(TshPatient), "EdtSearch1");
    Label2 = named(new QLabel(TshPatient), "Label2");
    CmbSearchField2 = named(new QComboBox(TshPatient), "CmbSearchField2");
    EdtSearch2 = named(new QLineEdit(TshPatient), "EdtSearch2");
    BtnDisableSearch = named(new QPushButton(TshPatient), "BtnDisableSearch");
    BtnDisableSearch->setEnabled(false);
    for (QComboBox *c : {CmbSearchField1, CmbSearchField2})
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The same limit as the cast in FilterPatients; raising one without the other would let terms
    // grow longer than their parameter.
    for (QLineEdit *e : {EdtSearch1, EdtSearch2})
        e->setMaxLength(SearchTermMax);
    // The second field has no use until the first has text; EdtSearch1KeyUp switches these three.
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, CmbSearchField2, EdtSearch2})
        w->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{CmbSearchField1, EdtSearch1, Label2, CmbSearchField2, EdtSearch2, BtnDisableSearch})
        search->addWidget(w);
    search->addStretch();
    page->addLayout(search);

    GrdPatients = named(new QTableView(TshPatient), "GrdPatients");
    GrdPatients->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdPatients->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GrdPatients->verticalHeader()->hide();
    GrdPatients->horizontalHeader()->setSectionsMovable(true);
    GrdPatients->setContextMenuPolicy(Qt::CustomContextMenu);
    page->addWidget(GrdPatients, 1);

    auto *buttons = new QHBoxLayout;
    BtnNewPatient = NewActionButton(TshPatient, "BtnNewPatient", ActNewPatient);
    BtnEditPatient = NewActionButton(TshPatient, "BtnEditPatient", ActEditPatient);
    BtnDeletePatient = NewActionButton(TshPatient, "BtnDeletePatient", ActDeletePatient);
    BtnExport = named(new QPushButton(TshPatient), "BtnExport");
    // Left without an action here: CreateGdtCommands connects this button to ActImportGDT, so the
    // page has to be built before that runs.
    BtnImportGDT = named(new QPushButton(TshPatient), "BtnImportGDT");
    BtnPrintPatient = NewActionButton(TshPatient, "BtnPrintPatient", ActPrintPatient);
    BtnPrintPatient->hide(); // until the print command is connected
    BtnCalcList = NewActionButton(TshPatient, "BtnCalcList", ActCalcList);
    BtnSettings = NewActionButton(TshPatient, "BtnSettings", ActSettings);
    for (QWidget *b : std::initializer_list<QWidget *>{BtnNewPatient, BtnEditPatient, BtnDeletePatient, BtnExport, BtnImportGDT,
                                                          BtnSettings})
        buttons->addWidget(b);
    buttons->addStretch();
    // Added after the stretch, these two stand at the right edge, apart from the others.
    buttons->addWidget(BtnPrintPatient);
    buttons->addWidget(BtnCalcList);
    page->addLayout(buttons);

    MnuPatients = new QMenu(this);
    MnuPatients->setObjectName(QStringLiteral("MnuPatients"));
    MnuPatients->addAction(ActNewPatient);
    MnuPatients->addAction(ActEditPatient);
    MnuPatients->addAction(ActDeletePatient);
    MnuPatients->addSeparator();
    MnuPatients->addAction(ActResetOrder);
    connect(GrdPatients, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuPatients->popup(GrdPatients->viewport()->mapToGlobal(Pos)); });

    for (QWidget *w : std::initializer_list<QWidget *>{EdtSearch1, EdtSearch2, GrdPatients})
        w->installEventFilter(this);
    // textChanged also reports pasted and cleared text, which key events alone would miss.
    connect(EdtSearch1, &QLineEdit::textChanged, this, &TFrmMain::EdtSearch1KeyUp);
    connect(BtnDisableSearch, &QPushButton::clicked, this, &TFrmMain::ActUnSelectUnFilterExecute);
    connect(GrdPatients, &QAbstractItemView::clicked, this, &TFrmMain::GrdPatientsClick);

    if (DMMain) {
        // A view has no selection model until it has a model, so the link must be made before the
        // connections below.
        FPatientsLink = new TGridLink(GrdPatients, DMMain->QryPatients);
        FPatientsLink->SetSelectRow(false);
        connect(GrdPatients->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFrmMain::MarksChanged);
        // A model reset empties the selection without a selectionChanged signal. FMarked therefore
        // keeps its ids through a refresh, and ReapplyMarks can select the rows again.
        connect(FPatientsLink->Model(), &QAbstractItemModel::modelReset, this, &TFrmMain::ReapplyMarks);
    }
}

// Returning true ends the key press here; whatever is not handled goes on to the base class and
// then to the widget.
bool TFrmMain::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(Watched, Event);
    const auto *k = static_cast<QKeyEvent *>(Event);
    // Enter on the number pad arrives with the keypad modifier. Without this mask it would fail
    // the NoModifier test for the grid and not open the patient.
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (Watched == EdtSearch1 || Watched == EdtSearch2) {
        if (enter) {
            Search();
            return true;
        }
        // Escape in a search edit ends the search but keeps the marks; Escape in the grid triggers
        // ActUnSelectUnFilter, which drops both.
        if (k->key() == Qt::Key_Escape) {
            TBusy busy;
            ClearSearch();
            return true;
        }
    } else if (Watched == GrdPatients && mods == Qt::NoModifier) {
        QAction *action = enter                               ? ActEditPatient
                          : k->key() == Qt::Key_Escape ? ActUnSelectUnFilter
                          : k->key() == Qt::Key_Insert ? ActNewPatient
                          : k->key() == Qt::Key_Delete ? ActDeletePatient
                                                       : nullptr;
        if (action) {
            // The key is used up even when its command is disabled, so the grid does not give it a
            // meaning of its own.
            if (action->isEnabled())
                action->trigger();
            return true;
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

// ---- Marks ---------------------------------------------------------------------------------

void TFrmMain::MarksChanged(const QItemSelection &Selected, const QItemSelection &Deselected)
{
    // While code changes the selection, FMarked is the source and must not be altered by the echo.
    if (FReapplyingMarks || !DMMain)
        return;
    // Only the rows whose state changed (a move of the cursor touches two, not the whole
    // list); the marks of rows filtered out stay.
    const TFBDataset &q = *DMMain->QryPatients;
    // Marks are kept by PA_ID because row numbers change with each sort, filter or refresh.
    const int idColumn = q.FieldIndex(QStringLiteral("PA_ID"));
    auto apply = [&](const QItemSelection &Rows, bool Mark) {
        for (const QItemSelectionRange &range : Rows)
            for (int r = range.top(); r <= range.bottom() && r < q.RecordCount(); ++r) {
                const int id = q.Value(r, idColumn).toInt();
                if (Mark)
                    FMarked.insert(id);
                else if (!GrdPatients->selectionModel()->isRowSelected(r))
                    FMarked.remove(id);
            }
    };
    // Deselected rows go first, so a row named in both selections ends up marked.
    apply(Deselected, false);
    apply(Selected, true);
}

// Looks up each listed row's PA_ID in FMarked. Ids of patients a filter hides find no row but stay
// in the set, so their marks come back when the filter ends.
void TFrmMain::ReapplyMarks()
{
    if (!DMMain || !DMMain->QryPatients->Active())
        return;
    const TFBDataset &q = *DMMain->QryPatients;
    const int idColumn = q.FieldIndex(QStringLiteral("PA_ID"));
    QItemSelection marks;
    // One cell per row is enough, since the Rows flag below widens it to the whole row.
    for (int r = 0; r < q.RecordCount(); ++r)
        if (FMarked.contains(q.Value(r, idColumn).toInt()))
            marks.select(GrdPatients->model()->index(r, 0), GrdPatients->model()->index(r, 0));
    // Without the flag, ClearAndSelect would reach MarksChanged and could remove marks that are
    // just being restored.
    FReapplyingMarks = true;
    GrdPatients->selectionModel()->select(marks, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FReapplyingMarks = false;
}

// ---- Patient changes -----------------------------------------------------------------------

void TFrmMain::PatientDataChange()
{
    if (!DMMain || !DMMain->QryPatients->Active())
        return;
    // The header follows the list at once, before anything of the patient is read: a server
    // that keeps those reads waiting never leaves the window showing two patients.
    ShowPatientHeader();
    const bool selected = PatientSelected();
    // Has to come before UpdatePeriodCommands and the export actions at the end, which read the
    // enabled state of ActDeletePatient.
    for (QAction *a : {ActEditPatient, ActDeletePatient, ActPrintPatient})
        a->setEnabled(selected);
    // Depends on the application alone, not on whether a patient is selected.
    ActCalcList->setEnabled(FIsAppAbi || FIsApp2430);
    UpdatePeriodCommands();
    if (FIsAppTonara && selected) {
        if (TAppPages *ton = FAppPages[appTonara].get()) {
            // The span of the patient's self-measurement periods (manual periods 'S' not).
            const int paId = DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger();
            // An aggregate without matching periods still returns one row, holding null. A patient
            // without such periods thus gets 0 for both bounds, and SetDateRange receives 0 and 0.
            auto bound = [paId](const char *Sql) {
                TFBStatement st(DMMain->Transaction(), QLatin1String(Sql));
                st.ParamByName(QStringLiteral("paid")).SetAsInteger(paId);
                st.Execute();
                return st.HasRow() && !st.Fields(0).IsNull() ? st.Fields(0).AsDateTime() : TDateTime(0);
            };
            // A server that does not answer is said; the header and the patient's lists
            // follow the patient all the same (an error here would stop them where they stand).
            try {
                const TDateTime from = bound("select min(start_date) from periods where pa_id = :paid and device in ('C', 'U', 'L')");
                const TDateTime to = bound("select max(end_date) from periods where pa_id = :paid and device in ('C', 'U', 'L')");
                // Values up to 1 are passed on as 0, the same value that stands for a missing
                // bound.
                ton->SetDateRange(from > 1 ? from : 0, to > 1 ? to : 0);
            } catch (const EFBError &e) {
                DMMain->HandleFBException(e);
            }
        }
    }
    for (QAction *a : {ActExportExcel, ActExportXML, ActExportCSV, ActExportText})
        a->setEnabled(ActDeletePatient->isEnabled());
}

// The period list of the active application, with the measures taking that place for ABI. Null
// without a data module or when no application flag is set, so callers must allow for it.
TFBDataset *TFrmMain::ActivePeriods() const
{
    if (!DMMain)
        return nullptr;
    if (FIsAppAbi)
        return DMMain->QryMeasures;
    if (FIsApp2430)
        return DMMain->Qry2430Periods;
    if (FIsAppTonara)
        return DMMain->QryTonaraPeriods;
    if (FIsAppSpO2)
        return DMMain->QrySpO2Periods;
    return nullptr;
}

bool TFrmMain::ActivePeriodShown() const
{
    // A period whose readings could not be read shows none: its print-outs would show an empty
    // or another period's charts.
    TFBDataset *periods = ActivePeriods();
    return OnRow(periods) && !DMMain->FollowersReadFailed(periods);
}

// Also usable when only the period has changed: it touches the print and GDT export commands and
// leaves the patient's own commands alone.
void TFrmMain::UpdatePeriodCommands()
{
    if (!DMMain || !DMMain->QryPatients->Active())
        return;
    ActPrintCfg->setEnabled(PatientSelected() && ActivePeriodShown());
    UpdateGdtExportActions();
}

// Reads the current row of QryPatients and expects DMMain to exist; callers check that first.
void TFrmMain::ShowPatientHeader()
{
    const TFBDataset &q = *DMMain->QryPatients;
    auto text = [&q](const char *Name) { return q.FieldByName(QLatin1String(Name)).AsString(); };
    LblPatNo->setText(text("PA_NO"));
    LblPatName->setText(text("NAME"));
    LblForeName->setText(text("PRENAME"));
    LblInsuranceNo->setText(text("INSURANCE_NO"));
    const TFBDatasetField dob = q.FieldByName(QStringLiteral("DATE_OF_BIRTH"));
    // A missing date of birth leaves the label empty instead of showing a zero date.
    LblBirthday->setText(dob.IsNull() ? QString() : ShortDateText(dob.AsDateTime()));
    // repaint draws at once, where update would wait for the event loop, which the reads that
    // follow may hold up.
    PnlHeader->repaint();
}

void TFrmMain::GrdPatientsClick()
{
    // Marked patients are enough for the Excel export, even when the list stands on none.
    // PatientDataChange sets the action by the current patient, so a click has to widen it again.
    ActExportExcel->setEnabled(PatientSelected() || !FMarked.isEmpty());
}

// ---- Patient commands ----------------------------------------------------------------------

void TFrmMain::ActNewPatientExecute()
{
    int id = 0;
    if (TFrmPatient::Execute(this, dmNew, id) != IDOK)
        return;
    // The list on the new patient, the search ended when it hides him: whatever is measured
    // next goes to the patient on screen.
    if (!LocatePatient(id)) {
        // Said for a stored patient only: a failed insert has been reported already.
        std::optional<QString> patient;
        try {
            // An empty result means there is no patient to name under this id, and the message is
            // left out.
            patient = PatientNoNameText(DMMain->Connection(), id);
        } catch (const EFBError &) {
            // The connection is gone: LocatePatient has said so.
        }
        if (patient)
            MsgBox(Txt("strNewPatientNotShown").replace(QStringLiteral("((1))"), *patient), MB_ICONWARNING, this);
    }
    DMMain->SrcMeasures->DataChange();
}

void TFrmMain::ActEditPatientExecute()
{
    if (!PatientSelected())
        return;
    int id = 0;
    if (TFrmPatient::Execute(this, dmEdit, id) != IDOK)
        return;
    try {
        // Reads just the edited row again, so the list keeps its place. The header comes after it
        // because its labels are taken from that row.
        DMMain->QryPatients->RefreshCurrentRow();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
    ShowPatientHeader();
    if (FIsAppAbi)
        if (TAppPages *abi = FAppPages[appAbi].get())
            PostWindowMessage(abi->MeasuresFrame(), WM_UPDATE_PWV_LABELS);
}

void TFrmMain::ActDeletePatientExecute()
{
    if (!PatientSelected())
        return;
    TDMMain &dm = *DMMain;
    const TFBDataset &q = *dm.QryPatients;
    // The id is read before the question is asked, so the delete goes to the patient named in it,
    // whatever row the list stands on afterwards.
    const int paId = q.FieldByName(QStringLiteral("PA_ID")).AsInteger();
    // Any value other than "M", an empty one included, selects the text IDS_230.
    const bool male = q.FieldByName(QStringLiteral("SEX")).AsString() == QLatin1String("M");
    const QString question = Txt("IDS_231") + Txt(male ? "IDS_229" : "IDS_230") + q.FieldByName(QStringLiteral("FULLNAME")).AsString() +
                             Txt("IDS_233");
    // The second button, No, is the default, so a hasty Enter deletes nothing.
    if (MsgBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this) != IDYES)
        return;
    try {
        TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
        {
            // The inner block ends the statement before the transaction commits.
            TFBStatement st(tr, QStringLiteral("delete from patients where   pa_id = :paid"));
            st.ParamByName(QStringLiteral("paid")).SetAsInteger(paId);
            st.Execute();
        }
        tr.Commit(); // the database deletes the patient's periods, readings and measures with it
    } catch (const EFBError &e) {
        dm.HandleFBException(e); // rolled back by the transaction's end
        return;
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("\r\n") + Txt("IDS_234") + QStringLiteral("\r\n") + Txt("IDS_235"), MB_ICONWARNING, this);
        return;
    }
    // Done after the commit, since a failed delete must keep the mark. An id left behind would
    // still count as a marked patient in GrdPatientsClick.
    FMarked.remove(paId);
    // The patient is already gone from the database here; an error in this step concerns the list
    // alone and is reported separately.
    try {
        dm.QryPatients->RefreshCurrentRow();
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
    }
}

void TFrmMain::ActResetOrderExecute()
{
    TFBDataset &q = *DMMain->QryPatients;
    try {
        // The list is closed before its query and order are replaced. The marks are emptied before
        // it opens again, so ReapplyMarks finds nothing to select.
        q.Close();
        DMMain->SetPatientsQuery();
        q.SetOrderingItemNo(0);
        FMarked.clear();
        q.Open();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
}

// ---- Search --------------------------------------------------------------------------------

void TFrmMain::SetSearchFields()
{
    // The lists must be filled before an entry can be selected by its column position. With -1
    // stored, the first falls back to PA_NO and the second to NAME.
    FillPatientSearchFields(CmbSearchField1);
    FillPatientSearchFields(CmbSearchField2);
    TSettings &user = *AppRegSettings();
    SelectSearchField(CmbSearchField1, user.RdInteger(SearchField1Entry), QStringLiteral("PA_NO"));
    SelectSearchField(CmbSearchField2, user.RdInteger(SearchField2Entry), QStringLiteral("NAME"));
}

void TFrmMain::EdtSearch1KeyUp()
{
    // Spaces alone do not count as a first term and leave the second field disabled.
    const bool second = !EdtSearch1->text().trimmed().isEmpty();
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, CmbSearchField2, EdtSearch2})
        w->setEnabled(second);
}

void TFrmMain::Search()
{
    // An empty first term changes nothing; a filter already in force stays.
    if (EdtSearch1->text().isEmpty())
        return;
    TBusy busy;
    const QString field1 = SearchFieldName(CmbSearchField1);
    // Without a second text its field name is left empty, which makes FilterPatients build a
    // single term.
    const QString field2 = EdtSearch2->text().isEmpty() ? QString() : SearchFieldName(CmbSearchField2);
    // With no field chosen there is nothing to filter by, so the whole list is shown and the marks
    // are dropped too.
    if (field1.isEmpty()) {
        ActUnSelectUnFilterExecute();
        return;
    }
    TFBDataset &q = *DMMain->QryPatients;
    TPatientFilter before;
    try {
        // Saved before the new filter replaces it; the handler below needs the old text and terms.
        before = PatientFilter(q);
        FilterPatients(q, field1, EdtSearch1->text(), field2, EdtSearch2->text());
    } catch (const EQvuError &e) {
        // A lost connection is said (an unchanged list must not pass for "no such patient");
        // the list keeps its rows and the search its terms.
        const auto *fb = dynamic_cast<const EFBError *>(&e);
        if (fb && IsConnectionLost(*fb)) {
            DMMain->HandleFBException(*fb);
            return;
        }
        // A filter the server refuses leaves the list as it was, without a message.
        try {
            // Tried in steps: first the previous filter, and if that cannot be read either, the
            // list without one.
            RestorePatientFilter(q, before);
        } catch (const EQvuError &) {
            try {
                UnfilterPatients(q);
            } catch (const EQvuError &) {
                // The connection is gone: the next command reports it.
            }
        }
        return;
    }
    BtnDisableSearch->setEnabled(true);
    DMMain->Src2430Periods->DataChange();
    DMMain->SrcSpO2Periods->DataChange();
    try {
        // Reached after a successful search, so a field the server refused is not remembered. A
        // failure to store is reported, but the search result stays.
        AppRegSettings()->WrInteger(QStringLiteral("Search\rField1"), CmbSearchField1->currentData().toInt());
        AppRegSettings()->WrInteger(QStringLiteral("Search\rField2"), CmbSearchField2->currentData().toInt());
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
}

// Ends the search without touching FMarked; the refresh brings the marks of rows shown again back
// into view. Works without a data module, resetting the controls alone.
void TFrmMain::ClearSearch()
{
    if (DMMain) {
        try {
            UnfilterPatients(*DMMain->QryPatients);
        } catch (const EFBError &e) {
            DMMain->HandleFBException(e);
        }
    }
    BtnDisableSearch->setEnabled(false);
    EdtSearch1->clear();
    EdtSearch2->clear();
    // Clearing an edit that is already empty sends no textChanged, so this does not rely on
    // EdtSearch1KeyUp.
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, CmbSearchField2, EdtSearch2})
        w->setEnabled(false);
}

void TFrmMain::ActUnSelectUnFilterExecute()
{
    TBusy busy;
    // Must come before ClearSearch, whose refresh would otherwise let ReapplyMarks select the old
    // rows again.
    FMarked.clear();
    FReapplyingMarks = true;
    GrdPatients->clearSelection();
    FReapplyingMarks = false;
    // With no marks left, the Excel export depends on the current patient alone.
    ActExportExcel->setEnabled(PatientSelected());
    ClearSearch();
}
