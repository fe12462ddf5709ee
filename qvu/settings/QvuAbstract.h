#pragma once

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuStrings.h"

#include <QString>
#include <QStringList>

#include <functional>

// A settings store could not write (file, folder or lock); the text names the file.
QVU_DECLARE_ERROR(ESettingsError, EQvuError);

// How RdPassword/WrPassword keep a value: in clear, or scrambled (ScrambleStr).
enum TEncType { etNone, etQvuEncode };

// The carriage return that joins the fields of an entry.
inline constexpr QChar SettingsFieldSep = QChar(13);

// The abstract settings store. Every operation takes an entry string of up to three fields
// joined by CR: section, name and the default as text (missing fields are empty), for
// example "Misc\rActiveLanguage\r1". Writers ignore the default.
//
// A read that finds no stored value returns the default; with WriteBack on, a read whose
// result equals the default writes it into the store at once, so that every entry read once
// is present afterwards. A write-back that fails is reported through the write-error log
// and never raises into the read. Explicit writes raise ESettingsError when the store cannot
// be written. Reads never raise.
class TSettings
{
public:
    using TWriteErrorLog = std::function<void(const QString &Message)>;

    TSettings();
    virtual ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    bool AutoFlush() const { return FAutoFlush; }
    virtual void SetAutoFlush(bool Value) { FAutoFlush = Value; }
    bool WriteBack() const { return FWriteBack; }
    void SetWriteBack(bool Value) { FWriteBack = Value; }
    // Section of form placements and control sizes ("Forms").
    const QString &FormSection() const { return FFormSection; }
    void SetFormSection(const QString &Value) { FFormSection = Value; }
    // Where failed write-backs and skipped writes are reported (the program's log); by
    // default Qt's warning channel. Messages name the file, never a value.
    void SetWriteErrorLog(const TWriteErrorLog &Log) { FWriteErrorLog = Log; }

    // The primitives each store provides.
    virtual void Flush() = 0;
    virtual QString RdString(const QString &Entry) = 0;
    virtual void RdStrings(const QString &Entry, QStringList &Strings, const QString &Default) = 0;
    virtual void WrString(const QString &Entry, const QString &Value) = 0;
    virtual void WrStrings(const QString &Entry, const QStringList &Strings, bool SkipEmptyLines,
                           bool PreserveLeadingSpace) = 0;
    // Sub-entries of the entry's section; with an empty section, the top-level names.
    virtual void GetSubEntries(const QString &Entry, QStringList &Names) = 0;

    // Deletes every sub-entry of the section (the part of Section before its first CR).
    virtual void DelSection(const QString &Section);
    virtual void DelEntry(const QString &Entry);

    // Typed readers: "0x"/"$" hexadecimal or decimal integers; dates "YYYY-MM-DD";
    // date-times "YYYY-MM-DD HH:NN:SS.ZZZ" (also without milliseconds, or a date alone);
    // floats with "." (0 when malformed); integer lists joined by ",".
    virtual int RdInteger(const QString &Entry);
    virtual qint64 RdInt64(const QString &Entry);
    virtual bool RdBoolean(const QString &Entry);
    virtual TDateTime RdDate(const QString &Entry);
    virtual TDateTime RdDateTime(const QString &Entry);
    virtual double RdFloat(const QString &Entry);
    // With etQvuEncode, an empty text when the stored text is no scrambled text.
    virtual QString RdPassword(const QString &Entry, const QString &Code, TEncType EncType = etQvuEncode);
    virtual TIntArray RdIntArray(const QString &Entry);

    virtual void WrInteger(const QString &Entry, int Value);
    virtual void WrInt64(const QString &Entry, qint64 Value);
    virtual void WrBoolean(const QString &Entry, bool Value);
    virtual void WrDate(const QString &Entry, TDateTime Value);
    virtual void WrDateTime(const QString &Entry, TDateTime Value);
    virtual void WrFloat(const QString &Entry, double Value, bool EmptyOnZero = false);
    // Code is the caller's own key; the same key must be passed to RdPassword.
    virtual void WrPassword(const QString &Entry, const QString &Code, const QString &Value,
                            TEncType EncType = etQvuEncode);
    virtual void WrIntArray(const QString &Entry, const TIntArray &Value);

    // Where an entry lives, for messages: section, "\", name.
    virtual QString SettingsDisplayStr(const QString &Entry);

protected:
    static QString EntrySection(const QString &Entry) { return GetField(Entry, QString(SettingsFieldSep), 1); }
    static QString EntryName(const QString &Entry) { return GetField(Entry, QString(SettingsFieldSep), 2); }
    static QString EntryDefault(const QString &Entry) { return GetField(Entry, QString(SettingsFieldSep), 3); }
    // Integer text as the stores read it: optional blanks and sign, then decimal digits,
    // "$" or "0x" and hexadecimal digits; false when malformed or out of range (32 bits, or
    // 64 with Wide; hexadecimal fills the bits as the platform did: $FFFFFFFF is -1).
    static bool TextToInt(const QString &Text, bool Wide, qint64 &Value);
    // The entry's default as an integer (0 when it is none).
    static int EntryDefaultInt(const QString &Entry);

    // Runs a write that belongs to a read: a failure goes to the write-error log.
    void WriteBackGuarded(const std::function<void()> &Write);
    void ReportWriteError(const QString &Message) const;
    // RdStrings' write-back rule: Default given and the list's text equal to it (trimmed).
    void WriteBackStrings(const QString &Entry, const QStringList &Strings, const QString &Default);

private:
    bool FAutoFlush = false;
    bool FWriteBack = true;
    QString FFormSection;
    TWriteErrorLog FWriteErrorLog;
};
