#include "generator/ServicePages.h"

#include "generator/JavaSearch.h"
#include "generator/LanguageModules.h"
#include "generator/Make.h"
#include "generator/OrderPrices.h"
#include "generator/ScratchPages.h"
#include "generator/TemplatePool.h"
#include "platform/fs/Fs.h"
#include "platform/text/Like.h"

#include <QFile>
#include <QFileInfo>

namespace orv::generator {

namespace {

bool keepsValue(QStringView v)
{
    return v.startsWith(u"<<") || v.startsWith(u"$arg")
           || v.startsWith(u"http://", Qt::CaseInsensitive)
           || v.startsWith(u"https://", Qt::CaseInsensitive)
           || v.startsWith(u"mailto:", Qt::CaseInsensitive)
           || v.startsWith(u"javascript", Qt::CaseInsensitive);
}

// True when the first option list of the page is the department list.
bool optionsOfDepartmentList(const QString& html, qsizetype firstOption)
{
    const QString select = QStringLiteral("SELECT NAME=");
    const qsizetype s = html.lastIndexOf(select, firstOption, Qt::CaseInsensitive);
    if (s < 0) return false;
    // One character after the "=" (normally the quote) is passed over.
    return html.mid(s + select.size() + 1, 13) == QStringLiteral("bvRepartiMenu");
}

// Whether two files hold the same bytes (both of one size already).
bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        const QByteArray chunk = fa.read(64 * 1024);
        if (chunk.isEmpty() || fb.read(chunk.size()) != chunk)
            return false;
    }
    return fb.atEnd();
}

QString languageLink(const BuildContext& ctx, const QString& page, int i)
{
    if (page == QStringLiteral("results.htm") || page == QStringLiteral("thankyou.htm")
        || i > ctx.state.NumLingue || i == ctx.lang.number)
        return QString();
    return CreaTagLingua(page, i, ctx.state.NomiLingue[std::size_t(i)], ctx.languagesFolder,
                         *ctx.pictures);
}

} // namespace

QString makeLinksAbsolute(const QString& html, const QString& urlSito)
{
    QString t = html;
    const QString prefix = urlSito + u'/';
    const QStringList openers{QStringLiteral("SRC=\""), QStringLiteral("HREF=\""),
                              QStringLiteral("BACKGROUND=\""), QStringLiteral("OPTION VALUE=\"")};
    for (const QString& opener : openers) {
        qsizetype p = t.indexOf(opener, 0, Qt::CaseInsensitive);
        if (opener.startsWith(u'O') && (p < 0 || !optionsOfDepartmentList(t, p))) continue;
        // The pass copies the text once, with the prefix before every value it changes; a search
        // goes on after a value's closing quote, which an insertion does not move in the rest.
        QString out;
        qsizetype copied = 0;
        while (p >= 0) {
            const qsizetype start = p + opener.size();
            const qsizetype end = t.indexOf(u'"', start);
            if (end < 0) {
                p = t.indexOf(opener, start + 1, Qt::CaseInsensitive);
                continue;
            }
            if (!keepsValue(QStringView(t).mid(start, end - start))) {
                if (out.isEmpty()) out.reserve(t.size() + t.size() / 4);
                out.append(QStringView(t).mid(copied, start - copied));
                out.append(prefix);
                copied = start;
            }
            p = t.indexOf(opener, end + 1, Qt::CaseInsensitive);
        }
        if (copied > 0) {
            out.append(QStringView(t).mid(copied));
            t = std::move(out);
        }
    }
    return t;
}

void AbsoluteOutput(const QString& nomeFileOutput, const QString& html, text::Encoding encoding,
                    FileStaging* staging)
{
    text::WriteOptions options;
    options.encoding = encoding;
    options.unmappable = text::Unmappable::HtmlReference;
    const auto failed = [] { throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file")); };
    if (!staging) {
        if (text::writeTextFileIfChanged(nomeFileOutput, html + QStringLiteral("\r\n"), options)
            == text::WriteResult::Failed)
            failed();
        return;
    }
    // The new file starts as a copy of the current one (its time kept), so that an equal text
    // leaves nothing to put in place.
    const QString temp = staging->newName(nomeFileOutput);
    if (!staging->readCurrent(nomeFileOutput, [&](const QString& name) { return fs::copyFile(name, temp); })
        && QFileInfo::exists(staging->current(nomeFileOutput)))
        failed();
    const text::WriteResult r = text::writeTextFileIfChanged(temp, html + QStringLiteral("\r\n"), options);
    if (r == text::WriteResult::Written) {
        staging->keep(nomeFileOutput, temp, PlaceFailure::Served);
        return;
    }
    QFile::remove(temp);
    if (r == text::WriteResult::Failed)
        failed();
}

void MakeAbsolute(const QString& nomeFileInput, const QString& nomeFileOutput, const QString& urlSito,
                  FileStaging* staging)
{
    const auto page = readOutput(staging, nomeFileInput, [](const QString& name) { return text::readTextFile(name); });
    if (!page) {
        AbsoluteOutput(nomeFileOutput, QString(), text::Encoding::Utf8, staging);
        return;
    }
    AbsoluteOutput(nomeFileOutput, makeLinksAbsolute(page->text, urlSito), page->encoding, staging);
}

StepResult makeServicePages(BuildContext& ctx, ResultsFrame& frame, OrderPriceList& prices)
{
    const QString& suffix = ctx.lang.suffix;
    PageTable& home = ctx.scratch->categoria;
    if (home.rowCount() < 1) throw BuildError(3021, QStringLiteral("Nessun record corrente."));
    const int row = home.rowCount() - 1;

    // The template's pages over the home row, each with its links to the other languages.
    for (const QString& f : fs::names(ctx.poolFolder, fs::Filter::Files, QStringLiteral("*.*htm*"))) {
        if (ctx.cancelPoint()) return StepResult::Cancelled;
        for (int i = 1; i <= 4; ++i) {
            const QString column = QStringLiteral("lingua%1").arg(i);
            if (!home.set(row, column, languageLink(ctx, f, i)))
                throw BuildError(3265, QStringLiteral("Elemento non trovato in questo insieme: ") + column);
        }
        if (text::like(f, QStringLiteral("modello*.htm"))) continue;
        const QString out = ctx.sitePath(MettiSuffisso(f, suffix));
        if (!ctx.merge(ctx.poolPath(f), out, 0)) return StepResult::MergeFailed;
        ctx.uploads.add(out);
    }

    // The merged results page, under the name the pool gave it (not a file of the site folder
    // that differs only in letter case).
    const QString pooled = fs::findName(ctx.poolFolder, QStringLiteral("results.htm"));
    const QString results =
        ctx.sitePath(MettiSuffisso(pooled.isEmpty() ? QStringLiteral("results.htm") : pooled, suffix));
    if (ctx.offline) {
        QString inside;
        const auto page =
            readOutput(ctx.staging, results, [](const QString& name) { return text::readTextFile(name); });
        SeparaBlocco(page ? page->text : QString(), frame.before, inside, frame.after);
    }

    // The search script serves the results page from the scripts folder.
    if (!ctx.settings.aspSearch) {
        const QString served =
            ctx.scriptPath(QStringLiteral("results") + ctx.lang.siteCode + QStringLiteral(".htm"));
        MakeAbsolute(results, served, ctx.settings.urlSito, ctx.staging);
        if (ctx.uploads.madeByBuild(results))
            ctx.removeFile(results);
        ctx.uploads.add(served);
    }

    // Scripts: the page scripts per language in the site folder, the Perl scripts in the scripts
    // folder (order and search scripts named with the site code).
    for (const QString& f : fs::names(ctx.poolScriptFolder, fs::Filter::Files, QStringLiteral("*.js"))) {
        if (ctx.cancelPoint()) return StepResult::Cancelled;
        const QString out = ctx.sitePath(MettiSuffisso(f, suffix));
        if (!ctx.merge(ctx.poolScriptFolder + u'/' + f, out, 0)) return StepResult::MergeFailed;
        ctx.uploads.add(out);
    }
    for (const QString& f : fs::names(ctx.poolScriptFolder, fs::Filter::Files, QStringLiteral("*.pl"))) {
        if (ctx.cancelPoint()) return StepResult::Cancelled;
        QString name = f;
        if (f == QStringLiteral("bvorder.pl")) {
            if (ctx.settings.windowsServer) continue;
            name = QStringLiteral("bvorder") + ctx.lang.siteCode + QStringLiteral(".pl");
        } else if (f == QStringLiteral("bvsearch.pl")) {
            if (ctx.settings.aspSearch) continue;
            name = QStringLiteral("bvsearch") + ctx.lang.siteCode + QStringLiteral(".pl");
        }
        const QString out = ctx.scriptPath(name);
        if (!ctx.merge(ctx.poolScriptFolder + u'/' + f, out, 0)) return StepResult::MergeFailed;
        ctx.uploads.add(out);
        // The order script prices the orders from the catalogue, never from the browser; an
        // offline catalogue keeps no order script.
        if (f == QStringLiteral("bvorder.pl") && !ctx.offline)
            ctx.uploads.add(prices.finish(ctx));
    }
    for (const QString& f : fs::names(ctx.poolScriptFolder, fs::Filter::Files, QStringLiteral("*.asp"))) {
        if (ctx.cancelPoint()) return StepResult::Cancelled;
        const QString out = ctx.sitePath(MettiSuffisso(f, suffix));
        if (!ctx.merge(ctx.poolScriptFolder + u'/' + f, out, 0)) return StepResult::MergeFailed;
        ctx.uploads.add(out);
    }

    // The template's plain files; a file that cannot be copied is listed all the same. A copy
    // already in place (same size, time and bytes) is left alone, so the upload does not resend
    // it; the bytes count since another template's file of that name may share size and time.
    for (const QString& f : fs::names(ctx.poolFolder, fs::Filter::Files)) {
        if (ctx.cancelPoint()) return StepResult::Cancelled;
        if (!CanCopy(f)) continue;
        const QString out = ctx.sitePath(MettiSuffisso(f, suffix));
        const QFileInfo from(ctx.poolPath(f));
        const auto inPlace = readOutput(ctx.staging, out, [&](const QString& name) -> std::optional<bool> {
            const QFileInfo to(name);
            if (!to.exists())
                return std::nullopt;
            return to.size() == from.size() && to.lastModified() == from.lastModified()
                   && sameBytes(name, from.filePath());
        });
        if (!inPlace.value_or(false))
            ctx.copyFile(from.filePath(), out);
        ctx.uploads.add(out);
    }
    return StepResult::Done;
}

} // namespace orv::generator
