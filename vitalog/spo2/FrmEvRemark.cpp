/*
 * Shows one desaturation event in a modal dialog and stores the edited remark. Execute builds the
 * dialog, has SetControls load it and then runs it; OK goes through ReadControls, and the dialog
 * closes as accepted only when the remark was written. FRecord links the two halves: it keeps the
 * remark as loaded, and the write is checked against it, so loading has to come first.
 */
#include "vitalog/spo2/FrmEvRemark.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntRecordGuard.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/spo2/UntSpO2Resources.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFrmEvRemark::TFrmEvRemark(QWidget *Owner, int EvID) : QDialog(Owner), FEV_ID(EvID)
{
    InitVitalogSpO2Resources();
    setObjectName(QStringLiteral("FrmEvRemark"));
    resize(614, 347);
    auto *grid = new QGridLayout;
    // Each pair takes two grid columns, caption and value: Col 2 lands in columns 4 and 5. The
    // dots stay visible when SetControls finds no row to show.
    const auto pair = [this, grid](const char *Name, const char *ValueName, int Row, int Col) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(Name));
        auto *v = new QLabel(QStringLiteral("..."), this);
        v->setObjectName(QLatin1String(ValueName));
        grid->addWidget(l, Row, Col * 2);
        grid->addWidget(v, Row, Col * 2 + 1);
        return v;
    };
    LblStart = pair("Label1", "LblStart", 0, 0);
    LblEnd = pair("Label2", "LblEnd", 0, 1);
    LblDuration = pair("Label4", "LblDuration", 0, 2);
    LblAvg = pair("Label3", "LblAvg", 1, 0);
    LblMin = pair("Label5", "LblMin", 1, 1);
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    auto *label6 = new QLabel(this);
    label6->setObjectName(QStringLiteral("Label6"));
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    label6->setBuddy(MmoRemarks);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnOK, &QPushButton::clicked, this, &TFrmEvRemark::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(bevel);
    main->addWidget(label6);
    main->addWidget(MmoRemarks, 1);
    main->addLayout(buttons);
    siLang = new TSiLang(QStringLiteral(":/vitalog/spo2/lang/FrmEvRemark.lang"), ProgramLangDispatcher(), this);
    MmoRemarks->setFocus();
}

void TFrmEvRemark::SetControls()
{
    // The remark as stored now (the list may be older), compared again when it is written.
    FRecord.SelectSql = QStringLiteral("select remarks from o2events where ev_id = :id");
    FRecord.ID = FEV_ID;
    // Loaded before the query is looked at, so FRecord can be filled even when the figures below
    // are not.
    if (DMMain)
        FRecord.Load(DMMain->Transaction());
    if (!DMMain || !DMMain->QrySpO2Events->Active() || !DMMain->QrySpO2Events->HasRow())
        return;
    // The figures come from the row the query stands on, not from a search for FEV_ID. The caller
    // must pass the event of that row, or figures and remark would belong to different events.
    TFBDataset &q = *DMMain->QrySpO2Events;
    const QString longTime = FormatSettings().LongTimeFormat;
    LblStart->setText(FormatDateTime(longTime, q.FieldByName(QStringLiteral("START_TIME")).AsDateTime()));
    LblEnd->setText(FormatDateTime(longTime, q.FieldByName(QStringLiteral("END_TIME")).AsDateTime()));
    // The field counts seconds while the text function takes days: 45 s becomes about 0.00052.
    LblDuration->setText(O2DurationText(q.FieldByName(QStringLiteral("DURATION")).AsDouble() / 86400.0));
    LblAvg->setText(FormatNumberMask(q.FieldByName(QStringLiteral("EV_AVG")).AsDouble(), QStringLiteral("#0.0"))
                    + QLatin1Char('%'));
    LblMin->setText(q.FieldByName(QStringLiteral("EV_MIN")).AsString() + QLatin1Char('%'));
    // The freshly read remark wins over the one in the list, which serves only when the event's
    // row was not found. A stored NULL gives an empty text.
    MmoRemarks->setPlainText(FRecord.Found ? FRecord.Values.value(0).toString()
                                           : q.FieldByName(QStringLiteral("REM")).AsString());
}

bool TFrmEvRemark::ReadControls()
{
    const QString text = MmoRemarks->toPlainText();
    const int evId = FEV_ID;
    // Holds text by reference, so it may run only while ReadControls is active.
    const auto write = [evId, &text](TFBTransaction &Tr) {
        TFBStatement st(Tr, QStringLiteral("update o2events set remarks = :rem where ev_id = :evid"));
        SetTextOrNullWhenBlank(st.ParamByName(QStringLiteral("rem")), text);
        st.ParamByName(QStringLiteral("evid")).SetAsInteger(evId);
        st.Execute();
        // Zero tells the caller that no event with this number exists any more.
        return st.RowsAffected();
    };
    // Replaces what was typed with the stored remark handed in; WriteLoadedRecord gets it as a
    // callback.
    const auto reload = [this](const QVariantList &Values) { MmoRemarks->setPlainText(Values.value(0).toString()); };
    return WriteLoadedRecord(this, FRecord, write, reload) == TRecordWrite::Written;
}

void TFrmEvRemark::BtnOKClick()
{
    // Written first, closed after: when ReadControls returns false, accept() is not reached and
    // the user can go on editing.
    if (CheckControls() && ReadControls())
        accept();
}

int TFrmEvRemark::Execute(QWidget *Owner, const int &EvID)
{
    TFrmEvRemark f(Owner, EvID);
    // SetControls runs inside PrepareDialog, before the dialog is shown. When that reports
    // failure, the dialog is not opened and the caller gets the same result as after a cancel.
    if (!PrepareDialog([&f] { f.SetControls(); }))
        return IDCANCEL;
    return f.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
