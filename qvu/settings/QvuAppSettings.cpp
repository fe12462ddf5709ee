/*
 * Owns the program-wide stores and hands them out as plain pointers, which stay valid only until
 * the store behind them is replaced or freed. InitAppSettings works out file name and registry key
 * and rebuilds the ini and registry stores, while the further store is left as it is.
 */
#include "qvu/settings/QvuAppSettings.h"

#include "qvu/core/QvuFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>

namespace {

std::unique_ptr<TRegistrySettings> gRegSettings;
std::unique_ptr<TIniSettings> gIniSettings;
std::unique_ptr<TSettings> gOtherSettings;

QString ApplicationName()
{
    return QCoreApplication::applicationName();
}

} // namespace

TAppTitleProc AppTitleProc = ApplicationName;

void InitAppSettings(const QString &RegKey, bool DoWriteBack, const QString &IniFile, TRegistryWin32Root Win32Root)
{
    gIniSettings.reset();
    gRegSettings.reset();
    QString ini = IniFile;
    if (ini.isEmpty()) {
        // Only the last suffix is cut: a program tool.v2.exe gets tool.v2.ini.
        const QFileInfo program(QCoreApplication::applicationFilePath());
        ini = program.path() + QLatin1Char('/') + program.completeBaseName() + QStringLiteral(".ini");
    } else if (QFileInfo(ini).isRelative()) {
        // Joined without a separator, so this relies on AppFolder ending in one.
        ini = AppFolder() + ini;
    }
    gIniSettings = std::make_unique<TIniSettings>(ini, DoWriteBack);
    // The title is asked for at this moment, so another AppTitleProc must be in place before the
    // call.
    const QString key = RegKey.isEmpty() ? QStringLiteral("Software/Telvar/") + AppTitleProc() : RegKey;
    gRegSettings = std::make_unique<TRegistrySettings>(key, hkCurrentUser, Win32Root);
}

TRegistrySettings *AppRegSettings() { return gRegSettings.get(); }
TIniSettings *AppIniSettings() { return gIniSettings.get(); }
void SetAppIniSettings(TIniSettings *Settings) { gIniSettings.reset(Settings); }
TSettings *AppOtherSettings() { return gOtherSettings.get(); }
void SetAppOtherSettings(TSettings *Settings) { gOtherSettings.reset(Settings); }

void FreeAppSettings()
{
    gOtherSettings.reset();
    gIniSettings.reset();
    gRegSettings.reset();
}
