#pragma once
// The state of the open catalogue: one instance for the process (catalogState()), read and written
// by every subsystem under the names below. Everything starts empty, 0 or false.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orv::db {
class Database;
class RecordCursor;
}  // namespace orv::db

namespace orv::store {

// The three address settings as the main window shows them: host, shop folder, script folder.
struct SiteSettings {
    QString url;          // generale.URL
    QString cartella;     // generale.cartella
    QString cartellaCGI;  // generale.cartellaCGI
};

class CatalogState {
public:
    CatalogState();
    ~CatalogState();
    CatalogState(const CatalogState&) = delete;
    CatalogState& operator=(const CatalogState&) = delete;

    // ---- the open catalogue ----
    QString CartellaCatalogo;  // catalogue folder, no trailing separator
    std::unique_ptr<orv::db::Database> dbCatalogo;  // the one connection; null when none
    QString CartellaTemplate;  // "template\<name>", relative to the program folder
    QString CartellaSito;
    QString CartellaScript;
    qint32 NumArticoli = 0;
    qint32 ArticoliReparto = 0;  // -1 while the tree's root is shown
    QString CartellaFTPScelta;   // ">" and the remote folder, "" when cancelled

    // ---- price presentation of the generated pages (applyPriceSettings) ----
    QString SimboloValuta1;
    QString SimboloValuta2;
    double TassoCambio = 0;
    QString SeparatoreMigliaia;
    QString SeparatoreDecimali;
    QString FormatoPrezzo1;
    QString FormatoPrezzo2;

    // ---- languages ----
    qint16 NumLingue = 0;
    std::array<QString, 5> NomiLingue;  // indexed 1 to 4; 0 unused
    qint16 LinguaCorrente = 0;          // 0 until the first selection, which counts as 1

    // ---- the build's working tables ----
    QString CartellaPool;
    QString CartellaPoolScript;
    QString IndiceLingua;
    QStringList TestiLingua;  // by ordinal; element 0 unused
    QString IndicePersonalTags;  // "" when no personal tags are loaded
    QStringList TestiPersonalTags;
    QStringList NomiPersonalTags;

    // ---- flags ----
    bool BloccaEventi = false;
    bool SpostaDaFratelli = false;
    bool AvvioCompletato = false;
    bool CompattaAllUscita = false;
    bool SoloFileModificati = false;
    bool CartelleVerificate = false;

    // ---- the main window's current-record cursors over dbCatalogo; null until bound ----
    std::unique_ptr<orv::db::RecordCursor> dataCategorie;
    std::unique_ptr<orv::db::RecordCursor> dataFratelli;
    std::unique_ptr<orv::db::RecordCursor> dataArticoli;
    std::unique_ptr<orv::db::RecordCursor> dataGenerale;
    std::unique_ptr<orv::db::RecordCursor> dataOpzioni;

    // The reload's reset: clears CartellaCatalogo, dbCatalogo, CartellaTemplate, BloccaEventi,
    // SpostaDaFratelli, the price presentation, CartellaSito, CartellaScript, NumArticoli,
    // ArticoliReparto, AvvioCompletato and CartellaFTPScelta, in that order; everything else
    // keeps its value. The five cursors go with the connection they read through, and the
    // folder's lock file with it.
    void clearForReload();
    // Drops the five cursors (before the connection is closed).
    void releaseCursors();

    // Article counts: created articles add to both counts; deleted ones (one article, or the
    // articles of a deleted department) take from both, neither going below 0.
    void countArticlesCreated(qint32 count = 1);
    void countArticlesDeleted(qint32 count = 1);

    // The address settings as the main window shows them: from siteSettingsSource when set (the
    // main window, tests), else from the current settings row of dataGenerale (its pending edits
    // included), else empty.
    std::function<SiteSettings()> siteSettingsSource;
    SiteSettings siteSettings() const;
};

// The state of the process.
CatalogState& catalogState();

// ---- price presentation ----

// The settings row's values that the price presentation follows.
struct PriceSettings {
    QString valuta1;
    QString valuta2;
    std::optional<double> cambio;  // nullopt when the rate text is not a number: kept as it was
    bool decimali1 = false;
    bool decimali2 = false;
    double notazione = 0;  // 1: "." decimal; 0: "," decimal; any other value: no change
};

// The currency text without surrounding blanks, then one blank ("EUR" -> "EUR ").
QString currencySymbol(const QString& valuta);
// "0.00" when prices show decimals, else "0".
QString priceFormat(bool decimals);
// Sets the separators of the pages from the notation; other values leave both as they are.
void applyNotation(CatalogState& state, double notazione);
// Derives the whole price presentation of state from the settings.
void applyPriceSettings(CatalogState& state, const PriceSettings& settings);
// The price settings of the row the settings cursor stands on, its pending edits included. A rate
// that is empty or not a number gives nullopt; an empty notation counts as 0.
PriceSettings priceSettingsOf(const orv::db::RecordCursor& generale);
// Derives the price presentation from the settings row of dataGenerale: at every opening of a
// catalogue, and by the currency, rate, decimals and notation fields whenever they change.
// Without a settings row the state keeps its values.
void derivePriceState(CatalogState& state);

}  // namespace orv::store
