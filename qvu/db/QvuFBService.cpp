/*
 * Builds the parameter blocks of Firebird service actions, hands them to the service manager and
 * decodes what comes back. A request gathers tag bytes and values in one buffer, and Start passes
 * that buffer to the attachment. Start and Query attach on demand through FService, the handle
 * that the methods share, and Detach or the destructor gives it up. The text of an action is read
 * by repeating one query until the server marks the end, so Start comes before ReadText or
 * WaitForEnd. FBGetServerInfo does a whole round of its own: attach, query, detach, then a walk
 * through the raw answer.
 */
#include "qvu/db/QvuFBService.h"

#include "qvu/db/QvuFBInternal.h"

#include <QFile>

using namespace Firebird;
using namespace FBInternal;

namespace {

// Four bytes, lowest first, whatever the byte order of the machine: 0x10 0x27 0x00 0x00 gives
// 10000.
quint32 ReadInt32(const unsigned char *p)
{
    return quint32(isc_portable_integer(p, 4));
}

int ReadLength(const unsigned char *p)
{
    return int(isc_portable_integer(p, 2));
}

// A counted string of a service answer: two length bytes, then the text.
QString ReadCounted(const unsigned char *&p, const unsigned char *end)
{
    if (p + 2 > end)
        return QString();
    const int len = ReadLength(p);
    p += 2;
    // Checked before the text is touched, so a length that points behind the answer raises an
    // error.
    if (p + len > end)
        throw EDatabaseError(QStringLiteral("FBService: the answer of the server is cut off"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(p), len);
    // p is the caller's own position: it ends behind the text, where the next item starts.
    p += len;
    return text;
}

void AppendLength(QByteArray &b, int len)
{
    // Low byte first: 300 is 0x012C and goes out as 0x2C 0x01. Two bytes hold lengths up to 65535,
    // which AddBytes has checked.
    b.append(char(len & 0xFF));
    b.append(char((len >> 8) & 0xFF));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TFBServiceRequest

TFBServiceRequest::TFBServiceRequest(unsigned char Action)
{
    // The block opens with the action itself; parameters follow in the order in which they are
    // added.
    FBuffer.append(char(Action));
}

void TFBServiceRequest::AddString(unsigned char Tag, const QString &Value)
{
    AddBytes(Tag, Value.toUtf8());
}

void TFBServiceRequest::AddBytes(unsigned char Tag, const QByteArray &Value)
{
    // The length travels in two bytes. The check stands before the first append, so a refused
    // value leaves the block as it was.
    if (Value.size() > 65535)
        throw EDatabaseError(QStringLiteral("FBService: a parameter is too long"));
    FBuffer.append(char(Tag));
    AppendLength(FBuffer, int(Value.size()));
    FBuffer.append(Value);
}

void TFBServiceRequest::AddInt(unsigned char Tag, quint32 Value)
{
    // No length in front, just four bytes, lowest first: 1000 (0x3E8) goes out as 0xE8 0x03 0x00
    // 0x00.
    FBuffer.append(char(Tag));
    for (int i = 0; i < 4; ++i)
        FBuffer.append(char((Value >> (8 * i)) & 0xFF));
}

void TFBServiceRequest::AddByte(unsigned char Tag, unsigned char Value)
{
    FBuffer.append(char(Tag));
    FBuffer.append(char(Value));
}

void TFBServiceRequest::AddTag(unsigned char Tag)
{
    FBuffer.append(char(Tag));
}

// ---------------------------------------------------------------------------------------------
// TFBService

TFBService::TFBService(const QString &Server, const QString &UserName, const QString &Password)
    : FServer(Server.trimmed()), FUserName(UserName), FPassword(Password)
{
}

TFBService::~TFBService()
{
    try {
        Detach();
    } catch (...) {
        // Nothing throws from a destructor; the attachment is gone either way.
    }
}

void TFBService::Attach()
{
    // A second call keeps the attachment that is there.
    if (FService)
        return;
    TStatus st;
    IXpbBuilder *spb = Util()->getXpbBuilder(st(), IXpbBuilder::SPB_ATTACH, nullptr, 0);
    st.Check();
    try {
        // An empty name or password is left out of the block, not sent as an empty string.
        if (!FUserName.isEmpty())
            spb->insertString(st(), isc_spb_user_name, FUserName.toUtf8().constData());
        if (!FPassword.isEmpty())
            spb->insertString(st(), isc_spb_password, FPassword.toUtf8().constData());
        // Texts of the parameter blocks (names, paths) are UTF-8, whatever the locale.
        spb->insertTag(st(), isc_spb_utf8_filename);
        if (FServer.isEmpty())
            spb->insertString(st(), isc_spb_config, "Providers = Engine12"); // never a loopback to a local server
        st.Check();
        const QByteArray name = QFile::encodeName(FServer.isEmpty() ? QStringLiteral("service_mgr")
                                                                    : FServer + QStringLiteral(":service_mgr"));
        IService *svc = Provider()->attachServiceManager(st(), name.constData(), spb->getBufferLength(st()),
                                                         spb->getBuffer(st()));
        if (st.Failed())
            st.Raise();
        // Stored only when the status is clean: after a failed attach the object stays detached,
        // and the next Start or Query tries again.
        FService = svc;
    } catch (...) {
        spb->dispose();
        throw;
    }
    spb->dispose();
}

void TFBService::Detach()
{
    if (!FService)
        return;
    IService *svc = FService;
    // Forgotten before the call: even when the detach fails, the object counts as detached and can
    // attach anew.
    FService = nullptr;
    TStatus st;
    svc->detach(st());
    if (st.Failed()) {
        // A successful detach gives up the interface itself; after a failed one the reference is
        // still held and is released here.
        svc->release();
        st.Raise();
    }
}

void TFBService::Start(const TFBServiceRequest &Request)
{
    if (!FService)
        Attach();
    TStatus st;
    const QByteArray &b = Request.Buffer();
    FService->start(st(), unsigned(b.size()), reinterpret_cast<const unsigned char *>(b.constData()));
    st.Check();
}

QByteArray TFBService::Query(const QByteArray &Items, int BufferSize)
{
    // A size of 0 becomes 16, and 100000 becomes 65535.
    BufferSize = qBound(16, BufferSize, 65535);
    if (!FService)
        Attach();
    QByteArray answer(BufferSize, '\0');
    TStatus st;
    FService->query(st(), 0, nullptr, unsigned(Items.size()), reinterpret_cast<const unsigned char *>(Items.constData()),
                    unsigned(answer.size()), reinterpret_cast<unsigned char *>(answer.data()));
    st.Check();
    // The array keeps its full size and is not cut to what the server wrote, so a reader must go
    // by the items in it.
    return answer;
}

QString TFBService::ReadText()
{
    // Pieces are joined as bytes and decoded once at the end: a UTF-8 character split between two
    // pieces would not survive decoding them one by one.
    QByteArray text;
    const QByteArray items(1, char(isc_info_svc_to_eof));
    for (;;) {
        const QByteArray answer = Query(items);
        const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
        const auto *end = p + answer.size();
        // Any other first byte means that this answer holds no text; what was gathered so far is
        // returned.
        if (*p != isc_info_svc_to_eof)
            break;
        ++p;
        const int len = ReadLength(p);
        p += 2;
        if (p + len > end)
            throw EDatabaseError(QStringLiteral("FBService: the answer of the server is cut off"));
        text.append(reinterpret_cast<const char *>(p), len);
        p += len;
        // isc_info_end after the last piece; isc_info_truncated when more follows.
        if (len == 0 || (p < end && *p == isc_info_end))
            break;
    }
    return QString::fromUtf8(text);
}

void TFBService::WaitForEnd()
{
    // Reading up to the end of the output is what waits for the action.
    ReadText();
}

// ---------------------------------------------------------------------------------------------
// Server information

TFBServerInfo FBGetServerInfo(const QString &Server, const QString &UserName, const QString &Password)
{
    TFBService svc(Server, UserName, Password);
    svc.Attach();
    const QByteArray items = QByteArray()
                             .append(char(isc_info_svc_server_version))
                             .append(char(isc_info_svc_implementation))
                             .append(char(isc_info_svc_get_env))
                             .append(char(isc_info_svc_get_env_msg))
                             .append(char(isc_info_svc_user_dbpath))
                             .append(char(isc_info_svc_svr_db_info));
    // The answer is an array of its own, so the attachment can go before it is decoded.
    const QByteArray answer = svc.Query(items);
    svc.Detach();
    TFBServerInfo info;
    const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
    const auto *end = p + answer.size();
    // Each item is a code followed by its data. An unknown code must raise an error: without
    // knowing its length the next item could not be found.
    while (p < end && *p != isc_info_end) {
        const unsigned char item = *p++;
        switch (item) {
        case isc_info_svc_server_version: info.ServerVersion = ReadCounted(p, end); break;
        case isc_info_svc_implementation: info.Implementation = ReadCounted(p, end); break;
        case isc_info_svc_get_env: info.BaseFolder = ReadCounted(p, end); break;
        case isc_info_svc_get_env_msg: info.MessageFolder = ReadCounted(p, end); break;
        case isc_info_svc_user_dbpath: info.SecurityDatabase = ReadCounted(p, end); break;
        case isc_info_svc_svr_db_info:
            // A nested list with tags of its own up to isc_info_flag_end. The database name tag
            // may come many times, and each one adds to the list.
            while (p < end && *p != isc_info_flag_end) {
                const unsigned char tag = *p++;
                if (tag == isc_spb_num_att) {
                    info.Attachments = int(ReadInt32(p));
                    p += 4;
                } else if (tag == isc_spb_num_db) {
                    info.Databases = int(ReadInt32(p));
                    p += 4;
                } else if (tag == isc_spb_dbname) {
                    info.DatabaseNames.append(ReadCounted(p, end));
                } else {
                    throw EDatabaseError(QStringLiteral("FBService: unknown database information %1").arg(tag));
                }
            }
            ++p;
            break;
        case isc_info_truncated:
            throw EDatabaseError(QStringLiteral("FBService: the answer of the server is cut off"));
        default:
            throw EDatabaseError(QStringLiteral("FBService: unknown server information %1").arg(item));
        }
    }
    return info;
}
