/*
 * Lets the user pick one patient from a copy of the data module's patient list and returns the
 * chosen key. Execute builds the dialog, has SetControls fill it, and reads the key only after OK.
 * The current row of QryPa is the choice itself: its Scrolled signal sets the OK button, and
 * CheckControls and ReadControls look at that row, not at the grid.
 */
#include "vitalog/core/FrmSelectPatient.h"

#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int TFrmSelectPatient::Execute(QWidget *Owner, int &PaID)
{
    TFrmSelectPatient form(Owner);
    form.FPaID = PaID;
    int result = IDCANCEL;
    try {
        form.SetControls();
        if (form.exec() == QDialog::Accepted) {
            // ReadControls comes before PaID is assigned, so a database error here still leaves
            // the caller's value as it was.
            form.ReadControls();
            PaID = form.FPaID;
            result = IDOK;
        }
    } catch (const EFBError &e) {
        // The list could not be read: reported, nothing chosen.
        DMMain->HandleFBException(e);
        result = IDCANCEL;
    }
    form.QryPa->Close();
    return result;
}

TFrmSelectPatient::TFrmSelectPatient(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmSelectPatient"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(640, 420);

    LblNote = new QLabel(this);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    LblNote->setWordWrap(true);
    GrdPatients = new TQxcGridTableView(this);
    GrdPatients->setObjectName(QStringLiteral("GrdPatients"));
    auto *main = new QVBoxLayout(this);
    main->addWidget(LblNote);
    main->addWidget(GrdPatients, 1);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);

    QryPa = new TFBDataset(this);
    QryPa->setObjectName(QStringLiteral("QryPa"));
    if (DMMain)
        QryPa->SetTransaction(&DMMain->Transaction());
    connect(QryPa, &TFBDataset::Scrolled, this, &TFrmSelectPatient::SrcPADataChange);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmSelectPatient::BtnOKClick);
    connect(GrdPatients, &QAbstractItemView::doubleClicked, this, &TFrmSelectPatient::BtnOKClick);

    siLang = NewDialogLang(QStringLiteral("FrmSelectPatient"), this);
    SrcPADataChange();
}

QString TFrmSelectPatient::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

// The statement, keys and ordering are set before Open. The columns can be walked only afterwards,
// since their names come from the opened result.
void TFrmSelectPatient::CopyPatientsQuery()
{
    const TFBDataset &src = *DMMain->QryPatients;
    QryPa->SetSQL(src.SQL());
    QryPa->SetKeyLinks(src.KeyLinks());
    QryPa->SetOrderingItems(src.OrderingItems());
    QryPa->SetOrderingLinks(src.OrderingLinks());
    QryPa->SetOrderingItemNo(src.OrderingItemNo());
    QryPa->Open();
    // Column attributes by name: the columns are those of the same statement.
    for (int c = 0; c < QryPa->FieldCount(); ++c) {
        const QString name = QryPa->FieldName(c);
        QryPa->SetColumnTitle(name, src.ColumnTitle(name));
        QryPa->SetColumnDisplayFormat(name, src.ColumnDisplayFormat(name));
        QryPa->SetColumnAlignment(name, src.ColumnAlignment(name));
        QryPa->SetColumnWidth(name, src.ColumnWidth(name));
        QryPa->SetColumnVisible(name, src.ColumnVisible(name));
    }
    QryPa->SetColumnAttributes(src.ColumnAttributes());
    QryPa->SetFieldsIndex(src.FieldsIndex());
}

void TFrmSelectPatient::SetControls()
{
    CopyPatientsQuery();
    if (!FLink) {
        FLink = new TGridLink(GrdPatients, QryPa);
        // The grid's cursor on the first row when it takes the focus is no choice: OK stays
        // off until the user picks a row.
        FLink->SetFollowChosenOnly(true);
    }
    // If the list does not hold FPaID, the row index becomes -1. Otherwise a row left current by
    // Open could pass for the user's choice and enable OK.
    if (!QryPa->LocateKey(FPaID)) {
        QryPa->SetRowIndex(-1);
        // The message belongs to the parent window because this dialog is not on screen yet.
        MsgBox2(Txt("IDS_0"), Txt("IDS_6"), QString(), MB_ICONWARNING, parentWidget());
    }
    SrcPADataChange();
}

void TFrmSelectPatient::SrcPADataChange()
{
    BtnOK->setEnabled(QryPa->HasRow());
}

// Tests the row again although the button is disabled without one: a double click in the grid
// reaches BtnOKClick without going through the button.
bool TFrmSelectPatient::CheckControls()
{
    if (!QryPa->HasRow()) {
        MsgBox2(Txt("IDS_0"), Txt("IDS_1"), QString(), MB_ICONWARNING, this);
        return false;
    }
    return true;
}

// Needs a current row, which CheckControls has established before the dialog was accepted.
void TFrmSelectPatient::ReadControls()
{
    FPaID = QryPa->FieldByName(QStringLiteral("PA_ID")).AsInteger();
}

void TFrmSelectPatient::BtnOKClick()
{
    if (CheckControls())
        accept();
}
