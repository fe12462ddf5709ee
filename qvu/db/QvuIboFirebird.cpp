/*
 * Turns a server's version texts into an ordered enum value, a display name and an on-disk
 * structure number. IboServerVersion reads both texts from a live connection and hands them to
 * ServerVersionCode, which looks at the InterBase-compatible one only when the Firebird text is
 * empty. VersionNumbers is the parser behind both the enum value and EngineOdsVersion.
 * FirstVersionLine unpacks the raw answer of the client interface for InterBaseVersionText.
 */
#include "qvu/db/QvuIboFirebird.h"

#include "qvu/db/QvuFBInternal.h"

#include <QRegularExpression>

using namespace Firebird;

namespace {

// Major and minor version from the fifth character of a version text ("LI-V3.0.11..." gives
// 3 and 0); false when no "major.minor" starts there.
bool VersionNumbers(const QString &Text, int &Major, int &Minor)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)\\.(\\d+)"));
    // Dropping four characters turns "LI-V2.5.9" into "2.5.9", giving 2 and 5. A shorter text
    // leaves nothing to match, and Major and Minor then keep the caller's values.
    const QRegularExpressionMatch m = numbers.match(Text.mid(4));
    if (!m.hasMatch())
        return false;
    Major = m.captured(1).toInt();
    Minor = m.captured(2).toInt();
    return true;
}

// The first line of a version information item: a count, then per line its length and text.
QString FirstVersionLine(TFBConnection &Connection, unsigned char Item)
{
    unsigned char buffer[1024];
    const unsigned char items[] = {Item, isc_info_end};
    FBInternal::TStatus st;
    Connection.Attachment()->getInfo(st(), sizeof(items), items, sizeof(buffer), buffer);
    // The status is checked before the buffer is read, as a failed call leaves no usable answer in
    // it.
    st.Check();
    // The answer starts with the item asked for; another byte there, such as the truncation mark,
    // means no text.
    if (buffer[0] != Item)
        return QString();
    const int len = int(isc_portable_integer(buffer + 1, 2));
    const unsigned char *data = buffer + 3;
    // The two-byte length covers the count byte, the line's length byte and the text, so anything
    // below 2 cannot hold a line. Text starts at offset 5 of the buffer.
    if (len < 2 || data[0] == 0 || 3 + 2 + int(data[1]) > int(sizeof(buffer)))
        return QString();
    // The shorter length wins: with len 30 and a length byte of 40, 28 characters are taken.
    return QString::fromLatin1(reinterpret_cast<const char *>(data + 2), qMin(int(data[1]), len - 2));
}

} // namespace

TServerVersion ServerVersionCode(const QString &FirebirdVersion, const QString &InterBaseVersion)
{
    int major = 0, minor = 0;
    if (FirebirdVersion.isEmpty())
        return VersionNumbers(InterBaseVersion, major, minor) && major == 6 && minor == 0 ? svInterBase60 : svUnknown;
    // A Firebird text that cannot be parsed gives svUnknown without falling back to the InterBase
    // text.
    if (!VersionNumbers(FirebirdVersion, major, minor))
        return svUnknown;
    if (major >= 3)
        return svFirebird30;
    if (major == 2 && minor == 5)
        return svFirebird25;
    if (major == 2 && minor == 1)
        return svFirebird21;
    if (major == 2 && minor == 0)
        return svFirebird20;
    if (major == 1 && minor == 5)
        return svFirebird15;
    if (major == 1 && minor == 0)
        return svFirebird10;
    // Unlisted older versions such as 2.4 end here, and svUnknown compares lower than every known
    // version.
    return svUnknown;
}

TServerVersion IboServerVersion(TFBConnection *Connection)
{
    if (!Connection || !Connection->Connected())
        return svUnknown;
    return ServerVersionCode(Connection->ServerVersion(), InterBaseVersionText(*Connection));
}

QString ServerVersionName(TServerVersion Version)
{
    // Without a default branch compilers can warn when a new enum value has no name here.
    switch (Version) {
    case svInterBase60: return QStringLiteral("InterBase 6.0");
    case svFirebird10: return QStringLiteral("Firebird 1.0");
    case svFirebird15: return QStringLiteral("Firebird 1.5");
    case svFirebird20: return QStringLiteral("Firebird 2.0");
    case svFirebird21: return QStringLiteral("Firebird 2.1");
    case svFirebird25: return QStringLiteral("Firebird 2.5");
    case svFirebird30: return QStringLiteral("Firebird 3.0");
    case svUnknown: break;
    }
    return QStringLiteral("?");
}

QString EngineOdsVersion(const QString &FirebirdVersion)
{
    int major = 0, minor = 0;
    if (!VersionNumbers(FirebirdVersion, major, minor))
        return QString();
    if (major == 2 && minor == 5)
        return QStringLiteral("11.2");
    if (major == 3)
        return QStringLiteral("12.0");
    if (major == 4)
        return QStringLiteral("13.0");
    if (major == 5)
        return QStringLiteral("13.1");
    return QString();
}

QString GetOdsVersion(TFBConnection &Connection)
{
    // Describes the open database file, whereas EngineOdsVersion describes what the engine
    // creates; a 2.5 server can open an 11.1 file.
    return QStringLiteral("%1.%2").arg(Connection.OdsMajorVersion()).arg(Connection.OdsMinorVersion());
}

QString InterBaseVersionText(TFBConnection &Connection)
{
    // IboServerVersion tests the connection first, so its callers get svUnknown instead of this
    // exception.
    if (!Connection.Connected())
        throw EDatabaseError(QStringLiteral("FBConnection: not connected"));
    return FirstVersionLine(Connection, isc_info_version);
}
