/*
 * Asks for the four values of a database login and gives them back only when the dialog is
 * accepted. Execute drives it: SetControls fills the fields, exec runs the dialog, ReadControls
 * copies the edits into the members, and these go to the caller's variables. The Login button
 * accepts only after CheckControls has found all four filled. The reason and the failure text take
 * a second path: they are kept in the members until Info shows them.
 */
#include "vitalog/core/FrmABILogin.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void InitVitalogCoreResources();

int TFrmABILogin::Execute(QObject *Owner, QString &ServerName, const QString &ErrMsg, QString &Password, QString &UserName,
                          QString &DBFile, const QString &Reason)
{
    // An owner that is null or no widget gives a null parent here, and the dialog then opens
    // without one.
    TFrmABILogin form(qobject_cast<QWidget *>(Owner));
    form.SetControls(ServerName, DBFile, ErrMsg, Password, UserName, Reason);
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    // The edits outlive exec because the form is a local object, so they can still be read after
    // the dialog has closed.
    form.ReadControls();
    ServerName = form.FServerName;
    Password = form.FPassword;
    UserName = form.FUserName;
    DBFile = form.FDBFile;
    return IDOK;
}

TFrmABILogin::TFrmABILogin(QWidget *Owner) : QDialog(Owner)
{
    // Has to come before the translation is created further down, since that is loaded from a
    // resource path.
    InitVitalogCoreResources();
    setObjectName(QStringLiteral("FrmABILogin"));
    setModal(true);

    auto edit = [this](const char *Name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(Name));
        e->setMinimumWidth(300);
        return e;
    };
    auto label = [this](const char *Name, bool Note) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(Name));
        if (Note) {
            QFont f = l->font();
            // Notes are set smaller in proportion to the inherited font: 10 points become 8.5.
            f.setPointSizeF(f.pointSizeF() * 0.85);
            l->setFont(f);
        }
        return l;
    };
    auto button = [this](const char *Name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(Name));
        return b;
    };

    LblReason = label("LblReason", false);
    LblReason->setWordWrap(true);
    LblReason->setMaximumWidth(480);
    // Stays hidden until SetControls gets a reason that is not empty.
    LblReason->hide();
    LblServerName = label("LblServerName", false);
    EdtServerName = edit("EdtServerName");
    LblDBFile = label("LblDBFile", false);
    LblDBFileNote = label("LblDBFileNote", true);
    EdtDBFile = edit("EdtDBFile");
    BtnDBFile = button("BtnDBFile");
    BtnDBFile->setText(QStringLiteral("..."));
    // Without this a focused push button of a dialog takes over Enter. With it off here and on
    // Cancel and Info, Enter stays with the default button, Login.
    BtnDBFile->setAutoDefault(false);
    LblUserName = label("LblUserName", false);
    LblUserNameNote = label("LblUserNameNote", true);
    EdtUserName = edit("EdtUserName");
    LblPassword = label("LblPassword", false);
    EdtPassword = edit("EdtPassword");
    EdtPassword->setEchoMode(QLineEdit::Password);
    BtnLogin = button("BtnLogin");
    BtnLogin->setDefault(true);
    BtnCancel = button("BtnCancel");
    BtnCancel->setAutoDefault(false);
    BtnInfo = button("BtnInfo");
    BtnInfo->setAutoDefault(false);

    DlgOpen = new QFileDialog(this);
    DlgOpen->setObjectName(QStringLiteral("DlgOpen"));
    // Qt's own dialog is a widget, so settings such as the size grip below take effect on it.
    DlgOpen->setOption(QFileDialog::DontUseNativeDialog);
    DlgOpen->setFileMode(QFileDialog::ExistingFile);
    DlgOpen->setAcceptMode(QFileDialog::AcceptOpen);
    DlgOpen->setDefaultSuffix(QStringLiteral("fdb"));
    DlgOpen->setSizeGripEnabled(true);

    auto *grid = new QGridLayout;
    grid->addWidget(LblServerName, 0, 0);
    grid->addWidget(EdtServerName, 0, 1, 1, 2);
    auto *dbLabels = new QVBoxLayout;
    dbLabels->addWidget(LblDBFile);
    dbLabels->addWidget(LblDBFileNote);
    grid->addLayout(dbLabels, 1, 0);
    grid->addWidget(EdtDBFile, 1, 1);
    grid->addWidget(BtnDBFile, 1, 2);
    auto *userLabels = new QVBoxLayout;
    userLabels->addWidget(LblUserName);
    userLabels->addWidget(LblUserNameNote);
    grid->addLayout(userLabels, 2, 0);
    grid->addWidget(EdtUserName, 2, 1, 1, 2);
    grid->addWidget(LblPassword, 3, 0);
    grid->addWidget(EdtPassword, 3, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BtnInfo);
    buttons->addStretch();
    buttons->addWidget(BtnLogin);
    buttons->addWidget(BtnCancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(LblReason);
    main->addLayout(grid);
    main->addLayout(buttons);
    // Ties the window to its layout's size hint: it grows when the reason line appears or a
    // translation is longer, and the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // Follows the fields from top to bottom, then Login and Cancel. Info comes last although it
    // stands leftmost in its row.
    setTabOrder(EdtServerName, EdtDBFile);
    setTabOrder(EdtDBFile, BtnDBFile);
    setTabOrder(BtnDBFile, EdtUserName);
    setTabOrder(EdtUserName, EdtPassword);
    setTabOrder(EdtPassword, BtnLogin);
    setTabOrder(BtnLogin, BtnCancel);
    setTabOrder(BtnCancel, BtnInfo);

    connect(BtnLogin, &QPushButton::clicked, this, &TFrmABILogin::BtnLoginClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnInfo, &QPushButton::clicked, this, &TFrmABILogin::BtnInfoClick);
    connect(BtnDBFile, &QPushButton::clicked, this, &TFrmABILogin::BtnDBFileClick);

    // DMMain may still be null when a login is asked for; the translation then gets no dispatcher.
    siLang = new TSiLang(QStringLiteral(":/vitalog/core/lang/FrmABILogin.lang"), DMMain ? DMMain->siLangDispatcher() : nullptr, this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmABILogin::UpdateTexts);
    // The signal reports later changes only, so the file filter is set once by hand.
    UpdateTexts();
}

void TFrmABILogin::UpdateTexts()
{
    DlgOpen->setNameFilter(siLang->GetTextOrDefault(QStringLiteral("DlgOpen_Filter")));
}

void TFrmABILogin::SetControls(const QString &Server, const QString &DBFile, const QString &ErrMsg, const QString &Password,
                               const QString &UserName, const QString &Reason)
{
    FReason = Reason;
    LblReason->setText(Reason);
    // Set on each call, so a form filled again without a reason hides the line once more.
    LblReason->setVisible(!Reason.isEmpty());
    EdtServerName->setText(Server);
    EdtDBFile->setText(DBFile);
    EdtUserName->setText(UserName);
    EdtPassword->setText(Password);
    // Not shown in the dialog itself; BtnInfoClick puts it into its box.
    FInfo = ErrMsg;
}

void TFrmABILogin::ReadControls()
{
    FServerName = EdtServerName->text();
    FDBFile = EdtDBFile->text();
    FUserName = EdtUserName->text();
    FPassword = EdtPassword->text();
}

bool TFrmABILogin::CheckControls()
{
    // The order of the table is the order of the checks and follows the fields on screen. With
    // both the server and the password empty, only the server is reported, because the loop ends
    // at the first hit.
    const struct
    {
        QLineEdit *Edit;
        const char *Message;
    } checks[] = {
        {EdtServerName, "IDS_0"},
        {EdtDBFile, "IDS_1"},
        {EdtUserName, "IDS_2"},
        {EdtPassword, "IDS_3"},
    };
    for (const auto &c : checks) {
        // Trimming serves the test alone. A password of three blanks is refused, while " abc"
        // passes and is later read with its blank.
        if (c.Edit->text().trimmed().isEmpty()) {
            // Focus moves before the message, so the cursor is already in the empty field when the
            // box closes.
            c.Edit->setFocus();
            MsgBox(siLang->GetTextOrDefault(QLatin1String(c.Message)), MB_ICONWARNING);
            return false;
        }
    }
    return true;
}

void TFrmABILogin::BtnLoginClick()
{
    // A failed check leaves the dialog open with everything typed so far.
    if (CheckControls())
        accept();
}

// The heading is the reason when there is one, else the translated text IDS_4; the failure text
// given to SetControls follows as the detail.
void TFrmABILogin::BtnInfoClick()
{
    // The server not reached is no failed login: the box names the reason.
    MsgBox2(FReason.isEmpty() ? siLang->GetTextOrDefault(QStringLiteral("IDS_4")) : FReason, FInfo, QString(), MB_ICONWARNING, this);
}

void TFrmABILogin::BtnDBFileClick()
{
    // The picker offers the files of this machine; the edit takes the path as the server sees it.
    DlgOpen->selectFile(CommonAppDataFolder() + QStringLiteral("Orvana/VitalogNX/vitalog.fdb"));
    // Cancelling or an empty selection leaves the path in the edit as it was. Only the first
    // selected file is used.
    if (DlgOpen->exec() == QDialog::Accepted && !DlgOpen->selectedFiles().isEmpty())
        EdtDBFile->setText(DlgOpen->selectedFiles().constFirst());
}
