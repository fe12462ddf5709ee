/*
 * Edits one remark, held either in a period row or in a measurement row depending on the mode.
 * SetControls loads the row into FRecord, and BtnOKClick writes the memo's text through
 * WriteLoadedRecord, which compares against that loaded state; loading therefore has to come
 * first. Templates only exchange text with the memo, so nothing reaches the remark before OK. The
 * window placement is restored on loading and showing and saved on hiding and after exec.
 */
#include "vitalog/core/FrmMeasRemarks.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmTemplate.h"
#include "vitalog/core/FrmTemplates.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

int TFrmMeasRemarks::Execute(QWidget *Owner, int ID, QString &Remarks, TRemarksMode RemMode)
{
    TFrmMeasRemarks form(Owner, ID, RemMode);
    // When preparing fails, the dialog is not shown and the caller's text stays as it was.
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    const bool ok = form.exec() == QDialog::Accepted;
    // Runs for OK and Cancel alike, as the placement does not depend on the answer.
    form.SavePlacement();
    if (!ok)
        return IDCANCEL;
    // OK has already stored the text by now. A text of blanks only comes back as typed, although
    // the row holds NULL.
    Remarks = form.MmoRemarks->toPlainText();
    return IDOK;
}

TFrmMeasRemarks::TFrmMeasRemarks(QWidget *Owner, int ID, TRemarksMode RemMode) : QDialog(Owner), FMode(RemMode), FID(ID)
{
    setObjectName(QStringLiteral("FrmMeasRemarks"));
    setModal(true);
    setSizeGripEnabled(true);
    setMinimumWidth(500);
    resize(560, 320);

    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto button = [this](const char *Name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        // Off for all four buttons, so none becomes the dialog's default.
        b->setAutoDefault(false);
        return b;
    };
    BtnOK = button("BtnOK");
    BtnCancel = button("BtnCancel");
    BtnSaveTemplate = button("BtnSaveTemplate");
    BtnTemplates = button("BtnTemplates");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnSaveTemplate);
    buttons->addWidget(BtnTemplates);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    // The stretch gives the memo the added height when the window is enlarged.
    main->addWidget(MmoRemarks, 1);
    main->addLayout(buttons);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmMeasRemarks::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSaveTemplate, &QPushButton::clicked, this, &TFrmMeasRemarks::BtnSaveTemplateClick);
    connect(BtnTemplates, &QPushButton::clicked, this, &TFrmMeasRemarks::BtnTemplatesClick);

    siLang = NewDialogLang(QStringLiteral("FrmMeasRemarks"), this);
}

void TFrmMeasRemarks::SetControls()
{
    RestoreFormPlacement(this);
    // The mode selects table and key together; the update in BtnOKClick has to make the same
    // choice, or it would write to another row than the one loaded.
    FRecord.SelectSql = FMode == rm2430 ? QStringLiteral("select remarks from periods where pe_id = :id")
                                        : QStringLiteral("select remarks from measures where me_id = :id");
    FRecord.ID = FID;
    FRecord.Load(DMMain->Transaction());
    // A NULL remark becomes an empty string. FRemarks keeps this loaded text and does not follow
    // later edits.
    FRemarks = FRecord.Values.value(0).toString();
    MmoRemarks->setPlainText(FRemarks);
}

void TFrmMeasRemarks::BtnOKClick()
{
    const QString text = MmoRemarks->toPlainText();
    // Runs in the transaction it is given. The number of rows affected goes back to the guard; 0
    // means that no row has this ID any more.
    const auto write = [this, &text](TFBTransaction &Tr) {
        TFBStatement st(Tr, FMode == rm2430 ? QStringLiteral("update periods set remarks = :remarks where pe_id = :id")
                                            : QStringLiteral("update measures set remarks = :remarks where me_id = :id"));
        SetTextOrNullWhenBlank(st.ParamByName(QStringLiteral("remarks")), text);
        st.ParamByName(QStringLiteral("id")).SetAsInteger(FID);
        st.Execute();
        return st.RowsAffected();
    };
    // Puts the remark from the values it is given into the memo in place of the edited text.
    const auto reload = [this](const QVariantList &Values) { MmoRemarks->setPlainText(Values.value(0).toString()); };
    // Any other result leaves the dialog open, so the user can go on from the memo.
    if (WriteLoadedRecord(this, FRecord, write, reload) == TRecordWrite::Written)
        accept();
}

void TFrmMeasRemarks::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    RestoreFormPlacement(this);
    // Posted rather than handled at once, so event() gets it only after this show event has
    // returned.
    PostWindowMessage(this, WM_MEAS_REMARKS_AFTER_SHOW);
}

bool TFrmMeasRemarks::event(QEvent *Event)
{
    if (WindowMessage(Event, WM_MEAS_REMARKS_AFTER_SHOW)) {
        // Lets the outstanding events run first, then paints the memo without waiting for the next
        // paint event.
        QCoreApplication::processEvents();
        MmoRemarks->repaint();
        return true;
    }
    return QDialog::event(Event);
}

void TFrmMeasRemarks::SavePlacement()
{
    // Errors are caught here because hideEvent calls this too, and an exception must not pass
    // through Qt's event handling.
    try {
        SaveFormPlacement(this);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
}

void TFrmMeasRemarks::hideEvent(QHideEvent *Event)
{
    // The dialog hides before exec returns, so this save comes ahead of the one in Execute.
    SavePlacement();
    QDialog::hideEvent(Event);
}

void TFrmMeasRemarks::BtnSaveTemplateClick()
{
    // The call needs a variable for the ID; its value is not used afterwards.
    int id = 0;
    TFrmTemplate::Execute(this, dmNew, id, MmoRemarks->toPlainText(), true);
}

void TFrmMeasRemarks::BtnTemplatesClick()
{
    int id = 0;
    // Without a chosen template the memo keeps its text.
    if (TFrmTemplates::Execute(this, id) != IDOK || id <= 0)
        return;
    try {
        TFBStatement st(DMMain->Transaction(), QStringLiteral("select te_content from rem_templates where te_id = :teid"));
        st.ParamByName(QStringLiteral("teid")).SetAsInteger(id);
        st.Execute();
        // Replaces the whole text and clears the undo history. It is the last step, so a database
        // error before it leaves the memo unchanged.
        MmoRemarks->setPlainText(st.HasRow() ? st.Fields(0).AsString() : QString());
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
    }
}
