#pragma once

// How the migrations read the values of a source row and write them into the target's
// parameters: the texts of sources without a character set, and the value rules of the
// mapping tables (NULL as 0, empty text as NULL, sizes of 0.01 and less as none, ...).

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"

#include <QDateTime>
#include <QString>

// The texts of one source. A source without character set (NONE: the ABI, oldest-generation
// and NX 4 databases) holds 8-bit bytes; a UTF8 source (NX 5) delivers Unicode text.
class TSourceTexts
{
public:
    // Table: the code-page table the user chose for names, addresses and remarks (NONE
    // sources); Unicode: the source delivers Unicode text (the table is not used then).
    TSourceTexts(PCharArray Table, bool Unicode) : FTable(Table), FUnicode(Unicode) {}

    bool Unicode() const { return FUnicode; }
    PCharArray Table() const { return FTable; }

    // A name, address or remark: the stored bytes through the table (NONE), the text as
    // delivered (UTF8).
    QString ByTable(const TFBField &Field) const;
    // Any other text (numbers as text, sex, device codes, ...): in the code page of 8-bit text
    // (EightBitTextCodePage: the system's, Windows-1252 where that is UTF-8) for NONE, as
    // delivered for UTF8.
    QString Delivered(const TFBField &Field) const;
    // True when the column's text is empty (or NULL), tested before any conversion.
    static bool IsEmptyText(const TFBField &Field);

private:
    PCharArray FTable;
    bool FUnicode;
};

// ---- Value rules -----------------------------------------------------------------------------

// integer / float: a NULL source value is written as 0.
void SetInteger(TFBParam &Param, const TFBField &Field);
void SetFloat(TFBParam &Param, const TFBField &Field);
// integer / float with NULL kept.
void SetIntegerOrNull(TFBParam &Param, const TFBField &Field);
void SetFloatOrNull(TFBParam &Param, const TFBField &Field);
// A size or weight: the value when above 0.01, else NULL (a NULL too).
void SetPositiveOrNull(TFBParam &Param, const TFBField &Field);
// date-time: a NULL source value is written as the zero date-time (30 December 1899 00:00).
void SetDateTime(TFBParam &Param, const TFBField &Field);
QDateTime SourceDateTime(const TFBField &Field);
// date: the date part; NULL stays NULL.
void SetDate(TFBParam &Param, const TFBField &Field);
// A text, NULL when it is empty.
void SetTextOrNull(TFBParam &Param, const QString &Text);
// as is: the value with its type; NULL stays NULL, a blob keeps its bytes.
void SetAsIs(TFBParam &Param, const TFBField &Field);

// A device code as the target stores it: leading and trailing blanks and control characters
// removed, "W" written as "C".
QString TargetDeviceCode(const QString &Device);
// ASCII letters a to z upper-cased, other characters unchanged.
QString UpperAscii(const QString &Text);
// The text is "Y" without regard to letter case (trailing blanks of a CHAR ignored).
bool IsYes(const QString &Text);
// A date or date-time column as text in the user's format (the time only when it is not
// midnight); empty for NULL.
QString DateTimeText(const TFBField &Field);
