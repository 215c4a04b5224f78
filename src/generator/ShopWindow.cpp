/*
 * Builds the home pages' shop-window table and department menu texts. shopWindowTable lays the
 * collected article items out in rows. homeVisibleSet gathers the departments open at home into a
 * set delimited by "#". shopWindowTexts joins the table with what CatEsplora makes from that set.
 */
#include "generator/ShopWindow.h"

#include "generator/Menus.h"

namespace orv::generator {

QString shopWindowTable(const QStringList& items, int columns, const QString& align, int fontSize)
{
    if (items.isEmpty()) return QString();
    // The run's rule for colonnevetrina, again here so that no count divides by zero.
    const int c = columns < 1 ? 3 : columns > 10 ? 10 : columns;
    // Each cell's width uses integer division, so 3 columns give 33% and 7 give 14%.
    const QString cell = QStringLiteral("<td valign=\"top\" align=\"") + align
                         + QStringLiteral("\" width=\"") + QString::number(100 / c)
                         + QStringLiteral("%\">\r\n<font size=\"") + QString::number(fontSize)
                         + QStringLiteral("\">\r\n");
    QString out = QStringLiteral(
        "<div align=\"center\"><center><table border=\"0\" cellpadding=\"4\" cellspacing=\"0\">\r\n");
    int n = 0;
    for (const QString& item : items) {
        // n counts the cells of the open row: a row opens at the first cell and closes at the
        // c-th, where n resets. With 5 items and 3 columns this makes a full row, then a row of 2
        // closed below.
        if (++n == 1) out += QStringLiteral("<tr>\r\n");
        out += cell + item + QStringLiteral("</font></td>\r\n");
        if (n == c) {
            out += QStringLiteral("</tr>\r\n");
            n = 0;
        }
    }
    if (n > 0) out += QStringLiteral("</tr>\r\n");
    out += QStringLiteral("</table></center></div>\r\n");
    return out;
}

QString homeVisibleSet(const BuildContext& ctx)
{
    const QString livello = QStringLiteral("livello");
    const QString id = QStringLiteral("ID");
    QString visibili;
    for (int i = 0; i < ctx.departments.size(); ++i) {
        const Record& d = ctx.departments.at(i);
        // A department with a null level is never visible.
        if (!d.isNull(livello) && d.number(livello) < ctx.settings.livelliAperti)
            visibili += u'#' + d.text(id);
    }
    // The closing "#" puts every ID between two "#"s, as in "#4#9#". With no visible department
    // the set is "#".
    return visibili + u'#';
}

ShopWindowTexts shopWindowTexts(const BuildContext& ctx)
{
    ShopWindowTexts t;
    t.vetrina = shopWindowTable(ctx.lang.shopWindowItems, ctx.settings.colonneVetrina,
                                ctx.settings.vetAlign, ctx.settings.vetSize);
    QString options;
    CatEsplora(ctx, QStringLiteral("###"), QStringLiteral("###"), homeVisibleSet(ctx), t.reparti,
               options);
    // The first option is blank, selected, with value "#", so the list opens on no department.
    t.repartimenu = QStringLiteral("<form name=\"bvReparti\">\r\n"
                                   "<select name=\"bvRepartiMenu\" onChange=\"RepGoTo()\">\r\n"
                                   "<option selected value=\"#\"> </option>\r\n")
                    + options + QStringLiteral("</select>\r\n</form>");
    return t;
}

} // namespace orv::generator
