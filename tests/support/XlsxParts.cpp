#include "support/XlsxParts.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

QByteArray UnzipPart(const QString &FileName, const QString &Part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), FileName, Part});
    if (!unzip.waitForFinished(30000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        ADD_FAILURE() << "unzip -p " << FileName.toStdString() << " " << Part.toStdString() << " failed";
        return {};
    }
    return unzip.readAllStandardOutput();
}

QStringList DecimalCommaNumbers(const QByteArray &Xml)
{
    // A value element or an attribute that holds digits, a comma and digits: "<v>46372,94</v>",
    // width="27,28515625". Texts live in the shared strings or in <t> elements, not here.
    static const QRegularExpression number(QStringLiteral(R"((<v>|="\s*)-?\d+,\d+)"));
    QStringList found;
    const QString xml = QString::fromUtf8(Xml);
    for (auto it = number.globalMatch(xml); it.hasNext();)
        found << it.next().captured(0);
    return found;
}
