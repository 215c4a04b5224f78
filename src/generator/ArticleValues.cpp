/*
 * Builds the values of one article row of a department page and holds each language's variant
 * sets. VariantSets::load reads every row of opzioni, digests it into fingerprint() and keeps the
 * first row of each ID. texts() makes the entry list, cart data and price line once per set and
 * price factors, under a mutex, and keeps them until the next clear or load. makeArticleValues
 * reads the article through the column names of names(), prices it through articlePrices, and
 * takes its variant texts from in.variants. It keeps pointers into that cache, so a load must not
 * run while those values are in use.
 */
#include "generator/ArticleValues.h"

#include "generator/OrderPrices.h"
#include "generator/PageText.h"
#include "generator/PageValues.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "store/SiteAddress.h"

#include <cmath>
#include <cstring>

namespace orv::generator {

namespace {

using vb::Currency;

// Column names of the catalogue's articles, made once. Each has characters of its own, so that
// the rows' column look-up can remember it (see Record::value).
QString name(const char* text)
{
    return QString::fromLatin1(text);
}

struct Names {
    QString codice = name("codice"), titolo = name("titolo"),
            sottotitolo = name("sottotitolo"), descrizione = name("descrizione"),
            note = name("note"), giacenza = name("giacenza"),
            link = name("link"), linkesterno = name("linkesterno"),
            popup = name("popup"), novita = name("novita"),
            offerta = name("offerta"), prezzo = name("prezzo"),
            offertaprezzo = name("offertaprezzo"), inelenco = name("inelenco"),
            iva = name("iva"), sconto = name("sconto");
    // Index i of each picture array is the picture i that articlePictureTag takes; the opzione
    // array starts at 1, so opzione[k] names opzione(k+1).
    std::array<QString, 3> immagine{name("immagine0"), name("immagine1"),
                                    name("immagine2")};
    std::array<QString, 3> imgX{name("imgX0"), name("imgX1"),
                                name("imgX2")};
    std::array<QString, 3> imgY{name("imgY0"), name("imgY1"),
                                name("imgY2")};
    std::array<QString, 3> opzione{name("opzione1"), name("opzione2"),
                                   name("opzione3")};
};

// A function-local static: built on the first call only, even when several threads make that call
// at once.
const Names& names()
{
    static const Names n;
    return n;
}

// An invalid QVariant and a valid one holding null both count as Null.
bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The article's ID as its key in the cart and the price list: it stays the same from build to
// build, whatever is edited.
QString articleKey(const Record& article)
{
    static const QString id = QStringLiteral("ID");
    const QVariant v = article.value(id);
    // A Null ID gives the empty key.
    return isNullValue(v) ? QString() : QString::number(v.toLongLong());
}

// A stored size as a plain whole number.
QString wholeNumber(const QVariant& v)
{
    // llround rounds halves away from zero: 12.5 gives "13", -0.4 gives "0".
    return QString::number(qint64(std::llround(v.toDouble())));
}

// A size written only when it is neither Null nor 0.
QString sizeText(const QVariant& v)
{
    // For example, 0 gives "" and 199.6 gives "200".
    return isNullValue(v) || v.toDouble() == 0 ? QString() : wholeNumber(v);
}

[[noreturn]] void invalidNull()
{
    throw BuildError(94, QStringLiteral("Uso non valido di Null"));
}

std::optional<double> optionalNumber(const Record& r, const QString& column)
{
    // Null gives no value, so the factor functions can tell a missing rate from a stored 0.
    if (r.isNull(column)) return std::nullopt;
    return r.number(column);
}

// The file name of the pop-up picture inside a script that stands in a double-quoted attribute.
QString popupName(const QString& name)
{
    // The script escaping comes first and the &quot; replacement last. The browser undoes the
    // attribute's quoting before the script reads the text.
    QString n = escapeJavaScript(name);
    n.replace(u'"', QStringLiteral("&quot;"));
    return n;
}

quint32 floatBits(float f)
{
    // The float's bit pattern is the cache key. Two factors share an entry only when their bits
    // match, so 0.0 and -0.0 make two entries.
    quint32 b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Closes the list entry's link, then adds a blank line.
const QString kListEnd = QStringLiteral("</a><BR>&nbsp;<BR>");
const QString kBr = QStringLiteral("<BR>");

} // namespace

const std::array<QString, ArticleColumnCount>& articleColumnNames()
{
    // The names must follow ArticleColumn one for one. A name left out would not stop the build:
    // the array's last element would be an empty QString.
    static const std::array<QString, ArticleColumnCount> n{
        QStringLiteral("codice"),        QStringLiteral("titolo"),
        QStringLiteral("cart_articolo"), QStringLiteral("sottotitolo"),
        QStringLiteral("immagine1"),     QStringLiteral("immagine2"),
        QStringLiteral("immagine3"),     QStringLiteral("novita"),
        QStringLiteral("offerta"),       QStringLiteral("iva"),
        QStringLiteral("listino"),       QStringLiteral("cart_prezzo"),
        QStringLiteral("prezzo"),        QStringLiteral("cart_iva"),
        QStringLiteral("cambio"),        QStringLiteral("cart_peso"),
        QStringLiteral("descrizione"),   QStringLiteral("note"),
        QStringLiteral("giacenza"),      QStringLiteral("opzione1"),
        QStringLiteral("cart_opzione1"), QStringLiteral("nomeopzione1"),
        QStringLiteral("opzione2"),      QStringLiteral("cart_opzione2"),
        QStringLiteral("nomeopzione2"),  QStringLiteral("opzione3"),
        QStringLiteral("cart_opzione3"), QStringLiteral("nomeopzione3"),
        QStringLiteral("contatore"),     QStringLiteral("java_acquista"),
        QStringLiteral("cart_dati_articolo"), QStringLiteral("cart_dati_opzione1"),
        QStringLiteral("cart_dati_opzione2"), QStringLiteral("cart_dati_opzione3"),
    };
    return n;
}

// ---- VariantSets ------------------------------------------------------------------------------

size_t VariantSets::EntryKeyHash::operator()(const EntryKey& key) const
{
    // All five key fields go into the hash; the factors go in as their bits.
    return qHashMulti(0, key.id, key.scontorep, key.ivarep, key.ivacomp, key.nodiff);
}

void VariantSets::clear()
{
    sets_.clear();
    // Clearing texts_ leaves dangling every pointer that ArticleValues::priceVariantLines took
    // from it.
    texts_.clear();
    fingerprint_ = {};
}

void VariantSets::load(db::Database& db, int language)
{
    // Cleared first, so a query that throws leaves no sets and an empty fingerprint.
    clear();
    const db::QueryResult r = db.query(QStringLiteral("SELECT ")
                                       + db::selectColumnListFilled(QStringLiteral("opzioni"), language)
                                       + QStringLiteral(" FROM opzioni"));
    // A column the table lacks gets a negative index; cell then reads it as Null.
    const int idCol = r.columnIndex(QStringLiteral("ID"));
    const int nomeCol = r.columnIndex(QStringLiteral("nome"));
    std::array<int, 15> textCol{}, priceCol{};
    for (int i = 0; i < 15; ++i) {
        textCol[size_t(i)] = r.columnIndex(QStringLiteral("opzione%1").arg(i + 1));
        priceCol[size_t(i)] = r.columnIndex(QStringLiteral("prezzo%1").arg(i + 1));
    }
    const auto cell = [](const QVariantList& row, int c) {
        return c < 0 ? QVariant() : row.at(c);
    };
    // The digest covers the column names and then every row in query order, including rows skipped
    // below.
    Digest digest;
    for (const QString& c : r.columns)
        digest.add(c);
    for (const QVariantList& row : r.rows)
        digest.addValues(row);
    fingerprint_ = digest.result();
    for (const QVariantList& row : r.rows) {
        const QVariant id = cell(row, idCol);
        // Rows without an ID are skipped.
        if (isNullValue(id)) continue;
        VariantSet s;
        s.id = int(id.toLongLong());
        s.nome = fieldText(cell(row, nomeCol));
        for (size_t i = 0; i < 15; ++i) {
            s.opzione[i] = fieldText(cell(row, textCol[i]));
            const QVariant p = cell(row, priceCol[i]);
            // A Null price leaves that variant's prezzo at its default.
            if (!isNullValue(p)) s.prezzo[i] = Currency::fromDouble(p.toDouble());
        }
        // With duplicate IDs, the first row read is kept.
        if (!sets_.contains(id.toLongLong())) sets_.insert(id.toLongLong(), std::move(s));
    }
}

const VariantSet* VariantSets::find(qint64 id) const
{
    const auto it = sets_.constFind(id);
    return it == sets_.constEnd() ? nullptr : &*it;
}

const VariantSets::Texts& VariantSets::texts(qint64 id, float scontorep, float ivarep, bool ivacomp,
                                             bool nodiff, const PriceSettings& prices)
{
    const EntryKey key{id, floatBits(scontorep), floatBits(ivarep), ivacomp, nodiff};
    // The lock is held while the texts are made, so two threads asking for one key make it once.
    // The map is node-based, so a returned reference stays valid through later inserts.
    std::lock_guard lock(textsMutex_);
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        // The built-in set 1 has no variants, whether or not its row is there.
        const VariantSet* set = id == 1 ? nullptr : find(id);
        OrderPriceVariantTexts order = orderPriceVariantTexts(set, scontorep, ivarep, ivacomp, nodiff, prices);
        it = texts_.emplace(key, Texts{CreaOpzione(set, scontorep, ivarep, ivacomp, nodiff, prices),
                                       std::move(order.cartData), std::move(order.line)})
                 .first;
    }
    return it->second;
}

// ---- article values ---------------------------------------------------------------------------

QString articlePictureTag(const Record& article, int i)
{
    const Names& n = names();
    // No file name, no tag.
    const QString f = article.text(n.immagine[size_t(i)]);
    if (f.isEmpty()) return QString();
    // Three for every article: made in one buffer, with the quotes in place (a bar in the name
    // becomes one as well; the sizes are numbers).
    const QVariant x = article.value(n.imgX[size_t(i)]);
    // A height is written only when the width is set. With imgX 120 and imgY Null, the tag reads
    // width="120" height="".
    const bool sized = !isNullValue(x) && x.toDouble() != 0;
    const QString width = sized ? wholeNumber(x) : QString();
    const QString height = sized ? sizeText(article.value(n.imgY[size_t(i)])) : QString();
    QString tag;
    // The 48 covers the fixed text around the name and sizes.
    tag.reserve(f.size() + width.size() + height.size() + 48);
    tag += u"<img border=\"0\" src=\"";
    // The start of the name is recorded so that the replace below rewrites the name alone.
    const qsizetype name = tag.size();
    tag += f;
    if (f.contains(u'|'))
        tag.replace(name, f.size(), MettiVirgolette(f));
    if (sized) {
        tag += u"\" width=\"";
        tag += width;
        tag += u"\" height=\"";
        tag += height;
    }
    tag += u"\">";
    return tag;
}

ArticleValues makeArticleValues(const Record& a, const DepartmentPage& page, const ArticleInputs& in)
{
    const Names& n = names();
    const RunSettings& s = *in.settings;
    ArticleValues out;
    auto& col = out.columns;

    out.inElenco = a.flag(n.inelenco);
    const bool esterno = a.flag(n.linkesterno);
    const QString link = a.text(n.link);

    // Code, title and subtitle, each inside the article's own link.
    const QString codice = a.text(n.codice);
    const QString titolo = a.text(n.titolo);
    const QString sottotitolo = a.text(n.sottotitolo);
    col[ColCodice] = PutLink(codice, link, esterno);
    col[ColTitolo] = PutLink(titolo, link, esterno);
    col[ColSottotitolo] = PutLink(sottotitolo, link, esterno);

    // The link from the lists to the article: its anchor when a page holds several articles.
    const QString counter = QString::number(page.counter);
    // One article per page links to the file itself; otherwise the counter is the anchor. For
    // example, "a2.htm" and counter 5 give "a2.htm#5".
    const QString pageLink =
        page.perPage < 2 ? page.pageFile : page.pageFile + u'#' + counter;
    const QString linkText = MettiVirgolette(QStringLiteral("<a href=|") + pageLink + QStringLiteral("|>"));
    QString listText;
    // Both settings give codice<BR>titolo; neither gives an empty list text.
    if (s.elencoCodice) {
        listText = codice;
        if (s.elencoTitolo) listText += kBr;
    }
    if (s.elencoTitolo) listText += titolo;

    // Pictures: the catalogue's pictures 0, 1, 2 are the row's immagine1, 2, 3.
    const QString tag0 = articlePictureTag(a, 0);
    const QString tag2 = articlePictureTag(a, 2);
    const bool popup = a.flag(n.popup);
    const QString second = a.text(n.immagine[1]);
    // A pop-up needs the second picture's name. Only a Null size falls back to 600 by 350; a
    // stored 0 is written as "0".
    if (popup && !second.isEmpty()) {
        const QVariant x = a.value(n.imgX[1]);
        const QVariant y = a.value(n.imgY[1]);
        const QString w = isNullValue(x) ? QStringLiteral("600") : wholeNumber(x);
        const QString h = isNullValue(y) ? QStringLiteral("350") : wholeNumber(y);
        col[ColImmagine1] = PutOnClick(tag0, QStringLiteral("javascript:PopupImage('") + popupName(second)
                                                 + QStringLiteral("',") + w + u',' + h
                                                 + QStringLiteral("); return false;"));
    } else {
        col[ColImmagine1] = PutLink(tag0, link, esterno);
    }
    // With a pop-up, the second picture gets no column of its own: the first picture opens it.
    if (!popup) col[ColImmagine2] = PutLink(articlePictureTag(a, 1), link, esterno);
    col[ColImmagine3] = PutLink(tag2, link, esterno);

    // The list entry; the shop-window item carries the list picture with its style.
    out.listEntry = linkText + (s.elencoFoto ? tag2 + kBr : QString()) + listText + kListEnd;
    if (out.inElenco) {
        out.shopItem = linkText;
        if (!tag2.isEmpty()) {
            // The style text goes inside the tag, right after its last attribute.
            out.shopItem += u' ' + tag2.chopped(1) + s.vetAlignStyle + u'>';
        }
        out.shopItem += QStringLiteral("</a>");
    }

    // Search values.
    const QString descrizione = a.text(n.descrizione);
    const QString note = a.text(n.note);
    SearchValues& sv = out.search;
    // The same anchor rule as pageLink, applied to the page's address.
    sv.page = page.perPage < 2 ? page.pageAddress : page.pageAddress + u'#' + counter;
    sv.codice = codice;
    sv.titolo = titolo;
    sv.sottotitolo = sottotitolo;
    const QString third = a.text(n.immagine[2]);
    if (!third.isEmpty()) {
        const QVariant x = a.value(n.imgX[2]);
        const bool sized = !isNullValue(x) && x.toDouble() != 0;
        // The search data links the picture by its full address on the site.
        sv.picture = searchPictureTag(s.urlSito + u'/' + store::webPathSegment(third),
                                      sized ? wholeNumber(x) : QString(),
                                      sized ? sizeText(a.value(n.imgY[2])) : QString());
    }
    sv.words = CampoRicerca(codice) + CampoRicerca(titolo) + CampoRicerca(sottotitolo)
               + CampoRicerca(descrizione) + CampoRicerca(note);

    // Badges and prices.
    if (a.flag(n.novita)) col[ColNovita] = in.badgeNovita;
    const QVariant prezzo = a.value(n.prezzo);
    // A Null price throws before anything is priced.
    if (isNullValue(prezzo)) invalidNull();
    const QVariant offertaprezzo = a.value(n.offertaprezzo);
    const bool offerta = a.flag(n.offerta);
    ArticlePriceInput pi;
    pi.prezzo = Currency::fromDouble(prezzo.toDouble());
    if (!isNullValue(offertaprezzo)) pi.offertaprezzo = Currency::fromDouble(offertaprezzo.toDouble());
    pi.offerta = offerta;
    // VAT and discount come from the department's record, not the article's.
    pi.vatFactor = vatFactor(optionalNumber(page.department, n.iva));
    pi.discountFactor = discountFactor(optionalNumber(page.department, n.sconto), s.scontoNegozio);
    pi.ivaCompresa = s.ivaCompresa;
    pi.visSconto = s.visSconto;
    // The offer badge shows only when visOfferta is set and the article is on offer.
    pi.offertaBadge = s.visOfferta && offerta ? in.badgeOfferta : QString();
    pi.carrelloIva = in.carrelloIva;
    const ArticlePrices prices = articlePrices(pi, *in.prices);
    col[ColOfferta] = prices.offerta;
    col[ColIva] = prices.iva;
    col[ColListino] = prices.listino;
    col[ColPrezzo] = prices.prezzo;
    col[ColCambio] = prices.cambio;

    // The cart's data: the strings the cart posts, which the order script's price list holds.
    CartArticle cart{articleKey(a), shownText(codice), shownText(titolo), shownAmount(prices.price, *in.prices),
                     prices.list ? std::optional(shownAmount(*prices.list, *in.prices)) : std::nullopt,
                     vatPercentText(pi.vatFactor)};
    col[ColCartDatiArticolo] = cartArticleData(cart);
    // The moves come after cartArticleData has read cart; only price is copied.
    out.cartKey = std::move(cart.key);
    out.cartCode = std::move(cart.code);
    out.cartTitle = std::move(cart.title);
    out.shownPrice = cart.price;
    out.vatPercent = std::move(cart.vat);

    col[ColDescrizione] = TestoHTML(descrizione);
    col[ColNote] = TestoHTML(note);
    // The stock is written as stored; unlike the description and notes, it does not go through
    // TestoHTML.
    col[ColGiacenza] = a.text(n.giacenza);

    // Variant sets.
    for (int k = 0; k < 3; ++k) {
        const QVariant id = a.value(n.opzione[size_t(k)]);
        if (isNullValue(id)) invalidNull();
        // The stored set ID is rounded, so 2.0 reads as set 2.
        const qint64 setId = std::llround(id.toDouble());
        // The variant texts use the article's option discount and the department's VAT factor.
        // Articles with the same factors share one cache entry.
        const VariantSets::Texts& t = in.variants->texts(setId, prices.optionDiscount, pi.vatFactor,
                                                          s.ivaCompresa, s.nodiff, *in.prices);
        // Each variant set has three columns, so ColOpzione1 + 3k reaches ColOpzione2 at k = 1.
        // The cart-data columns are consecutive, so they step by k. The ColCartOpzione columns are
        // never set.
        col[size_t(ColOpzione1 + 3 * k)] = t.entries;
        col[size_t(ColCartDatiOpzione1 + k)] = t.cartData;
        // This points into the VariantSets cache and is valid only until its next clear or load.
        out.priceVariantLines[size_t(k)] = &t.priceLine;
        // Set 1 names no set, as in texts().
        const VariantSet* set = setId == 1 ? nullptr : in.variants->find(setId);
        col[size_t(ColNomeOpzione1 + 3 * k)] = CreaNomeOpzione(set);
    }
    col[ColContatore] = counter;

    if (out.inElenco) {
        // Each bit of vetOpzioni adds a line: 1 the bold title, 2 the subtitle, 4 the description,
        // 8 the price, 16 the second currency. For example, 9 adds the title and the price. The
        // lines reuse the columns made above, so this runs last.
        const int mask = s.vetOpzioni;
        if (mask & 1) out.shopItem += QStringLiteral("<BR><B>") + col[ColTitolo] + QStringLiteral("</B>");
        if (mask & 2) out.shopItem += kBr + col[ColSottotitolo];
        if (mask & 4) out.shopItem += kBr + col[ColDescrizione];
        if (mask & 8) out.shopItem += kBr + col[ColPrezzo];
        if (mask & 16) out.shopItem += kBr + col[ColCambio];
    }
    return out;
}

} // namespace orv::generator
