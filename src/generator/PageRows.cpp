/*
 * Fills the shop-wide columns of the scratch page table categoria: the single home row, and the
 * shared part of each department row once its own columns are set. sharedValues builds an ordered
 * list of column and text pairs from the settings, the language texts and the price data. The home
 * row gets a fresh list, while department rows reuse one list cached on the language, which
 * digestDepartmentRowValues also reads. Every column goes through setPageValue, so a name the
 * table lacks stops the build.
 */
#include "generator/PageRows.h"

#include "generator/PageFingerprint.h"
#include "generator/PageText.h"
#include "generator/PageValues.h"
#include "generator/PriceTexts.h"
#include "generator/ScratchPages.h"
#include "platform/vb/Vb.h"

namespace orv::generator {

namespace {

// No file gives no tag at all. A null size counts as 0, and the tag is composed with "|" for each
// double quote, which MettiVirgolette then turns into quotes.
QString logoTag(const QString& file, const QVariant& x, const QVariant& y)
{
    if (file.isEmpty())
        return {};
    const auto size = [](const QVariant& v) {
        return vb::format(std::int64_t(v.isNull() ? 0 : v.toLongLong()), QStringLiteral("#####"));
    };
    return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + file
                           + QStringLiteral("| width=|") + size(x) + QStringLiteral("| height=|")
                           + size(y) + QStringLiteral("|>"));
}

using RowValues = std::vector<std::pair<QString, QString>>;

// The values that home and department rows share, in the order they are written.
RowValues sharedValues(const BuildContext& ctx, bool home)
{
    const RunSettings& s = ctx.settings;
    const Record& t = ctx.lang.texts;
    RowValues values;
    const auto set = [&](const QString& column, const QString& value) {
        values.emplace_back(column, value);
    };
    const auto html = [&](const char* column) { return TestoHTML(t.text(QString::fromLatin1(column))); };

    // These language texts pass through TestoHTML: CR LF becomes "<BR>" unless the text already
    // holds a tag.
    for (const char* c : {"home1", "home2", "condizioni", "recesso", "datipers", "testo1", "testo2"})
        set(QString::fromLatin1(c), html(c));
    set("paesi", {});
    set("pagamento", {});
    set("java_zona", {});
    set("java_aliquotaspese", vb::str(s.ivaSpese));
    set("java_minimo", vb::str(s.minimo.isNull() ? 0.0 : s.minimo.toDouble()));
    set("CGIsearch", suffixAddress(s.cgiSearch, ctx.lang.suffix));
    set("CGIordine", suffixAddress(s.cgiOrdine, ctx.lang.suffix));
    set("email", s.email);
    set("username", s.username);
    // The FTP password never becomes a page value.
    set("password", {});
    const QString titolo = t.text(QStringLiteral("titolo"));
    set("negozio", NoVirgolette(titolo));
    set("java_valuta", ctx.prices ? JavaValuta(*ctx.prices) : QString());
    set("email_ordini", s.emailOrdini);
    set("perl_path", s.perl);
    set("java_ivacompresa", s.ivaCompresa ? QStringLiteral("1") : QStringLiteral("0"));
    set("merchantid", {});
    set("urlback", s.urlSito + QStringLiteral("/payerr") + ctx.lang.suffix + QStringLiteral(".htm"));
    set("urldone", s.urlSito + QStringLiteral("/payok") + ctx.lang.suffix + QStringLiteral(".htm"));
    set("thankyou", html("testo_risposta"));
    set("testo_contrassegno", {});
    set("testo_anticipato", {});
    set("foldercgi", s.folderCGI.trimmed());
    set("perl_sendmail", s.sendmail);
    set("perl_shopURL", s.urlSito);
    set("perl_shopname", MakePerl(titolo));
    set("perl_email", MakePerl(s.emailOrdini));
    set("valuta", ctx.state.SimboloValuta1);
    set("perl_mailend", MakePerl(s.firmaEmail));
    set("firma", s.firmaEmail);
    const QString mail = t.text(QStringLiteral("testo_email"));
    set("testo_email", CreaMail(mail, true));
    set("perl_testo_email", CreaMail(mail, false));
    set("java_search", QStringLiteral("return SubmitSearchForm(1)"));
    set("java_daticliente", QStringLiteral("CaricaDati()"));
    set("java_ANDORsearch", s.operatoreRicerca == QLatin1String("1") ? QStringLiteral("any")
                                                                     : QStringLiteral("all"));
    set("java_sepsearch", s.ricercaParole ? QStringLiteral("var sleft = \"#\"; var sright = \"#\";")
                                          : QStringLiteral("var sleft = \",#.*\"; var sright = \"\";"));
    set("java_carrello", QStringLiteral("<script language=\"JavaScript\">\r\n<!--\r\n"
                                        "MostraCarrello();\r\n//-->\r\n</script>"));
    set("IDnegozio", ctx.lang.siteCode);
    set("IDlingua", ctx.lang.suffix);
    // Columns ric_pagina to ric_foto get "$arg1" to "$arg5" in this order; the loop bound must
    // match the five names.
    static const char* const results[] = {"pagina", "codice", "titolo", "sottotitolo", "foto"};
    for (int i = 0; i < 5; ++i)
        set(QStringLiteral("ric_") + QLatin1String(results[i]), QStringLiteral("$arg%1").arg(i + 1));
    set("logo1", logoTag(s.logo0, s.imgX0, s.imgY0));
    set("logo2", logoTag(s.logo1, s.imgX1, s.imgY1));
    // Only the meta_keywords column depends on home: department rows add ", brenvalo" to the
    // keywords, while the home row keeps them as they are.
    const QString keywords = t.text(QStringLiteral("keywords"));
    set("meta_keywords", home ? keywords : keywords + QStringLiteral(", brenvalo"));
    set("meta_description", t.text(QStringLiteral("content")));
    // The language must hold at least four colours, read by index into colore0 to colore3.
    for (int i = 0; i < 4; ++i)
        set(QStringLiteral("colore%1").arg(i), ctx.lang.colours[std::size_t(i)]);
    return values;
}

// Made once for the department rows of a language: the same texts (shared, not copied) go into
// every row, so a long setting costs its length once and not once per page.
const RowValues& departmentRowValues(BuildContext& ctx)
{
    // Filled on the first request for the language and reused as is afterwards, so later changes
    // to that language's settings or texts are not seen. sharedValues never returns an empty list,
    // so an empty one means not built yet.
    RowValues& values = ctx.lang.departmentRowValues;
    if (values.empty()) values = sharedValues(ctx, false);
    return values;
}

void writeShared(BuildContext& ctx, int row, bool home)
{
    const auto set = [&](const RowValues& values) {
        for (const auto& [column, value] : values) setPageValue(ctx, row, column, value);
    };
    // The home row's list is built fresh, since its keywords differ from the cached department
    // list.
    if (home)
        set(sharedValues(ctx, true));
    else
        set(departmentRowValues(ctx));
}

}  // namespace

void setPageValue(BuildContext& ctx, int row, const QString& column, const QString& value)
{
    // The table's set returns false for a column it lacks; that becomes a BuildError naming the
    // column.
    if (!ctx.scratch->categoria.set(row, column, value))
        throw BuildError(3265, QStringLiteral("Elemento non trovato in questo insieme: ") + column);
}

QString suffixAddress(const QString& address, const QString& suffix)
{
    // segment is the index just after the last "/" (0 when there is none); only a dot at or after
    // it lies in the last path segment.
    const qsizetype segment = address.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = address.lastIndexOf(QLatin1Char('.'));
    if (suffix.isEmpty() || dot < segment)
        return address;
    return address.left(dot) + suffix + address.mid(dot);
}

void writeHomeRow(BuildContext& ctx, const ShopWindowTexts& shop)
{
    PageTable& t = ctx.scratch->categoria;
    // Clearing first leaves the home row as the only row, whatever an earlier page left in the
    // table.
    t.clear();
    const int row = t.addRow();
    setPageValue(ctx, row, QStringLiteral("search_maxart"), ctx.settings.ricArtPerPag);
    setPageValue(ctx, row, QStringLiteral("vetrina"), shop.vetrina);
    setPageValue(ctx, row, QStringLiteral("elenco"), ctx.lang.homeList);
    setPageValue(ctx, row, QStringLiteral("reparti"), shop.reparti);
    setPageValue(ctx, row, QStringLiteral("repartimenu"), shop.repartimenu);
    writeShared(ctx, row, true);
}

void digestDepartmentRowValues(BuildContext& ctx, Digest& d)
{
    const RowValues& values = departmentRowValues(ctx);
    // The count goes first, then each pair in the order completeDepartmentRow writes them, taken
    // from the same cached list.
    d.add(std::uint64_t(values.size()));
    for (const auto& [column, value] : values)
        d.add(column).add(value);
}

void completeDepartmentRow(BuildContext& ctx, int row)
{
    // "<<1-elenco>>" stays in the merged page as a marker for the second merge to fill.
    setPageValue(ctx, row, QStringLiteral("elenco"), QStringLiteral("<<1-elenco>>"));
    writeShared(ctx, row, false);
}

}  // namespace orv::generator
