/*
 * Lists the remark templates, previews the current one and lets the user create, edit, delete or
 * choose one. QryTemplates holds only keys and names; when its row changes, DsTemplatesDataChange
 * switches the actions and fetches the content with a second statement. Buttons, popup menu and
 * double click end in the same Act...Execute handlers. Input is left to TFrmTemplate, after which
 * the handlers here bring the list and the preview up to date. Reading goes through the data
 * module's transaction, while a deletion has its own.
 */
#include "vitalog/core/FrmTemplates.h"

#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmTemplate.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

int TFrmTemplates::Execute(QWidget *Owner, int &SelectID)
{
    TFrmTemplates form(Owner);
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    // Reached only through ActSelectExecute; Close and Esc reject the dialog and leave the
    // caller's SelectID alone.
    SelectID = form.FSelectID;
    return IDOK;
}

TFrmTemplates::TFrmTemplates(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmTemplates"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(620, 380);

    Splitter = new QSplitter(this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    GrdTemplates = new TQxcGridTableView(Splitter);
    GrdTemplates->setObjectName(QStringLiteral("GrdTemplates"));
    GrdTemplates->horizontalHeader()->setStretchLastSection(true);
    MmoContent = new QPlainTextEdit(Splitter);
    MmoContent->setObjectName(QStringLiteral("MmoContent"));
    MmoContent->setReadOnly(true);
    MmoContent->setEnabled(false);
    Splitter->addWidget(GrdTemplates);
    Splitter->addWidget(MmoContent);
    // Extra width goes to the preview at index 1, not to the list.
    Splitter->setStretchFactor(1, 1);

    auto action = [this](const char *Name, void (TFrmTemplates::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, Slot);
        return a;
    };
    ActNew = action("ActNew", &TFrmTemplates::ActNewExecute);
    ActEdit = action("ActEdit", &TFrmTemplates::ActEditExecute);
    ActDelete = action("ActDelete", &TFrmTemplates::ActDeleteExecute);
    ActSelect = action("ActSelect", &TFrmTemplates::ActSelectExecute);
    PopTemplates = new QMenu(this);
    PopTemplates->setObjectName(QStringLiteral("PopTemplates"));
    PopTemplates->addAction(ActNew);
    PopTemplates->addAction(ActEdit);
    PopTemplates->addAction(ActDelete);
    PopTemplates->addSeparator();
    PopTemplates->addAction(ActSelect);
    GrdTemplates->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt gives this position in viewport coordinates. Mapping it through the
    // grid itself would shift the menu by the size of the header.
    connect(GrdTemplates, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { PopTemplates->popup(GrdTemplates->viewport()->mapToGlobal(Pos)); });

    // Each button runs its action and follows its enabling.
    BtnNew = NewActionButton(this, "BtnNew", ActNew);
    BtnEdit = NewActionButton(this, "BtnEdit", ActEdit);
    BtnDelete = NewActionButton(this, "BtnDelete", ActDelete);
    BtnSelect = NewActionButton(this, "BtnSelect", ActSelect);
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    // Keeps Close from becoming the dialog's default button, which Enter would press.
    BtnClose->setAutoDefault(false);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnNew);
    buttons->addWidget(BtnEdit);
    buttons->addWidget(BtnDelete);
    buttons->addStretch();
    buttons->addWidget(BtnSelect);
    buttons->addWidget(BtnClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Splitter, 1);
    main->addLayout(buttons);

    QryTemplates = new TFBDataset(this);
    QryTemplates->setObjectName(QStringLiteral("QryTemplates"));
    if (DMMain)
        QryTemplates->SetTransaction(&DMMain->Transaction());
    // Sorting by the upper-case name puts "alpha" before "Beta", where plain character codes would
    // put capitals first. The content is left out because the preview reads it row by row.
    QryTemplates->SetSQL(QStringLiteral("select te_id, te_name from rem_templates order by upper(te_name)"));
    // The key column is hidden from the user but must stay in the statement: CurrentID reads it
    // and ActNewExecute locates the new row by it.
    QryTemplates->SetKeyLinks({QStringLiteral("TE_ID")});
    QryTemplates->SetColumnVisible(QStringLiteral("TE_ID"), false);
    // ActNewExecute sets FDataChangeOff while it reloads the list, so rows passed on the way do
    // not each fetch their content.
    connect(QryTemplates, &TFBDataset::Scrolled, this, [this] {
        if (!FDataChangeOff)
            DsTemplatesDataChange();
    });

    InstallGridActionKeys(GrdTemplates, ActNew, ActEdit, ActDelete);
    // The handler is called directly and not through the action, so the enabled state has to be
    // tested here.
    connect(GrdTemplates, &QAbstractItemView::doubleClicked, this, [this] {
        if (ActSelect->isEnabled())
            ActSelectExecute();
    });

    siLang = NewDialogLang(QStringLiteral("FrmTemplates"), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmTemplates::UpdateTexts);
    UpdateTexts();
    DsTemplatesDataChange();
}

TFrmTemplates::~TFrmTemplates() = default;

QString TFrmTemplates::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmTemplates::UpdateTexts()
{
    QryTemplates->SetColumnTitle(QStringLiteral("TE_NAME"), Txt("IDS_12"));
    ActNew->setText(Txt("ActNew"));
    ActEdit->setText(Txt("ActEdit"));
    ActDelete->setText(Txt("ActDelete"));
    ActSelect->setText(Txt("ActSelect"));
}

void TFrmTemplates::SetControls()
{
    RestoreFormPlacement(this);
    QryTemplates->Open();
    // Linked once only; a further call of SetControls keeps the existing link.
    if (!FLink)
        FLink = new TGridLink(GrdTemplates, QryTemplates, false);
    DsTemplatesDataChange();
}

// Returns 0 when there is no current row; ActNewExecute likewise treats keys of 0 or less as no
// template.
int TFrmTemplates::CurrentID() const
{
    return QryTemplates->HasRow() ? QryTemplates->FieldByName(QStringLiteral("TE_ID")).AsInteger() : 0;
}

void TFrmTemplates::DsTemplatesDataChange()
{
    const bool hasRow = QryTemplates->HasRow();
    ActEdit->setEnabled(hasRow);
    ActDelete->setEnabled(hasRow);
    ActSelect->setEnabled(hasRow);
    if (!hasRow) {
        MmoContent->clear();
        return;
    }
    try {
        // Created at the first row shown and then kept, so later rows only set the parameter and
        // execute it again. The Close below ends one result before the next execution.
        if (!FCurContent)
            FCurContent = std::make_unique<TFBStatement>(
                DMMain->Transaction(), QStringLiteral("select te_content from rem_templates where te_id = :teid"));
        FCurContent->ParamByName(QStringLiteral("teid")).SetAsInteger(CurrentID());
        FCurContent->Execute();
        // A template still in the list but already deleted elsewhere gives no row here, and the
        // preview is then empty.
        MmoContent->setPlainText(FCurContent->HasRow() ? FCurContent->Fields(0).AsString() : QString());
        FCurContent->Close();
    } catch (const EFBError &e) {
        // Without this the previous template's content would stay beside the newly selected name.
        MmoContent->clear();
        DMMain->HandleFBException(e);
    }
}

void TFrmTemplates::ActNewExecute()
{
    int id = 0;
    if (TFrmTemplate::Execute(this, dmNew, id, QString(), false) != IDOK || id <= 0)
        return;
    // Until the flag is cleared, Scrolled signals do nothing, and the single call at the end
    // updates actions and preview for the final row. The flag is cleared after the catch block, so
    // a failed refresh does not leave the preview switched off.
    FDataChangeOff = true;
    try {
        // The whole list is read again so that the new template appears at its sorted place;
        // LocateKey then moves to it by the key TFrmTemplate returned.
        QryTemplates->Refresh();
        QryTemplates->LocateKey(id);
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
    FDataChangeOff = false;
    DsTemplatesDataChange();
}

void TFrmTemplates::ActEditExecute()
{
    int id = CurrentID();
    // The previewed content goes along as the text to show if the template can no longer be
    // loaded.
    if (TFrmTemplate::Execute(this, dmEdit, id, MmoContent->toPlainText(), false) != IDOK)
        return;
    try {
        QryTemplates->RefreshCurrentRow();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
    // Called directly because an edit may change only the content, which is not part of the list's
    // dataset.
    DsTemplatesDataChange();
}

void TFrmTemplates::ActDeleteExecute()
{
    if (!QryTemplates->HasRow())
        return;
    const QString name = QryTemplates->FieldByName(QStringLiteral("TE_NAME")).AsString();
    if (MsgBox(Txt("IDS_0") + name + Txt("IDS_2"), MB_ICONQUESTION | MB_YESNO, this) != IDYES)
        return;
    try {
        TFBTransaction tr(DMMain->Connection(), TFBIsolation::Snapshot);
        {
            // The inner block destroys the statement before the transaction is committed.
            TFBStatement st(tr, QStringLiteral("delete from rem_templates where te_id = :teid"));
            st.ParamByName(QStringLiteral("teid")).SetAsInteger(CurrentID());
            st.Execute();
        }
        tr.Commit();
        // Comes after the commit because the list reads through another transaction, which cannot
        // see the deletion before that.
        QryTemplates->RefreshCurrentRow();
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
}

// Both ways here, the action and the double click, require an enabled ActSelect and thus a current
// row, so the key stored is that of a listed template.
void TFrmTemplates::ActSelectExecute()
{
    FSelectID = CurrentID();
    accept();
}

// Accepting and rejecting both hide the window, so the placement that SetControls restores is
// saved either way. A settings error is caught here because exceptions must not pass through Qt's
// event handling, and the inherited handler still runs after the message.
void TFrmTemplates::hideEvent(QHideEvent *Event)
{
    try {
        SaveFormPlacement(this);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    QDialog::hideEvent(Event);
}
