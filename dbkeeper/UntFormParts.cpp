#include "dbkeeper/UntFormParts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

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
