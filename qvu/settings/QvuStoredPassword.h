#pragma once

#include "qvu/settings/QvuAbstract.h"

#include <QString>

// Passwords in settings files that older versions may have written in clear.
//
// The protected form is StoredPasswordMark followed by the scrambled text (ScrambleStr with
// the caller's key); a stored text without the mark is a clear password and is taken as it
// stands. The mark makes the two forms unambiguous: a clear "1234" or "00000000" is never
// mistaken for scrambled hexadecimal. Every program that reads these entries (VitalogNX, the
// converter, the administration tool) goes through these two routines.

// Starts every protected value; a clear password never starts with it.
extern const QString StoredPasswordMark;

// The key of the passwords in VitalogNX's "vitalognx5.ini" and in the machine store
// (Database/Password, LocalModePassword, ServerAdminPassword). Not a secret: it only keeps the
// stored text from being read at a glance.
extern const QString VitalogPasswordKey;

// The password of the entry: the unscrambled value of a protected text (empty when the text
// after the mark is damaged), a text without the mark as it stands, or the entry's default.
QString ReadStoredPassword(TSettings &Store, const QString &Entry, const QString &Key);
// Writes Value in the protected form (an empty value as an empty text).
void WriteStoredPassword(TSettings &Store, const QString &Entry, const QString &Key, const QString &Value);
// The stored text of a password, and back (what the two routines above read and write).
QString ProtectPasswordText(const QString &Value, const QString &Key);
QString StoredPasswordToClear(const QString &Stored, const QString &Key);
