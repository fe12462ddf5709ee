/*
 * Builds small widget groups for dialogs and shows exceptions in a message box. The builders
 * create their widgets under the dialog or owner passed in, so Qt deletes them with it; they set
 * object names but no captions. The error box loads its own text table on each call and so needs
 * no open window.
 */
#include "dbkeeper/UntFormParts.h"

#include "dbkeeper/Bib.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

QHBoxLayout *MakeOkCancelRow(QDialog *Dialog, QPushButton *&BtnOK, QPushButton *&BtnCancel)
{
    // The row has no parent yet; the layout it is added to takes ownership.
    auto *row = new QHBoxLayout;
    BtnOK = new QPushButton(Dialog);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(Dialog);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    row->addStretch(1);
    row->addWidget(BtnOK);
    row->addWidget(BtnCancel);
    QObject::connect(BtnOK, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(BtnCancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    return row;
}

void SetEditCharCase(QLineEdit *Edit, bool Upper)
{
    // textEdited fires for user input only, so the setText below does not start this handler
    // again, and text set by code keeps its case.
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Upper](const QString &Text) {
        // setText moves the cursor to the end, so the position is read before it.
        const int pos = Edit->cursorPosition();
        Edit->setText(Upper ? Text.toUpper() : Text.toLower());
        Edit->setCursorPosition(pos);
    });
}

QWidget *MakeWarningPanel(QWidget *Owner)
{
    auto *panel = new QWidget(Owner);
    panel->setObjectName(QStringLiteral("PnlWarning"));
    auto *lines = new QVBoxLayout(panel);
    for (const char *name : {"LblAttention", "LblWarning1", "LblWarning2"}) {
        auto *l = new QLabel(panel);
        l->setObjectName(QString::fromLatin1(name));
        l->setStyleSheet(QStringLiteral("color: red;"));
        lines->addWidget(l);
    }
    panel->setVisible(false);
    return panel;
}

void ShowDbkeeperError(const std::exception &Error, QWidget *Owner)
{
    // The texts are the main window's.
    const TSiLang lang(QStringLiteral(":/dbkeeper/lang/FrmMain.lang"), DbkeeperLangDisp(), nullptr);
    const auto text = [&lang](const char *Id) { return lang.GetTextOrDefault(QString::fromLatin1(Id)); };
    if (const auto *fb = dynamic_cast<const EFBError *>(&Error)) {
        MsgBox2(text("IDS_19"), fb->Message().trimmed() + QStringLiteral("\r\n\r\n") + text("IDS_20") + QStringLiteral(": ") +
                                    QString::number(fb->GdsCode()),
                QString(), MB_ICONERROR, Owner);
        return;
    }
    // Other exceptions are read through what() as UTF-8 when they are no EQvuError.
    const auto *q = dynamic_cast<const EQvuError *>(&Error);
    MsgBox2(text("IDS_40"), (q ? q->Message() : QString::fromUtf8(Error.what())).trimmed(), QString(), MB_ICONERROR, Owner);
}
