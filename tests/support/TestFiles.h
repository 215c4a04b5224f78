#pragma once
// Small file helpers shared by the tests.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QtTest>

namespace testfiles {

// Writes bytes to path, making its folders.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// The file's bytes, or "<missing>" so a comparison failure says why.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void setTime(const QString& path, const QDateTime& time)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Every entry below folder (hidden ones included) with its permissions and, for a file, its
// bytes: two equal results mean nothing was added, removed, written or made writable.
inline QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QByteArray entry = QByteArray::number(int(it.fileInfo().permissions()), 16) + ' ';
        if (it.fileInfo().isDir())
            entry += "<dir>";
        else
            entry += readFile(path);
        entries.insert(QDir(folder).relativeFilePath(path), entry);
    }
    return entries;
}

// Overwrites page number page (from 1) of a database file with bytes no page can hold, as a
// failing disk or a stray write would.
inline void damagePage(const QString& path, qint64 page, int pageSize)
{
    QVERIFY(page >= 1 && pageSize >= 512);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadWrite), qPrintable(path));
    QVERIFY(f.size() >= page * pageSize);
    QVERIFY(f.seek((page - 1) * pageSize));
    QByteArray garbage(pageSize, '\0');
    for (int i = 0; i < pageSize; ++i)
        garbage[i] = char(0xA5 ^ (i * 31));
    QCOMPARE(f.write(garbage), qint64(pageSize));
}

} // namespace testfiles
