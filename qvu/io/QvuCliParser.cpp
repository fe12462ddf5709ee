/*
 * Splits a command line into a list of text and option nodes and answers queries by scanning that
 * list. ParseCmdLine hands the process arguments to ParseArguments, which quotes them back into
 * one line for Parse; Parse cuts the line into unquoted parts, and AddPart decides what each one
 * is and appends it. PrefixAt serves both steps and reads the allowed prefixes, while AddPart also
 * reads the key case and path mode, so Parse stores these settings before it scans. Lookups
 * convert the wanted key with the same stored case, so they match the latest parse.
 */
#include "qvu/io/QvuCliParser.h"

#include <QCoreApplication>

namespace {

bool IsSeparator(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

const QString CrLf = QStringLiteral("\r\n");

} // namespace

// The enum order of TOptionType gives the bit numbers: 5 is binary 101 and yields slash and double
// dash. Bits above bit 3 are ignored.
TOptionTypes OptionTypesFromBits(unsigned Bits)
{
    TOptionTypes types;
    for (int i = 0; i < 4; ++i)
        if (Bits & (1u << i))
            types.Include(TOptionType(i));
    return types;
}

QString OptionPrefix(TOptionType OptionType)
{
    switch (OptionType) {
    case otSlash: return QStringLiteral("/");
    case otDash: return QStringLiteral("-");
    case otDoubleDash: return QStringLiteral("--");
    case otPlus: return QStringLiteral("+");
    }
    return QString();
}

QString OptionTypeName(TOptionType OptionType)
{
    switch (OptionType) {
    case otSlash: return QStringLiteral("Slash");
    case otDash: return QStringLiteral("Dash");
    case otDoubleDash: return QStringLiteral("DoubleDash");
    case otPlus: return QStringLiteral("Plus");
    }
    return QString();
}

// ---------------------------------------------------------------------------------------

QString TCliParser::ConvertCase(const QString &Text) const
{
    switch (FOptionKeyCase) {
    case ocUpperCase: return Text.toUpper();
    case ocLowerCase: return Text.toLower();
    case ocUnchanged: break;
    }
    return Text;
}

QStringList TCliParser::KeyList(const QString &Keys) const
{
    // Converting the whole list here puts its items in the same case as the stored keys, so a
    // plain comparison is enough later.
    QString list = ConvertCase(Keys);
    // A comma followed by a blank becomes two commas: "/a, /b" gives "/a", "" and "/b". Callers
    // must cope with the empty items.
    list.replace(QLatin1Char(' '), QLatin1Char(','));
    QStringList items;
    for (const QString &item : list.split(QLatin1Char(',')))
        items << item.trimmed();
    return items;
}

// OptionType is written only on a match, so callers may read it only when the result is true.
bool TCliParser::PrefixAt(const QString &Line, qsizetype Pos, TOptionType &OptionType) const
{
    bool found = false;
    for (TOptionType t : {otSlash, otDash, otDoubleDash, otPlus}) {
        if (FAllowedOptions.Contains(t) && QStringView(Line).mid(Pos).startsWith(OptionPrefix(t))) {
            OptionType = t; // a later type wins ("--" over "-")
            found = true;
        }
    }
    return found;
}

void TCliParser::AddPart(const QString &Part)
{
    if (Part.isEmpty())
        return;
    TOptionType optionType = otSlash;
    bool isOption = PrefixAt(Part, 0, optionType);
    // A leading slash is ambiguous in this mode, and the first colon decides. In "/log:/var/log"
    // the colon is at 4 and the next slash at 5, so it is an option; "/backup/db.fbk" has a slash
    // at 7 and no colon, so it is text.
    if (isOption && FPosixPaths && optionType == otSlash) {
        const qsizetype colon = Part.indexOf(QLatin1Char(':'));
        const qsizetype slash = Part.indexOf(QLatin1Char('/'), 1);
        isOption = slash < 0 || (colon >= 0 && slash > colon);
    }
    if (!isOption) {
        Add(new TPartNode(Part, ptText, otSlash, QString(), QString()));
        return;
    }
    // Later colons stay in the parameter: "/log:a:b" gives the key "/log" and the parameter "a:b".
    // The case conversion touches the key alone, so parameters and the full text keep their
    // spelling.
    const qsizetype colon = Part.indexOf(QLatin1Char(':'));
    const QString key = colon < 0 ? Part : Part.left(colon);
    const QString param = colon < 0 ? QString() : Part.mid(colon + 1);
    Add(new TPartNode(Part, ptOption, optionType, ConvertCase(key), param));
}

void TCliParser::Parse(const QString &CmdLine, TOptionTypes AllowedOptions, TOptionCase OptionKeyCase,
                       bool PosixPaths)
{
    Clear();
    FAllowedOptions = AllowedOptions;
    FOptionKeyCase = OptionKeyCase;
    FPosixPaths = PosixPaths;
    const QString line = CmdLine.trimmed();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && IsSeparator(line[i]))
            ++i;
        if (i >= n)
            break;
        // Remembering the start tells a prefix that opens this part from one that ends it. A part
        // ends at a prefix only after the index has moved on, so the outer loop cannot stall.
        const qsizetype start = i;
        QString part;
        while (i < n && !IsSeparator(line[i])) {
            const QChar c = line[i];
            // Quoted text skips the separator and prefix tests. With dash allowed, /days:-7 splits
            // into "/days:" and "-7", while /days:"-7" stays one option with the parameter "-7".
            if (c == u'"') {
                ++i;
                while (i < n) {
                    if (line[i] == u'"') {
                        // A doubled quote adds one quote and leaves the run open, so "a""b" in
                        // quotes reads as a"b.
                        if (i + 1 < n && line[i + 1] == u'"') {
                            part += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    part += line[i++];
                }
                continue;
            }
            TOptionType t;
            if (PrefixAt(line, i, t)) {
                const QString prefix = OptionPrefix(t);
                // The opening prefix is consumed whole. Taken one character at a time, the second
                // dash of "--verbose" would match the single dash and split the part.
                if (i == start) {
                    part += prefix;
                    i += prefix.size();
                    continue;
                }
                if (!(FPosixPaths && t == otSlash))
                    break; // the prefix begins the next part
            }
            part += c;
            ++i;
        }
        // An empty quoted argument arrives here as an empty string, which AddPart drops.
        AddPart(part);
    }
}

void TCliParser::ParseArguments(const QStringList &Arguments, TOptionTypes AllowedOptions,
                                TOptionCase OptionKeyCase, bool IncludeCommand, bool PosixPaths)
{
    // The arguments come split already; each is quoted the way a command line would carry
    // it, so quoting and prefixes inside it keep their meaning. The program path is never
    // parsed (its slashes would split it): it is the first text part or dropped.
    QStringList quoted;
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString &arg = Arguments[i];
        bool needsQuotes = false;
        for (QChar c : arg)
            needsQuotes = needsQuotes || IsSeparator(c) || c == u'"';
        // Doubling the inner quotes lets Parse restore them: say "hi" travels as "say ""hi""". An
        // argument without separators or quotes goes bare, so an allowed prefix inside it can
        // still split it.
        quoted << (needsQuotes ? QLatin1Char('"') + QString(arg).replace(QLatin1String("\""), QLatin1String("\"\""))
                                     + QLatin1Char('"')
                               : arg);
    }
    Parse(quoted.join(QLatin1Char(' ')), AllowedOptions, OptionKeyCase, PosixPaths);
    // This must follow Parse, which clears the list first.
    if (IncludeCommand && !Arguments.isEmpty() && !Arguments[0].isEmpty())
        InsertFirst(new TPartNode(Arguments[0], ptText, otSlash, QString(), QString()));
}

// QCoreApplication must exist before this call, since its argument list is the source.
void TCliParser::ParseCmdLine(TOptionTypes AllowedOptions, TOptionCase OptionKeyCase, bool IncludeCommand,
                              bool PosixPaths)
{
    ParseArguments(QCoreApplication::arguments(), AllowedOptions, OptionKeyCase, IncludeCommand, PosixPaths);
}

// OptionKey must include its prefix, as in "/days", because stored keys do.
TPartNode *TCliParser::FindOption(const QString &OptionKey) const
{
    const QString key = ConvertCase(OptionKey);
    TPartNode *node;
    StartScan(node);
    while (Scan(node))
        if (node->PartType() == ptOption && node->Key() == key)
            return node;
    return nullptr;
}

TPartNode *TCliParser::NthPart(TPartType PartType, int Index0) const
{
    TPartNode *node;
    StartScan(node);
    // The index counts down only on parts of the wanted type, because the type test comes first. A
    // negative index finds nothing.
    while (Scan(node))
        if (node->PartType() == PartType && Index0-- == 0)
            return node;
    return nullptr;
}

int TCliParser::CountParts(TPartType PartType) const
{
    int count = 0;
    TPartNode *node;
    StartScan(node);
    while (Scan(node))
        count += node->PartType() == PartType;
    return count;
}

bool TCliParser::HasOption(const QString &OptionKey) const
{
    return FindOption(OptionKey) != nullptr;
}

// A missing option and one without a parameter both give an empty string; HasOption tells them
// apart.
QString TCliParser::OptionParam(const QString &OptionKey) const
{
    const TPartNode *node = FindOption(OptionKey);
    return node ? node->Param() : QString();
}

int TCliParser::OptionParamAsInt(const QString &OptionKey) const
{
    bool ok = false;
    const int value = OptionParam(OptionKey).trimmed().toInt(&ok);
    // A given "0", a missing option and text such as "12x" all return 0.
    return ok ? value : 0;
}

int TCliParser::OptionCount() const
{
    return CountParts(ptOption);
}

TPartNode *TCliParser::Option(int Index0) const
{
    return NthPart(ptOption, Index0);
}

int TCliParser::TextCount() const
{
    return CountParts(ptText);
}

QString TCliParser::Text(int Index0) const
{
    const TPartNode *node = NthPart(ptText, Index0);
    return node ? node->Text() : QString();
}

QString TCliParser::UnknownOptions(const QString &KnownOptions, bool IncludeParams) const
{
    const QStringList known = KeyList(KnownOptions);
    QStringList unknown;
    TPartNode *node;
    StartScan(node);
    while (Scan(node)) {
        if (node->PartType() != ptOption || known.contains(node->Key()))
            continue;
        // The colon is written even when the parameter is empty, so "-v" is reported as "-v:". An
        // option given twice is listed twice.
        unknown << (IncludeParams ? node->Key() + QLatin1Char(':') + node->Param() : node->Key());
    }
    return unknown.join(CrLf);
}

QString TCliParser::MissingOptions(const QString &MandatoryOptions) const
{
    QString missing;
    for (const QString &item : KeyList(MandatoryOptions))
        if (!item.isEmpty() && !HasOption(item))
            missing += item + CrLf;
    return missing;
}

QString TCliParser::PartDump() const
{
    QString dump;
    TPartNode *node;
    StartScan(node);
    while (Scan(node)) {
        dump += QStringLiteral("---") + node->Text() + QStringLiteral("---") + CrLf;
        dump += QStringLiteral("   Type      : ")
                + (node->PartType() == ptText ? QStringLiteral("Text") : QStringLiteral("Option")) + CrLf;
        if (node->PartType() == ptOption) {
            dump += QStringLiteral("   Key       : ") + node->Key() + CrLf;
            dump += QStringLiteral("   Param     : ") + node->Param() + CrLf;
            dump += QStringLiteral("   OptionType: ") + OptionTypeName(node->OptionType()) + CrLf;
        }
        dump += CrLf;
    }
    return dump;
}
