#pragma once
// What a list's export writes: the file's ending picks the format.
#include "gui/LazVirtualStringTree.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace corvane::test {

inline QByteArray SavedList(TLazVirtualStringTree& list, const QString& path)
{
    list.SaveToFile(path);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}
