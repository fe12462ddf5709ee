/*
 * Keeps one lazily created translation module and the language table it is built from. The
 * constructor passes the base class the table, the tags derived from it and a resource path whose
 * resources are registered first. The accessor and the free function share one owning pointer, so
 * the module can be dropped and built anew.
 */
#include "vitalog/core/QvuDmLang_NX.h"

#include <memory>

void InitVitalogCoreResources();

namespace {

std::unique_ptr<TDmLangQvu_NX> &Instance()
{
    static std::unique_ptr<TDmLangQvu_NX> instance;
    return instance;
}

} // namespace

// The program's resources are registered before the module's table is read.
static QString ModuleTablePath()
{
    // Safe to repeat: the registration runs once per process, and TDMMain's constructor requests
    // it too. The ":/" path resolves only after it.
    InitVitalogCoreResources();
    return QStringLiteral(":/vitalog/core/lang/DmLangQvu_NX.lang");
}

TDmLangQvu_NX::TDmLangQvu_NX() : TDmLangModule(Languages(), LanguageTags(), ModuleTablePath()) {}

const TLanguageTable &TDmLangQvu_NX::Languages()
{
    // Row order is the language index, counted from 1, and the column order of the dispatchers, so
    // inserting or moving a row shifts both.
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
    // The list counts from 0: German, index 1, is tags[0] "de-DE"; Chinese, index 10, is tags[9]
    // "zh-CN".
    for (const TLanguage &l : Languages())
        tags << l.RfcCode;
    return tags;
}

TDmLangQvu_NX *DmLangQvu_NX()
{
    std::unique_ptr<TDmLangQvu_NX> &instance = Instance();
    // Also true after FreeDmLangQvu_NX, so a late call creates a new module.
    if (!instance)
        instance = std::make_unique<TDmLangQvu_NX>();
    return instance.get();
}

void FreeDmLangQvu_NX()
{
    // Does nothing when no instance exists; otherwise pointers handed out earlier dangle from here
    // on.
    Instance().reset();
}
