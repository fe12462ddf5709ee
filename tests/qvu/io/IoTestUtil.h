#pragma once

#include "qvu/io/QvuAbstract.h"

#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <QPair>
#include <QStringList>

// Keeps every delivered line with its type, for checks of what a channel or logger wrote.
class TMemoryLogger : public TLogger
{
public:
    explicit TMemoryLogger(int *Destroyed = nullptr) : FDestroyed(Destroyed) {}
    ~TMemoryLogger() override
    {
        if (FDestroyed)
            ++*FDestroyed;
    }
    void WriteLine(const QString &Text, TLogType LogType) override { Lines.append({Text, LogType}); }

    QStringList Texts(TLogType LogType) const
    {
        QStringList r;
        for (const auto &l : Lines)
            if (l.second == LogType)
                r << l.first;
        return r;
    }

    QList<QPair<QString, TLogType>> Lines;

private:
    int *FDestroyed;
};

// Collects with the channel's Recv until Count bytes arrived or a second has passed.
inline QByteArray RecvAll(TChannel &Channel, qsizetype Count)
{
    QByteArray all, chunk;
    QElapsedTimer t;
    t.start();
    while (all.size() < Count && t.elapsed() < 1000) {
        Channel.Recv(chunk);
        all += chunk;
        if (chunk.isEmpty())
            QThread::msleep(1);
    }
    return all;
}
