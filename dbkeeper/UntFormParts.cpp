#include "dbkeeper/UntFormParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

QHBoxLayout *MakeOkCancelRow(QDialog *Dialog, QPushButton *&BtnOK, QPushButton *&BtnCancel)
{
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
    QObject::connect(Edit, &QLineEdit::textEdited, Edit, [Edit, Upper](const QString &Text) {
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
