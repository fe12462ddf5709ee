/*
 * Asks for the old SYSDBA password and a new one typed twice, and hands both back as plain
 * strings. Execute builds the dialog, runs it modally and reads the fields after OK; accept()
 * stands in between and keeps the dialog open until the new password passes the character test and
 * both entries agree. The old password is not checked here, so the caller has to compare it.
 * FShown holds whether the three fields are readable, and the echo mode and the button text both
 * follow it.
 */
#include "dbkeeper/UntFrmSysdbaPassword.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

TFrmSysdbaPassword::TFrmSysdbaPassword(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmSysdbaPassword"));
    auto *grid = new QGridLayout(this);
    for (const char *note : {"LblNote1", "LblNote2"}) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(note));
        label->setStyleSheet(QStringLiteral("color: red;"));
        grid->addWidget(label, grid->rowCount(), 0, 1, 2);
    }
    auto addEdit = [&](const char *Label, const char *Name) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(Label));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(Name));
        edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        // The row number is taken once, before anything is added: adding the label raises
        // rowCount(), and a second call would put the edit one row below its label.
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    EdtOldPassword = addEdit("StaOldPassword", "EdtOldPassword");
    EdtPassword = addEdit("StaPassword", "EdtPassword");
    EdtPasswordTwo = addEdit("StaPasswordTwo", "EdtPasswordTwo");
    // Both new fields get the same limit, so an overlong entry is cut at 50 characters in each and
    // the comparison in accept() still matches.
    EdtPassword->setMaxLength(50);
    EdtPasswordTwo->setMaxLength(50);
    BtnShowPassword = new QPushButton(this);
    BtnShowPassword->setObjectName(QStringLiteral("BtnShowPassword"));
    QHBoxLayout *buttons = MakeOkCancelRow(this, BtnOK, BtnCancel);
    buttons->insertWidget(0, BtnShowPassword);
    grid->addLayout(buttons, grid->rowCount(), 0, 1, 2);
    connect(BtnShowPassword, &QPushButton::clicked, this, &TFrmSysdbaPassword::BtnShowPasswordClick);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmSysdbaPassword.lang"), DbkeeperLangDisp(), this);
    // The button text depends on FShown as well as on the language, so it is chosen again after a
    // language change. The direct call below sets the first text and needs siLang to exist.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmSysdbaPassword::UpdateShowButton);
    UpdateShowButton();
}

bool TFrmSysdbaPassword::Execute(QString &OldPassword, QString &NewPassword)
{
    // Cleared before the dialog runs, so a cancel leaves both strings empty whatever the caller
    // passed in.
    OldPassword.clear();
    NewPassword.clear();
    std::unique_ptr<TFrmSysdbaPassword> form(new TFrmSysdbaPassword(nullptr));
    if (form->exec() != QDialog::Accepted)
        return false;
    OldPassword = form->EdtOldPassword->text();
    NewPassword = form->EdtPassword->text();
    return true;
}

void TFrmSysdbaPassword::UpdateShowButton()
{
    BtnShowPassword->setText(siLang->GetTextOrDefault(FShown ? QStringLiteral("IDS_4") : QStringLiteral("IDS_3")));
}

void TFrmSysdbaPassword::BtnShowPasswordClick()
{
    FShown = !FShown;
    for (QLineEdit *e : {EdtOldPassword, EdtPassword, EdtPasswordTwo})
        e->setEchoMode(FShown ? QLineEdit::Normal : QLineEdit::Password);
    UpdateShowButton();
}

void TFrmSysdbaPassword::accept()
{
    const QString pw = EdtPassword->text();
    if (ContainsInvalidChars(pw, false) || pw.contains(QLatin1Char(' '))) {
        // The blank is tested again to choose the message: "my pw" gets IDS_2, and so does a
        // password with both a blank and another refused character.
        MsgBox(siLang->GetTextOrDefault(pw.contains(QLatin1Char(' ')) ? QStringLiteral("IDS_2") : QStringLiteral("IDS_1")),
               MB_ICONWARNING, this);
        EdtPassword->setFocus();
        return;
    }
    // Two different new passwords: asked again with both fields emptied.
    if (pw != EdtPasswordTwo->text()) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), MB_ICONWARNING, this);
        EdtPassword->clear();
        EdtPasswordTwo->clear();
        EdtPassword->setFocus();
        return;
    }
    QDialog::accept();
}
