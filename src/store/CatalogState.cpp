#include "store/CatalogState.h"

#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/text/Text.h"
#include "platform/vb/Vb.h"
#include "store/CatalogueLock.h"

#include <algorithm>
#include <limits>

namespace orv::store {

namespace {

using orv::text::trimBlanks;

qint32 clampCount(qint64 value)
{
    return static_cast<qint32>(
        std::clamp<qint64>(value, 0, std::numeric_limits<qint32>::max()));
}

// A column of the settings row, NULL when the row lacks it or cannot be read.
QVariant settingOf(const orv::db::RecordCursor& generale, const QString& column)
{
    try {
        return generale.hasColumn(column) ? generale.value(column) : QVariant();
    } catch (const orv::db::Error&) {
        return {};
    }
}

// A number column's value; a text holds "." or "," as its decimal separator.
std::optional<double> numberOf(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString) {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok ? std::optional<double>(d) : std::nullopt;
    }
    QString t = value.toString().trimmed();
    if (t.contains(u',') && !t.contains(u'.'))
        t.replace(u',', u'.');
    if (!orv::vb::isNumeric(t) || t.contains(u','))
        return std::nullopt;
    return orv::vb::val(t);
}

}  // namespace

CatalogState::CatalogState() = default;

CatalogState::~CatalogState()
{
    releaseCursors();  // before the connection they read through
}

void CatalogState::releaseCursors()
{
    dataOpzioni.reset();
    dataGenerale.reset();
    dataArticoli.reset();
    dataFratelli.reset();
    dataCategorie.reset();
}

void CatalogState::clearForReload()
{
    CartellaCatalogo.clear();
    // Closed, not just dropped: the exclusive lock must go, so the same catalogue can be opened
    // again at once. Like every step of the reload, a failure here is ignored.
    releaseCursors();
    if (dbCatalogo) {
        try {
            dbCatalogo->close();
        } catch (...) {
        }
        dbCatalogo.reset();
    }
    // The folder's lock file goes with the hold on catalog.mdb.
    releaseCatalogueLock();
    CartellaTemplate.clear();
    BloccaEventi = false;
    SpostaDaFratelli = false;
    SimboloValuta1.clear();
    SimboloValuta2.clear();
    TassoCambio = 0;
    SeparatoreMigliaia.clear();
    SeparatoreDecimali.clear();
    FormatoPrezzo1.clear();
    FormatoPrezzo2.clear();
    CartellaSito.clear();
    CartellaScript.clear();
    NumArticoli = 0;
    ArticoliReparto = 0;
    AvvioCompletato = false;
    CartellaFTPScelta.clear();
}

void CatalogState::countArticlesCreated(qint32 count)
{
    NumArticoli = clampCount(qint64(NumArticoli) + count);
    ArticoliReparto = clampCount(qint64(ArticoliReparto) + count);
}

void CatalogState::countArticlesDeleted(qint32 count)
{
    NumArticoli = clampCount(qint64(NumArticoli) - count);
    ArticoliReparto = clampCount(qint64(ArticoliReparto) - count);
}

SiteSettings CatalogState::siteSettings() const
{
    if (siteSettingsSource)
        return siteSettingsSource();
    SiteSettings s;
    if (dataGenerale && dataGenerale->hasRecord()) {
        try {
            s.url = dataGenerale->value(QStringLiteral("URL")).toString();
            s.cartella = dataGenerale->value(QStringLiteral("cartella")).toString();
            s.cartellaCGI = dataGenerale->value(QStringLiteral("cartellaCGI")).toString();
        } catch (const orv::db::Error&) {
            // A row that cannot be read shows nothing, like empty fields.
            s = {};
        }
    }
    return s;
}

CatalogState& catalogState()
{
    static CatalogState state;
    return state;
}

QString currencySymbol(const QString& valuta)
{
    return trimBlanks(valuta) + u' ';
}

QString priceFormat(bool decimals)
{
    return decimals ? QStringLiteral("0.00") : QStringLiteral("0");
}

void applyNotation(CatalogState& state, double notazione)
{
    if (notazione == 1) {
        state.SeparatoreDecimali = QStringLiteral(".");
        state.SeparatoreMigliaia = QStringLiteral(",");
    } else if (notazione == 0) {
        state.SeparatoreDecimali = QStringLiteral(",");
        state.SeparatoreMigliaia = QStringLiteral(".");
    }
}

void applyPriceSettings(CatalogState& state, const PriceSettings& settings)
{
    state.SimboloValuta1 = currencySymbol(settings.valuta1);
    state.SimboloValuta2 = currencySymbol(settings.valuta2);
    if (settings.cambio)
        state.TassoCambio = *settings.cambio;
    state.FormatoPrezzo1 = priceFormat(settings.decimali1);
    state.FormatoPrezzo2 = priceFormat(settings.decimali2);
    applyNotation(state, settings.notazione);
}

PriceSettings priceSettingsOf(const orv::db::RecordCursor& generale)
{
    const auto get = [&generale](const char* column) {
        return settingOf(generale, QString::fromLatin1(column));
    };
    PriceSettings p;
    p.valuta1 = get("valuta1").toString();
    p.valuta2 = get("valuta2").toString();
    p.cambio = numberOf(get("cambio"));
    p.decimali1 = orv::db::toBool(get("decimali1"));
    p.decimali2 = orv::db::toBool(get("decimali2"));
    // The notation field reads its leading number: nothing there is 0.
    p.notazione = orv::vb::val(get("notazione").toString());
    return p;
}

void derivePriceState(CatalogState& state)
{
    if (!state.dataGenerale || !state.dataGenerale->hasRecord())
        return;
    applyPriceSettings(state, priceSettingsOf(*state.dataGenerale));
}

}  // namespace orv::store
