/*
 * Plain string helpers for the offline search, with no shared state: a marker-file check on the
 * template folder, a three-way split of a template around its block markers, line-by-line
 * conversion of text into JavaScript, and the rewrite of absolute links into bare file names.
 */
#include "generator/JavaSearch.h"

#include "generator/PageValues.h"
#include "platform/fs/Fs.h"
#include "platform/text/Text.h"

namespace orv::generator {

bool IsTemplateCD(const QString& templateFolder)
{
    // The listing ignores letter case; the marker counts only under its exact name.
    const QStringList found =
        fs::names(templateFolder, fs::Filter::Files, QStringLiteral("_cdrom.dat"));
    return found.contains(QStringLiteral("_cdrom.dat"));
}

void SeparaBlocco(const QString& text, QString& before, QString& inside, QString& after)
{
    // Cleared first so every early return leaves the parts not yet found empty instead of holding
    // the caller's earlier text.
    before.clear();
    inside.clear();
    after.clear();
    static const QString start = QStringLiteral("<bv_start>");
    static const QString end = QStringLiteral("<bv_end>");
    const qsizetype s = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (s < 0) return;
    before = text.left(s);
    const qsizetype restFrom = s + start.size();
    const qsizetype e = text.indexOf(end, restFrom, Qt::CaseInsensitive);
    // Example: "a<BV_START>b" gives before "a" and leaves inside and after empty.
    if (e < 0) return;
    inside = text.mid(restFrom, e - restFrom);
    after = text.mid(e + end.size());
}

QString CreaRigheJava(const QString& text, bool statements)
{
    QString out;
    // A lone CR or LF would end the string literal: every kind of line end splits.
    for (const QString& line : text::splitLines(text)) {
        if (statements) {
            out += QStringLiteral("pagina = pagina + \"");
            out += escapeJavaScript(line);
            out += QStringLiteral("\\n\";\r\n");
        } else {
            out += escapeJavaScript(line);
            out += QStringLiteral("\\n");
        }
    }
    return out;
}

QString LinkRelativo(const QString& link)
{
    if (link.isEmpty()) return QString();
    qsizetype p = link.indexOf(QStringLiteral("http://"));
    const qsizetype secure = link.indexOf(QStringLiteral("https://"));
    if (secure >= 0 && (p < 0 || secure < p)) p = secure;
    if (p < 0) return link;
    QString t = link.left(p) + link.mid(link.lastIndexOf(u'/') + 1);
    while (t.contains(QStringLiteral("\"\""))) t.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    if (t.startsWith(u'"')) t.remove(0, 1);
    if (t.endsWith(u'"')) t.chop(1);
    return t;
}

} // namespace orv::generator
