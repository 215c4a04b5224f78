#pragma once
// The price list of the order script: for every article on the pages of a language, its code,
// its title, the price the page shows (offer and discounts applied) and its VAT rate, with the
// entries of its variant lists and the difference each adds in the cart. The order script prices
// every line of an order from it, so that a price posted by the browser is only compared.
//
// One line per record, fields separated by a tab, UTF-8, amounts with "." and two decimals:
//   prezzi <tab> 1                                      the head and the form's number
//   A <tab> code <tab> title <tab> price <tab> VAT %    an article
//   V <tab> set name <tab> entry <tab> difference ...   one variant list of the article above
// Texts are what the page shows of them (markup taken out, blanks run together), without tabs.
#include "generator/BuildContext.h"
#include "generator/PriceTexts.h"

#include <vector>

namespace orv::generator {

class VariantSets;

// "prezzi" site code ".csv": beside the order script, in the scripts folder.
QString orderPricesName(const QString& siteCode);

// What a page shows of a catalogue text, as the cart script reads it from the page: markup and
// comments out (the content of script, style and the like kept as text), character references
// read as a browser reads them in text (every named one, the legacy names without ";", numeric
// ones with their replacements), the blanks of the pages' scripts run together and trimmed.
QString shownText(const QString& html);

struct OrderPriceVariant {
    QString name;
    std::vector<VariantEntry> entries;
};
struct OrderPriceArticle {
    QString code, title;
    vb::Currency price;
    QString vat;  // the department's VAT rate in percent, "0" when none
    std::vector<OrderPriceVariant> variants;
};

// The file's text from its articles.
QByteArray orderPricesText(const std::vector<OrderPriceArticle>& articles);

// The articles of the language's departments (ctx.departments) as their pages show them.
std::vector<OrderPriceArticle> orderPriceArticles(BuildContext& ctx, VariantSets& variants);

// Writes the language's price list into the scripts folder, only when its content changed
// (through ctx.staging when there is one), and returns its path. Throws BuildError when it
// cannot be written.
QString writeOrderPrices(BuildContext& ctx);

} // namespace orv::generator
