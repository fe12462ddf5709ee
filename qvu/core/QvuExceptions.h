#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Root of the library's exception classes. The message is the system's own text
// (QString); what() hands out its UTF-8 form for logs and test output.
class EQvuError : public std::exception
{
public:
    explicit EQvuError(const QString &message) : FMessage(message), FUtf8(message.toUtf8()) {}
    ~EQvuError() override = default;

    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares a subclass that carries only a message: QVU_DECLARE_ERROR(EChannelError, EQvuError)
#define QVU_DECLARE_ERROR(Name, Base)                                  \
    class Name : public Base                                           \
    {                                                                  \
    public:                                                            \
        explicit Name(const QString &message) : Base(message) {}       \
    }

// File and stream errors passed on from the platform (open, read, write).
QVU_DECLARE_ERROR(EStreamError, EQvuError);
QVU_DECLARE_ERROR(EFOpenError, EStreamError);
QVU_DECLARE_ERROR(EReadError, EStreamError);
QVU_DECLARE_ERROR(EWriteError, EStreamError);
