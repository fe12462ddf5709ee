/*
 * Runs an SQL script in a modal dialog on a transaction created for that dialog alone. The static
 * Execute overloads end in one that builds the form, passes the script to Setup, blocks in exec()
 * and then asks Succeeded(). Setup only stores the wish for an immediate run: showEvent posts an
 * event to the form, and event() starts the script when that event arrives. Esc, the exit action
 * and the close after an immediate run all pass through closeEvent, where the frame decides
 * whether the window may go.
 */
#include "dbkeeper/QvuFrmSqlScriptExec.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/QvuFraSqlScriptExec.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace {
constexpr int WmFirstActivation = QEvent::User + 1;
}

TFrmSqlScriptExec::TFrmSqlScriptExec(TDbClass Db, TFBConnection *Connection, QWidget *Owner)
    : QDialog(Owner), FDb(Db)
{
    setObjectName(QStringLiteral("FrmSqlScriptExec"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(760, 560);
    FTrans = Db->CreateTransaction(Connection, tiRepeatableRead, false);
    auto *layout = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    PnlWarning = MakeWarningPanel(this);
    layout->addWidget(PnlWarning);
    FraScript = new TFraSqlScriptExec(this);
    layout->addWidget(FraScript, 1);

    // The menus start without a title. Their object name is both what the texts lambda finds them
    // by and the key of their translation, so a menu added here must also be listed there or it
    // stays blank.
    auto addMenu = [&](const char *Name, std::initializer_list<QAction *> Actions) {
        QMenu *m = menu->addMenu(QString());
        m->setObjectName(QString::fromLatin1(Name));
        for (QAction *a : Actions)
            m->addAction(a);
        return m;
    };
    auto *actExit = new QAction(this);
    actExit->setObjectName(QStringLiteral("MnuExit"));
    connect(actExit, &QAction::triggered, this, &QDialog::close);
    addMenu("MnuFile", {FraScript->ActOpen, actExit});
    addMenu("MnuEdit", {FraScript->ActPaste});
    addMenu("MnuScript", {FraScript->ActExecute});
    addMenu("MnuTransaction", {FraScript->ActCommit, FraScript->ActRollback});
    addMenu("MnuResult", {FraScript->ActCopyResult, FraScript->ActSaveResult});

    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmSqlScriptExec.lang"), DbkeeperLangDisp(), this);
    auto texts = [this, menu] {
        const char *menus[] = {"MnuFile", "MnuEdit", "MnuScript", "MnuTransaction", "MnuResult"};
        for (const char *m : menus) {
            if (auto *menuItem = menu->findChild<QMenu *>(QString::fromLatin1(m)))
                menuItem->setTitle(siLang->GetTextOrDefault(QString::fromLatin1(m)));
        }
        setWindowTitle(siLang->GetTextOrDefault(QStringLiteral("StrCaption")) + QStringLiteral(" [") +
                       FDb->DatabaseName(FTrans ? &FTrans->Connection() : nullptr) + QLatin1Char(']'));
    };
    // Connecting does not call the lambda, so the first texts are set by hand.
    texts();
    connect(siLang, &TSiLang::LanguageChanged, this, texts);
    FraScript->InitializeFrame(Db, FTrans);
}

TFrmSqlScriptExec::~TFrmSqlScriptExec()
{
    delete FraScript; // before the transaction it works on
    FraScript = nullptr;
    FDb->TransFree(FTrans); // an open transaction is rolled back
}

void TFrmSqlScriptExec::Setup(const QStringList &Script, bool ShowWarning, bool ImmediateExecute)
{
    PnlWarning->setVisible(ShowWarning);
    if (!Script.isEmpty())
        FraScript->MmoScript->setPlainText(Script.join(QLatin1Char('\n')));
    // Only remembered here; event() reads it after the first show.
    FImmediateExecute = ImmediateExecute;
}

bool TFrmSqlScriptExec::Succeeded() const
{
    return FraScript->LastResult() == srOK;
}

bool TFrmSqlScriptExec::Execute(TDbClass Db, TFBConnection *Connection, const QStringList &Script, bool ShowWarning,
                                bool ImmediateExecute)
{
    std::unique_ptr<TFrmSqlScriptExec> form(new TFrmSqlScriptExec(Db, Connection));
    form->Setup(Script, ShowWarning, ImmediateExecute);
    // The result is read while the form still exists, as its destructor deletes the frame that
    // holds it.
    form->exec();
    return form->Succeeded();
}

bool TFrmSqlScriptExec::Execute(TDbClass Db, TFBConnection *Connection, bool ShowWarning)
{
    return Execute(Db, Connection, QStringList(), ShowWarning, false);
}

bool TFrmSqlScriptExec::Execute(TDbClass Db, TFBConnection *Connection, const QString &ScriptFilename, bool ShowWarning,
                                bool ImmediateExecute)
{
    QStringList lines;
    LoadStringsFromFile(lines, ScriptFilename);
    return Execute(Db, Connection, lines, ShowWarning, ImmediateExecute);
}

void TFrmSqlScriptExec::showEvent(QShowEvent *Event)
{
    RestoreFormPlacement(this);
    FraScript->MmoScript->setFocus();
    QDialog::showEvent(Event);
    // The posted event is handled after this handler has returned, so the script does not hold up
    // the showing. The flag keeps a second show from running it again.
    if (!FHadFirstRun) {
        FHadFirstRun = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WmFirstActivation)));
    }
}

bool TFrmSqlScriptExec::event(QEvent *Event)
{
    if (Event->type() == QEvent::Type(WmFirstActivation)) {
        if (FImmediateExecute) {
            FraScript->ExecuteScript();
            // After any other outcome the window stays open with the script and its result.
            if (FraScript->ScriptStatus() == ssDone && FraScript->LastResult() == srOK)
                close();
        }
        return true;
    }
    return QDialog::event(Event);
}

void TFrmSqlScriptExec::hideEvent(QHideEvent *Event)
{
    // Qt does not support exceptions leaving an event handler, so a placement that can't be saved
    // ends in a warning and the hiding goes on.
    try {
        SaveFormPlacement(this);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    QDialog::hideEvent(Event);
}

void TFrmSqlScriptExec::closeEvent(QCloseEvent *Event)
{
    if (FraScript->MayClose()) {
        Event->accept();
        // Ends exec(). QDialog's own closeEvent is not called, because it would go to reject(),
        // which here leads back to close(). Accepted says nothing about the script; Execute takes
        // that from Succeeded().
        done(QDialog::Accepted);
    } else {
        Event->ignore();
    }
}

void TFrmSqlScriptExec::reject()
{
    close(); // Esc: the same question as any closing
}
