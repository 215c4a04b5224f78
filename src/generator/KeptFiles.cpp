#include "generator/KeptFiles.h"

#include "platform/sys/ProgramFolder.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orv::generator {

namespace {

QString textOf(const QString& path)
{
    const auto decoded = text::readTextFile(path);
    return decoded ? decoded->text : QString();
}

QStringList dataFormLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (line.startsWith(QLatin1String("# formato-dati:")))
            lines << line;
    return lines;
}

QStringList cartDataTags(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<<2-cart_dati_[A-Za-z0-9_]*>>"));
    QStringList tags;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QString t = it.next().captured();
        if (!tags.contains(t))
            tags << t;
    }
    return tags;
}

}  // namespace

QStringList keptFilesThatCannotWork(const QString& programFolder, const QString& cartellaTemplate)
{
    const sys::ShippedUpgrade& upgrade = sys::shippedUpgrade();
    if (upgrade.kept.isEmpty()
        || QFileInfo(upgrade.programFolder).canonicalFilePath() != QFileInfo(programFolder).canonicalFilePath())
        return {};
    QString templateFolder = cartellaTemplate;
    templateFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList problems;
    for (const QString& path : upgrade.kept) {
        const bool used = path.startsWith(QLatin1String("code/"))
                          || (!templateFolder.isEmpty()
                              && path.startsWith(templateFolder + QLatin1Char('/'), Qt::CaseInsensitive));
        if (!used)
            continue;
        const QString shipped = textOf(upgrade.shippedFolder + QLatin1Char('/') + path);
        const QString kept = textOf(programFolder + QLatin1Char('/') + path);
        const QStringList keptLines = dataFormLines(kept);
        for (const QString& line : dataFormLines(shipped))
            if (!keptLines.contains(line))
                problems << path + QStringLiteral(": manca la riga \"") + line
                                + QStringLiteral("\" della versione fornita: lo script legge i listini e "
                                                 "i dati di ricerca in una forma diversa da quella che "
                                                 "questa versione costruisce.");
        for (const QString& tag : cartDataTags(shipped))
            if (!kept.contains(tag))
                problems << path + QStringLiteral(": manca il tag ") + tag
                                + QStringLiteral(" della versione fornita: la pagina non dà al carrello "
                                                 "i dati degli articoli che questa versione prepara.");
    }
    return problems;
}

QString catalogueScriptsNotice(const QString& programFolder, const QString& catalogueFolder)
{
    // The catalogue's own scripts take the place of the program's of the same name.
    const QString own = catalogueFolder + QStringLiteral("/code");
    if (QFileInfo(own).canonicalFilePath() == QFileInfo(programFolder + QStringLiteral("/code")).canonicalFilePath())
        return {};
    QStringList problems;
    for (const QString& name : QDir(own).entryList({QStringLiteral("*.pl")}, QDir::Files, QDir::Name)) {
        const QStringList wanted = dataFormLines(textOf(programFolder + QStringLiteral("/code/") + name));
        const QStringList has = dataFormLines(textOf(own + QLatin1Char('/') + name));
        for (const QString& line : wanted)
            if (!has.contains(line))
                problems << name + QStringLiteral(": manca la riga \"") + line
                                + QStringLiteral("\" dello script del programma: lo script legge i listini e i "
                                                 "dati di ricerca in una forma diversa da quella che questa "
                                                 "versione costruisce.");
    }
    if (problems.isEmpty())
        return {};
    return QStringLiteral("Il catalogo è stato costruito, ma questi script della cartella ")
           + QDir::toNativeSeparators(own)
           + QStringLiteral(", che prendono il posto di quelli del programma, non funzionano con questa "
                            "versione:\r\n\r\n")
           + problems.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nCosa fare: rinominare o spostare ciascuno script indicato (il catalogo "
                            "userà quello del programma), riportare le proprie modifiche nello script "
                            "del programma se servono, costruire di nuovo il catalogo e aggiornare il sito.");
}

QString keptFilesNotice(const QString& programFolder, const QStringList& problems)
{
    if (problems.isEmpty())
        return {};
    return QStringLiteral("Il catalogo è stato costruito, ma questi file della cartella del programma (")
           + QDir::toNativeSeparators(programFolder)
           + QStringLiteral("), modificati e perciò conservati all'aggiornamento del programma, non "
                            "funzionano con questa versione:\r\n\r\n")
           + problems.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nCosa fare: rinominare o spostare ciascun file indicato e riavviare il "
                            "programma, che rimette il file della versione fornita; riportarvi le "
                            "proprie modifiche e costruire di nuovo il catalogo.");
}

}  // namespace orv::generator
