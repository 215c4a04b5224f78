/*
 * Finds scripts that a catalogue's own code folder supplies in place of the program's, and pages
 * inside a template folder that a web server runs as programs. It then asks the user, through a
 * yes/no question whose default is No, before a build publishes them. Each acceptance is stored in
 * the settings store under a SHA-1 of the folder, the name and the file's bytes, so only new or
 * changed files are asked about again. Answering No stores nothing and returns false.
 * catalogueOwnScripts() feeds both the question and the notice shown after upload.
 */
#include "generator/CatalogueScripts.h"

#include "generator/TemplatePool.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace orv::generator {

namespace {

// Settings sections that hold the accepted keys, one for catalogue scripts and one for template
// pages.
const QString kSection = QStringLiteral("ScriptCatalogo");
const QString kPagesSection = QStringLiteral("PagineServerTemplate");

// Names a web server runs as a program rather than sends as it is.
bool runByServer(const QString& name)
{
    // Compared against the text after the last dot, lowercased: "index.PHP" matches, while
    // "a.php.txt" and a name with no dot do not.
    static const QStringList kinds{
        QStringLiteral("php"),  QStringLiteral("php3"), QStringLiteral("php4"), QStringLiteral("php5"),
        QStringLiteral("php7"), QStringLiteral("php8"), QStringLiteral("phtml"), QStringLiteral("pht"),
        QStringLiteral("phar"), QStringLiteral("aspx"), QStringLiteral("ashx"), QStringLiteral("asmx"),
        QStringLiteral("cgi")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && kinds.contains(name.mid(dot + 1).toLower());
}

// canonicalFilePath() is empty for a path that does not exist, so the cleaned absolute path is
// used instead; comparisons still work for missing folders.
QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// The catalogue, the script's name and its bytes as the settings store's key: a script changed
// or added since the answer is asked about again.
QString acceptedKey(const QString& catalogueFolder, const OwnScript& script)
{
    // If the file cannot be read, the key covers only the folder and the name.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData((canonical(catalogueFolder) + QLatin1Char('\n') + script.name + QLatin1Char('\n')).toUtf8());
    QFile file(script.path);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// Order matters: the ".js" test comes first, so "bvorder.js" counts as a browser script.
QString roleOf(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".js")))
        return QStringLiteral("sarà eseguito nel browser dei visitatori del sito");
    if (lower.startsWith(QLatin1String("bvorder")))
        return QStringLiteral("sarà eseguito sul server e riceverà gli ordini dei clienti");
    if (lower.startsWith(QLatin1String("bvsearch")))
        return QStringLiteral("sarà eseguito sul server e riceverà le ricerche dei visitatori");
    return QStringLiteral("sarà eseguito sul server");
}

QStringList lines(const QList<OwnScript>& scripts)
{
    QStringList shown;
    for (const OwnScript& s : scripts)
        shown << QStringLiteral("- ") + QDir::toNativeSeparators(s.path) + QStringLiteral(" (") + s.role
                     + u')';
    return shown;
}

}  // namespace

// An empty catalogue folder has no own scripts. A catalogue whose code folder resolves to the
// program's own code folder has none either.
QList<OwnScript> catalogueOwnScripts(const QString& programFolder, const QString& catalogueFolder)
{
    QList<OwnScript> own;
    if (catalogueFolder.isEmpty())
        return own;
    const QString code = canonical(catalogueFolder + QStringLiteral("/code"));
    if (code == canonical(programFolder + QStringLiteral("/code")))
        return own;
    // Only scripts found directly in the catalogue's code folder are kept; a file in a subfolder
    // has a different parent and is left out.
    for (const auto& [name, path] : codeScripts(programFolder, catalogueFolder))
        if (canonical(QFileInfo(path).absolutePath()) == code)
            own.append(OwnScript{name, path, roleOf(name)});
    return own;
}

bool catalogueScriptsAccepted(sys::Messaggi& messaggi, const QString& programFolder,
                              const QString& catalogueFolder)
{
    // asked and keys grow together, so index i of one matches index i of the other when storing.
    QList<OwnScript> asked;
    QStringList keys;
    const sys::SettingsStore store;
    for (const OwnScript& s : catalogueOwnScripts(programFolder, catalogueFolder)) {
        const QString key = acceptedKey(catalogueFolder, s);
        if (!store.contains(kSection, key)) {
            asked << s;
            keys << key;
        }
    }
    if (asked.isEmpty())
        return true;
    // No is the default button, so simply confirming the dialog does not publish anything.
    const bool yes = messaggi.askYesNo(
        QStringLiteral("Il catalogo \"") + QDir::toNativeSeparators(catalogueFolder)
            + QStringLiteral("\" contiene script propri (nella sua cartella code), che la costruzione "
                             "pubblica con il sito al posto di quelli del programma:\r\n")
            + lines(asked).join(QStringLiteral("\r\n"))
            + QStringLiteral("\r\nSe il catalogo viene da un'altra persona o da un altro computer, "
                             "questi script fanno sul sito ciò che chi li ha scritti ha deciso (un "
                             "ordine, per esempio, può essere inviato a un altro indirizzo).\r\n\r\n"
                             "Pubblicare questi script con il sito?\r\n(Rispondendo No non viene "
                             "scritto nulla: per usare gli script del programma, spostare i file "
                             "indicati fuori dalla cartella code del catalogo.)"),
        sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
    if (!yes)
        return false;
    // The value stored is the script's resolved path; the key alone decides acceptance.
    sys::SettingsStore writer;
    for (qsizetype i = 0; i < asked.size(); ++i)
        writer.setValue(kSection, keys.at(i), canonical(asked.at(i).path));
    return true;
}

// An empty template folder has nothing to check. Subfolders and hidden files are searched, but
// symbolic links are skipped.
bool templateServerPagesAccepted(sys::Messaggi& messaggi, const QString& templateFolder)
{
    if (templateFolder.isEmpty())
        return true;
    QStringList files;
    QDirIterator it(templateFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink() && runByServer(it.fileName()))
            files << path;
    }
    // Sorting gives the question a stable order of pages.
    files.sort();
    QList<OwnScript> asked;
    QStringList keys;
    const sys::SettingsStore store;
    for (const QString& path : std::as_const(files)) {
        // The page's name is its path relative to the template folder, so the key stays the same
        // for every file inside the same template folder.
        const OwnScript page{QDir(templateFolder).relativeFilePath(path), path,
                             QStringLiteral("sarà eseguito sul server")};
        const QString key = acceptedKey(templateFolder, page);
        if (!store.contains(kPagesSection, key)) {
            asked << page;
            keys << key;
        }
    }
    if (asked.isEmpty())
        return true;
    const bool yes = messaggi.askYesNo(
        QStringLiteral("Il template \"") + QDir::toNativeSeparators(templateFolder)
            + QStringLiteral("\" contiene pagine che il server esegue come programmi, che la "
                             "costruzione pubblica con il sito:\r\n")
            + lines(asked).join(QStringLiteral("\r\n"))
            + QStringLiteral("\r\nSe il template viene da un'altra persona o da un altro computer, "
                             "queste pagine fanno sul sito ciò che chi le ha scritte ha deciso (i dati "
                             "dei clienti, per esempio, possono essere inviati a un altro indirizzo)."
                             "\r\n\r\nPubblicare queste pagine con il sito?\r\n(Rispondendo No non "
                             "viene scritto nulla: per non pubblicarle, spostare i file indicati fuori "
                             "dalla cartella del template.)"),
        sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
    if (!yes)
        return false;
    sys::SettingsStore writer;
    for (qsizetype i = 0; i < asked.size(); ++i)
        writer.setValue(kPagesSection, keys.at(i), canonical(asked.at(i).path));
    return true;
}

// Returns an empty string when the catalogue publishes no scripts of its own; otherwise one line
// for each script.
QString ownScriptsUploadNotice(const QString& programFolder, const QString& catalogueFolder)
{
    const QList<OwnScript> own = catalogueOwnScripts(programFolder, catalogueFolder);
    if (own.isEmpty())
        return {};
    return QStringLiteral("Con il sito sono stati pubblicati gli script propri del catalogo, al posto "
                          "di quelli del programma:\r\n")
           + lines(own).join(QStringLiteral("\r\n"));
}

}  // namespace orv::generator
