/*
 * Checks whether script and template files that differ from the program's shipped versions still
 * fit what this version builds, and turns each finding into an Italian message for the person.
 * Files kept at the last program upgrade are compared with their shipped copies, scripts in the
 * catalogue's own code folder with the program's scripts of the same name, and the published
 * scripts are tested for being readable. The comparison rests on two markers: lines starting "#
 * formato-dati:", which must all reappear unchanged, and "<<2-cart_dati_...>>" tags, which must
 * all appear somewhere. Each notice function returns an empty string when nothing is wrong;
 * keptFilesNotice only wraps the list that keptFilesThatCannotWork returns.
 */
#include "generator/KeptFiles.h"

#include "generator/TemplatePool.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>

namespace orv::generator {

namespace {

QString textOf(const QString& path)
{
    // An unreadable or undecodable file reads as empty text, so it contributes no format lines or
    // tags and raises no problem by itself.
    const auto decoded = text::readTextFile(path);
    return decoded ? decoded->text : QString();
}

QStringList dataFormLines(const QString& text)
{
    QStringList lines;
    // Every kind of line end splits; a line is kept whole, so two versions match only when the
    // full line after the prefix is the same too, and duplicates and order stay.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (line.startsWith(QLatin1String("# formato-dati:")))
            lines << line;
    return lines;
}

QStringList cartDataTags(const QString& text)
{
    static const QRegularExpression tag(QStringLiteral("<<2-cart_dati_[A-Za-z0-9_]*>>"));
    QStringList tags;
    // Tags are listed once each, in the order of their first appearance.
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
    // Nothing to check unless the recorded upgrade kept files and ran on this same program folder,
    // compared after resolving links and relative parts.
    if (upgrade.kept.isEmpty()
        || QFileInfo(upgrade.programFolder).canonicalFilePath() != QFileInfo(programFolder).canonicalFilePath())
        return {};
    QString templateFolder = cartellaTemplate;
    // Kept paths use "/" separators (see the "code/" test), so the template folder is brought to
    // the same form before the prefix test.
    templateFolder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList problems;
    for (const QString& path : upgrade.kept) {
        // Only files the build uses count: any under code/ (exact case) or under the current
        // template folder (any case); an empty template folder matches none, instead of every path
        // starting with "/".
        const bool used = path.startsWith(QLatin1String("code/"))
                          || (!templateFolder.isEmpty()
                              && path.startsWith(templateFolder + QLatin1Char('/'), Qt::CaseInsensitive));
        if (!used)
            continue;
        const QString shipped = textOf(upgrade.shippedFolder + QLatin1Char('/') + path);
        const auto decoded = text::readTextFile(programFolder + QLatin1Char('/') + path);
        // A kept file that cannot be read gets one problem and no comparison, since its empty text
        // would report every line and tag as missing.
        if (!decoded) {
            problems << path + QStringLiteral(": non può essere letto (un collegamento a un file che non "
                                              "esiste, o un file senza il permesso di lettura).");
            continue;
        }
        const QString& kept = decoded->text;
        // An earlier version the start could not replace: the person has not changed it.
        const QString why = upgrade.notReplaced.contains(path)
                                ? QStringLiteral(" (versione precedente che all'avvio non si è potuta "
                                                 "sostituire)")
                                : QString();
        // Example: a shipped line "# formato-dati: 2" against a kept "# formato-dati: 1" gives one
        // problem naming the shipped line.
        const QStringList keptLines = dataFormLines(kept);
        for (const QString& line : dataFormLines(shipped))
            if (!keptLines.contains(line))
                problems << path + why + QStringLiteral(": manca la riga \"") + line
                                + QStringLiteral("\" della versione fornita: lo script legge i listini e "
                                                 "i dati di ricerca in una forma diversa da quella che "
                                                 "questa versione costruisce.");
        // Tags are searched as plain substrings of the kept text, letter case respected.
        for (const QString& tag : cartDataTags(shipped))
            if (!kept.contains(tag))
                problems << path + why + QStringLiteral(": manca il tag ") + tag
                                + QStringLiteral(" della versione fornita: la pagina non dà al carrello "
                                                 "i dati degli articoli che questa versione prepara.");
    }
    return problems;
}

QString catalogueScriptsNotice(const QString& programFolder, const QString& catalogueFolder)
{
    // The catalogue's own scripts take the place of the program's of the same name.
    const QString own = catalogueFolder + QStringLiteral("/code");
    // When the catalogue's code folder is the program's own, nothing takes the place of anything
    // and there is nothing to report.
    if (QFileInfo(own).canonicalFilePath() == QFileInfo(programFolder + QStringLiteral("/code")).canonicalFilePath())
        return {};
    QStringList problems;
    // Only .pl files are compared, in name order; a program script of that name that is missing or
    // unreadable wants no lines, so it adds no problem.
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

QString unreadableScriptsNotice(const QString& programFolder, const QString& catalogueFolder)
{
    QStringList problems;
    const auto scripts = codeScripts(programFolder, catalogueFolder);
    // A shipped script the start could not copy here is as missing from the site.
    const sys::ShippedUpgrade& upgrade = sys::shippedUpgrade();
    // Entries of notCopied are read as "code/<name>.js|pl|asp: reason"; one is reported only when
    // no script from codeScripts has that name, with the recorded reason in brackets.
    if (!upgrade.notCopied.isEmpty()
        && QFileInfo(upgrade.programFolder).canonicalFilePath() == QFileInfo(programFolder).canonicalFilePath()) {
        static const QRegularExpression script(QStringLiteral("^code/([^/]+\\.(js|pl|asp)): (.*)$"),
                                               QRegularExpression::CaseInsensitiveOption);
        for (const QString& missing : upgrade.notCopied) {
            const QRegularExpressionMatch m = script.match(missing);
            if (m.hasMatch() && std::none_of(scripts.begin(), scripts.end(), [&](const auto& s) {
                    return s.first == m.captured(1);
                }))
                problems << QDir::toNativeSeparators(programFolder + QStringLiteral("/code/") + m.captured(1))
                                + QStringLiteral(": manca (all'avvio non si è potuto copiare: ")
                                + m.captured(3) + u')';
        }
    }
    for (const auto& [name, path] : scripts) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            continue;
        // errno is taken at once, before the QFileInfo calls below can change it, and turned into
        // a reason unless the path is a link whose target does not exist, which is named instead.
        const int error = errno;
        const QFileInfo info(path);
        problems << QDir::toNativeSeparators(path) + QStringLiteral(": ")
                        + (info.isSymLink() && !info.exists()
                               ? QStringLiteral("è un collegamento a ") + info.symLinkTarget()
                                     + QStringLiteral(", che non esiste")
                               : fs::failureReason(error));
    }
    if (problems.isEmpty())
        return {};
    // Unlike the other two notices, this one tells the person that the catalogue was not built.
    return QStringLiteral("Questi script, che la costruzione pubblica con il sito, mancano o non "
                          "possono essere letti:\r\n\r\n")
           + problems.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nIl catalogo non è stato costruito: senza di essi il sito "
                            "resterebbe con gli script precedenti e con i loro listini.\r\nCosa fare: "
                            "correggere ciascun file indicato, o rimuoverlo (all'avvio il programma "
                            "rimette quello fornito), e ripetere l'operazione.");
}

QString keptFilesNotice(const QString& programFolder, const QStringList& problems)
{
    // Empty when there are no problems, so callers show the result only when it is non-empty.
    if (problems.isEmpty())
        return {};
    return QStringLiteral("Il catalogo è stato costruito, ma questi file della cartella del programma (")
           + QDir::toNativeSeparators(programFolder)
           + QStringLiteral("), conservati all'aggiornamento del programma (modificati, collegamenti o non "
                            "sostituibili), non funzionano con questa versione:\r\n\r\n")
           + problems.join(QStringLiteral("\r\n"))
           + QStringLiteral("\r\n\r\nCosa fare: rinominare o spostare ciascun file indicato e riavviare il "
                            "programma, che rimette il file della versione fornita; riportarvi le "
                            "proprie modifiche e costruire di nuovo il catalogo. Un file che non si è "
                            "potuto sostituire chiede il permesso di scrivere nella sua cartella (il file "
                            "aggiornamento.log della cartella del programma dice perché).");
}

}  // namespace orv::generator
