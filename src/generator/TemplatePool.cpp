/*
 * Builds, rewrites and removes a language's working copy of the site template and the script
 * sources, and maps a pool file back to where it came from. CreaPool empties the pool folders and
 * copies in the template's pages and other files. It then copies the language's override
 * sub-folder over them and adds the scripts that codeScripts lists, collecting file names as it
 * goes. Finally it has rewriteFile pass each file through ReplaceString for every collected name,
 * so those references gain the language tag. templateFileOf and missingPageMessage read the same
 * folder layout that CreaPool builds, and RemovePool deletes it.
 */
#include "generator/TemplatePool.h"

#include "generator/BuildContext.h"
#include "platform/fs/Fs.h"
#include "platform/text/Like.h"
#include "platform/text/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv::generator {

namespace {

// The marker placed before a referenced file name's last dot.
const QString kTag = QStringLiteral("<<1-IDlingua>>");

// Any name with a dot followed somewhere by "htm", e.g. "index.html" or "a.shtml".
bool isPageName(const QString& name)
{
    return text::matchFileName(name, QStringLiteral("*.*htm*"));
}

// Department models are copied into the pool but never listed among the names to rewrite, so
// references to them get no tag.
bool isModel(const QString& name)
{
    return text::like(name, QStringLiteral("modello*.htm"));
}

// Only the plain files of the folder are removed; its sub-folders stay, which is why each pool
// sub-folder is emptied on its own.
void deleteFiles(const QString& folder)
{
    for (const QString& name : fs::names(folder, fs::Filter::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
}

// Resolved paths are compared when both resolve; when either does not (canonicalFilePath is empty,
// e.g. for a folder that does not exist), the cleaned paths are compared without letter case.
bool sameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (ca.isEmpty() || cb.isEmpty())
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    return ca == cb;
}

// One pass of ReplaceString for one spelling of the name.
QString replacePass(QString result, const QString& name, bool isResults, const QString& urlSito)
{
    // For name "page.htm" the replacement is "page<<1-IDlingua>>.htm", and with isResults it is
    // "<urlSito>/page<<1-IDlingua>>.htm".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Every form looked for holds the name: most files of the pool hold few of the names.
    if (dot < 0 || !result.contains(name, Qt::CaseInsensitive))
        return result;
    const QString replacement = (isResults ? urlSito + QLatin1Char('/') : QString())
                                + name.left(dot) + kTag + name.mid(dot);
    // Each pair is an opening and a closing delimiter; only the name between them is replaced, so
    // both delimiters stay in the text.
    static const char* const pairs[][2] = {{"\"", "\""}, {"'", "'"}, {" ", " "},
                                           {"=", " "},   {"=", ">"}, {" ", ">"}};
    for (const auto& pair : pairs) {
        const QString open = QString::fromLatin1(pair[0]);
        const QString needle = open + name + QString::fromLatin1(pair[1]);
        qsizetype from = 0;
        for (;;) {
            // The replacement writes the name as given, so a reference written in other letter
            // case takes the spelling passed in.
            const qsizetype at = result.indexOf(needle, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            result.replace(at + open.size(), name.size(), replacement);
            // The search resumes at the start of the replacement, not past the closing delimiter,
            // so that delimiter can open the next match: in " a.htm b.htm " with the blank pair,
            // both names are tagged. The tagged text no longer holds the name whole, so it is
            // never matched again.
            from = at + open.size();
        }
    }
    return result;
}

// Rewrites a pool file in place (in its own encoding, without a line end after the text).
void rewriteFile(const QString& path, const QStringList& names, bool isResults,
                 const QString& urlSito, const QString& thankyou)
{
    // A file that cannot be read as regular text is left untouched.
    const auto file = fs::readRegularText(path);
    if (!file)
        return;
    QString t = file->text;
    // Every pool name is also tried in its "%20" spelling; search.csv and the thank-you address
    // are matched only as given and never get the site address.
    for (const QString& name : names)
        t = ReplaceString(t, name, true, isResults, urlSito);
    t = ReplaceString(t, QStringLiteral("search.csv"), false, false, urlSito);
    t = ReplaceString(t, thankyou, false, false, urlSito);
    // An unchanged file is not written again, so its bytes and time stamp stay as they are.
    if (t == file->text)
        return;
    // Characters the file's own encoding cannot hold become HTML character references in pages and
    // "?" in any other file.
    const text::Unmappable unmappable =
        isPageName(QFileInfo(path).fileName()) ? text::Unmappable::HtmlReference
                                               : text::Unmappable::QuestionMark;
    // The pool is made again by every build: not waited for on the disk (a failed write keeps
    // the copy).
    fs::replaceFile(path, text::encode(t, file->encoding, unmappable).bytes);
}

// The file keeps its name in the destination; whether the copy succeeded is not checked here.
void copyInto(const QString& from, const QString& folder, const QString& name)
{
    fs::copyFile(from + QLatin1Char('/') + name, folder + QLatin1Char('/') + name);
}

}  // namespace

// The tests run in order and the first match refuses. Example: "logo.gif" passes every test, while
// "js3.js" and "bvxo_col_red.css" are refused.
bool CanCopy(const QString& sOut)
{
    if (sOut.endsWith(QLatin1String(".epg")) || sOut.endsWith(QLatin1String(".pl"))
        || sOut.endsWith(QLatin1String(".asp")))
        return false;
    if (isPageName(sOut) || text::like(sOut, QStringLiteral("js#.js")))
        return false;
    if (sOut.startsWith(QLatin1String("bvxo_col_")) || sOut == QLatin1String("bvxo_note.txt")
        || sOut == QLatin1String("bvxo_preview.jpg"))
        return false;
    return true;
}

// An empty name returns the text unchanged. The "%20" pass runs on the output of the first pass,
// and only when subSpace is set and the name holds a blank: "my page.htm" also matches as
// "my%20page.htm", which becomes "my%20page<<1-IDlingua>>.htm".
QString ReplaceString(const QString& origine, const QString& testoIn, bool subSpace, bool isResults,
                      const QString& urlSito)
{
    if (testoIn.isEmpty())
        return origine;
    QString result = replacePass(origine, testoIn, isResults, urlSito);
    if (subSpace && testoIn.contains(QLatin1Char(' '))) {
        QString encoded = testoIn;
        encoded.replace(QLatin1Char(' '), QStringLiteral("%20"));
        result = replacePass(result, encoded, isResults, urlSito);
    }
    return result;
}

// Names are compared exactly. A catalogue script whose name is already listed replaces that
// entry's path in place, so the program's order is kept and only new names are appended. Each
// folder contributes its .js names, then .pl, then .asp.
std::vector<std::pair<QString, QString>> codeScripts(const QString& programFolder,
                                                      const QString& catalogueFolder)
{
    QStringList folders{programFolder + QStringLiteral("/code")};
    if (!catalogueFolder.isEmpty() && !sameFolder(programFolder, catalogueFolder))
        folders << catalogueFolder + QStringLiteral("/code");
    std::vector<std::pair<QString, QString>> scripts;
    for (const QString& code : folders) {
        for (const char* pattern : {"*.js", "*.pl", "*.asp"}) {
            // A link is never followed: what it points to could be any file of this computer.
            for (const QString& f : fs::names(code, fs::Filter::Files, QString::fromLatin1(pattern))) {
                const QString path = code + QLatin1Char('/') + f;
                const auto same = std::find_if(scripts.begin(), scripts.end(),
                                               [&f](const auto& s) { return s.first == f; });
                if (same != scripts.end())
                    same->second = path;
                else
                    scripts.emplace_back(f, path);
            }
        }
    }
    return scripts;
}

void CreaPool(BuildContext& ctx, const QString& sLingua, bool ownFolder)
{
    // With ownFolder and sLingua "_l2" the pool is catalogue/tmp/_l2/1 and /2; without ownFolder
    // it is catalogue/tmp/1 and /2.
    const QString tmp = ctx.catalogueFolder + QStringLiteral("/tmp")
                        + (ownFolder ? QLatin1Char('/') + sLingua : QString());
    ctx.poolFolder = tmp + QStringLiteral("/1");
    ctx.poolScriptFolder = tmp + QStringLiteral("/2");
    // The folders are created before being emptied, so each deleteFiles call has a folder to list;
    // loose files directly in the tmp root are deleted as well.
    QDir().mkpath(ctx.poolFolder);
    QDir().mkpath(ctx.poolScriptFolder);
    deleteFiles(tmp);
    deleteFiles(ctx.poolFolder);
    deleteFiles(ctx.poolScriptFolder);

    // Any suffix other than _l2, _l3 or _l4 counts as language 1. n picks the override folder's
    // name and whether every pool file is rewritten.
    int n = 1;
    if (sLingua == QLatin1String("_l2"))
        n = 2;
    else if (sLingua == QLatin1String("_l3"))
        n = 3;
    else if (sLingua == QLatin1String("_l4"))
        n = 4;

    const auto isMarker = [](const QString& name) {
        return name.compare(QLatin1String("_cdrom.dat"), Qt::CaseInsensitive) == 0;
    };

    QStringList names;
    const QStringList templateFiles = fs::names(ctx.templateFolder, fs::Filter::Files);
    // Pages are taken first: each is copied and listed unless it is a model. The remaining files,
    // without the marker, are then copied but listed only when CanCopy holds, so scripts and
    // swatches reach the pool but references to them keep no tag.
    for (const QString& f : templateFiles) {
        if (!isPageName(f))
            continue;
        copyInto(ctx.templateFolder, ctx.poolFolder, f);
        if (!isModel(f))
            names << f;
    }
    for (const QString& f : templateFiles) {
        if (isMarker(f) || isPageName(f))
            continue;
        copyInto(ctx.templateFolder, ctx.poolFolder, f);
        if (CanCopy(f))
            names << f;
    }

    // NomiLingue[n] is used as a folder only when it is a plain file name; its real name is looked
    // up in the template folder, and a symbolic link is not entered. Its files overwrite the
    // template's copies of the same name, and a new non-model name is listed once.
    const QString language = ctx.state.NomiLingue[std::size_t(n)];
    if (fs::isPlainFileName(language)) {
        const QString real = fs::findName(ctx.templateFolder, language);
        const QString overrides = ctx.templateFolder + QLatin1Char('/') + real;
        if (!real.isEmpty() && QFileInfo(overrides).isDir() && !QFileInfo(overrides).isSymLink()) {
            for (const QString& f : fs::names(overrides, fs::Filter::Files)) {
                if (isMarker(f))
                    continue;
                copyInto(overrides, ctx.poolFolder, f);
                if (!isModel(f) && !names.contains(f))
                    names << f;
            }
        }
    }

    // Unlike template files, a script that cannot be copied stops the build with error 75 and the
    // copier's message.
    for (const auto& [f, path] : codeScripts(ctx.programFolder, ctx.catalogueFolder)) {
        QString error;
        if (!fs::copyFile(path, ctx.poolScriptFolder + QLatin1Char('/') + f, &error))
            throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file: ") + error,
                             fs::lastError());
        names << f;
    }

    const QString url = ctx.settings.urlSito;
    // Language 1 rewrites only results.htm, with isResults so its references carry the site
    // address. Its thank-you reference keeps the tipopag expression, so the tag lands before that
    // expression's closing ".htm". Every other language rewrites every pool page and every script.
    if (n == 1) {
        const QString results = fs::findPath(ctx.poolFolder, QStringLiteral("results.htm"));
        if (!results.isEmpty())
            rewriteFile(results, names, true, url,
                        QStringLiteral("<<1-perl_shopURL>>/thankyou\" + tipopag + \".htm"));
        return;
    }
    const QString thankyou = QStringLiteral("<<1-perl_shopURL>>/thankyou.htm");
    // results.htm is recognised in any letter case and is the only file given isResults; script
    // files never are.
    for (const QString& f : fs::names(ctx.poolFolder, fs::Filter::Files, QStringLiteral("*.*htm*")))
        rewriteFile(ctx.poolFolder + QLatin1Char('/') + f, names,
                    f.toLower() == QLatin1String("results.htm"), url, thankyou);
    for (const QString& f : fs::names(ctx.poolScriptFolder, fs::Filter::Files))
        rewriteFile(ctx.poolScriptFolder + QLatin1Char('/') + f, names, false, url, thankyou);
}

// The template's file is opened read-only just to learn errno. A name that is not found, is not a
// plain file, or opens fine all lead to the "not present" message. EACCES and EPERM are reported
// as a missing read permission, and any other errno by its number. Lines are separated by a lone
// CR.
QString missingPageMessage(const BuildContext& ctx, const QString& name)
{
    const QString path = fs::findPath(ctx.templateFolder, name);
    int error = 0;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
        else
            error = errno;
    }
    if (error == 0)
        return QStringLiteral("Il file ") + name
               + QStringLiteral(" non è presente nel template selezionato.\r"
                                "Selezionare un altro template per il sito o un altro modello per i reparti.");
    const QString why = error == EACCES || error == EPERM
                            ? QStringLiteral("manca il permesso di lettura")
                            : QStringLiteral("errore %1 del sistema").arg(error);
    return QStringLiteral("Il file ") + name + QStringLiteral(" del template selezionato non può essere letto (")
           + why + QStringLiteral("): ") + QDir::toNativeSeparators(path)
           + QStringLiteral(".\rDare il permesso di leggerlo, oppure selezionare un altro template per il "
                            "sito o un altro modello per i reparti.");
}

// Example: catalogue/tmp/_l3/1/index.htm yields suffix "_l3" and language 3, and the file is
// searched for in the template's sub-folder named NomiLingue[3], then in the template folder.
// catalogue/tmp/2/a.js yields the path codeScripts lists for a.js, which is the catalogue's own
// when it has one.
QString templateFileOf(const BuildContext& ctx, const QString& merged)
{
    // <catalogue>/tmp[/<suffix>]/1/<name> for the template's files, .../2/<name> for the scripts.
    const QString tmp = QDir::cleanPath(ctx.catalogueFolder + QStringLiteral("/tmp")) + QLatin1Char('/');
    // Both sides are cleaned so "./" segments or doubled slashes do not defeat the prefix test;
    // that test respects letter case.
    const QString path = QDir::cleanPath(merged);
    if (!path.startsWith(tmp))
        return merged;
    const QStringList parts = path.mid(tmp.size()).split(QLatin1Char('/'));
    // Two parts are pool/name and three are suffix/pool/name. The first of three parts is not
    // checked against the known suffixes, so an unknown one falls back to language 1.
    if (parts.size() < 2 || parts.size() > 3)
        return merged;
    const QString name = parts.last();
    const QString pool = parts[parts.size() - 2];
    if (pool == QLatin1String("2")) {
        for (const auto& [f, source] : codeScripts(ctx.programFolder, ctx.catalogueFolder))
            if (f == name)
                return source;
        return merged;
    }
    if (pool != QLatin1String("1"))
        return merged;
    // A shared pool's path carries no suffix, so the context's current language decides.
    const QString suffix = parts.size() == 3 ? parts[0] : ctx.lang.suffix;
    const int n = suffix == QLatin1String("_l2") ? 2 : suffix == QLatin1String("_l3") ? 3
                  : suffix == QLatin1String("_l4") ? 4 : 1;
    const QString language = ctx.state.NomiLingue[std::size_t(n)];
    if (fs::isPlainFileName(language)) {
        const QString real = fs::findName(ctx.templateFolder, language);
        const QString found = real.isEmpty() ? QString()
                                             : fs::findPath(ctx.templateFolder + QLatin1Char('/') + real, name);
        if (!found.isEmpty())
            return found;
    }
    const QString found = fs::findPath(ctx.templateFolder, name);
    return found.isEmpty() ? merged : found;
}

// The shared root is handled last, so its rmdir runs after the language folders inside it are
// gone. QDir::rmdir removes only empty folders, so anything else left under tmp keeps that folder
// in place.
void RemovePool(const QString& catalogueFolder)
{
    const QString tmp = catalogueFolder + QStringLiteral("/tmp");
    for (const char* own : {"/_l2", "/_l3", "/_l4", ""}) {
        const QString root = tmp + QString::fromLatin1(own);
        for (const char* sub : {"", "/1", "/2"})
            deleteFiles(root + QString::fromLatin1(sub));
        QDir().rmdir(root + QStringLiteral("/1"));
        QDir().rmdir(root + QStringLiteral("/2"));
        QDir().rmdir(root);
    }
}

}  // namespace orv::generator
