/*
 * Shows the results of two data module queries side by side for the current measure. The queries
 * are shared objects that the dialog merely borrows: SetControls sets their parameters, opens them
 * and puts a table model on each grid, done() closes them again, and the destructor takes the
 * models off the grids. SetControls has to run after construction, because it needs the grids and
 * the loaded language texts.
 */
#include "vitalog/abi/FrmPWVRawData.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Defined in FrmZoom.cpp and declared at global scope, where Q_INIT_RESOURCE has to be used.
void InitDevicesDialogResources();

int TFrmPWVRawData::Execute(QWidget *Owner)
{
    TFrmPWVRawData form(Owner);
    form.SetControls();
    return form.exec();
}

TFrmPWVRawData::TFrmPWVRawData(QWidget *Owner) : QDialog(Owner)
{
    // Has to come before TSiLang is created below, which reads its texts from the resource
    // registered here.
    InitDevicesDialogResources();
    setObjectName(QStringLiteral("FrmPWVRawData"));
    resize(560, 480);
    LblLeft = new QLabel(this);
    LblLeft->setObjectName(QStringLiteral("LblLeft"));
    LblRight = new QLabel(this);
    LblRight->setObjectName(QStringLiteral("LblRight"));
    GrdLeft = new TQxcGridTableView(this);
    GrdLeft->setObjectName(QStringLiteral("GrdLeft"));
    GrdRight = new TQxcGridTableView(this);
    GrdRight->setObjectName(QStringLiteral("GrdRight"));
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *g = new QGridLayout(this);
    g->addWidget(LblLeft, 0, 0);
    g->addWidget(LblRight, 0, 1);
    g->addWidget(GrdLeft, 1, 0);
    g->addWidget(GrdRight, 1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    g->addLayout(bottom, 2, 0, 1, 2);
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FrmPWVRawData.lang"), ProgramLangDispatcher(), this);
}

TFrmPWVRawData::~TFrmPWVRawData()
{
    // The models read from queries that outlive this dialog, so the grids let go of them before
    // the child widgets are destroyed.
    GrdLeft->setModel(nullptr);
    GrdRight->setModel(nullptr);
}

void TFrmPWVRawData::SetControls()
{
    if (!DMMain)
        return;
    TFBDataset *measures = DMMain->QryMeasures;
    // Without a current measure the id is 0 and the date is 0; the caption is still built and both
    // queries still open with that id.
    const int meId = measures->HasRow() ? measures->FieldByName(QStringLiteral("ME_ID")).AsInteger() : 0;
    const TDateTime datePre = measures->HasRow() ? measures->FieldByName(QStringLiteral("DATE_PRE")).AsDateTime() : 0;
    setWindowTitle(siLang->GetTextOrDefault(QStringLiteral("IDS_0")) +
                   FormatDateTime(FormatSettings().ShortDateFormat, datePre) + QStringLiteral(" - ") +
                   FormatDateTime(FormatSettings().ShortTimeFormat, datePre));
    for (auto [q, pos, grid] : {std::tuple{DMMain->QryPWVRawDataR, "AR", GrdRight},
                                std::tuple{DMMain->QryPWVRawDataL, "AL", GrdLeft}}) {
        // Both parameters have to be set before Open(), which runs the query with them. The tuple
        // keeps query, position code and grid together, so "AR" can't end up in the left grid.
        q->ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
        q->ParamByName(QStringLiteral("pos")).SetAsString(QLatin1String(pos));
        q->Open();
        grid->setModel(new TFBTableModel(q, grid));
    }
}

void TFrmPWVRawData::done(int Result)
{
    // Qt routes the close button, Escape and the window's own close through done(), so closing the
    // queries here covers them all. The test matches SetControls, which opens nothing without a
    // data module.
    if (DMMain) {
        DMMain->QryPWVRawDataR->Close();
        DMMain->QryPWVRawDataL->Close();
    }
    QDialog::done(Result);
}
