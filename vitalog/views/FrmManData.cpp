/*
 * Supplies the list dialog template with what is particular to manual blood pressure readings: the
 * columns, the id of an entry and the statement that deletes one. Execute hands over to the
 * template's ExecuteList, and the constructor passes the column table along with the names and the
 * translation source. Each column turns a list node into its cell value when called.
 */
#include "vitalog/views/FrmManData.h"

#include "qvu/core/QvuStrings.h"

namespace {

// The cast is unchecked: the node must be a TMeasTonManual, as in the list type this dialog is
// instantiated with.
const TMeasTonManual *Meas(const TListNode *Node)
{
    return static_cast<const TMeasTonManual *>(Node);
}

QList<TManColumn> ManDataColumns()
{
    const Qt::Alignment right = Qt::AlignRight;
    return {
        {"ColDate", Qt::AlignLeft, [](const TListNode *n) { return ShortDateText(Meas(n)->DT); }},
        {"ColTime", Qt::AlignLeft,
         [](const TListNode *n) { return FormatDateTime(FormatSettings().ShortTimeFormat, Meas(n)->DT); }},
        {"ColSys", right, [](const TListNode *n) { return Meas(n)->Sys; }},
        {"ColDia", right, [](const TListNode *n) { return Meas(n)->Dia; }},
        {"ColPuls", right, [](const TListNode *n) { return Meas(n)->Puls; }},
        {"ColMap", right, [](const TListNode *n) { return Meas(n)->MAP(); }},
        {"ColPP", right, [](const TListNode *n) { return Meas(n)->PP(); }},
        {"ColRem", Qt::AlignLeft, [](const TListNode *n) { return Meas(n)->Rem; }},
        {"ColMeID", Qt::AlignLeft, [](const TListNode *n) { return Meas(n)->MeID(); }, true},
    };
}

} // namespace

int TFrmManData::Execute(QWidget *Owner, int PeID)
{
    return ExecuteList<TFrmManData>(Owner, PeID);
}

TFrmManData::TFrmManData(QWidget *Owner, int PeID)
    : TFrmManListOf(Owner, PeID, "FrmManData", "GrdManData",
                    [](QObject *O) { return NewViewsDialogLang(QStringLiteral("FrmManData"), O); }, ManDataColumns())
{
}

int TFrmManData::EntryID(const TListNode *Node) const
{
    return Entry(Node)->MeID();
}

// The :id parameter stands for a me_id, the same key that EntryID returns.
QString TFrmManData::DeleteSql() const
{
    return QStringLiteral("delete from single_measures where me_id = :id");
}
