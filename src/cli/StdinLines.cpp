#include "cli/StdinLines.h"

#include <QFile>

#include <cstdio>

QStringList readStdinLines(int count)
{
    QStringList lines;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return lines;
    while (lines.size() < count && !in.atEnd()) {
        QByteArray line = in.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromLocal8Bit(line);
    }
    return lines;
}
