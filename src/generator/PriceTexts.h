#pragma once
// Price texts of the generated pages: an article's price values, the entry lists of its variant
// sets with their price differences, and the currency block of the cart scripts. Amounts are
// Currency; the percentages and factors of the price rules are 32-bit floats, as the catalogue's
// price rules have always computed them.
#include "platform/vb/Currency.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orv::generator {

// The price presentation of the open catalogue (filled by the build from the catalogue's state).
struct PriceSettings {
    QString simboloValuta1;             // main currency text, trimmed, followed by one blank
    QString simboloValuta2;             // second currency, the same way
    double tassoCambio = 0;             // value of one unit of the second currency in the main one
    QString separatoreMigliaia = QStringLiteral(",");
    QString separatoreDecimali = QStringLiteral(".");
    QString formatoPrezzo1 = QStringLiteral("0");  // "0.00" when the currency shows decimals
    QString formatoPrezzo2 = QStringLiteral("0");
    bool usaCambio = false;             // prices are also shown in the second currency
};

// SimboloValuta1 and the amount grouped by thousands with FormatoPrezzo1's decimals (halves away
// from zero), in the catalogue's notation.
QString priceText(vb::Currency amount, const PriceSettings& settings);
// The same in the second currency (SimboloValuta2, FormatoPrezzo2).
QString secondCurrencyText(vb::Currency amount, const PriceSettings& settings);

// One variant set (table opzioni) in the language being built.
struct VariantSet {
    int id = 1;  // 1 is the built-in "(nessuna)": no variants
    QString nome;
    std::array<QString, 15> opzione;                     // entry texts (Null as empty)
    std::array<std::optional<vb::Currency>, 15> prezzo; // price differences
};

// The entry list of a set: one line per entry with a text, with its price difference after
// scontorep and, when ivacomp, its VAT ivarep, unless differences are hidden ("|*1" in the name
// or nodiff false) or zero; "|*2" shows them with words. Empty for set 1 and for a missing set
// (set == nullptr).
QString CreaOpzione(const VariantSet* set, float scontorep, float ivarep, bool ivacomp,
                    bool nodiff, const PriceSettings& settings);
// The entries of a set as the page's cart applies them: the entry text as CreaOpzione writes it,
// its whole line (without "<br>"), the price difference as the page shows it (rounded to the shown
// decimals; zero when the page shows none) and the same difference before the option discount,
// which the struck price of a choice adds. Empty for set 1 and for a missing set.
struct VariantEntry {
    QString text;
    vb::Currency difference;
    QString line;
    vb::Currency full;
};
std::vector<VariantEntry> shownVariantEntries(const VariantSet* set, float scontorep, float ivarep,
                                              bool ivacomp, bool nodiff, const PriceSettings& settings);
// An amount as the price text shows it, read back as a number: rounded to FormatoPrezzo1's
// decimals, halves away from zero.
vb::Currency shownAmount(vb::Currency amount, const PriceSettings& settings);

// The name of the set as shown: up to its first "|"; empty for set 1 and for a missing set.
QString CreaNomeOpzione(const VariantSet* set);
// Eight JavaScript statements telling the cart scripts the currencies, the rate and the notation.
QString JavaValuta(const PriceSettings& settings);

// The shop discount factor from the text of the shop's discount field: (100 - d) / 100 for a
// number d from 0 to 100 ("." or "," as decimal separator), otherwise 1.
float shopDiscountFactor(const QString& text);
// A department's discount factor: ((100 - sconto) / 100) times the shop's, or the shop's alone.
float discountFactor(std::optional<double> sconto, float shopFactor);
// A department's VAT factor: iva / 100, or 0.
float vatFactor(std::optional<double> iva);

struct ArticlePriceInput {
    vb::Currency prezzo;
    std::optional<vb::Currency> offertaprezzo;
    bool offerta = false;        // the article is on offer
    float vatFactor = 0;         // vatFactor() of the department
    float discountFactor = 1;    // discountFactor() of the department
    bool ivaCompresa = false;    // prices are shown VAT included
    bool visSconto = false;      // the discount percentage is shown
    QString offertaBadge;        // the offer badge, or empty
    QString carrelloIva;         // the language text "carrello_iva"
};

// The price columns of an article row.
struct ArticlePrices {
    QString iva;      // the VAT note when prices are shown without VAT
    QString listino;  // the struck-through price before the offer or discount
    QString offerta;  // the badge, with the offer's percentage, or the discount's percentage
    QString prezzo;   // the price text
    QString cambio;   // the price in the second currency, or empty
    float optionDiscount = 1;  // the factor for the variant sets' differences
    vb::Currency price;        // the final amount
    std::optional<vb::Currency> list;  // the struck amount, when listino is written
};
ArticlePrices articlePrices(const ArticlePriceInput& input, const PriceSettings& settings);

} // namespace orv::generator
