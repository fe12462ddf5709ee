/*
 * Supplies the weight-specific parts of the shared manual-entry list: the grid columns, the key of
 * an entry and the delete statement. The base template holds the list and runs the dialog, and it
 * reaches these parts through the constructor arguments and the two overrides.
 */
#include "vitalog/selfmeasure/FrmWeightManData.h"

#include "qvu/core/QvuStrings.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

namespace {

// The cast is unchecked, so the column functions may be given only nodes of a weight list.
const TWeightTonManual *Weight(const TListNode *Node)
{
    return static_cast<const TWeightTonManual *>(Node);
}

QList<TManColumn> WeightManDataColumns()
{
    // Date and time are two views of the same DT value. The weight mask fixes one decimal, so 72
    // and 72.0 look alike.
    return {
        {"ColDate", Qt::AlignLeft, [](const TListNode *n) { return ShortDateText(Weight(n)->DT); }},
        {"ColTime", Qt::AlignHCenter,
         [](const TListNode *n) { return FormatDateTime(FormatSettings().ShortTimeFormat, Weight(n)->DT); }},
        {"ColWeight", Qt::AlignRight,
         [](const TListNode *n) { return FormatNumberMask(Weight(n)->Weight, QStringLiteral(",##0.0")); }},
        {"ColRem", Qt::AlignLeft, [](const TListNode *n) { return Weight(n)->Rem; }},
        {"ColWeID", Qt::AlignLeft, [](const TListNode *n) { return Weight(n)->WeID(); }, true},
    };
}

} // namespace

int TFrmWeightManData::Execute(QWidget *Owner, int PeID)
{
    return ExecuteList<TFrmWeightManData>(Owner, PeID);
}

TFrmWeightManData::TFrmWeightManData(QWidget *Owner, int PeID)
    : TFrmManListOf(Owner, PeID, "FrmWeightManData", "GrdWeightManData",
                    [](QObject *O) { return NewSelfMeasureDialogLang(QStringLiteral("FrmWeightManData"), O); },
                    WeightManDataColumns())
{
}

// This key and the one in DeleteSql must both be we_id.
int TFrmWeightManData::EntryID(const TListNode *Node) const
{
    return Entry(Node)->WeID();
}

QString TFrmWeightManData::DeleteSql() const
{
    return QStringLiteral("delete from weights where we_id = :id");
}
