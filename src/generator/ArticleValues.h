#pragma once
// The values of one article row of a department page (table articoli of the scratch page data):
// code and texts inside the article's own link, picture tags (the first picture optionally opening
// the second in a pop-up), badges, prices after offer, discounts and VAT, the second currency, the
// variant lists; and what the article gives to the department's list, the home list, the shop
// window and the search data.
#include "generator/BuildContext.h"
#include "generator/PageFingerprint.h"
#include "generator/PriceTexts.h"
#include "generator/SearchData.h"

#include <QHash>

#include <array>
#include <mutex>
#include <unordered_map>

namespace orv::db {
class Database;
}

namespace orv::generator {

// The columns of an article row, in the order they are written.
enum ArticleColumn {
    ColCodice, ColTitolo, ColCartArticolo, ColSottotitolo, ColImmagine1, ColImmagine2,
    ColImmagine3, ColNovita, ColOfferta, ColIva, ColListino, ColCartPrezzo, ColPrezzo, ColCartIva,
    ColCambio, ColCartPeso, ColDescrizione, ColNote, ColGiacenza,
    ColOpzione1, ColCartOpzione1, ColNomeOpzione1,
    ColOpzione2, ColCartOpzione2, ColNomeOpzione2,
    ColOpzione3, ColCartOpzione3, ColNomeOpzione3,
    ColContatore, ColJavaAcquista,
    // The cart's data (cart_articolo and cart_opzione1 to 3 stay the empty text).
    ColCartDatiArticolo, ColCartDatiOpzione1, ColCartDatiOpzione2, ColCartDatiOpzione3,
    ArticleColumnCount
};
// Their names in the scratch table.
const std::array<QString, ArticleColumnCount>& articleColumnNames();

// The variant sets of the catalogue in one language, read at once; the entry lists are made once
// per set and price factors.
class VariantSets {
public:
    // Reads every row of opzioni in language (1..4). Throws orv::db::Error.
    void load(db::Database& db, int language);
    void clear();
    // A digest of the rows read.
    const Fingerprint& fingerprint() const { return fingerprint_; }
    // The set with ID id, or nullptr.
    const VariantSet* find(qint64 id) const;
    // The texts of set id for those factors: CreaOpzione for the page, the cart's data and the
    // line of the order script's price list. Made once and kept until the next load; safe to
    // call from several threads at once (the article values of a department are made on
    // several).
    struct Texts {
        QString entries, cartData, priceLine;
    };
    const Texts& texts(qint64 id, float scontorep, float ivarep, bool ivacomp, bool nodiff,
                       const PriceSettings& prices);

    struct EntryKey {
        qint64 id;
        quint32 scontorep, ivarep;  // the factors' bits
        bool ivacomp, nodiff;
        friend bool operator==(const EntryKey&, const EntryKey&) = default;
    };
    struct EntryKeyHash {
        size_t operator()(const EntryKey& key) const;
    };

private:
    QHash<qint64, VariantSet> sets_;
    Fingerprint fingerprint_;
    std::unordered_map<EntryKey, Texts, EntryKeyHash> texts_;  // its elements never move
    std::mutex textsMutex_;
};

// What stays the same for every article of a language.
struct ArticleInputs {
    const RunSettings* settings = nullptr;
    const PriceSettings* prices = nullptr;
    VariantSets* variants = nullptr;
    QString badgeNovita;   // CreaTagImg of the language's new-article badge
    QString badgeOfferta;  // and of its offer badge
    QString carrelloIva;   // the language text "carrello_iva"
};

struct ArticleValues {
    std::array<QString, ArticleColumnCount> columns;
    QString listEntry;    // the entry of the department's list (and of the home list)
    bool inElenco = false;
    QString shopItem;     // the shop-window item when inElenco
    SearchValues search;
    // What the price list of the order script takes, the same strings as the cart's data: the
    // article's key (its ID), code, title, the price as shown, the VAT rate and the lines of the
    // variant sets (kept by the language's VariantSets).
    QString cartKey, cartCode, cartTitle;
    vb::Currency shownPrice;
    QString vatPercent;
    std::array<const QString*, 3> priceVariantLines{};
};

// The values of article, the counter-th article of its sub-page. Throws BuildError (94) for a
// Null price or variant set. Reads only its arguments, so the articles of a department may be
// made on several threads at once.
ArticleValues makeArticleValues(const Record& article, const DepartmentPage& page,
                                const ArticleInputs& in);

// The picture tag of picture i (0..2) of the article: empty without a file name; width and height
// only when the stored width is neither Null nor 0.
QString articlePictureTag(const Record& article, int i);

} // namespace orv::generator
