#pragma once

// The manual weights of one self-measurement period: list, new, edit and delete; written on
// OK in one transaction.

#include "vitalog/devices/BibTonara.h"
#include "vitalog/selfmeasure/FrmWeightManEdit.h"
#include "vitalog/views/UntManList.h"

class TFrmWeightManData : public TFrmManListOf<TWeightTonManList, TWeightTonManual, TFrmWeightManEdit>
{
    Q_OBJECT
public:
    // IDOK once the changes are committed; IDCANCEL writes nothing.
    static int Execute(QWidget *Owner, int PeID);

    TFrmWeightManData(QWidget *Owner, int PeID);

protected:
    int EntryID(const TListNode *Node) const override;
    QString DeleteSql() const override;
};
