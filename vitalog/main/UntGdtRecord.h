#pragma once

// GDT 2.10 records, the files the main program exchanges with practice software: one record
// per file, each line "LLLIIIIcontent" + CR LF, where LLL is the line's length (its characters
// with the length digits and CR LF; more than three digits when needed) and IIII the field
// identifier. Field 8100 holds the size of the whole file in bytes as five digits.
//
// Two character forms: UTF-8 (lengths still count characters, 8100 bytes, an optional byte
// order mark) and the 8-bit form in the ANSI code page, where the name fields are written and
// read straight in the OEM code page (the bytes the receiver's IBM character set expects).
// A character the code page lacks becomes "?".
//
// No database and no window here: the record writer, the line reader results are read back
// with, the request parser, and the number and date forms of the result lines.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The most a request may hold: five digits of field 8100. A larger file is refused unread.
constexpr qint64 GdtMaxRecordSize = 99999;

// The 8-bit code pages of the exchange (machine store GDT\AnsiCodePage, GDT\OemCodePage).
struct TGdtCodePages
{
    int Ansi = 1252;
    int Oem = 437;
};

// How a record is written: UTF-8 (with or without byte order mark) or the 8-bit form.
struct TGdtWriteForm
{
    bool Utf8 = false;
    bool Bom = true;
    TGdtCodePages CodePages;
};

class TGdtRecord
{
public:
    // AddGdtLine: Text is identifier and content; its length plus 5, three digits at least,
    // goes in front. Oem: a name field, written in the OEM code page in the 8-bit form.
    void AddGdtLine(const QString &Text, bool Oem = false);
    void Add(const QString &Id, const QString &Content, bool Oem = false) { AddGdtLine(Id + Content, Oem); }
    // The record length line "0148100" + five digits, filled by Encode.
    void AddLengthLine();
    // The lines as written, without CR LF (the record length as "[#FILELEN#]").
    QStringList Lines() const;
    // The file's bytes, the record length filled in.
    QByteArray Encode(const TGdtWriteForm &Form) const;

private:
    struct TLine
    {
        QString Text;
        bool Oem = false;
    };
    QList<TLine> FLines;
};

// One line as read back.
struct TGdtField
{
    int Id = 0;
    QString Content;
};

// A record's lines for reading back: the byte order mark or Utf8 selects UTF-8, else the ANSI
// code page with the name fields (3101, 3102, 3106, 3107) in the OEM one. False, with Error
// set, at the first line whose length prefix is not its characters plus 2, or when 8100 is
// not the file's size.
bool ReadGdtRecord(const QByteArray &Bytes, bool Utf8, const TGdtCodePages &CodePages, QList<TGdtField> &Fields,
                   QString *Error = nullptr);

// The content of a request (record type 6301, 6302 or 6311).
struct TGdtRequest
{
    QString PaNo;
    QString Name;
    QString PreName;
    bool Male = true;
    QDate Birthday;
    QString InsuranceNo;
    double PaSize = 0; // cm; 0 without 3622
    double Weight = 0; // kg; 0 without 3623
    QString Street;
    QString City;
    // Field 8316 and the application of 8410 (0 self-measurement, 1 24 hours, 2 ABI, 3 SpO2,
    // -1 none); set as soon as read, also when a later line makes the request invalid.
    bool HasSender = false;
    QString SenderId;
    int App = -1;
};

// Parses a request file. Utf8Setting: the settings row GDT_UTF8 is "YES"; without it a byte
// order mark selects UTF-8. The OEM decoding starts on in the 8-bit form and off in UTF-8; a
// 9206 line switches it for the lines after it in either form ("2" or no number: on). While it
// is on, the 8-bit form reads names in the OEM code page, and the UTF-8 form reads a line that
// is no UTF-8 in it. False for an invalid line, a kept text that could not be read (a name no
// form decodes), a missing required field (8000, 8100, 9218, 3000, 3101, 3102, 3103) or a
// file above GdtMaxRecordSize.
bool ParseGdtRequest(const QByteArray &File, bool Utf8Setting, const TGdtCodePages &CodePages, TGdtRequest &Request);

// ---- Forms of the result lines -------------------------------------------------------------

// A printf number format ("%5.1f") with Separator as decimal separator.
QString GdtFormatFloat(const char *Format, double Value, QChar Separator);
// Height and weight: at most two decimals, ".", no trailing zeros or separator; 0 gives "".
QString GdtDecimal(double Value);
// "6228" + Label padded or cut to LabelWidth + Value padded on the left to ValueWidth (its last
// ValueWidth characters when longer).
QString GdtValueLine(const QString &Label, const QString &Value, int LabelWidth, int ValueWidth);
// Text padded on the left with blanks to Width (never cut).
QString GdtPadLeft(const QString &Text, int Width);
