#include "vitalog/core/UntRecordGuard.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/UntDMMain.h"

namespace {


enum class TCheck { Same, Changed, Gone };

// Reads the row with a lock in Tr and compares it with the loaded values; Stored gets what
// the database holds.
TCheck CheckRecord(TFBTransaction &Tr, const TLoadedRecord &Record, QVariantList &Stored)
{
    TLoadedRecord now = Record;
    now.SelectSql += QStringLiteral(" with lock");
    if (!now.Load(Tr))
        return TCheck::Gone;
    Stored = now.Values;
    return Stored == Record.Values ? TCheck::Same : TCheck::Changed;
}

} // namespace

bool IsLockConflict(const EFBError &E)
{
    return E.HasGdsCode(FBErrorCodes::UpdateConflict) || E.HasGdsCode(FBErrorCodes::LockConflict)
           || E.HasGdsCode(FBErrorCodes::Deadlock) || E.HasGdsCode(FBErrorCodes::LockTimeout);
}

bool TLoadedRecord::Load(TFBTransaction &Transaction)
{
    TFBStatement st(Transaction, SelectSql);
    st.ParamByName(QStringLiteral("id")).SetAsInteger(ID);
    st.Execute();
    Values.clear();
    Found = st.HasRow();
    if (Found)
        for (int i = 0; i < st.FieldCount(); ++i)
            Values << st.Fields(i).Value();
    return Found;
}

QString RecordChangedText()
{
    return RequireDMMain().Text(QStringLiteral("strRecordChanged"));
}

QString RecordDeletedText()
{
    return RequireDMMain().Text(QStringLiteral("strRecordDeleted"));
}

TRecordWrite WriteLoadedRecord(QWidget *Owner, TLoadedRecord &Record, const std::function<qint64(TFBTransaction &)> &Write,
                               const std::function<void(const QVariantList &)> &Reload)
{
    TDMMain &dm = RequireDMMain();
    // A locked read that waited its lock timeout, and one that waited for a workstation that
    // then committed its change, both fail with an update conflict. One more read without
    // waiting tells them apart: the row is still locked, or the change shows.
    bool waited = false;
    for (;;) {
        QVariantList stored;
        TCheck check = TCheck::Same;
        try {
            TFBTransaction tr(dm.Connection(), TFBIsolation::ReadCommitted);
            if (waited)
                tr.SetLockTimeout(0);
            check = Record.Found ? CheckRecord(tr, Record, stored) : TCheck::Gone;
            if (check == TCheck::Same) {
                if (Write(tr) == 0) {
                    check = TCheck::Gone;
                } else {
                    tr.Commit();
                    return TRecordWrite::Written;
                }
            }
            // Not written: the transaction rolls back here, before any question is asked.
        } catch (const EFBError &e) {
            if (!IsLockConflict(e)) {
                dm.HandleFBException(e);
                return TRecordWrite::Kept;
            }
            if (!waited) {
                waited = true;
                continue;
            }
            MsgBox(dm.RecordBusyText(), MB_ICONWARNING, Owner);
            return TRecordWrite::Kept;
        }
        if (check == TCheck::Gone) {
            MsgBox(RecordDeletedText(), MB_ICONWARNING, Owner);
            return TRecordWrite::Kept;
        }
        switch (MsgBox(RecordChangedText(), MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3, Owner)) {
        case IDYES:
            // Overwrite what is stored now; should it change again meanwhile, ask again.
            Record.Values = stored;
            break;
        case IDNO:
            Record.Values = stored;
            Reload(stored);
            return TRecordWrite::Reloaded;
        default:
            return TRecordWrite::Kept;
        }
    }
}
