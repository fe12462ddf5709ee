/*
 * Reads text tables and keeps the properties of windows in step with the active language. A
 * TSiLang reads its own table when it is created, links to a TLangDispatcher and writes its texts
 * to its owner and the owner's children. The dispatcher passes a change of language to its linked
 * tables first and emits its own signal last. An external file loaded through it is laid over the
 * built-in texts, also for tables that link later. The free functions map tags and locales to rows
 * of a language table and carry the program's language over to Qt.
 */
#include "qvu/ui/QvuTranslation.h"

#include "qvu/core/QvuStrings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTranslator>
#include <QVariant>

namespace {

// A backslash is taken together with the character after it, so an escaped backslash followed by
// the letter n gives a backslash and an n, not a line break. A single backslash at the very end
// has no partner and is kept.
QString Unescape(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            if (n == QLatin1Char('n'))
                result += QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                result += QLatin1Char('\t');
            else
                result += n; // "\\" and any other escaped character stand for themselves
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

// One pass over the lines, with the current table and identifier as its state. Where an identifier
// has the same tag twice, the later text wins.
TLangTexts ReadLangTable(const QString &path, const QString &table)
{
    TLangTexts texts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    const QString content = QString::fromUtf8(file.readAll());
    QString currentTable;
    QString id;
    for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1String("@table"))) {
            currentTable = trimmed.mid(6).trimmed().toString();
            // An identifier does not carry over into the next table: text lines are ignored until
            // a new one in brackets follows.
            id.clear();
        } else if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            id = trimmed.mid(1, trimmed.size() - 2).trimmed().toString();
        } else if (!id.isEmpty() && currentTable.compare(table, Qt::CaseInsensitive) == 0) {
            // The first equals sign ends the tag, so the text may hold more of them: en-US=a=b
            // gives the text a=b. The text is cut from the untrimmed line, which keeps its leading
            // and trailing spaces.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                texts[id].insert(line.left(eq).trimmed().toString(), Unescape(line.mid(eq + 1)));
        }
    }
    return texts;
}

// ---------------------------------------------------------------------------------------------

TLangDispatcher::TLangDispatcher(const QStringList &LangTags, QObject *parent)
    : QObject(parent), FLanguages(LangTags)
{
}

TLangDispatcher::~TLangDispatcher()
{
    // Tables may outlive the dispatcher and then go on as tables without one, with language index
    // 1. The test leaves alone a table that has moved to another dispatcher.
    for (const QPointer<TSiLang> &t : std::as_const(FLinked))
        if (t && t->FDispatcher == this)
            t->FDispatcher = nullptr;
}

void TLangDispatcher::SetActiveLanguage(int Index)
{
    if (Index == FActiveLanguage)
        return;
    FActiveLanguage = Index;
    // The new index is stored before this loop because each table reads it back through LangTag()
    // while it translates. The loop runs over a copy of the list, so a table that links during a
    // LanguageChanged slot does not disturb it.
    for (TSiLang *t : LinkedTables())
        t->DispatcherChanged();
    emit LanguageChanged(Index);
}

QString TLangDispatcher::LangTag() const
{
    return FActiveLanguage >= 1 && FActiveLanguage <= FLanguages.size() ? FLanguages[FActiveLanguage - 1]
                                                                        : QString();
}

void TLangDispatcher::SetLangTag(const QString &Tag)
{
    auto find = [this](const QString &t) {
        for (int i = 0; i < FLanguages.size(); ++i)
            if (FLanguages[i].compare(t, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    int index = find(Tag);
    if (index < 0)
        index = find(FallbackLangTag);
    // The list counts from 0 and the language index from 1. With the columns de-DE and en-US, the
    // tag EN-us is found at 1 and selects 2; fr-FR is not found and selects 2 through the
    // fallback. Without an en-US column an unknown tag changes nothing.
    if (index >= 0)
        SetActiveLanguage(index + 1);
}

void TLangDispatcher::LoadAllFromFile(const QString &Path)
{
    FLoadedFile = Path;
    if (Path.isEmpty()) // forgotten: linked tables keep their texts, later ones load nothing
        return;
    for (TSiLang *t : LinkedTables())
        t->LoadAllFromFile(Path);
}

QList<TSiLang *> TLangDispatcher::LinkedTables() const
{
    QList<TSiLang *> result;
    for (const QPointer<TSiLang> &t : FLinked)
        if (t)
            result.append(t.data());
    return result;
}

void TLangDispatcher::Link(TSiLang *ASiLang)
{
    FLinked.removeAll(nullptr);
    FLinked.append(ASiLang);
    // A table that links late gets the same external texts as those linked when the file was
    // loaded.
    if (!FLoadedFile.isEmpty())
        ASiLang->LoadAllFromFile(FLoadedFile);
    emit LinkedToDispatcher(ASiLang);
}

void TLangDispatcher::Unlink(TSiLang *ASiLang)
{
    FLinked.removeAll(ASiLang);
    FLinked.removeAll(nullptr);
}

// ---------------------------------------------------------------------------------------------

TSiLang::TSiLang(const QString &TablePath, TLangDispatcher *Dispatcher, QObject *Owner)
    : QObject(Owner), FName(QFileInfo(TablePath).completeBaseName()), FTexts(ReadLangTable(TablePath))
{
    // With a dispatcher this call translates and links. For null it returns at once, as
    // FDispatcher is still null, so the texts are applied separately below.
    SetLangDispatcher(Dispatcher);
    if (!Dispatcher)
        Translate();
}

TSiLang::~TSiLang()
{
    if (FDispatcher)
        FDispatcher->Unlink(this);
}

void TSiLang::SetLangDispatcher(TLangDispatcher *Dispatcher)
{
    if (Dispatcher == FDispatcher)
        return;
    if (FDispatcher)
        FDispatcher->Unlink(this);
    FDispatcher = Dispatcher;
    // Translating comes before linking, so that a slot on LinkedToDispatcher finds the window in
    // the active language. Setting null only unlinks: the texts on screen stay as they are.
    if (Dispatcher) {
        Translate();
        Dispatcher->Link(this);
    }
}

int TSiLang::ActiveLanguage() const
{
    return FDispatcher ? FDispatcher->ActiveLanguage() : 1;
}

QString TSiLang::LangTag() const
{
    if (FDispatcher)
        return FDispatcher->LangTag();
    return QStringLiteral("de-DE");
}

QString TSiLang::GetText(const QString &Id, const QString &LangTag) const
{
    const auto it = FTexts.constFind(Id);
    return it == FTexts.constEnd() ? QString() : it->value(LangTag);
}

QString TSiLang::GetTextOrDefault(const QString &Id) const
{
    const auto it = FTexts.constFind(Id);
    if (it == FTexts.constEnd())
        return QString();
    const QString text = it->value(LangTag());
    return text.isEmpty() ? it->value(FFallbackTag) : text;
}

void TSiLang::SetFallbackTag(const QString &LangTag)
{
    if (LangTag == FFallbackTag)
        return;
    FFallbackTag = LangTag;
    Translate();
    emit LanguageChanged();
}

void TSiLang::LoadAllFromFile(const QString &Path)
{
    const TLangTexts external = ReadLangTable(Path, FName);
    // Texts are replaced one by one, not by whole identifiers: a file that has only en-US for an
    // identifier leaves its de-DE text in place. An empty external text replaces too, and
    // GetTextOrDefault then turns to the fallback.
    for (auto it = external.constBegin(); it != external.constEnd(); ++it)
        for (auto lang = it->constBegin(); lang != it->constEnd(); ++lang)
            FTexts[it.key()].insert(lang.key(), lang.value());
    Translate();
    emit LanguageChanged();
}

void TSiLang::Translate()
{
    QObject *owner = parent();
    if (!owner)
        return;
    for (auto it = FTexts.constBegin(); it != FTexts.constEnd(); ++it) {
        // The last dot divides object name and property: Self.windowTitle sets windowTitle on the
        // owner. Plain identifiers such as IDS_0 have no dot and are passed over, since code reads
        // them itself.
        const qsizetype dot = it.key().lastIndexOf(QLatin1Char('.'));
        if (dot <= 0)
            continue;
        const QString name = it.key().left(dot);
        // findChild searches all levels below the owner and returns one match, so the object names
        // used in a table should be unique within the window.
        QObject *target = name == QLatin1String("Self") ? owner : owner->findChild<QObject *>(name);
        // setProperty with a name the class does not declare creates a dynamic property, so a
        // misspelt property shows no effect and no error. The hash has no fixed order, so no text
        // may depend on another being set first.
        if (target)
            target->setProperty(it.key().mid(dot + 1).toLatin1().constData(), GetTextOrDefault(it.key()));
    }
}

void TSiLang::DispatcherChanged()
{
    Translate();
    emit LanguageChanged();
}

// ---------------------------------------------------------------------------------------------

QString PrimarySubtag(const QString &LangTag)
{
    return LangTag.section(QLatin1Char('-'), 0, 0).trimmed().toLower();
}

int LanguageIndexIn(const TLanguageTable &Table, const QString &LangTag)
{
    // The whole table is searched for the full tag before the primary subtag counts. With en-US in
    // row 2 and en-GB in row 5, en-gb gives 5 and en-AU gives 2.
    for (int i = 0; i < Table.size(); ++i)
        if (Table[i].RfcCode.compare(LangTag, Qt::CaseInsensitive) == 0)
            return i + 1;
    const QString primary = PrimarySubtag(LangTag);
    for (int i = 0; i < Table.size(); ++i)
        if (PrimarySubtag(Table[i].RfcCode) == primary)
            return i + 1;
    return 2;
}

int LocaleLanguageIn(const TLanguageTable &Table, int LangIdPrimary, int LangIdSub)
{
    // As in LanguageIndexIn, a full match further down wins over an earlier row that shares only
    // the primary identifier.
    for (int i = 0; i < Table.size(); ++i)
        if (Table[i].LangIdPrimary == LangIdPrimary && Table[i].LangIdSub == LangIdSub)
            return i + 1;
    for (int i = 0; i < Table.size(); ++i)
        if (Table[i].LangIdPrimary == LangIdPrimary)
            return i + 1;
    return 2;
}

void LocaleLangIds(const QLocale &Locale, int &LangIdPrimary, int &LangIdSub)
{
    static const QHash<int, int> primary = {
        {QLocale::German, 7},     {QLocale::English, 9},    {QLocale::Spanish, 10},
        {QLocale::French, 12},    {QLocale::Italian, 16},   {QLocale::Czech, 5},
        {QLocale::Hungarian, 14}, {QLocale::Slovak, 27},    {QLocale::Russian, 25},
        {QLocale::Chinese, 4},    {QLocale::Slovenian, 36}, {QLocale::Finnish, 11},
        {QLocale::Danish, 6},     {QLocale::Polish, 21},    {QLocale::Indonesian, 33},
        {QLocale::Dutch, 19},     {QLocale::Portuguese, 22}, {QLocale::Swedish, 29},
        {QLocale::NorwegianBokmal, 20}, {QLocale::Turkish, 31}, {QLocale::Greek, 8},
        {QLocale::Japanese, 17},  {QLocale::Korean, 18},
    };
    // Sublanguages that differ from 1 (the language's home country).
    struct Sub { QLocale::Language language; QLocale::Territory territory; int sub; };
    static const Sub subs[] = {
        {QLocale::German, QLocale::Switzerland, 2},   {QLocale::German, QLocale::Austria, 3},
        {QLocale::German, QLocale::Luxembourg, 4},    {QLocale::German, QLocale::Liechtenstein, 5},
        {QLocale::English, QLocale::UnitedKingdom, 2}, {QLocale::English, QLocale::Australia, 3},
        {QLocale::English, QLocale::Canada, 4},       {QLocale::French, QLocale::Belgium, 2},
        {QLocale::French, QLocale::Canada, 3},        {QLocale::French, QLocale::Switzerland, 4},
        {QLocale::Chinese, QLocale::China, 2},        {QLocale::Chinese, QLocale::HongKong, 3},
        {QLocale::Chinese, QLocale::Singapore, 4},
    };
    // German in Austria gives 7 and 3, French in France 12 and 1. A language not listed gives 0
    // and 1.
    LangIdPrimary = primary.value(Locale.language(), 0);
    LangIdSub = 1;
    for (const Sub &s : subs)
        if (s.language == Locale.language() && s.territory == Locale.territory())
            LangIdSub = s.sub;
}

QLocale ProgramLocale()
{
    // Taken once, at the first call; later calls return the same locale.
    static const QLocale locale = QLocale::system();
    return locale;
}

QString FormatLanguageTag(const QString &SystemLocaleName, const QString &ProgramTag)
{
    // "C.UTF-8", "de_DE.UTF-8@euro": the language part before the code set and modifier.
    QString name = SystemLocaleName.trimmed().section(QRegularExpression(QStringLiteral("[.@]")), 0, 0);
    // "de_DE.UTF-8@euro" is cut to "de_DE" and returned as "de-DE", while "C.UTF-8" is cut to "C"
    // and gives the program's tag.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return ProgramTag;
    return name.replace(QLatin1Char('_'), QLatin1Char('-'));
}

// FormatLanguageTag is asked with an empty program tag, so an empty answer means that the system
// locale gives no language. Setting the default locale does not change QLocale::system(), so a
// later call gets the same answer.
void ApplyProgramLanguage(const QString &ProgramTag)
{
    // Where the system locale names no country the program's language gives the formats.
    if (!ProgramTag.isEmpty() && FormatLanguageTag(QLocale::system().name(), QString()).isEmpty()) {
        ApplyFormatLanguage(ProgramTag);
        QLocale::setDefault(QLocale(QString(ProgramTag).replace(QLatin1Char('-'), QLatin1Char('_'))));
    }
    // Qt's own texts in the program's language; one translator at a time.
    static QPointer<QTranslator> installed;
    // The translator is a child of the application object, which may delete it first; the QPointer
    // is null then.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    // This stands after the removal, since an empty tag still has to take the old translator away.
    if (ProgramTag.isEmpty())
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QLocale language(QString(ProgramTag).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator)) {
        // Only a translator that was loaded and installed is remembered, so the removal above
        // never meets one that failed.
        installed = translator;
    } else {
        delete translator;
    }
}
