/*
 * Lists the stored osz_profiles rows of one profile and shows its factor above them. Unlike a
 * dialog on shared queries, it creates its own dataset as a child, so opening and closing it
 * doesn't disturb other views. SetControls writes the SQL, the parameters and the column setup,
 * then opens the query and attaches the model; done() closes the query, and the destructor
 * detaches the model.
 */
#include "vitalog/abi/FrmRawData.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

void InitDevicesDialogResources();

int TFrmRawData::Execute(QWidget *Owner, TOszProfile *AProfile)
{
    TFrmRawData form(Owner, AProfile);
    form.SetControls();
    RestoreFormPlacement(&form);
    const int result = form.exec();
    SaveFormPlacement(&form);
    return result;
}

// AProfile must not be null and must outlive the dialog, because SetControls reads it without a
// test and the dialog keeps just the pointer.
TFrmRawData::TFrmRawData(QWidget *Owner, TOszProfile *AProfile) : QDialog(Owner), FProfile(AProfile)
{
    InitDevicesDialogResources();
    setObjectName(QStringLiteral("FrmRawData"));
    resize(460, 520);
    LblFactorCaption = new QLabel(this);
    LblFactorCaption->setObjectName(QStringLiteral("LblFactorCaption"));
    LblFactor = new QLabel(this);
    LblFactor->setObjectName(QStringLiteral("LblFactor"));
    GrdRaw = new TQxcGridTableView(this);
    GrdRaw->setObjectName(QStringLiteral("GrdRaw"));
    // The dataset joins the default transaction when there is one; otherwise it is created without
    // a transaction.
    QryRaw = DeviceDefaultTransaction() ? new TFBDataset(*DeviceDefaultTransaction(), this) : new TFBDataset(this);
    QryRaw->setObjectName(QStringLiteral("QryRaw"));
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->addWidget(LblFactorCaption);
    top->addWidget(LblFactor);
    top->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(GrdRaw, 1);
    main->addLayout(bottom);
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/FrmRawData.lang"), ProgramLangDispatcher(), this);
}

TFrmRawData::~TFrmRawData()
{
    // The grid drops its model first, so it no longer refers to it while the child objects, the
    // dataset among them, are deleted.
    GrdRaw->setModel(nullptr);
}

void TFrmRawData::SetControls()
{
    // Padded on the left to at least five characters, so a four-character number gets one leading
    // space.
    LblFactor->setText(FloatToStrLocale(FProfile->OszFactor(), 3, true).rightJustified(5));
    // Rows are selected by measure and position together, since one measure can hold rows for
    // several positions; pr_id gives them a fixed order and is also the key set below.
    QryRaw->SetSQL(QStringLiteral("select * from osz_profiles where (me_id = :meid) and (pos = :pos) order by pr_id"));
    QryRaw->SetKeyLinks({QStringLiteral("PR_ID")});
    QryRaw->ParamByName(QStringLiteral("meid")).SetAsInteger(FProfile->ME_ID);
    QryRaw->ParamByName(QStringLiteral("pos")).SetAsString(PositionCode(FProfile->Pos));
    // The select fetches every column, so the internal ones are hidden by name here; a column
    // added to the table would show up unless it is listed too.
    for (const char *hidden : {"PR_ID", "ME_ID", "PRID_MIGRATED"})
        QryRaw->SetColumnVisible(QLatin1String(hidden), false);
    // Pairs of column name and text id. The titles are looked up when SetControls runs, so a later
    // language change doesn't reach them.
    const std::pair<const char *, const char *> titles[] = {
        {"POS", "IDS_3"}, {"PL", "IDS_5"}, {"PT", "IDS_7"}, {"PR", "IDS_9"}};
    for (const auto &t : titles)
        QryRaw->SetColumnTitle(QLatin1String(t.first), siLang->GetTextOrDefault(QLatin1String(t.second)));
    QryRaw->Open();
    GrdRaw->setModel(new TFBTableModel(QryRaw, GrdRaw));
}

void TFrmRawData::done(int Result)
{
    QryRaw->Close();
    QDialog::done(Result);
}
