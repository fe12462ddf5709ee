/*
 * Hosts the SQL editor frame in a window of its own and ties the frame's life to the window's
 * events. ExecuteNonModal initializes the frame and shows the window, the first show event shows
 * the frame, closing hides it, and the destructor finalizes it.
 */
#include "dbkeeper/QvuFrmSqlEditor.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/QvuFraSqlEditor.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFrmSqlEditor::TFrmSqlEditor(QWidget *Owner) : QWidget(Owner, Qt::Window)
{
    setObjectName(QStringLiteral("FrmSqlEditor"));
    // Closing deletes the form, so a pointer returned by ExecuteNonModal is invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 640);
    auto *layout = new QVBoxLayout(this);
    PnlWarning = MakeWarningPanel(this);
    layout->addWidget(PnlWarning);
    FraSqlEditor = new TFraSqlEditor(this);
    layout->addWidget(FraSqlEditor, 1);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmSqlEditor.lang"), DbkeeperLangDisp(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmSqlEditor::UpdateTexts);
    UpdateTexts();
}

TFrmSqlEditor::~TFrmSqlEditor()
{
    // The child frame still exists here, as QWidget deletes children after this body has run.
    FraSqlEditor->FinalizeFrame();
}

void TFrmSqlEditor::UpdateTexts()
{
    QString caption = siLang->GetTextOrDefault(QStringLiteral("StrCaption"));
    if (!FDatabaseName.isEmpty())
        caption += QStringLiteral(" [") + FDatabaseName + QLatin1Char(']');
    setWindowTitle(caption);
}

TFrmSqlEditor *TFrmSqlEditor::ExecuteNonModal(TDbClass Db, TFBConnection *Connection, bool ShowWarning)
{
    auto *form = new TFrmSqlEditor(nullptr);
    try {
        form->FDatabaseName = Db->DatabaseName(Connection ? Connection : Db->DefaultConnection());
        form->UpdateTexts();
        form->FraSqlEditor->Initialize(Db, Connection);
        form->FraSqlEditor->InitializeFrame();
    } catch (...) {
        // The destructor runs FinalizeFrame even if Initialize failed or was never reached, so
        // that call has to cope with a half-prepared frame.
        delete form;
        throw;
    }
    form->PnlWarning->setVisible(ShowWarning);
    form->show();
    return form;
}

void TFrmSqlEditor::showEvent(QShowEvent *Event)
{
    // Qt sends show events repeatedly, for instance after minimizing, but placement and frame are
    // set up once.
    if (!FFrameShown) {
        FFrameShown = true;
        RestoreFormPlacement(this);
        FraSqlEditor->ShowFrame();
        FraSqlEditor->MmoSql->setFocus();
    }
    QWidget::showEvent(Event);
}

void TFrmSqlEditor::closeEvent(QCloseEvent *Event)
{
    // The frame can refuse, and ignoring the event then keeps the window open.
    if (!FraSqlEditor->CanHide()) {
        Event->ignore();
        return;
    }
    try {
        SaveFormPlacement(this);
        FraSqlEditor->HideFrame();
    } catch (const EQvuError &e) {
        // The window closes anyway; what could not be stored is reported.
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    Event->accept();
}
