/*
 * Holds the fixed table of the six editions, reads and writes the one-line option files, and turns
 * an option string into ImportOptions by the position of each digit.
 */
#include "import/ImportOptions.h"

#include "platform/fs/Fs.h"

#include <QDir>
#include <QFile>

namespace orv::importing {

const std::array<Edition, 6>& editions()
{
    // Each code equals the edition's position in the table, and edition3 is true for the last
    // three.
    static const std::array<Edition, 6> table{{
        {0, "quarzo2000", "Ordalis 2", false, false},
        {1, "QXCASSA2002", "Ordalis 2 versione Cassa", false, false},
        {2, "QXMA2002", "Ordalis 2 Multiazienda", false, true},
        {3, "QXV3", "Ordalis 3", true, false},
        {4, "QXCASSA2002V3", "Ordalis 3 versione Cassa", true, false},
        {5, "QXMA2002V3", "Ordalis 3 Multiazienda", true, true},
    }};
    return table;
}

const Edition* editionByCode(int code)
{
    for (const Edition& e : editions())
        if (e.code == code)
            return &e;
    return nullptr;
}

QString optionFileName(bool edition3)
{
    return edition3 ? QStringLiteral("qx3.ini") : QStringLiteral("qx.ini");
}

bool writeOptionFile(const QString& catalogueFolder, bool edition3, const QString& options)
{
    return orv::fs::replaceFile(QDir(catalogueFolder).filePath(optionFileName(edition3)),
                                options.toUtf8() + "\r\n", nullptr, orv::fs::Sync::Yes);
}

QString readOptionFile(const QString& catalogueFolder, bool edition3)
{
    QFile file(QDir(catalogueFolder).filePath(optionFileName(edition3)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line is read, at most 4096 bytes, and trailing CR and LF characters are
    // stripped in any mix.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

int optionDigit(const QString& options, int position)
{
    if (position < 1 || position > options.size())
        return 0;
    const QChar c = options.at(position - 1);
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c.unicode() - '0' : 0;
}

ImportOptions ImportOptions::parse(const QString& options)
{
    ImportOptions o;
    // Every field is set from the string, so the defaults never survive. An empty string gives
    // false everywhere, priceColumn 0 and offerColumn -1. "1321101010" gives marker, priceColumn
    // 3, offerColumn 1, vat, overwrite, no backup and vista {true, false, true, false}.
    o.marker = options.size() >= 1 && options.at(0) == QLatin1Char('1');
    o.priceColumn = optionDigit(options, 2);
    o.offerColumn = optionDigit(options, 3) - 1;
    o.vat = optionDigit(options, 4) != 0;
    o.overwrite = optionDigit(options, 5) > 0;
    o.backup = optionDigit(options, 6) != 0;
    for (int k = 0; k < 4; ++k)
        o.vista[size_t(k)] = optionDigit(options, 7 + k) > 0;
    return o;
}

QString priceColumnName(int n)
{
    // Only 1 to 6 name a column, so a priceColumn of 0 or an offerColumn of -1 gives an empty
    // text.
    if (n < 1 || n > 6)
        return {};
    return QStringLiteral("Vendita%1").arg(n);
}

}  // namespace orv::importing
