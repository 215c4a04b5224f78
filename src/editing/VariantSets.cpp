/*
 * Backs the variant-set editor with a session that edits the opzioni table inside one transaction
 * begun when it opens. The current set's values live in fields_ as the boxes show them, with
 * dirty_ marking unsaved changes. Every move, add or duplicate first leaves the current set,
 * checking its name and numbers and writing only the changed columns. confirm writes the last set,
 * saves dataGenerale and commits; cancel, or a destructor reached without either, drops the
 * cursors' edits and rolls back. The free functions parse and format numbers with the session's
 * decimal separator and gather a set's other-language texts.
 */
#include "editing/VariantSets.h"

#include "editing/EditingState.h"

#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/Ports.h"

#include <QStringList>

#include <cmath>

namespace orv::editing {

namespace {

using orv::db::Error;
using orv::db::ErrorKind;
using orv::db::RecordCursor;

// A set that is not editable and whose stored name is this one has a read-only name as well
// (isNameEditable).
const QString kNone = QStringLiteral("(nessuna)");
const QString kPriceMessage =
    QStringLiteral("Il prezzo di alcune varianti non è in un formato valido");
const QString kWeightMessage = QStringLiteral("Il peso di alcune varianti non è in un formato valido");
const QString kNoNameMessage =
    QStringLiteral("La variante non ha un nome: scriverlo nell'elenco delle varianti.");
const QString kNameUsedMessage =
    QStringLiteral("Esiste già una variante di nome \"%1\": scegliere un altro nome.");

// Entries count from 0, columns from 1: entry 0 is opzione1, prezzo1 and peso1.
QString entryColumn(int entry)
{
    return QStringLiteral("opzione%1").arg(entry + 1);
}
QString priceColumn(int entry)
{
    return QStringLiteral("prezzo%1").arg(entry + 1);
}
QString weightColumn(int entry)
{
    return QStringLiteral("peso%1").arg(entry + 1);
}

bool validEntry(int entry)
{
    return entry >= 0 && entry < kVariantEntries;
}

QString withSeparator(QString text, QChar sep)
{
    // Stored numbers format with '.', so each '.' becomes the box separator: "12.50" with ','
    // gives "12,50".
    if (sep != u'.')
        text.replace(u'.', sep);
    return text;
}

QString priceText(const QVariant& v, QChar sep)
{
    // A set saved by an older program may lack its numbers: shown as 0, so it can be left.
    return withSeparator(orv::vb::Currency::fromDouble(v.isNull() ? 0.0 : v.toDouble()).toString(),
                         sep);
}

QString weightText(double value, QChar sep)
{
    return withSeparator(orv::vb::cstr(orv::vb::toSingle(value)), sep);
}

// Runs one step whose failure is skipped.
template <class F>
bool tryStep(F&& f)
{
    // Only std::exception is caught; the answer tells whether the step ran to the end.
    try {
        f();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool parseBoxNumber(const QString& text, QChar sep, double* value)
{
    // Accepts an optional sign, digits and at most one sep, with at least one digit; '+' is
    // dropped and sep becomes '.' before conversion. Examples with ',': "-3,5" gives -3.5, ",5"
    // gives 0.5, while "1.000" and "" are refused. value may be null to check only.
    const QString t = text.trimmed();
    qsizetype i = 0;
    QString normal;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            normal += u'-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
            normal += c;
        } else if (c == sep && !point) {
            point = true;
            normal += u'.';
        } else {
            return false;
        }
    }
    if (!digits)
        return false;
    bool ok = false;
    const double d = normal.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    if (value)
        *value = d;
    return true;
}

bool acceptPriceText(QString& text, QChar sep)
{
    // The text is rewritten in place with '.' turned into sep; only the characters and the number
    // of separators are checked, not where they stand: "1.5" becomes "1,5" and is accepted.
    text = withSeparator(text, sep);
    int separators = 0;
    for (const QChar c : std::as_const(text)) {
        if (c == sep)
            ++separators;
        else if (!QStringView(u"-+0123456789").contains(c))
            return false;
    }
    return separators <= 1;
}

QString translationText(const orv::store::CatalogState& state, qint32 setId, const QString& stem)
{
    // stem goes into the query text, so only nome and the entry columns are allowed; anything else
    // answers empty.
    bool known = stem == QLatin1String("nome");
    for (int i = 0; i < kVariantEntries && !known; ++i)
        known = stem == entryColumn(i);
    if (!known || !state.dbCatalogo || !state.dbCatalogo->isOpen())
        return {};
    // The language count is held to 1..MaxLanguages and the current language to at least 1.
    const int languages = std::clamp<int>(state.NumLingue, 1, orv::db::MaxLanguages);
    const int current = state.LinguaCorrente < 1 ? 1 : state.LinguaCorrente;
    QStringList columns;
    // Every language column is selected, so result column n-1 holds language n whatever NumLingue
    // is.
    for (int n = 1; n <= orv::db::MaxLanguages; ++n)
        columns << stem + orv::db::languageSuffix(n);
    orv::db::QueryResult row;
    if (!tryStep([&] {
            row = state.dbCatalogo->query(
                QStringLiteral("SELECT %1 FROM opzioni WHERE ID=?").arg(columns.join(u',')),
                {setId});
        })
        || row.rows.isEmpty())
        return {};
    QString text;
    // Each language but the current one gives a line "name: text", with the names taken from
    // NomiLingue by language number.
    for (int n = 1; n <= languages; ++n) {
        if (n == current)
            continue;
        text += state.NomiLingue[size_t(n)] + QStringLiteral(": ")
                + row.rows.first().value(n - 1).toString();
        // A line break follows every line except the one for language MaxLanguages, so with fewer
        // languages the text ends in a line break.
        if (n != orv::db::MaxLanguages)
            text += QStringLiteral("\r\n");
    }
    return text;
}

// ---- the session ----------------------------------------------------------------------------

VariantEditSession::VariantEditSession(QChar decimalSeparator, QObject* parent)
    : VariantEditSession(orv::store::catalogState(), orv::store::messaggi(), decimalSeparator,
                         parent)
{
}

VariantEditSession::VariantEditSession(orv::store::CatalogState& state,
                                       orv::sys::Messaggi& messaggi, QChar decimalSeparator,
                                       QObject* parent)
    : QObject(parent), state_(state), messaggi_(messaggi), sep_(decimalSeparator)
{
    // open may throw; the session is then not constructed.
    open();
}

VariantEditSession::~VariantEditSession()
{
    // A session dropped without confirm or cancel counts as cancelled: its edits are dropped and
    // the transaction rolled back.
    if (!finished_) {
        Annullato = true;
        finish(false);
    }
}

void VariantEditSession::open()
{
    if (!state_.dbCatalogo || !state_.dbCatalogo->isOpen())
        throw Error(ErrorKind::Other, QStringLiteral("no catalogue is open"));
    orv::db::Database& db = *state_.dbCatalogo;
    // An edit the main window has not saved yet would otherwise be undone by a cancel here; one
    // that cannot be saved stays where it is, outside the transaction.
    tryStep([] { savePendingEdits(); });
    transaction_ = std::make_unique<orv::db::Transaction>(db);
    const int language = orv::db::languageNumber(std::clamp<int>(state_.LinguaCorrente, 0, 4));
    dataOpzioni = std::make_unique<RecordCursor>(db, QStringLiteral("opzioni"), language);
    dataOpzioni->refresh();
    dataGenerale = std::make_unique<RecordCursor>(db, QStringLiteral("generale"));
    dataGenerale->refresh();
    // fields_ starts from whatever row dataOpzioni stands on after the refresh.
    loadCurrent();
}

int VariantEditSession::setCount() const
{
    return dataOpzioni ? dataOpzioni->recordCount() : 0;
}

int VariantEditSession::currentRow() const
{
    return dataOpzioni && dataOpzioni->hasRecord() ? dataOpzioni->absolutePosition() : -1;
}

qint32 VariantEditSession::idAt(int row) const
{
    if (!dataOpzioni || row < 0 || row >= setCount())
        return 0;
    // A clone reads the row so the session's own position and pending fields are not disturbed.
    auto reader = dataOpzioni->clone();
    if (!reader->setAbsolutePosition(row))
        return 0;
    return reader->value(QStringLiteral("ID")).toInt();
}

QString VariantEditSession::nameAt(int row) const
{
    // The current row answers its typed name, so the list shows edits not yet saved.
    if (row == currentRow() && row >= 0)
        return fields_.nome;
    if (!dataOpzioni || row < 0 || row >= setCount())
        return {};
    auto reader = dataOpzioni->clone();
    if (!reader->setAbsolutePosition(row))
        return {};
    return reader->value(QStringLiteral("nome")).toString();
}

bool VariantEditSession::hasCurrent() const
{
    return dataOpzioni && dataOpzioni->hasRecord();
}

qint32 VariantEditSession::currentId() const
{
    return hasCurrent() ? dataOpzioni->value(QStringLiteral("ID")).toInt() : 0;
}

QString VariantEditSession::lblID() const
{
    return hasCurrent() ? QString::number(currentId()) : QString();
}

bool VariantEditSession::isEditable() const
{
    // Only sets with an ID above kBuiltInVariantSet take entry, price, weight and marker edits.
    return currentId() > kBuiltInVariantSet;
}

bool VariantEditSession::isNameEditable() const
{
    if (!hasCurrent())
        return false;
    // A set at or below kBuiltInVariantSet may still be renamed unless its stored name is kNone.
    return isEditable() || dataOpzioni->value(QStringLiteral("nome")).toString() != kNone;
}

void VariantEditSession::readStored(VariantSetFields& out) const
{
    // Values are formatted as the boxes show them, so writePending can compare typed text with
    // stored text; a null marker reads as 0.
    out = VariantSetFields();
    if (!hasCurrent())
        return;
    out.nome = dataOpzioni->value(QStringLiteral("nome")).toString();
    for (int i = 0; i < kVariantEntries; ++i) {
        out.testo[size_t(i)] = dataOpzioni->value(entryColumn(i)).toString();
        out.prezzo[size_t(i)] = priceText(dataOpzioni->value(priceColumn(i)), sep_);
        const QVariant w = dataOpzioni->value(weightColumn(i));
        out.peso[size_t(i)] = weightText(w.isNull() ? 0.0 : w.toDouble(), sep_);
    }
    const QVariant marker = dataOpzioni->value(QStringLiteral("selezionato"));
    out.selezionato = marker.isNull() ? 0 : marker.toInt();
}

void VariantEditSession::loadCurrent()
{
    readStored(fields_);
    dirty_ = false;
}

void VariantEditSession::setName(const QString& text)
{
    if (finished_ || !isNameEditable())
        return;
    // Text is cut to kVariantTextLength; an unchanged value leaves dirty_ as it was.
    const QString t = text.left(kVariantTextLength);
    if (t == fields_.nome)
        return;
    fields_.nome = t;
    dirty_ = true;
}

void VariantEditSession::setEntryText(int entry, const QString& text)
{
    if (finished_ || !validEntry(entry) || !isEditable())
        return;
    const QString t = text.left(kVariantTextLength);
    if (t == fields_.testo[size_t(entry)])
        return;
    fields_.testo[size_t(entry)] = t;
    dirty_ = true;
}

void VariantEditSession::setPriceText(int entry, const QString& text)
{
    if (finished_ || !validEntry(entry) || !isEditable() || text == fields_.prezzo[size_t(entry)])
        return;
    // Price text is kept as typed; it is only checked when the set is left or confirmed.
    fields_.prezzo[size_t(entry)] = text;
    dirty_ = true;
}

void VariantEditSession::setWeightText(int entry, const QString& text)
{
    if (finished_ || !validEntry(entry) || !isEditable())
        return;
    QString t = text;
    double value = 0;
    // A negative weight is kept as its absolute value, formatted: "-2,5" with ',' becomes "2,5".
    if (parseBoxNumber(t, sep_, &value) && value < 0)
        t = weightText(std::fabs(value), sep_);
    if (t == fields_.peso[size_t(entry)])
        return;
    fields_.peso[size_t(entry)] = t;
    dirty_ = true;
}

void VariantEditSession::setMarker(int entry)
{
    if (finished_ || !validEntry(entry) || !isEditable() || entry == fields_.selezionato)
        return;
    fields_.selezionato = entry;
    dirty_ = true;
}

bool VariantEditSession::noDiff() const
{
    return dataGenerale && dataGenerale->hasRecord()
           && orv::db::toBool(dataGenerale->value(QStringLiteral("nodiff")));
}

void VariantEditSession::setNoDiff(bool value)
{
    if (finished_ || !dataGenerale || !dataGenerale->hasRecord())
        return;
    // The edit stays open on dataGenerale: confirm saves it and finish cancels it; a failure here
    // is skipped.
    tryStep([&] {
        dataGenerale->edit();
        dataGenerale->setValue(QStringLiteral("nodiff"), value);
    });
}

QString VariantEditSession::nameFault() const
{
    if (!hasCurrent())
        return {};
    const qint32 id = currentId();
    // A set made in this session is always checked; any other only when its name differs from the
    // stored one.
    if (!made_.contains(id) && fields_.nome == dataOpzioni->value(QStringLiteral("nome")).toString())
        return {};
    const QString name = fields_.nome.trimmed();
    if (name.isEmpty())
        return kNoNameMessage;
    // The article's box and the pages tell sets apart by their names alone.
    auto reader = dataOpzioni->clone();
    // Other sets are compared trimmed and without regard to case: "Taglia " clashes with an
    // existing "taglia".
    for (int row = 0; row < setCount(); ++row) {
        if (!reader->setAbsolutePosition(row) || !reader->hasRecord()
            || reader->value(QStringLiteral("ID")).toInt() == id)
            continue;
        if (reader->value(QStringLiteral("nome")).toString().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return kNameUsedMessage.arg(name);
    }
    return {};
}

bool VariantEditSession::nameAccepted()
{
    const QString fault = nameFault();
    if (fault.isEmpty())
        return true;
    messaggi_.warning(fault);
    return false;
}

bool VariantEditSession::validatePending(bool pricesOnce)
{
    bool valid = true;
    for (const QString& price : fields_.prezzo) {
        if (parseBoxNumber(price, sep_))
            continue;
        valid = false;
        messaggi_.warning(kPriceMessage);
        // With pricesOnce the first bad price ends the check; otherwise each bad price and each
        // bad weight gives its own warning.
        if (pricesOnce)
            return false;
    }
    for (const QString& weight : fields_.peso) {
        if (parseBoxNumber(weight, sep_))
            continue;
        valid = false;
        messaggi_.warning(kWeightMessage);
    }
    return valid;
}

void VariantEditSession::writePending()
{
    // Only what changed is written, as a bound field saves only when it was edited.
    VariantSetFields stored;
    readStored(stored);

    try {
        dataOpzioni->edit();
        if (fields_.nome != stored.nome)
            dataOpzioni->setValue(QStringLiteral("nome"), fields_.nome);
        for (int i = 0; i < kVariantEntries; ++i) {
            const size_t k = size_t(i);
            if (fields_.testo[k] != stored.testo[k])
                dataOpzioni->setValue(entryColumn(i), fields_.testo[k]);
            double value = 0;
            // A changed price is written rounded to currency and a changed weight as a
            // single-precision value; text that does not parse is not written.
            if (fields_.prezzo[k] != stored.prezzo[k] && parseBoxNumber(fields_.prezzo[k], sep_, &value))
                dataOpzioni->setValue(priceColumn(i), orv::vb::roundCurrency(value));
            if (fields_.peso[k] != stored.peso[k] && parseBoxNumber(fields_.peso[k], sep_, &value))
                dataOpzioni->setValue(weightColumn(i), double(orv::vb::toSingle(value)));
        }
        if (fields_.selezionato != stored.selezionato)
            dataOpzioni->setValue(QStringLiteral("selezionato"), fields_.selezionato);
        dataOpzioni->update();
    } catch (...) {
        // The edit is dropped and dirty_ stays set, so the typed values remain for another try.
        dataOpzioni->cancelUpdate();
        throw;
    }
    dirty_ = false;
}

bool VariantEditSession::leaveCurrent()
{
    if (finished_)
        return false;
    // With no set, or after Annullato, nothing is checked or written and the move may go on.
    if (!hasCurrent() || Annullato)
        return true;
    // The name is checked even when nothing is dirty, which stops a newly made set from being left
    // without a name.
    if (!nameAccepted())
        return false;
    if (!dirty_)
        return true;
    if (!validatePending(false))
        return false;
    try {
        writePending();
    } catch (const Error& e) {
        messaggi_.warning(QStringLiteral("Si è verificato un errore: ") + describe(e));
        return false;
    }
    return true;
}

bool VariantEditSession::saveCurrent()
{
    return leaveCurrent();
}

void VariantEditSession::afterMove()
{
    loadCurrent();
    emit changed();
}

void VariantEditSession::positionBy(const QString& txtID)
{
    if (!leaveCurrent())
        return;
    const double n = orv::vb::val(txtID);
    tryStep([&] {
        // A whole number is looked up as an integer key, below 9e15 where a double still holds it
        // exactly; any other value as a double. A key not found puts the cursor on the first set.
        const QVariant key = n == std::floor(n) && std::fabs(n) < 9e15 ? QVariant(qlonglong(n))
                                                                       : QVariant(n);
        if (!dataOpzioni->findFirst(QStringLiteral("ID"), key))
            dataOpzioni->moveFirst();
    });
    afterMove();
}

bool VariantEditSession::selectRow(int row)
{
    if (finished_ || row < 0 || row >= setCount())
        return false;
    // The current row answers true without leaving it, so its edits are not checked.
    if (row == currentRow())
        return true;
    if (!leaveCurrent())
        return false;
    // The fields are reloaded even when the move fails.
    const bool moved = dataOpzioni->setAbsolutePosition(row);
    afterMove();
    return moved;
}

bool VariantEditSession::add()
{
    if (!leaveCurrent())
        return false;
    tryStep([&] {
        // The new row is saved at once inside the transaction and its ID goes into made_, so
        // nameFault refuses to leave it while its name is empty.
        dataOpzioni->addNew();
        dataOpzioni->update();
        if (dataOpzioni->goTo(dataOpzioni->lastModified()))
            made_.insert(dataOpzioni->value(QStringLiteral("ID")).toInt());
    });
    afterMove();
    return true;
}

bool VariantEditSession::duplicate()
{
    if (finished_ || !isEditable())
        return false;
    const qint32 source = currentId();
    QStringList targets, values;
    // COALESCE turns nulls into '' or 0, so the copy has every language's texts and every number
    // filled.
    auto text = [&](const QString& column) {
        targets << column;
        values << QStringLiteral("COALESCE(%1,'')").arg(column);
    };
    auto number = [&](const QString& column) {
        targets << column;
        values << QStringLiteral("COALESCE(%1,0)").arg(column);
    };
    for (int n = 1; n <= orv::db::MaxLanguages; ++n)
        text(QStringLiteral("nome") + orv::db::languageSuffix(n));
    number(QStringLiteral("selezionato"));
    for (int i = 0; i < kVariantEntries; ++i) {
        for (int n = 1; n <= orv::db::MaxLanguages; ++n)
            text(entryColumn(i) + orv::db::languageSuffix(n));
        number(priceColumn(i));
        number(weightColumn(i));
    }
    qint64 copy = 0;
    // The copy is made from the stored row: what is typed and not yet saved stays with the source.
    if (!tryStep([&] {
            // Example: duplicating set 5 named "Taglia" makes a row with the same name that is in
            // made_, so leaving the copy is refused with kNameUsedMessage until it is renamed.
            state_.dbCatalogo->exec(QStringLiteral("INSERT INTO opzioni (%1) SELECT %2 FROM "
                                                   "opzioni WHERE ID=?")
                                        .arg(targets.join(u','), values.join(u',')),
                                    {source});
            copy = state_.dbCatalogo->lastInsertRowId();
        }))
        return false;
    made_.insert(qint32(copy));
    // The source is left only after the copy exists; when leaving is refused, the refresh and
    // reload below would lose the typed edits, so they are put back afterwards.
    const bool left = leaveCurrent();
    const VariantSetFields pending = fields_;
    const bool pendingDirty = dirty_;
    tryStep([&] {
        dataOpzioni->refresh();
        dataOpzioni->findFirst(QStringLiteral("ID"), left ? copy : qint64(source));
    });
    loadCurrent();
    if (!left) {
        // Refused: the source stays current with its edits; the copy is in the list.
        fields_ = pending;
        dirty_ = pendingDirty;
    }
    emit changed();
    return left;
}

VariantEditSession::Removal VariantEditSession::remove()
{
    if (finished_)
        return Removal::Kept;
    if (!hasCurrent()) {
        messaggi_.warning(QStringLiteral("Non è definita alcuna variante"));
        return Removal::NoSet;
    }
    const qint32 id = currentId();
    if (id == kBuiltInVariantSet) {
        messaggi_.warning(QStringLiteral("Questa variante non può essere eliminata"));
        return Removal::BuiltIn;
    }
    // A set chosen in any of an article's three slots cannot be removed.
    const QVariant used = state_.dbCatalogo->scalar(
        QStringLiteral("SELECT 1 FROM articoli WHERE opzione1=? OR opzione2=? OR opzione3=? "
                       "LIMIT 1"),
        {id, id, id});
    if (!used.isNull()) {
        messaggi_.warning(QStringLiteral(
            "Questa variante è utilizzata in uno o più articoli, e non è possibile eliminarla"));
        return Removal::InUse;
    }
    const QVariant stored = dataOpzioni->value(QStringLiteral("nome"));
    // The confirmation shows the typed name when there are edits, otherwise the stored one, with "
    // " for a null name.
    const QString name = dirty_ ? fields_.nome : stored.isNull() ? QStringLiteral(" ")
                                                                 : stored.toString();
    if (!messaggi_.askYesNo(QStringLiteral("Eliminare la variante selezionata ('") + name
                                + QStringLiteral("')?"),
                            orv::sys::Messaggi::Button::No))
        return Removal::Kept;
    // The pending edits are dropped before the delete; failures of the delete or the move are
    // skipped, and the fields reload from where the cursor stands.
    dirty_ = false;
    tryStep([&] { dataOpzioni->deleteCurrent(); });
    tryStep([&] { dataOpzioni->moveFirst(); });
    afterMove();
    return Removal::Removed;
}

bool VariantEditSession::confirm()
{
    // Once the session has finished, the answer repeats whether it ended with OK.
    if (finished_)
        return answer_ == QLatin1String("OK");
    if (hasCurrent()) {
        if (!nameAccepted())
            return false;
        // Prices are checked whether or not the set was edited; weights only when it was.
        for (const QString& price : fields_.prezzo) {
            if (!parseBoxNumber(price, sep_)) {
                messaggi_.warning(kPriceMessage);
                return false;
            }
        }
        if (dirty_) {
            for (const QString& weight : fields_.peso) {
                if (!parseBoxNumber(weight, sep_)) {
                    messaggi_.warning(kWeightMessage);
                    return false;
                }
            }
        }
        // A failing save keeps the window open with the transaction running.
        if (dirty_ && !tryStep([&] { writePending(); }))
            return false;
        // The nodiff edit opened by setNoDiff is saved here.
        if (dataGenerale->editMode() != RecordCursor::EditMode::None
            && !tryStep([&] { dataGenerale->update(); }))
            return false;
    }
    // A failing commit leaves the session open, so the person may try again or cancel.
    if (!tryStep([&] { transaction_->commit(); })) {
        messaggi_.warning(QStringLiteral("Non è stato possibile salvare le varianti."));
        return false;
    }
    finish(true);
    return true;
}

void VariantEditSession::cancel()
{
    if (finished_)
        return;
    Annullato = true;
    finish(false);
}

void VariantEditSession::finish(bool commit)
{
    finished_ = true;
    answer_ = commit ? QStringLiteral("OK") : QString();
    // Both cursors' open edits are dropped; on confirm they were already saved.
    if (dataOpzioni)
        dataOpzioni->cancelUpdate();
    if (dataGenerale)
        dataGenerale->cancelUpdate();
    if (!commit && transaction_ && transaction_->isActive())
        tryStep([&] { transaction_->rollback(); });
    // The main window's list of sets sees the sets added here from now on.
    if (commit && state_.dataOpzioni) {
        tryStep([&] {
            // The main window's cursor is put back on the set it showed before the refresh; a
            // failure is skipped.
            const QVariant shown = state_.dataOpzioni->hasRecord()
                                       ? state_.dataOpzioni->value(QStringLiteral("ID"))
                                       : QVariant();
            state_.dataOpzioni->refresh();
            if (shown.isValid())
                state_.dataOpzioni->findFirst(QStringLiteral("ID"), shown);
        });
    }
}

QString VariantEditSession::translateName(qint32 setId) const
{
    return translationText(state_, setId, QStringLiteral("nome"));
}

QString VariantEditSession::translateEntry(int entry) const
{
    if (!validEntry(entry) || !hasCurrent())
        return {};
    return translationText(state_, currentId(), entryColumn(entry));
}

}  // namespace orv::editing
