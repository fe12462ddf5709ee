#pragma once

// The manual readings of one period (24-hour recording or self-measurement series): list,
// new, modify and delete; written on OK in one transaction.

#include "vitalog/devices/BibTonara.h"
#include "vitalog/views/FrmManDataEdit.h"
#include "vitalog/views/UntManList.h"

class TFrmManData : public TFrmManListOf<TMeasTonManList, TMeasTonManual, TFrmManDataEdit>
{
    Q_OBJECT
public:
    // IDOK once the changes are committed; IDCANCEL writes nothing.
    static int Execute(QWidget *Owner, int PeID);

    TFrmManData(QWidget *Owner, int PeID);

protected:
    int EntryID(const TListNode *Node) const override;
    QString DeleteSql() const override;
};
