/*
 * Converts passwords to marked, scrambled text and back; the two store routines only add reading
 * or writing the entry.
 */
#include "qvu/settings/QvuStoredPassword.h"

#include "qvu/core/QvuStrings.h"

const QString StoredPasswordMark = QStringLiteral("{scrambled}");
const QString VitalogPasswordKey = QStringLiteral("Orvana Vitalog NX");

namespace {

QByteArray KeyBytes(const QString &Key) { return EncodeCodePage(Key, 0); }

} // namespace

QString ProtectPasswordText(const QString &Value, const QString &Key)
{
    // An empty password gets no mark, so it is read back as empty by the clear-text branch.
    if (Value.isEmpty())
        return QString();
    return StoredPasswordMark + ScrambleStr(Value, KeyBytes(Key));
}

QString StoredPasswordToClear(const QString &Stored, const QString &Key)
{
    // The match is case-sensitive; from a marked text the 11 characters of the mark are cut before
    // unscrambling.
    if (!Stored.startsWith(StoredPasswordMark))
        return Stored;
    return UnscrambleStr(Stored.mid(StoredPasswordMark.size()), KeyBytes(Key));
}

QString ReadStoredPassword(TSettings &Store, const QString &Entry, const QString &Key)
{
    return StoredPasswordToClear(Store.RdString(Entry), Key);
}

void WriteStoredPassword(TSettings &Store, const QString &Entry, const QString &Key, const QString &Value)
{
    Store.WrString(Entry, ProtectPasswordText(Value, Key));
}
