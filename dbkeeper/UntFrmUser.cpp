/*
 * Edits the names and password of one user, new or existing, and can store them while the dialog
 * is still open. SetControls fills the fields and decides from an empty user name that the user is
 * new. On OK, accept() runs CheckControls, passes the result of GetValues to the store procedure
 * if there is one, and closes after that. FIsNew and FPasswordTouched together decide whether the
 * password is checked and handed out. Typed keys are filtered early by eventFilter, and
 * CheckControls tests the complete texts again.
 */
#include "dbkeeper/UntFrmUser.h"

#include "dbkeeper/Bib.h"
#include "dbkeeper/UntFormParts.h"
#include "qvu/dbadmin/QvuFbSecurity.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

// Adds one label and edit pair in the given grid row. The object names are set on both widgets,
// and the buddy link lets the label's shortcut move the focus to the edit.
QLineEdit *AddEdit(QWidget *Owner, QGridLayout *Grid, int Row, const char *Label, const char *Name)
{
    auto *label = new QLabel(Owner);
    label->setObjectName(QString::fromLatin1(Label));
    auto *edit = new QLineEdit(Owner);
    edit->setObjectName(QString::fromLatin1(Name));
    label->setBuddy(edit);
    Grid->addWidget(label, Row, 0);
    Grid->addWidget(edit, Row, 1);
    return edit;
}

} // namespace

TFrmUser::TFrmUser(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmUser"));
    auto *grid = new QGridLayout(this);
    EdtUserName = AddEdit(this, grid, 0, "StaUserName", "EdtUserName");
    EdtFirstName = AddEdit(this, grid, 1, "StaFirstName", "EdtFirstName");
    EdtMiddleName = AddEdit(this, grid, 2, "StaMiddleName", "EdtMiddleName");
    EdtLastName = AddEdit(this, grid, 3, "StaLastName", "EdtLastName");
    EdtPassword1 = AddEdit(this, grid, 4, "StaPassword1", "EdtPassword1");
    EdtPassword2 = AddEdit(this, grid, 5, "StaPassword2", "EdtPassword2");
    for (QLineEdit *e : {EdtPassword1, EdtPassword2}) {
        e->setEchoMode(QLineEdit::Password);
        // textEdited comes from the user's editing and not from setText() or clear(), so filling
        // the form in SetControls does not count as a change. Typing a character and deleting it
        // again does count.
        connect(e, &QLineEdit::textEdited, this, [this] { FPasswordTouched = true; });
    }
    // The user name is typed in upper case.
    SetEditCharCase(EdtUserName, true);
    // The password fields are left out of the key filter; their characters are checked on OK by
    // PasswordCharsError.
    for (QLineEdit *e : {EdtUserName, EdtFirstName, EdtMiddleName, EdtLastName})
        e->installEventFilter(this);
    grid->addLayout(MakeOkCancelRow(this, BtnOK, BtnCancel), 6, 0, 1, 2);
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FrmUser.lang"), DbkeeperLangDisp(), this);
}

void TFrmUser::SetControls(const QString &UserName, const QString &FirstName, const QString &MiddleName,
                           const QString &LastName, bool AllowUmlauts)
{
    FIsNew = UserName.isEmpty();
    FAllowUmlauts = AllowUmlauts;
    FPasswordTouched = false;
    EdtUserName->setText(UserName);
    EdtFirstName->setText(FirstName);
    EdtMiddleName->setText(MiddleName);
    EdtLastName->setText(LastName);
    EdtPassword1->clear();
    EdtPassword2->clear();
    // The placeholder shows as long as the field is empty, which tells the user that an existing
    // password stays as it is. A new user has no password to keep and gets no such text.
    const QString unchanged = FIsNew ? QString() : siLang->GetTextOrDefault(QStringLiteral("StrUnchanged"));
    EdtPassword1->setPlaceholderText(unchanged);
    EdtPassword2->setPlaceholderText(unchanged);
    // The name identifies an existing user, so it can be typed for a new user only.
    EditableWithColor(EdtUserName, FIsNew);
}

// The values and the store procedure must be set before exec(), because accept() uses both. A
// cancel returns before GetValues, so the caller's variables keep their contents.
bool TFrmUser::Execute(QString &UserName, QString &FirstName, QString &MiddleName, QString &LastName,
                       QString &Password, bool &PasswordChanged, bool AllowUmlauts, const TStoreProc &Store)
{
    std::unique_ptr<TFrmUser> form(new TFrmUser(nullptr));
    form->SetControls(UserName, FirstName, MiddleName, LastName, AllowUmlauts);
    form->SetStoreProc(Store);
    if (form->exec() != QDialog::Accepted)
        return false;
    form->GetValues(UserName, FirstName, MiddleName, LastName, Password, PasswordChanged);
    return true;
}

void TFrmUser::GetValues(QString &UserName, QString &FirstName, QString &MiddleName, QString &LastName, QString &Password,
                         bool &PasswordChanged) const
{
    UserName = EdtUserName->text().trimmed();
    FirstName = EdtFirstName->text();
    MiddleName = EdtMiddleName->text();
    LastName = EdtLastName->text();
    PasswordChanged = FIsNew || FPasswordTouched;
    // The password goes to the server whole: Firebird 3 counts every character.
    Password = PasswordChanged ? EdtPassword1->text() : QString();
}

bool TFrmUser::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(Event)->text();
        // Keys without text, such as the arrows, and control characters below 32, such as
        // Backspace (8) or Enter (13), pass through; otherwise the fields could not be edited or
        // left by keyboard.
        if (!text.isEmpty() && text[0].unicode() >= 32) {
            // The user name is held to the strict character set even when AllowUmlauts is true;
            // that flag widens the three other name fields.
            const bool reject = Watched == EdtUserName ? ContainsInvalidChars(text, false)
                                                       : ContainsInvalidChars(text, FAllowUmlauts);
            if (reject) {
                QApplication::beep();
                // Returning true swallows the key, so the character does not reach the edit.
                // Pasted text does not come this way and is caught in CheckControls.
                return true;
            }
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TFrmUser::CheckControls()
{
    // Shows the message, moves the focus to the field at fault and returns false, so a failed
    // check can end CheckControls in one statement.
    auto fail = [this](const QString &Text, QLineEdit *Edit) {
        MsgBox(Text, MB_ICONWARNING, this);
        Edit->setFocus();
        return false;
    };
    const bool passwordGiven = FIsNew || FPasswordTouched;
    if (passwordGiven && EdtPassword1->text() != EdtPassword2->text())
        return fail(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), EdtPassword1);
    // The two entries are known to be equal here, so testing the first one covers both.
    if (passwordGiven && EdtPassword1->text().isEmpty())
        return fail(siLang->GetTextOrDefault(QStringLiteral("IDS_1")), EdtPassword1);
    if (FIsNew && EdtUserName->text().trimmed().isEmpty())
        return fail(siLang->GetTextOrDefault(QStringLiteral("IDS_2")), EdtUserName);
    const QString nameError = UserNameCharsError(EdtUserName->text());
    if (!nameError.isEmpty())
        return fail(nameError + QLatin1Char('\n') + siLang->GetTextOrDefault(QStringLiteral("IDS_3")), EdtUserName);
    const struct
    {
        QLineEdit *Edit;
        const char *Text;
    } names[] = {{EdtFirstName, "IDS_4"}, {EdtMiddleName, "IDS_5"}, {EdtLastName, "IDS_6"}};
    for (const auto &n : names) {
        if (ContainsInvalidChars(n.Edit->text(), FAllowUmlauts))
            return fail(siLang->GetTextOrDefault(QString::fromLatin1(n.Text)), n.Edit);
    }
    // The untouched password fields of an existing user are empty and mean "keep", so the
    // character test below must not see them.
    if (!passwordGiven)
        return true;
    const QString passwordError = PasswordCharsError(EdtPassword1->text());
    if (!passwordError.isEmpty())
        return fail(passwordError + QLatin1Char('\n') + siLang->GetTextOrDefault(QStringLiteral("IDS_7")), EdtPassword1);
    return true;
}

void TFrmUser::accept()
{
    if (!CheckControls())
        return;
    // An empty std::function tests false; the dialog then just closes and the caller stores what
    // Execute returns.
    if (FStore) {
        QString user, first, middle, last, password;
        bool changed = false;
        GetValues(user, first, middle, last, password, changed);
        try {
            FStore(user, first, middle, last, password, changed);
        } catch (const std::exception &e) {
            // Refused by the server (a name that exists, missing rights): said, and what was
            // typed stays for a correction.
            ShowDbkeeperError(e, this);
            return;
        }
    }
    QDialog::accept();
}
