/*
 * Asks for a server and its SYSDBA password before a login to the security database. Execute puts
 * the caller's values into the fields, runs the dialog modally and writes the edited values back
 * after OK; on cancel they stay as they were. accept() refuses an empty server or password and
 * keeps the dialog open with the focus on the empty field. A double click on the password label is
 * caught by the event filter and fills in the default password.
 */
#include "dbkeeper/UntFrmUserDbData.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

TFrmUserDbData::TFrmUserDbData(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmUserDbData"));
    auto *grid = new QGridLayout(this);
    auto *staServer = new QLabel(this);
    staServer->setObjectName(QStringLiteral("StaServer"));
    EdtServer = new QLineEdit(this);
    EdtServer->setObjectName(QStringLiteral("EdtServer"));
    StaPassword = new QLabel(this);
    StaPassword->setObjectName(QStringLiteral("StaPassword"));
    // QLabel has no double-click signal, so the dialog watches the label's events itself.
    StaPassword->installEventFilter(this);
    EdtPassword = new QLineEdit(this);
    EdtPassword->setObjectName(QStringLiteral("EdtPassword"));
    EdtPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(staServer, 0, 0);
    grid->addWidget(EdtServer, 0, 1);
    grid->addWidget(StaPassword, 1, 0);
    grid->addWidget(EdtPassword, 1, 1);
    grid->addLayout(MakeOkCancelRow(this, BtnOK, BtnCancel), 2, 0, 1, 2);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmUserDbData.lang"), DbkeeperLangDisp(), this);
    // The title is longer than the fields need: the window is sized to it.
    FitToTitle(this);
    // A new language brings a title of another length, so the width is fitted again.
    connect(siLang, &TSiLang::LanguageChanged, this, [this] { FitToTitle(this); });
}

bool TFrmUserDbData::Execute(QString &Server, QString &SysdbaPassword, bool FixedServer)
{
    std::unique_ptr<TFrmUserDbData> form(new TFrmUserDbData(nullptr));
    form->EdtServer->setText(Server);
    form->EdtPassword->setText(SysdbaPassword);
    if (FixedServer) {
        EnableWithColor(form->EdtServer, false);
        // With the server field locked, the password is the one thing left to type.
        form->EdtPassword->setFocus();
    }
    if (form->exec() != QDialog::Accepted)
        return false;
    // The server loses surrounding blanks, while the password is taken exactly as typed because
    // blanks could belong to it.
    Server = form->EdtServer->text().trimmed();
    SysdbaPassword = form->EdtPassword->text();
    return true;
}

void TFrmUserDbData::accept()
{
    // Tested trimmed, the same way Execute returns it, so a server of blanks counts as empty.
    if (EdtServer->text().trimmed().isEmpty()) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), MB_ICONWARNING, this);
        EdtServer->setFocus();
        return;
    }
    if (EdtPassword->text().isEmpty()) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_1")), MB_ICONWARNING, this);
        EdtPassword->setFocus();
        return;
    }
    QDialog::accept();
}

void TFrmUserDbData::StaPasswordDblClick()
{
    // Replaces whatever was typed. The text still goes through the checks in accept(), so an empty
    // default is refused on OK.
    EdtPassword->setText(DefaultSysdbaPassword());
}

bool TFrmUserDbData::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == StaPassword && Event->type() == QEvent::MouseButtonDblClick) {
        StaPasswordDblClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}
