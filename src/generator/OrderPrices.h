#pragma once
// The price list of the order script and the cart's data in the pages, written from the same
// strings: for every article on the pages of a language, its code, its title, the price the page
// shows (offer and discounts applied) and its VAT rate, with the entries of its variant lists and
// the difference each adds in the cart. The cart posts the strings the page's data holds, and the
// order script prices every line of an order from the list, so that a price posted by the browser
// is only compared.
//
// The list: one line per record, fields separated by a tab, UTF-8, amounts with "." and two
// decimals:
//   prezzi <tab> 3 <tab> languages                      the head: the form's number and how many
//                                                       languages the shop has (lists of others
//                                                       are stale)
//   A <tab> key <tab> code <tab> title <tab> price <tab> VAT %
//                                                       an article; its key is its ID, the same
//                                                       in every language's list
//   V <tab> set name <tab> entry <tab> difference ...   one variant list of the article above
//   fine                                                the last line: a list without it was cut
// Texts are what the page shows of them (markup taken out, blanks run together), without tabs
// or other control characters.
#include "generator/ArticleValues.h"
#include "generator/BuildContext.h"
#include "generator/PriceTexts.h"
#include "generator/SearchData.h"

#include <optional>
#include <vector>

namespace orv::generator {

// "prezzi" site code ".csv": beside the order script, in the scripts folder.
QString orderPricesName(const QString& siteCode);

// What a page shows of a catalogue text, as the cart shows it: markup and comments out (the
// content of script, style and the like kept as text), character references read as a browser
// reads them in text (every named one, the legacy names without ";", numeric ones with their
// replacements), control characters left out, the blanks of the pages' scripts run together and
// trimmed.
QString shownText(const QString& html);
// A VAT factor as the list and the cart's data write the rate: 0.22 gives "22", none "0".
QString vatPercentText(float vat);

// The cart's data of an article (the page value cart_dati_articolo) and of one of its variant
// sets (cart_dati_opzione1 to 3): a JSON element the cart script reads instead of the page's texts. Its
// text is ASCII whatever the page's encoding, and nothing in it can close the element.
struct CartArticle {
    QString key;               // the article's ID
    QString code, title;       // as shownText gives them
    vb::Currency price;        // as the page shows it
    std::optional<vb::Currency> list;  // the struck price, when the page shows one
    QString vat;               // the VAT rate in percent, "0" when none
};
QString cartArticleData(const CartArticle& article);
// name as shownText gives it; the entries' texts and lines as well, their differences as shown.
QString cartVariantData(const QString& name, const std::vector<VariantEntry>& entries);

struct OrderPriceVariant {
    QString name;
    std::vector<VariantEntry> entries;
};
// The list's head for a shop of that many languages, and its last line.
QString orderPricesHead(int languages);
QString orderPricesEnd();

// The texts of one variant set for one set of price factors: its entries as the price list and
// the cart's data give them (entries whose text shows nothing left out).
struct OrderPriceVariantTexts {
    QString line;      // the set's line of the list; empty for a set without entries
    QString cartData;  // cartVariantData; empty for a set without entries
};
OrderPriceVariantTexts orderPriceVariantTexts(const VariantSet* set, float optionDiscount, float vat,
                                              bool ivaCompresa, bool nodiff, const PriceSettings& prices);

// The lines of an article as its page prices it, from the values its page row was made of.
// Reads only its argument, so the articles may be made on several threads.
QString orderPriceLines(const ArticleValues& values);

// The list of the language being built, made as its article rows come, in their order: its
// bytes are compared with the list already there as they come (see SearchDataFile), so an
// unchanged list is neither written nor touched, and a department whose rows are carried over
// copies its lines from that list.
class OrderPriceList {
public:
    // Opens the list of the language with its head. Throws BuildError when the scripts folder
    // cannot take it.
    void open(BuildContext& ctx);
    bool isOpen() const { return file_.isOpen(); }
    void write(const QString& lines) { file_.write(lines); }
    SearchDataFile& file() { return file_; }
    // Puts the list in place (through ctx.staging when there is one) and returns its path; a
    // language that made no article rows gets its head alone. Throws BuildError when it cannot
    // be written.
    QString finish(BuildContext& ctx);
    // Drops the unfinished list: the last build's stays.
    void discard() { file_.discard(); }

private:
    SearchDataFile file_;
};

} // namespace orv::generator
