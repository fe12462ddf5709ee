#pragma once

// Command-line parser of the console programs: splits a command line into text parts and
// options ("/days:7", "-v", "--verbose", "+x"), each option a key (prefix included, up to
// the first ":") and a parameter (after it).

#include "qvu/core/QvuLinkList.h"
#include "qvu/io/QvuAbstract.h"

#include <QString>
#include <QStringList>

enum TPartType { ptText, ptOption };

enum TOptionType { otSlash, otDash, otDoubleDash, otPlus };
using TOptionTypes = TSet<TOptionType, 4>;

// A set from its bit form: bit 0 slash, bit 1 dash, bit 2 double dash, bit 3 plus.
TOptionTypes OptionTypesFromBits(unsigned Bits);
// "/", "-", "--", "+".
QString OptionPrefix(TOptionType OptionType);
// "Slash", "Dash", "DoubleDash", "Plus".
QString OptionTypeName(TOptionType OptionType);

enum TOptionCase { ocUnchanged, ocUpperCase, ocLowerCase };

// One part of the command line, in command-line order.
class TPartNode : public TListNode
{
public:
    TPartNode(const QString &Text, TPartType PartType, TOptionType OptionType, const QString &Key,
              const QString &Param)
        : FText(Text), FPartType(PartType), FOptionType(OptionType), FKey(Key), FParam(Param) {}

    const QString &Text() const { return FText; }   // as written, quotes removed
    TPartType PartType() const { return FPartType; }
    TOptionType OptionType() const { return FOptionType; } // options only
    const QString &Key() const { return FKey; }     // options: up to the first ":", case-converted
    const QString &Param() const { return FParam; } // options: after the first ":"

private:
    QString FText;
    TPartType FPartType;
    TOptionType FOptionType;
    QString FKey;
    QString FParam;
};

// The parts of one command line. Separators are tab, line feed, carriage return and blank;
// double quotes group (a doubled quote inside stands for one, a missing closing quote takes
// the rest); an allowed prefix in the middle of a part starts a new part.
//
// PosixPaths (for programs that take file paths beginning with "/"): a "/" inside a part
// never splits it, and a part that begins with "/" is an option only when no further "/"
// stands before its first ":" (or its end), so "/backup/db.fbk" is a text part while
// "/log:/var/log" is the option /log with the parameter /var/log.
class TCliParser : public TLinkList
{
public:
    TCliParser() = default;

    // Clears the list and fills it from CmdLine.
    void Parse(const QString &CmdLine, TOptionTypes AllowedOptions, TOptionCase OptionKeyCase,
               bool PosixPaths = false);
    // Parses the process's command line (QCoreApplication::arguments(), each argument quoted
    // as the system would quote it when it holds a separator or a quote); without
    // IncludeCommand the first part, the program, is removed.
    void ParseCmdLine(TOptionTypes AllowedOptions, TOptionCase OptionKeyCase, bool IncludeCommand,
                      bool PosixPaths = false);
    // The same on a given argument vector (Arguments[0] is the program).
    void ParseArguments(const QStringList &Arguments, TOptionTypes AllowedOptions,
                        TOptionCase OptionKeyCase, bool IncludeCommand, bool PosixPaths = false);

    // Keys are converted with the parser's key case, then compared exactly.
    bool HasOption(const QString &OptionKey) const;
    // Param of the first option with that key; empty when there is none.
    QString OptionParam(const QString &OptionKey) const;
    // That parameter as an integer; 0 when missing or not a number.
    int OptionParamAsInt(const QString &OptionKey) const;

    int OptionCount() const;
    TPartNode *Option(int Index0) const; // nullptr when out of range
    int TextCount() const;
    QString Text(int Index0) const;      // empty when out of range

    // Key lists are separated by commas or blanks, each item trimmed.
    // The keys of all options not in KnownOptions, joined by CR LF; with IncludeParams each
    // key is followed by ":" and its parameter.
    QString UnknownOptions(const QString &KnownOptions, bool IncludeParams = false) const;
    // Each mandatory key that is not given, each followed by CR LF.
    QString MissingOptions(const QString &MandatoryOptions) const;
    // A readable dump of all parts, for diagnostics.
    QString PartDump() const;

    TOptionTypes AllowedOptions() const { return FAllowedOptions; }
    TOptionCase OptionKeyCase() const { return FOptionKeyCase; }

private:
    QString ConvertCase(const QString &Text) const;
    QStringList KeyList(const QString &Keys) const;
    // The longest allowed prefix at Pos of Line (the later one in the type order wins).
    bool PrefixAt(const QString &Line, qsizetype Pos, TOptionType &OptionType) const;
    void AddPart(const QString &Part);
    TPartNode *FindOption(const QString &OptionKey) const; // the first option with that key
    TPartNode *NthPart(TPartType PartType, int Index0) const;
    int CountParts(TPartType PartType) const;

    TOptionTypes FAllowedOptions;
    TOptionCase FOptionKeyCase = ocUnchanged;
    bool FPosixPaths = false;
};
