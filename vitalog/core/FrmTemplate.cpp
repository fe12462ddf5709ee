/*
 * Creates or edits one remark template in a modal dialog. OK runs CheckControls, then
 * ReadControls, and only then accept, so Execute can take an accepted dialog as proof that the
 * template is stored. The two modes part in ReadControls: a new template is inserted in a
 * transaction of its own, while an edit goes through WriteLoadedRecord together with the record
 * that SetControls loaded. FTE_ID carries the key in both modes.
 */
#include "vitalog/core/FrmTemplate.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The width of rem_templates.te_name.
constexpr int TemplateNameLength = 100;

} // namespace

int TFrmTemplate::Execute(QWidget *Owner, TDialogMode DialogMode, int &TeID, const QString &Remarks, bool lShowMsg)
{
    TFrmTemplate form(Owner, DialogMode, TeID, Remarks, lShowMsg);
    // SetControls reads the database in dmEdit, so it runs under PrepareDialog; if that reports
    // failure, the dialog is not shown and TeID stays unchanged.
    if (!PrepareDialog([&form] { form.SetControls(); }))
        return IDCANCEL;
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    TeID = form.FTE_ID;
    return IDOK;
}

TFrmTemplate::TFrmTemplate(QWidget *Owner, TDialogMode DialogMode, int TeID, const QString &Remarks, bool lShowMsg)
    : QDialog(Owner), FDialogMode(DialogMode), FTE_ID(TeID), FRemarks(Remarks), FShowMsg(lShowMsg)
{
    setObjectName(QStringLiteral("FrmTemplate"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(460, 320);

    LblTemplateName = new QLabel(this);
    LblTemplateName->setObjectName(QStringLiteral("LblTemplateName"));
    EdtTemplateName = new QLineEdit(this);
    EdtTemplateName->setObjectName(QStringLiteral("EdtTemplateName"));
    // The limit also cuts pasted text and text set by code, so the field cannot hold more
    // characters than the column takes.
    EdtTemplateName->setMaxLength(TemplateNameLength);
    LblTemplateName->setBuddy(EdtTemplateName);
    LblContents = new QLabel(this);
    LblContents->setObjectName(QStringLiteral("LblContents"));
    MmoRemarks = new QPlainTextEdit(this);
    MmoRemarks->setObjectName(QStringLiteral("MmoRemarks"));
    MmoRemarks->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LblContents->setBuddy(MmoRemarks);
    auto *grid = new QGridLayout;
    grid->addWidget(LblTemplateName, 0, 0);
    grid->addWidget(EdtTemplateName, 0, 1);
    grid->addWidget(LblContents, 1, 0, Qt::AlignTop);
    grid->addWidget(MmoRemarks, 1, 1);
    grid->setRowStretch(1, 1);
    auto *main = new QVBoxLayout(this);
    main->addLayout(grid, 1);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmTemplate::BtnOKClick);

    siLang = NewDialogLang(QStringLiteral("FrmTemplate"), this);
    // The title depends on the mode, so UpdateTexts has to choose it again after each change of
    // language.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmTemplate::UpdateTexts);
    UpdateTexts();
}

QString TFrmTemplate::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmTemplate::UpdateTexts()
{
    setWindowTitle(Txt(FDialogMode == dmEdit ? "IDS_5" : "IDS_6"));
}

void TFrmTemplate::SetControls()
{
    UpdateTexts();
    EdtTemplateName->clear();
    // Set before the load, which replaces it when the row is found. If the row is gone, this text
    // stays while the name is empty, so CheckControls will ask for a name.
    MmoRemarks->setPlainText(FRemarks);
    if (FDialogMode == dmEdit) {
        // The column order matters: value 0 is the name and value 1 the content, both here and in
        // the reload function of ReadControls.
        FRecord.SelectSql = QStringLiteral("select te_name, te_content from rem_templates where te_id = :id");
        FRecord.ID = FTE_ID;
        if (FRecord.Load(DMMain->Transaction())) {
            EdtTemplateName->setText(FRecord.Values.value(0).toString());
            MmoRemarks->setPlainText(FRecord.Values.value(1).toString());
        }
    }
}

// Only the name is required; the content may be empty.
bool TFrmTemplate::CheckControls()
{
    if (EdtTemplateName->text().isEmpty()) {
        EdtTemplateName->setFocus();
        MsgBox(Txt("IDS_0"), MB_ICONWARNING);
        return false;
    }
    return true;
}

bool TFrmTemplate::ReadControls()
{
    // Shared by the update and the insert, so both statements must use these three parameter
    // names. The returned row count matters to the update, where 0 means that no template has this
    // key any more.
    const auto setValues = [this](TFBStatement &St, int ID) {
        St.ParamByName(QStringLiteral("teid")).SetAsInteger(ID);
        St.ParamByName(QStringLiteral("tename")).SetAsString(EdtTemplateName->text());
        St.ParamByName(QStringLiteral("tecontent")).SetAsString(MmoRemarks->toPlainText());
        St.Execute();
        return St.RowsAffected();
    };
    if (FDialogMode == dmEdit) {
        const auto write = [&](TFBTransaction &Tr) {
            TFBStatement st(Tr, QStringLiteral("update rem_templates set   te_name = :tename,   te_content = :tecontent "
                                               "where te_id = :teid"));
            return setValues(st, FTE_ID);
        };
        const auto reload = [this](const QVariantList &Values) {
            EdtTemplateName->setText(Values.value(0).toString());
            MmoRemarks->setPlainText(Values.value(1).toString());
        };
        // Any outcome other than Written makes this false, and the dialog stays open.
        return WriteLoadedRecord(this, FRecord, write, reload) == TRecordWrite::Written;
    }
    TDMMain &dm = *DMMain;
    try {
        // The insert does not use the data module's shared transaction, so a rollback here undoes
        // nothing else.
        TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
        // The key is drawn first, so it is known without reading the row back. Firebird generators
        // are not rolled back: if the insert with 42 fails, the next try gets a higher number,
        // which leaves a gap but no duplicate.
        const int id = int(dm.Connection().GenId(QStringLiteral("gen_te_id")));
        TFBStatement st(tr, QStringLiteral("insert into rem_templates (te_id, te_name, te_content) values "
                                           "(:teid, :tename, :tecontent)"));
        setValues(st, id);
        tr.Commit();
        // Assigned only after the commit, so a failed insert leaves no key of a row that does not
        // exist.
        FTE_ID = id;
        return true;
    } catch (const EFBError &e) {
        // The transaction has been rolled back by its destructor.
        dm.HandleFBException(e);
        return false;
    }
}

void TFrmTemplate::BtnOKClick()
{
    // The test stops at the first failure, so nothing is written while the name is empty.
    if (!CheckControls() || !ReadControls())
        return;
    if (FShowMsg)
        MsgBox(Txt("IDS_3") + EdtTemplateName->text() + Txt("IDS_4"), MB_ICONINFORMATION);
    accept();
}
