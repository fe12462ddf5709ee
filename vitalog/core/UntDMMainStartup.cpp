#include "vitalog/core/UntDMMainStartup.h"

#include "qvu/db/QvuIboFirebird.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmABILogin.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntSchemaUpdate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TOdsVersionProc OdsVersionProc = GetOdsVersion;

namespace {

const QString CrLf = QStringLiteral("\r\n");

const QString LocalModePasswordEntry = QStringLiteral("Database\rLocalModePassword\rWulk");
const QString ServerAdminPasswordEntry = QStringLiteral("Database\rServerAdminPassword\rplovertin");

} // namespace

// ---- Start-up helpers ----------------------------------------------------------------------

void ReleaseSingleInstance()
{
    if (SingleInstanceMutex >= 0) {
        ::close(SingleInstanceMutex); // also releases the lock
        SingleInstanceMutex = -1;
    }
}

QString SingleInstanceLockFile()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir + QStringLiteral("/VitalogNX-VL4.lock");
}

bool CheckSingleInstance()
{
    if (SingleInstanceMutex >= 0)
        return false;
    const int fd = ::open(QFile::encodeName(SingleInstanceLockFile()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false; // no lock to be had: nothing tells of another instance
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
    SingleInstanceMutex = fd;
    return false;
}

QString LocalDatabasePath()
{
    return CommonAppDataFolder() + QStringLiteral("Orvana/VitalogNX/") + VitalogDbFileName;
}

QString LocalModePassword()
{
    return MachineSettings ? LocalModePassword(*MachineSettings) : QStringLiteral("Wulk");
}

QString LocalModePassword(TSettings &Machine)
{
    return ReadStoredPassword(Machine, LocalModePasswordEntry, VitalogPasswordKey);
}

QString ServerAdminPassword()
{
    return MachineSettings ? ReadStoredPassword(*MachineSettings, ServerAdminPasswordEntry, VitalogPasswordKey) : QStringLiteral("plovertin");
}

TServerLogin ReadServerLogin(TSettings &Ini)
{
    TServerLogin login;
    login.Server = Ini.RdString(QStringLiteral("Database\rServer\r"));
    login.UserName = Ini.RdString(QStringLiteral("Database\rUserName\r"));
    login.Path = Ini.RdString(QStringLiteral("Database\rPath\r") + VitalogDbFileName);
    login.Password = ReadStoredPassword(Ini, QStringLiteral("Database\rPassword\r"), VitalogPasswordKey);
    return login;
}

void WriteServerLogin(TSettings &Ini, const TServerLogin &Login)
{
    Ini.WrString(QStringLiteral("Database\rServer"), Login.Server);
    Ini.WrString(QStringLiteral("Database\rPath"), Login.Path);
    Ini.WrString(QStringLiteral("Database\rUserName"), Login.UserName);
    WriteStoredPassword(Ini, QStringLiteral("Database\rPassword"), VitalogPasswordKey, Login.Password);
}

// ---- Start-up of the data module -----------------------------------------------------------

void TDMMain::Refuse()
{
    StartAborted = true;
}

void TDMMain::DataModuleCreate()
{
    try {
        StartUp();
    } catch (...) {
        // Whatever broke the start off: the program runs without database rather than on one
        // that was not checked.
        try {
            FConnection.Disconnect();
        } catch (const EQvuError &) {
        }
        throw;
    }
}

void TDMMain::StartUp()
{
    UpdateStrings();
    StartAborted = false;
    if (!MachineSettings)
        throw EQvuError(QStringLiteral("DMMain: the unit is not initialised"));

    // The language of the program's windows and of the message boxes.
    const int language = MachineSettings->RdInteger(QStringLiteral("Misc\rActiveLanguage\r1"));
    FsiLangDispatcher->SetActiveLanguage(language);
    DmLangQvu_NX()->SetAppLangDisp(FsiLangDispatcher);
    const TLanguageTable &languages = TDmLangQvu_NX::Languages();
    const QString tag = language >= 1 && language <= languages.size() ? languages[language - 1].RfcCode : FallbackLangTag;
    DmLangQvu_NX()->LangDisp()->SetLangTag(tag);
    // The library's own windows follow as far as their languages go (else English).
    DmLangQvu()->LangDisp()->SetLangTag(tag);
    // Formats on a bare system locale, and Qt's own dialogs.
    ApplyProgramLanguage(tag);

    LocalMode = MachineSettings->RdString(QStringLiteral("Database\rMode\rLOC")) == QLatin1String("LOC");

    if (CheckSingleInstance()) {
        MsgBox(Text(QStringLiteral("IDS_29")), MB_ICONWARNING);
        Refuse();
        return;
    }

    FConnection.SetCharSet(QStringLiteral("UTF8"));
    if (LocalMode) {
        ConnectLocal();
    } else if (!ConnectServer()) {
        Refuse();
        return;
    }

    if (!CheckServer()) {
        Refuse();
        return;
    }

    int version = 0;
    try {
        version = GetSchemaVersion();
    } catch (const EFBError &e) {
        if (!e.HasGdsCode(FBErrorCodes::NoPriv))
            throw;
        // A user of the practice's own without its rights: said in plain words, not as the
        // server's refusal of one table (which stays as the detail).
        QString refused = e.Message().section(QLatin1Char('\n'), 0, 0);
        for (const QString &line : e.Message().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("no permission")))
                refused = line;
        MsgBox(Text(QStringLiteral("strNoRights"))
                   .replace(QStringLiteral("((1))"), FConnection.UserName())
                   .replace(QStringLiteral("((2))"), FConnection.Database())
                   .replace(QStringLiteral("((3))"), refused.trimmed()),
               MB_ICONERROR);
        Refuse();
        return;
    }
    if (version < SchemaVersionOldest) {
        MsgBox2(QStringLiteral("Ungültiges Datenbank-Schema"),
                QStringLiteral("Diese Version unterstützt nur Schemata >= 50. ") + CrLf +
                    QStringLiteral("Vorgefunden wurde Version ") + QString::number(version) + QStringLiteral(". ") + CrLf +
                    CrLf + Text(QStringLiteral("IDS_35")),
                QString(), MB_ICONERROR);
        Refuse();
        return;
    }

    if (version < SchemaVersionCurrent) {
        const QString question = Text(QStringLiteral("IDS_33")) + FConnection.Database() + QStringLiteral(">") + CrLf +
                                 Text(QStringLiteral("IDS_47")) + QString::number(version) + QStringLiteral(".") + CrLf +
                                 CrLf + Text(QStringLiteral("IDS_38")) + Text(QStringLiteral("IDS_39")) + CrLf + CrLf +
                                 Text(QStringLiteral("IDS_40")) + CrLf + CrLf + Text(QStringLiteral("IDS_41"));
        if (MsgBox(question, MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) {
            Refuse();
            return;
        }
        FConnection.Disconnect();
        try {
            TBusy busy;
            UpdateSchema(FConnection, version);
        } catch (const EFBError &e) {
            HandleFBException(e);
            Refuse();
            return;
        }
        FConnection.Connect();
    }
}

void TDMMain::ConnectLocal()
{
    FConnection.SetServer(QString());
    FConnection.SetDatabase(LocalDatabasePath());
    FConnection.SetUserName(QStringLiteral("Sysdba"));
    FConnection.SetPassword(LocalModePassword());
    FConnection.Connect();
}

bool TDMMain::ConnectServer()
{
    TIniSettings &ini = *AppIniSettings();
    // An ini file that cannot be read gives no login, only defaults: nothing is tried with
    // them, the login window names the file instead of blaming a server.
    const QString unreadable = ini.ReadError();
    const TServerLogin stored = ReadServerLogin(ini);
    TServerLogin login = stored;
    // Server mode always speaks TCP: without a server name the client's loopback host is
    // meant, never the embedded engine.
    auto apply = [this, &login] {
        const QString server = login.Server.trimmed();
        FConnection.SetServer(server.isEmpty() ? QStringLiteral("localhost") : login.Server);
        FConnection.SetDatabase(login.Path);
        FConnection.SetUserName(login.UserName);
        FConnection.SetPassword(login.Password);
    };
    // One attempt; on a failure the error, its text for the login window's Info and the
    // reason the window names when the server itself was not reached (else empty). Only the
    // first attempt turns other errors (no database named, ...) into the login window too.
    std::optional<EFBError> failure;
    QString info, reason;
    auto attempt = [this, &failure, &info, &reason](bool First) {
        QElapsedTimer clock;
        clock.start();
        try {
            FConnection.Connect();
            return true;
        } catch (const EFBError &e) {
            failure = e;
            info = e.Message();
            reason = ServerNotReachedText(e, clock.elapsed());
        } catch (const EQvuError &e) {
            if (!First)
                throw;
            failure.reset();
            info = e.Message();
            reason.clear();
        }
        return false;
    };
    apply();
    bool connected = false;
    if (unreadable.isEmpty()) {
        connected = attempt(true);
    } else {
        reason = Text(QStringLiteral("strIniUnreadable")).replace(QStringLiteral("((1))"), ini.FileName());
        info = ini.FileName() + QStringLiteral(": ") + unreadable;
    }
    bool viaWindow = false;
    while (!connected) {
        if (viaWindow) {
            // The window's values failed too: say why before it opens again.
            if (!reason.isEmpty())
                MsgBox(reason, MB_ICONWARNING);
            else if (failure)
                HandleFBException(*failure);
        }
        if (TFrmABILogin::Execute(nullptr, login.Server, info, login.Password, login.UserName, login.Path, reason) != IDOK)
            return false;
        viaWindow = true;
        apply();
        connected = attempt(false);
    }
    // The login is written back only when the window changed it: an ini file the practice
    // made read-only for its users is no error while nothing needs writing.
    if (viaWindow && (login.Server != stored.Server || login.Path != stored.Path || login.UserName != stored.UserName ||
                      login.Password != stored.Password)) {
        try {
            WriteServerLogin(ini, login);
        } catch (const ESettingsError &e) {
            // A program folder that cannot be written must not keep the program from working.
            MsgBox(e.Message(), MB_ICONWARNING);
        }
    }
    return true;
}

QString TDMMain::ServerNotReachedText(const EFBError &E, qint64 ElapsedMs) const
{
    using namespace FBErrorCodes;
    const QString server = FConnection.Server();
    // A refusal that came only when the connect timeout ran out: the server took the
    // connection but never answered (a frozen or overloaded server process).
    if (E.HasGdsCode(ConnectReject) && FConnection.ConnectTimeout() > 0 &&
        ElapsedMs >= qint64(FConnection.ConnectTimeout()) * 1000 - 1000)
        return Text(QStringLiteral("strServerNoAnswer"))
            .replace(QStringLiteral("((1))"), server)
            .replace(QStringLiteral("((2))"), QString::number(FConnection.ConnectTimeout()));
    if (E.HasGdsCode(ConnectReject) || E.HasGdsCode(NetworkError) || E.HasGdsCode(NetConnectError))
        return Text(QStringLiteral("strServerUnreachable")).replace(QStringLiteral("((1))"), server);
    return QString();
}

bool TDMMain::CheckServer()
{
    const TServerVersion server = IboServerVersion(&FConnection);
    if (server < svFirebird25) {
        MsgBox(Text(QStringLiteral("IDS_44")) + CrLf + Text(QStringLiteral("IDS_45")) + ServerVersionName(server) +
                   QStringLiteral(".") + CrLf + CrLf + Text(QStringLiteral("IDS_35")),
               MB_ICONERROR);
        return false;
    }
    // The on-disk structure must be the engine's own: what it writes and opens without
    // conversion.
    const QString required = EngineOdsVersion(FConnection.ServerVersion());
    const QString found = OdsVersionProc(FConnection);
    if (found.isEmpty() || found.compare(required, Qt::CaseInsensitive) != 0) {
        MsgBox(Text(QStringLiteral("IDS_122")).replace(QStringLiteral("((1))"), required) + CrLf +
                   Text(QStringLiteral("IDS_45")) + found + QStringLiteral(".") + CrLf + Text(QStringLiteral("IDS_124")) +
                   CrLf + CrLf + Text(QStringLiteral("IDS_35")),
               MB_ICONERROR);
        return false;
    }
    return true;
}
