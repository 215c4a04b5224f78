#pragma once
// The Access files of tests/data/access. A test that reads them checks them in initTestCase, so a
// missing or unreadable file fails the test with its name instead of crashing a later step.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testaccess {

inline QString folder()
{
    return QStringLiteral(ORV_TEST_DATA_DIR "/access");
}

inline QString file(const QString& name)
{
    return folder() + QLatin1Char('/') + name;
}

// Empty when every named file is there and readable, else one line naming each that is not.
inline QString missing(const QStringList& names)
{
    QStringList lines;
    for (const QString& name : names) {
        const QFileInfo info(file(name));
        if (!info.isFile() || !info.isReadable() || info.size() == 0)
            lines << QStringLiteral("Access test file missing or unreadable: %1").arg(info.filePath());
    }
    return lines.join(QLatin1Char('\n'));
}

// A copy of the named file in dir as damage leaves it: cut to cut bytes (-1: whole), the 4096-byte
// page numbered zeroed from 0 overwritten with zeros (-1: none). Empty when it cannot be made.
inline QString damagedCopy(const QTemporaryDir& dir, const QString& name, qint64 cut, int zeroed,
                           const QString& copyName = QStringLiteral("damaged.mdb"))
{
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = in.readAll();
    if (cut >= 0)
        bytes.truncate(cut);
    if (zeroed >= 0)
        bytes.replace(qsizetype(zeroed) * 4096, 4096, QByteArray(4096, '\0'));
    const QString path = dir.filePath(copyName);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return {};
    return path;
}

// A copy of the named file in dir with bytes written over it at the byte offset given; empty when
// it cannot be made or the offset lies outside the file.
inline QString patchedAt(const QTemporaryDir& dir, const QString& name, qint64 offset,
                         const QByteArray& bytes, const QString& copyName = QStringLiteral("damaged.mdb"))
{
    QFile in(file(name));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = in.readAll();
    if (offset < 0 || offset + bytes.size() > data.size())
        return {};
    data.replace(qsizetype(offset), bytes.size(), bytes);
    const QString path = dir.filePath(copyName);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return {};
    return path;
}

// The closing messages of the imports of qx2.mdb and qx3.mdb (every Vista class taken) and of
// az1.mdb: the articles whose department is missing or unknown are counted and named.
inline const QString kQx2Done = QString::fromUtf8(
    "Importazione completata\n\n2 articoli non importati (reparto mancante):\n"
    "FE-TASS-8 (Tasselli in nylon 8 mm, conf. 50 pz)\n"
    "AL-OLIO-1L (Olio extravergine di oliva 1 l)");
inline const QString kAz1Done = QString::fromUtf8(
    "Importazione completata\n\n1 articolo non importato (reparto mancante):\n"
    "R-SCALA-5 (Scala in alluminio 5 gradini)");

inline const QStringList& all()
{
    static const QStringList names{
        QStringLiteral("qx2.mdb"),       QStringLiteral("qx3.mdb"),      QStringLiteral("qx3_novista.mdb"),
        QStringLiteral("qxma_main.mdb"), QStringLiteral("az1.mdb"),      QStringLiteral("az2.mdb"),
        QStringLiteral("az3v3.mdb"),     QStringLiteral("empty_tables.mdb"), QStringLiteral("qx2_large.mdb"),
        QStringLiteral("az1_damaged_tdef.mdb"), QStringLiteral("az1_damaged_rows.mdb"),
        QStringLiteral("az1_edge_values.mdb"),
        QStringLiteral("az1_memo.mdb")};
    return names;
}

}  // namespace testaccess
