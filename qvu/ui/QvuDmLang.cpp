/*
 * Creates the library's translation module at program start and copies its texts into global
 * strings. The base class builds a dispatcher and a text table linked to it; a language change
 * reported by the table runs UpdateStrings, which the derived class uses to refill the globals. An
 * external file goes to the library's dispatcher and, if one was handed in, to the program's.
 * Statics here initialise from top to bottom, so the strings exist before the last line creates
 * the module that writes to them.
 */
#include "qvu/ui/QvuDmLang.h"

#include <QFileInfo>

#include <memory>

#define QVU_DEFINE_PUBLISHED_TEXT(Name) QString Name;
QVU_PUBLISHED_TEXTS(QVU_DEFINE_PUBLISHED_TEXT)
#undef QVU_DEFINE_PUBLISHED_TEXT

static void InitQvuUiResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this wrapper has to stay outside the
    // unnamed one.
    Q_INIT_RESOURCE(qvu_ui);
}

namespace {

struct TPublishedText
{
    const char *Id;
    QString *Text;
};

// #Name makes the variable's name its lookup id as well: StrOk becomes {"StrOk", &StrOk}. Renaming
// a text therefore changes the id it is read by.
const TPublishedText PublishedTexts[] = {
#define QVU_PUBLISHED_TEXT_ENTRY(Name) {#Name, &Name},
    QVU_PUBLISHED_TEXTS(QVU_PUBLISHED_TEXT_ENTRY)
#undef QVU_PUBLISHED_TEXT_ENTRY
};

std::unique_ptr<TDmLangQvu> &Instance()
{
    static std::unique_ptr<TDmLangQvu> instance;
    return instance;
}

} // namespace

TDmLangModule::TDmLangModule(const TLanguageTable &Languages, const QStringList &LangTags, const QString &TablePath)
    : FLanguages(Languages)
{
    FLangDisp = new TLangDispatcher(LangTags, this);
    FLangDisp->setObjectName(QStringLiteral("LangDisp"));
    FSiLang = new TSiLang(TablePath, FLangDisp, this);
    FSiLang->setObjectName(QStringLiteral("siLang"));
    // After construction the lambda reaches an override of UpdateStrings. While this constructor
    // runs, a call would still end in the base version, so TDmLangQvu fills its texts in its own
    // constructor.
    connect(FSiLang, &TSiLang::LanguageChanged, this, [this] { UpdateStrings(); });
}

TDmLangModule::~TDmLangModule() = default;

int TDmLangModule::LanguageIndex(const QString &LangTag) const
{
    return LanguageIndexIn(FLanguages, LangTag);
}

int TDmLangModule::LocaleLanguage() const
{
    int primary, sub;
    LocaleLangIds(ProgramLocale(), primary, sub);
    return LocaleLanguageIn(FLanguages, primary, sub);
}

void TDmLangModule::SetAppLangDisp(TLangDispatcher *Disp)
{
    FAppLangDisp = Disp;
    // A dispatcher handed in after the file was set still receives it, so both setters work in
    // either order.
    if (Disp && !FExternalSilFile.isEmpty())
        Disp->LoadAllFromFile(FExternalSilFile);
}

void TDmLangModule::SetExternalSilFile(const QString &Path)
{
    const QFileInfo info(Path);
    if (Path.isEmpty() || !info.exists() || !info.isFile()) {
        // Windows created from now on no longer take the file given before.
        if (!FExternalSilFile.isEmpty()) {
            FLangDisp->LoadAllFromFile(QString());
            // A program dispatcher that has meanwhile loaded some other file keeps it.
            if (FAppLangDisp && FAppLangDisp->LoadedFile() == FExternalSilFile)
                FAppLangDisp->LoadAllFromFile(QString());
        }
        FExternalSilFile.clear();
        return;
    }
    FExternalSilFile = Path;
    FLangDisp->LoadAllFromFile(Path);
    if (FAppLangDisp)
        FAppLangDisp->LoadAllFromFile(Path);
    UpdateStrings();
}

// The library's resources are registered before its first table is read.
static QString LibraryTablePath()
{
    InitQvuUiResources();
    return QStringLiteral(":/qvu/ui/lang/DmLangQvu.lang");
}

TDmLangQvu::TDmLangQvu()
    : TDmLangModule(Languages(), {QStringLiteral("de-DE"), QStringLiteral("en-US"), QStringLiteral("ru-RU")}, LibraryTablePath())
{
    // A table linking while an external file is set loads it (the dispatcher does that for
    // every table linked to it).
    UpdateStrings();
}

TDmLangQvu::~TDmLangQvu()
{
    for (const TPublishedText &t : PublishedTexts)
        t.Text->clear();
}

const TLanguageTable &TDmLangQvu::Languages()
{
    static const TLanguageTable table = {
        {QStringLiteral("Deutsch"), QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("de-DE"), 7, 1},
        {QStringLiteral("Englisch"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("en-US"), 9, 1},
    };
    return table;
}

void TDmLangQvu::UpdateStrings()
{
    for (const TPublishedText &t : PublishedTexts)
        *t.Text = siLang()->GetTextOrDefault(QLatin1String(t.Id));
}

TDmLangQvu *DmLangQvu()
{
    std::unique_ptr<TDmLangQvu> &instance = Instance();
    // The pointer is set after the constructor returns, so calling DmLangQvu() inside that
    // constructor would start another construction.
    if (!instance)
        instance = std::make_unique<TDmLangQvu>();
    return instance.get();
}

bool IsGermanLocale()
{
    int primary, sub;
    LocaleLangIds(ProgramLocale(), primary, sub);
    return primary == 7;
}

// The module exists from program start, so the published texts are filled before any code
// reads them.
static const bool DmLangQvuCreated = (DmLangQvu(), true);
