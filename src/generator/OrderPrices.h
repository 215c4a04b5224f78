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
#include "generator/ArticleValues.h"
#include "generator/BuildContext.h"
#include "generator/PriceTexts.h"
#include "generator/SearchData.h"

#include <mutex>
#include <vector>

namespace orv::generator {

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

// The list's head, and the lines of one article.
QString orderPricesHead();
QString orderPriceLines(const OrderPriceArticle& article);

// The variant lines of the list, made once per set and price factors: the articles of a language
// share a few sets. Safe on several threads at once.
class OrderPriceVariantLines {
public:
    // The line of set (ID id; null: missing) for those factors; empty for a set without entries.
    QString line(qint64 id, const VariantSet* set, float optionDiscount, float vat, bool ivaCompresa,
                 bool nodiff, const PriceSettings& prices);

private:
    std::mutex mutex_;
    QHash<VariantSets::EntryKey, QString> lines_;
};

// The lines of an article as its page prices it, from the values its page row was made of.
// Reads only its arguments and the variant lines, so the articles may be made on several threads.
QString orderPriceLines(const ArticleValues& values, const ArticleInputs& in,
                        OrderPriceVariantLines& variants);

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
