#pragma once

#include "qvu/db/QvuFBClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The Firebird service manager: user administration, database properties, shutdown and
// statistics, reached through the client library's service interface. A server ("host" or
// "host/port") is addressed over TCP as "host[/port]:service_mgr"; without one the embedded
// engine's own services serve (as the operating-system user).
//
//   TFBService svc(QStringLiteral("127.0.0.1/3051"), QStringLiteral("SYSDBA"), password);
//   svc.Attach();
//   TFBServiceRequest r(isc_action_svc_properties);
//   r.AddString(isc_spb_dbname, QStringLiteral("/data/x.fdb"));
//   r.AddInt(isc_spb_prp_sweep_interval, 1000);
//   svc.Start(r);
//   svc.WaitForEnd();
//   // the destructor detaches

namespace Firebird {
class IService;
}

// The parameter block of one service action.
class TFBServiceRequest
{
public:
    explicit TFBServiceRequest(unsigned char Action);
    // A string parameter as UTF-8 (names, paths) or as the given bytes.
    void AddString(unsigned char Tag, const QString &Value);
    void AddBytes(unsigned char Tag, const QByteArray &Value);
    void AddInt(unsigned char Tag, quint32 Value);
    // A one-byte parameter (isc_spb_prp_write_mode and the like).
    void AddByte(unsigned char Tag, unsigned char Value);
    // A parameter that is its tag alone (isc_spb_verbose).
    void AddTag(unsigned char Tag);
    const QByteArray &Buffer() const { return FBuffer; }

private:
    QByteArray FBuffer;
};

class TFBService
{
public:
    TFBService(const QString &Server = QString(), const QString &UserName = QString(), const QString &Password = QString());
    ~TFBService();
    TFBService(const TFBService &) = delete;
    TFBService &operator=(const TFBService &) = delete;

    const QString &Server() const { return FServer; }
    // Attaches to the service manager; EFBError when the server refuses.
    void Attach();
    // Detaches (nothing when not attached).
    void Detach();
    bool Attached() const { return FService != nullptr; }

    // Starts an action.
    void Start(const TFBServiceRequest &Request);
    // The whole text output of the running action, up to its end.
    QString ReadText();
    // Waits until the running action has ended (its output, if any, is dropped).
    void WaitForEnd();
    // One query: the items asked for (isc_info_svc_...) and the raw answer. The server answers
    // in at most 65535 bytes: a larger BufferSize gets no answer at all.
    QByteArray Query(const QByteArray &Items, int BufferSize = 32768);

private:
    QString FServer;
    QString FUserName;
    QString FPassword;
    Firebird::IService *FService = nullptr;
};

// What a server tells about itself.
struct TFBServerInfo
{
    QString ServerVersion;    // "LI-V3.0.11.33703 Firebird 3.0"
    QString Implementation;   // "Firebird/Linux/AMD/Intel/x64"
    QString BaseFolder;       // $FIREBIRD of the server
    QString MessageFolder;    // where firebird.msg lies
    QString SecurityDatabase; // the security database in use
    int Attachments = 0;
    int Databases = 0;
    QStringList DatabaseNames;
};

// The server's version, configuration and database information in one attachment.
TFBServerInfo FBGetServerInfo(const QString &Server, const QString &UserName, const QString &Password);
