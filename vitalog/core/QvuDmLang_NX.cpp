#include "vitalog/core/QvuDmLang_NX.h"

#include <QFileInfo>

#include <memory>

void InitVitalogCoreResources();

namespace {

std::unique_ptr<TDmLangQvu_NX> &Instance()
{
    static std::unique_ptr<TDmLangQvu_NX> instance;
    return instance;
}

} // namespace

TDmLangQvu_NX::TDmLangQvu_NX()
{
    InitVitalogCoreResources();
    FLangDisp = new TLangDispatcher(LanguageTags(), this);
    FLangDisp->setObjectName(QStringLiteral("LangDisp"));
    FSiLang = new TSiLang(QStringLiteral(":/vitalog/core/lang/DmLangQvu_NX.lang"), FLangDisp, this);
    FSiLang->setObjectName(QStringLiteral("siLang"));
}

TDmLangQvu_NX::~TDmLangQvu_NX() = default;

const TLanguageTable &TDmLangQvu_NX::Languages()
{
    static const TLanguageTable table = {
        {QStringLiteral("Deutsch"), QStringLiteral("German"), QStringLiteral("Deutsch"), QStringLiteral("de-DE"), 7, 1},
        {QStringLiteral("Englisch"), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("en-US"), 9, 1},
        {QStringLiteral("Spanisch"), QStringLiteral("Spanish"), QStringLiteral("Español"), QStringLiteral("es-ES"), 10, 1},
        {QStringLiteral("Französisch"), QStringLiteral("French"), QStringLiteral("Français"), QStringLiteral("fr-FR"), 12, 1},
        {QStringLiteral("Italienisch"), QStringLiteral("Italian"), QStringLiteral("Italiano"), QStringLiteral("it-IT"), 16, 1},
        {QStringLiteral("Tschechisch"), QStringLiteral("Czech"), QStringLiteral("Czech"), QStringLiteral("cs-CZ"), 5, 1},
        {QStringLiteral("Ungarisch"), QStringLiteral("Hungarian"), QStringLiteral("Hungarian"), QStringLiteral("hu-HU"), 14, 1},
        {QStringLiteral("Slowakisch"), QStringLiteral("Slovak"), QStringLiteral("Slovak"), QStringLiteral("sk-SK"), 27, 1},
        {QStringLiteral("Russisch"), QStringLiteral("Russian"), QStringLiteral("Russian"), QStringLiteral("ru-RU"), 25, 1},
        {QStringLiteral("Chinesisch"), QStringLiteral("Chinese"), QStringLiteral("Chinese"), QStringLiteral("zh-CN"), 4, 2},
        {QStringLiteral("Slowenisch"), QStringLiteral("Slovenian"), QStringLiteral("Slovenian"), QStringLiteral("sl-SI"), 36, 1},
        {QStringLiteral("Finnisch"), QStringLiteral("Finnish"), QStringLiteral("Finnish"), QStringLiteral("fi-FI"), 11, 1},
        {QStringLiteral("Dänisch"), QStringLiteral("Danish"), QStringLiteral("Dansk"), QStringLiteral("da-DK"), 6, 1},
        {QStringLiteral("Polnisch"), QStringLiteral("Polish"), QStringLiteral("Polish"), QStringLiteral("pl-PL"), 21, 1},
        {QStringLiteral("Indonesisch"), QStringLiteral("Indonesian"), QStringLiteral("Indonesian"), QStringLiteral("id-ID"), 33, 1},
    };
    return table;
}

QStringList TDmLangQvu_NX::LanguageTags()
{
    QStringList tags;
    for (const TLanguage &l : Languages())
        tags << l.RfcCode;
    return tags;
}

int TDmLangQvu_NX::LanguageIndex(const QString &LangTag) const
{
    return LanguageIndexIn(Languages(), LangTag);
}

int TDmLangQvu_NX::LocaleLanguage() const
{
    int primary, sub;
    LocaleLangIds(ProgramLocale(), primary, sub);
    return LocaleLanguageIn(Languages(), primary, sub);
}

void TDmLangQvu_NX::SetAppLangDisp(TLangDispatcher *Disp)
{
    FAppLangDisp = Disp;
    if (Disp && !FExternalSilFile.isEmpty())
        Disp->LoadAllFromFile(FExternalSilFile);
}

void TDmLangQvu_NX::SetExternalSilFile(const QString &Path)
{
    const QFileInfo info(Path);
    if (Path.isEmpty() || !info.exists() || !info.isFile()) {
        FExternalSilFile.clear();
        return;
    }
    FExternalSilFile = Path;
    FLangDisp->LoadAllFromFile(Path);
    if (FAppLangDisp)
        FAppLangDisp->LoadAllFromFile(Path);
}

TDmLangQvu_NX *DmLangQvu_NX()
{
    std::unique_ptr<TDmLangQvu_NX> &instance = Instance();
    if (!instance)
        instance = std::make_unique<TDmLangQvu_NX>();
    return instance.get();
}

void FreeDmLangQvu_NX()
{
    Instance().reset();
}
