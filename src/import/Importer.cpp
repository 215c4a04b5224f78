#include "import/Importer.h"

#include "editing/Departments.h"
#include "editing/EditingState.h"
#include "import/Backup.h"
#include "import/ImportOptions.h"
#include "import/ImportPort.h"
#include "platform/access/AccessFile.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/DepartmentTree.h"
#include "store/Ports.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cerrno>
#include <cmath>

#include <sys/stat.h>

namespace orv::importing {

namespace {

using orv::access::AccessFile;
using orv::access::Table;
using orv::vb::Currency;

const QString kNotFound = QStringLiteral("Ordalis non è stato trovato");
const QString kFailed = QStringLiteral("Non è stato possibile importare i dati");
const QString kDone = QStringLiteral("Importazione completata");
// Articles named in the closing message; the rest are counted.
constexpr int kNamedLeftOut = 10;

// A failure of the run, with where it happened.
struct ImportFailure : std::exception {
    explicit ImportFailure(QString t) : text(std::move(t)) {}
    const char* what() const noexcept override { return "import failure"; }
    QString text;
};

[[noreturn]] void fail(const QString& what)
{
    throw ImportFailure(what);
}

// What failed, in words: the run's own failures and those of the source and of the catalogue.
QString failureText(const std::exception& e)
{
    if (const auto* f = dynamic_cast<const ImportFailure*>(&e))
        return f->text;
    if (const auto* a = dynamic_cast<const orv::access::Error*>(&e))
        return a->message();
    if (const auto* d = dynamic_cast<const orv::db::Error*>(&e))
        return orv::db::describe(*d);
    return QString::fromLocal8Bit(e.what());
}

// Closes the progress window and tells why the import failed (and where, when known).
void tellFailure(const QString& what, const QString& where = {})
{
    importPort().closeProgress();
    const QString place = where.isEmpty() ? QString() : QStringLiteral("\n(%1)").arg(where);
    store::messaggi().warning(kFailed + QStringLiteral(":\n") + what + place);
}

QString folded(const QString& code)
{
    return code.toCaseFolded();
}

// The catalogue keeps a price as a REAL: beyond 2^53 ten-thousandths it no longer reads back as
// the same amount.
constexpr std::int64_t kLargestStoredRaw = std::int64_t(1) << 53;

// The VAT rate of a row in percent: exact to four decimals where the fixed point holds it, else
// the Double as read, since a price of 0 or a few cents may still take it.
struct VatRate {
    Currency exact;
    std::optional<long double> wide;
};

// The stored price: p (plus p × iva / 100 with VAT) rounded to cents, halves to even, in exact
// fixed point (a rate beyond it in long double); nullopt when the catalogue cannot hold it.
std::optional<Currency> storedPrice(Currency p, const VatRate& rate)
{
    if (rate.wide) {
        const long double cents = std::nearbyint(
            (static_cast<long double>(p.raw()) / 100) * (1 + *rate.wide / 100));
        if (!(std::fabs(cents * 100) <= static_cast<long double>(kLargestStoredRaw)))
            return std::nullopt;
        return Currency::fromRaw(std::int64_t(cents) * 100);
    }
    // n = p × (100 + iva) in units of 1e-4 × 1e-6 (iva as ten-thousandths of a percent).
    const __int128 ivaRaw = rate.exact.raw();
    const __int128 n = __int128(p.raw()) * (__int128(1000000) + ivaRaw);
    const __int128 unit = 100000000;  // 1e6 × 100: n / unit is in cents
    __int128 q = n / unit;
    __int128 r = n % unit;
    if (r < 0) {
        r += unit;
        q -= 1;
    }
    if (r * 2 > unit || (r * 2 == unit && (q & 1)))
        q += 1;
    const __int128 raw = q * 100;
    if (raw > kLargestStoredRaw || raw < -kLargestStoredRaw)
        return std::nullopt;
    return Currency::fromRaw(std::int64_t(raw));
}

// A Vista value as a visibility class 1 to 4; 0 when the row is taken whatever the switches.
int visibilityClass(const Table& t, int column)
{
    if (t.isNull(column))
        return 0;
    bool ok = false;
    const QVariant v = t.value(column);
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok)
                                                      : v.toDouble(&ok);
    if (!ok || !(d >= 1 && d <= 4))
        return 0;
    return int(std::nearbyint(d));  // the default rounding mode: halves to even
}

class Run {
public:
    Run(const Edition& edition, const QString& options)
        : edition_(edition), optionText_(options), options_(ImportOptions::parse(options))
    {
        const int columns = edition_.edition3 ? 6 : 4;
        // An option that names no price column of the edition falls back to the default.
        if (options_.priceColumn < 1 || options_.priceColumn > columns)
            options_.priceColumn = 1;
        if (options_.offerColumn < 1 || options_.offerColumn > columns)
            options_.offerColumn = 0;
    }

    void start();

private:
    bool prepare();
    // Imports from the vetted source_, or from the chosen company's database (opened and vetted
    // here, before the import's transaction).
    void importFrom(const QString& companyFile = {});
    // Answers the keys of every department of the catalogue once the pass is over.
    QSet<QString> departmentPass(const AccessFile& source);
    void articlePass(const AccessFile& source, const QSet<QString>& departments);
    // Reads the source through as the two passes will, against the catalogue as it stands, and
    // throws what they would fail on: a row without its key, a missing column, a price the
    // catalogue cannot hold in an article that would be written.
    void vet(const AccessFile& source);
    QString sourcePathOfCompany();
    // Reads the company list: its columns, and every ID as a 32-bit number.
    void readCompanies(const AccessFile& list);
    // False, with the failure told, when the source database is no Access database of the
    // edition, or is damaged or incomplete, or holds what the import would fail on.
    bool sourceIsWhole();
    // The failure told when the setting names something that is no regular file but exists,
    // or a link that leads nowhere; false when the path takes the way of a missing file.
    bool refusedAsNoFile(const QString& setting);
    QString notAccess(const QString& path, const QString& why) const;
    void noteLeftOut(const QString& code, const QString& title);
    QString closingText() const;

    const Edition& edition_;
    QString optionText_;
    ImportOptions options_;
    QString where_;
    // The single-company source, vetted before anything is written.
    AccessFile source_;
    // The company list of the multi-company editions, read before anything is written.
    struct CompanyRow {
        qint32 id;
        QString path;
    };
    QList<Company> companies_;
    QList<CompanyRow> companyRows_;
    QString companyListFolder_;
    qint32 created_ = 0;
    // Articles left out because their department is missing or unknown.
    qint32 leftOut_ = 0;
    QStringList leftOutNames_;
};

const QString kCategoria = QStringLiteral("Categoria");
const QString kArticoli = QStringLiteral("Articoli");
const QString kId = QStringLiteral("Id");

// A whole number read from a column, as keys are made of it; nullopt for Null or no number.
std::optional<qlonglong> wholeNumber(const Table& t, int column)
{
    if (t.isNull(column))
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.value(column).toLongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

// Any whole number is a key: Id 0 gives pqf0, a negative Id pqf-5.
QString departmentKey(qlonglong id)
{
    return QStringLiteral("pqf%1").arg(id);
}

// "QX" and the Id with at least five digits; a negative Id keeps its sign ahead of them, as a
// "00000" number format writes it (QX-00042).
QString defaultCode(qlonglong id)
{
    QString digits = QString::number(id);
    const bool negative = id < 0;
    if (negative)
        digits.remove(0, 1);
    return (negative ? QStringLiteral("QX-") : QStringLiteral("QX"))
           + digits.rightJustified(5, QLatin1Char('0'));
}

QSet<QString> catalogueDepartments(orv::db::Database& db)
{
    QSet<QString> out;
    orv::db::Statement st(db, QStringLiteral("SELECT ID FROM categorie"));
    while (st.next())
        out.insert(st.value(0).toString());
    return out;
}

// The source Ids whose departments the catalogue holds: those of its IDs that are a department
// key exactly (pqf7, not pqf007).
QSet<qlonglong> importedDepartments(orv::db::Database& db)
{
    QSet<qlonglong> out;
    for (const QString& id : catalogueDepartments(db)) {
        bool ok = false;
        const qlonglong n = id.startsWith(QLatin1String("pqf")) ? id.mid(3).toLongLong(&ok) : 0;
        if (ok && departmentKey(n) == id)
            out.insert(n);
    }
    return out;
}

// Every article of the catalogue by folded code: codes are compared without regard to the case
// of any letter.
QHash<QString, QList<qint64>> catalogueCodes(orv::db::Database& db)
{
    QHash<QString, QList<qint64>> out;
    orv::db::Statement st(db, QStringLiteral("SELECT ID, codice FROM articoli ORDER BY ID"));
    while (st.next())
        if (!st.value(1).isNull())
            out[folded(st.value(1).toString())].append(st.value(0).toLongLong());
    return out;
}

// The source columns of the article pass, looked up at the first row.
struct ArticleColumns {
    int id = -1, department = -1, code = -1, description = -1, iva = -1, price = -1, offer = -1,
        vista = -1;
};

ArticleColumns articleColumns(const Table& t, const ImportOptions& o, bool edition3)
{
    ArticleColumns c;
    if (edition3)
        c.vista = t.requireColumn(QStringLiteral("Vista"));
    c.id = t.requireColumn(kId);
    c.department = t.requireColumn(QStringLiteral("IdCategoria"));
    c.code = t.requireColumn(QStringLiteral("Codice"));
    c.description = t.requireColumn(QStringLiteral("Descrizione"));
    c.iva = t.requireColumn(QStringLiteral("iva"));
    c.price = t.requireColumn(priceColumnName(o.priceColumn));
    if (o.offerColumn > 0)
        c.offer = t.requireColumn(priceColumnName(o.offerColumn));
    return c;
}

// A row of the editions 3 whose visibility class is switched off is passed over whole.
bool taken(const Table& t, const ArticleColumns& c, const ImportOptions& o, bool edition3)
{
    if (!edition3)
        return true;
    const int k = visibilityClass(t, c.vista);
    return k == 0 || o.vista[size_t(k - 1)];
}

QString articleCode(const Table& t, const ArticleColumns& c)
{
    const QString code = t.text(c.code);
    return code.isEmpty() ? defaultCode(wholeNumber(t, c.id).value_or(0)) : code;
}

// The row's VAT rate as the prices use it: none without the VAT option or for a Null rate. A
// rate that is no number is refused: the prices would go in without their VAT.
VatRate rowRate(const Table& t, int column, bool vat)
{
    VatRate rate;
    if (!vat || t.isNull(column))
        return rate;
    if (const std::optional<Currency> exact = t.currency(column)) {
        rate.exact = *exact;
        return rate;
    }
    const QVariant v = t.value(column);
    const double d = v.typeId() == QMetaType::Double ? v.toDouble() : std::nan("");
    if (!std::isfinite(d))
        fail(QStringLiteral("aliquota IVA non numerica nella colonna %1")
                 .arg(t.columns().at(column)));
    rate.wide = d;
    return rate;
}

// The stored price of the row's column, or the failure that names the column and the value.
double rowPrice(const Table& t, int column, const VatRate& rate)
{
    const std::optional<Currency> p = t.currency(column);
    if (!t.isNull(column) && !p)
        fail(QStringLiteral("prezzo non numerico nella colonna %1").arg(t.columns().at(column)));
    const std::optional<Currency> stored = storedPrice(p.value_or(Currency()), rate);
    if (!stored)
        fail(QStringLiteral("il prezzo %1 nella colonna %2 è fuori dell'intervallo che il "
                            "catalogo può contenere")
                 .arg(t.text(column), t.columns().at(column)));
    return stored->toDouble();
}

// Steps before the source is read: the option file and the backup. False when the run ends.
bool Run::prepare()
{
    store::CatalogState& s = store::catalogState();
    writeOptionFile(s.CartellaCatalogo, edition_.edition3, optionText_);
    if (!options_.backup)
        return true;
    const QString folder = s.CartellaCatalogo;
    QString copy;
    withCatalogueClosed([&] { copy = BackupCatalogo(folder); });
    if (!copy.isEmpty()) {
        store::messaggi().information(QStringLiteral("E' stato creato un backup del file \"catalog.mdb\""
                                                     " col nome \"%1\"")
                                          .arg(copy));
        return true;
    }
    const QString question = edition_.multiCompany && !edition_.edition3
                                 ? QStringLiteral("Non è possibile creare un backup:")
                                 : QStringLiteral("Non è possibile creare un backup del negozio:");
    return store::messaggi().askYesNo(question + QStringLiteral("\nprocedere comunque all'importazione?"),
                                      orv::sys::Messaggi::Button::No);
}

QString Run::notAccess(const QString& path, const QString& why) const
{
    return QStringLiteral("%1 non è un database Access di %2 (%3)")
        .arg(path, QString::fromUtf8(edition_.text), why);
}

bool Run::refusedAsNoFile(const QString& setting)
{
    if (setting.isEmpty())
        return false;
    // Only looked at, never opened: a pipe or a device would block or read without end.
    const QFileInfo info(setting);
    QString why;
    if (info.isSymLink() && !info.exists()) {
        struct stat st {};
        const bool loop =
            ::stat(QFile::encodeName(setting).constData(), &st) != 0 && errno == ELOOP;
        why = loop ? QStringLiteral("è un collegamento circolare")
                   : QStringLiteral("è un collegamento a %1, che non porta a nessun file")
                         .arg(info.symLinkTarget());
    } else if (!info.exists() || info.isFile()) {
        return false;  // missing or hidden: not found, as the edition's database path says
    } else {
        why = info.isDir() ? QStringLiteral("è una cartella")
                           : QStringLiteral("non è un file ordinario");
    }
    tellFailure(notAccess(setting, why));
    return true;
}

// A source that is no Access database of the edition, a damaged one, or one the passes would
// fail on, is refused before the option file, the backup or the catalogue is touched; a missing
// one takes its usual way. The multi-company editions read the company list here and vet the
// company's own file when it is chosen, before the import's transaction.
bool Run::sourceIsWhole()
{
    const QString setting = editionDatabasePath(QString::fromLatin1(edition_.key)).trimmed();
    const QString path = resolveSourcePath(setting, {});
    if (path.isEmpty())
        return !refusedAsNoFile(setting);
    AccessFile list;
    AccessFile& source = edition_.multiCompany ? list : source_;
    const QStringList tables = edition_.multiCompany ? QStringList{QStringLiteral("Nomi")}
                                                     : QStringList{kCategoria, kArticoli};
    try {
        try {
            source.open(path);
        } catch (const orv::access::Error& e) {
            if (e.damaged())
                throw;
            tellFailure(notAccess(path, QStringLiteral("formato non riconosciuto")));
            return false;
        }
        for (const QString& name : tables)
            if (!source.hasTable(name)) {
                source.close();
                tellFailure(notAccess(path, QStringLiteral("manca la tabella %1").arg(name)));
                return false;
            }
        if (edition_.multiCompany)
            readCompanies(source);
        else
            vet(source);
    } catch (const std::exception& e) {
        source.close();
        tellFailure(failureText(e), where_);
        return false;
    }
    return true;
}

// The columns the import reads must hold what it reads them as: a text may be Text or Memo (the
// reader then checks that each memo's bytes are one), a key that is no whole number would read as
// no key. Looked at before any row is read; a column that is missing is told at the row that
// needs it.
void checkColumnTypes(const Table& categories, const Table& articles)
{
    using T = orv::access::ColumnType;
    const std::initializer_list<T> whole{T::Long, T::Integer, T::Byte};
    const std::initializer_list<T> text{T::Text, T::Memo};
    const std::initializer_list<T> number{T::Double, T::Single, T::Currency, T::Decimal,
                                          T::Long,   T::Integer, T::Byte};
    const std::initializer_list<T> price{T::Currency, T::Double, T::Single, T::Decimal,
                                         T::Long,     T::Integer, T::Byte};
    categories.requireColumnType(kId, whole);
    categories.requireColumnType(QStringLiteral("Nome"), text);
    articles.requireColumnType(kId, whole);
    articles.requireColumnType(QStringLiteral("IdCategoria"), whole);
    articles.requireColumnType(QStringLiteral("Codice"), text);
    articles.requireColumnType(QStringLiteral("Descrizione"), text);
    articles.requireColumnType(QStringLiteral("iva"), number);
    articles.requireColumnType(QStringLiteral("Vista"), number);
    for (int i = 1; i <= 6; ++i)
        articles.requireColumnType(priceColumnName(i), price);
}

void Run::vet(const AccessFile& source)
{
    orv::db::Database& db = *store::catalogState().dbCatalogo;
    where_.clear();
    checkColumnTypes(source.table(kCategoria), source.table(kArticoli));
    // The departments the article pass will know, by source Id: the catalogue's and every
    // source one.
    QSet<qlonglong> departments = importedDepartments(db);
    Table categories = source.table(kCategoria);
    const int id = categories.requireColumn(kId);
    categories.requireColumn(QStringLiteral("Nome"));
    categories.checkRows(kId, [&](qint64) { departments.insert(*wholeNumber(categories, id)); });

    // Prices are read as the pass reads them, only for an article it writes: with the overwrite
    // option every article of a known department, without it only those of a new code.
    QHash<QString, QList<qint64>> codes;
    if (!options_.overwrite)
        codes = catalogueCodes(db);
    Table t = source.table(kArticoli);
    ArticleColumns c;
    t.checkRows(kId, [&](qint64 n) {
        try {
            if (n == 1)
                c = articleColumns(t, options_, edition_.edition3);
            if (!taken(t, c, options_, edition_.edition3))
                return;
            const std::optional<qlonglong> department = wholeNumber(t, c.department);
            if (!department || !departments.contains(*department))
                return;
            bool writes = true;
            if (!options_.overwrite) {
                const QString key = folded(articleCode(t, c));
                writes = !codes.contains(key);
                codes[key];
            }
            if (writes) {
                const VatRate rate = rowRate(t, c.iva, options_.vat);
                rowPrice(t, c.price, rate);
                if (c.offer >= 0)
                    rowPrice(t, c.offer, rate);
            }
        } catch (...) {
            where_ = QStringLiteral("tabella Articoli, riga %1").arg(n);
            throw;
        }
    });
}

void Run::readCompanies(const AccessFile& list)
{
    Table nomi = list.table(QStringLiteral("Nomi"));
    const int nome = nomi.requireColumn(QStringLiteral("nome"));
    const int id = nomi.requireColumn(QStringLiteral("ID"));
    const int pathColumn = nomi.requireColumn(QStringLiteral("path"));
    nomi.checkRows({}, [&](qint64 n) {
        const std::optional<qlonglong> value = wholeNumber(nomi, id);
        if (!value || *value < INT32_MIN || *value > INT32_MAX)
            fail(QStringLiteral("tabella Nomi, riga %1: ID non valido").arg(n));
        companies_.append({nomi.text(nome), qint32(*value)});
        companyRows_.append({qint32(*value), nomi.text(pathColumn)});
    });
    companyListFolder_ = QFileInfo(list.path()).absolutePath();
}

// Told when the catalogue is not open; then nothing is written and the source is not read.
bool catalogueOpen()
{
    if (store::catalogState().dbCatalogo)
        return true;
    store::messaggi().warning(kFailed + QStringLiteral(":\nil catalogo non è aperto."));
    return false;
}

void Run::start()
{
    if (!catalogueOpen() || !sourceIsWhole() || !prepare() || !catalogueOpen())
        return;
    if (edition_.multiCompany) {
        QString path;
        try {
            path = sourcePathOfCompany();
        } catch (const std::exception& e) {
            tellFailure(failureText(e));
            return;
        }
        if (path.isNull())
            return;  // no company chosen, or not found (already told)
        importFrom(path);
        return;
    }
    importPort().showProgress();
    if (!source_.isOpen()) {
        importPort().closeProgress();
        store::messaggi().warning(kNotFound);
        return;
    }
    importFrom();
}

// The chosen company's database; a null text when the run ends here without a failure.
QString Run::sourcePathOfCompany()
{
    const QString mainPath = editionDatabasePath(QString::fromLatin1(edition_.key));
    if (mainPath.isEmpty()) {
        store::messaggi().warning(kNotFound);
        return QString();
    }
    if (companyListFolder_.isEmpty())
        fail(QStringLiteral("il database %1 non è stato trovato").arg(mainPath));
    const std::optional<qint32> chosen = importPort().chooseCompany(companies_);
    if (!chosen)
        return QString();
    for (const CompanyRow& row : companyRows_) {
        if (row.id != *chosen)
            continue;
        importPort().showProgress();
        const QString path = resolveSourcePath(row.path, companyListFolder_);
        if (path.isEmpty())
            fail(QStringLiteral("il database dell'azienda %1 (\"%2\") non è stato trovato")
                     .arg(row.id)
                     .arg(row.path));
        return path;
    }
    importPort().closeProgress();  // the chooser is unloaded before the message
    store::messaggi().warning(kFailed);
    return QString();
}

void Run::importFrom(const QString& companyFile)
{
    store::CatalogState& s = store::catalogState();
    orv::db::Database& db = *s.dbCatalogo;
    const editing::Selection before = editing::currentSelection();
    where_.clear();
    created_ = 0;
    leftOut_ = 0;
    leftOutNames_.clear();
    try {
        editing::savePendingEdits();
        AccessFile company;
        if (!companyFile.isEmpty()) {
            company.open(companyFile);
            vet(company);
        }
        const AccessFile& source = companyFile.isEmpty() ? source_ : company;
        orv::db::Transaction tx(db);
        const QSet<QString> departments = departmentPass(source);
        articlePass(source, departments);
        tx.commit();
    } catch (const std::exception& e) {
        const QString what = failureText(e);
        try {
            editing::mostraSelezione(before, true);
        } catch (...) {
        }
        tellFailure(what, where_);
        return;
    }
    s.countArticlesCreated(created_);
    try {
        editing::mostraSelezione(editing::currentSelection(), true);
    } catch (...) {
    }
    importPort().closeProgress();
    store::messaggi().information(closingText());
}

void Run::noteLeftOut(const QString& code, const QString& title)
{
    ++leftOut_;
    if (leftOutNames_.size() >= kNamedLeftOut)
        return;
    constexpr int kTitleShown = 60;
    QString shown = title.size() > kTitleShown ? title.left(kTitleShown) + QChar(0x2026) : title;
    leftOutNames_ << (shown.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(code, shown));
}

QString Run::closingText() const
{
    if (leftOut_ == 0)
        return kDone;
    QString text = kDone + QStringLiteral("\n\n")
                   + (leftOut_ == 1
                          ? QStringLiteral("1 articolo non importato (reparto mancante):")
                          : QStringLiteral("%1 articoli non importati (reparto mancante):").arg(leftOut_));
    for (const QString& name : leftOutNames_)
        text += QStringLiteral("\n") + name;
    const qint32 more = leftOut_ - qint32(leftOutNames_.size());
    if (more == 1)
        text += QStringLiteral("\n\u2026 e un altro");
    else if (more > 1)
        text += QStringLiteral("\n\u2026 e altri %1").arg(more);
    return text;
}

QSet<QString> Run::departmentPass(const AccessFile& source)
{
    store::CatalogState& s = store::catalogState();
    orv::db::Database& db = *s.dbCatalogo;
    Table t = source.table(kCategoria);
    const int idColumn = t.requireColumn(kId);
    const int nomeColumn = t.requireColumn(QStringLiteral("Nome"));
    const qint64 count = t.rowCount();
    importPort().setRange(int(std::max<qint64>(count, 1)));
    importPort().setStep(QStringLiteral("Importazione reparti..."));

    QSet<QString> existing = catalogueDepartments(db);
    const int language = s.dataCategorie ? s.dataCategorie->language() : 1;
    const QString titolo =
        orv::db::physicalColumn(QStringLiteral("categorie"), QStringLiteral("titolo"), language);
    const QString descrizione = orv::db::physicalColumn(QStringLiteral("categorie"),
                                                        QStringLiteral("descrizione"), language);
    orv::db::Statement update(
        db, QStringLiteral("UPDATE categorie SET ID=?, pagina=?, %1=?, %2=? WHERE ID=?")
                .arg(titolo, descrizione));
    int n = 0;
    while (t.next()) {
        ++n;
        where_ = QStringLiteral("tabella Categoria, riga %1").arg(n);
        const std::optional<qlonglong> key = wholeNumber(t, idColumn);
        if (!key)
            fail(QStringLiteral("Id mancante"));
        const QString id = departmentKey(*key);
        if (!existing.contains(id)) {
            QString title = t.text(nomeColumn);
            QString description;
            if (title.size() > 99) {
                description = title;
                title = title.left(99);
            }
            if (options_.marker)
                title.prepend(QLatin1Char('*'));
            const bool atRoot = editing::currentDepartment().isEmpty();
            const QString provisional =
                atRoot ? editing::NuovoSottoreparto() : editing::InserisciRepartoDopo();
            if (!provisional.isEmpty()) {
                update.execute({id, id, title, description, provisional});
                existing.insert(id);
            }
        }
        importPort().advance(n);
    }
    where_.clear();
    // The cursors and the tree show the departments under their imported keys.
    if (editing::currentDepartment().isEmpty())
        editing::mostraSelezione({}, true);
    else
        editing::mostraSelezione({editing::currentDepartment(), std::nullopt}, true);
    return existing;
}

void Run::articlePass(const AccessFile& source, const QSet<QString>& departments)
{
    store::CatalogState& s = store::catalogState();
    orv::db::Database& db = *s.dbCatalogo;
    Table t = source.table(kArticoli);
    const qint64 count = t.rowCount();
    importPort().setRange(int(std::max<qint64>(count, 1)));
    importPort().setStep(QStringLiteral("Importazione articoli..."));

    // Every article of the catalogue, and those made by this run, by folded code.
    QHash<QString, QList<qint64>> byCode = catalogueCodes(db);
    QHash<QString, qint64> lastOrder;
    orv::db::Statement maxOrder(
        db, QStringLiteral("SELECT MAX(ordinamento) FROM articoli WHERE catID=?"));

    const int language = s.dataArticoli ? s.dataArticoli->language() : 1;
    const QString titolo =
        orv::db::physicalColumn(QStringLiteral("articoli"), QStringLiteral("titolo"), language);
    const bool offer = options_.offerColumn > 0;
    orv::db::Statement insert(
        db, offer ? QStringLiteral("INSERT INTO articoli (catID, ordinamento, codice, %1, prezzo, "
                                   "offertaprezzo) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(titolo)
                  : QStringLiteral("INSERT INTO articoli (catID, ordinamento, codice, %1, prezzo) "
                                   "VALUES (?, ?, ?, ?, ?)")
                        .arg(titolo));
    orv::db::Statement rewrite(
        db, offer ? QStringLiteral("UPDATE articoli SET codice=?, titolo=?, prezzo=?, "
                                   "offertaprezzo=? WHERE ID=?")
                  : QStringLiteral("UPDATE articoli SET codice=?, titolo=?, prezzo=? WHERE ID=?"));

    // Columns are looked up at the first row, so an empty table reads none of them.
    ArticleColumns c;
    int n = 0;
    while (t.next()) {
        ++n;
        where_ = QStringLiteral("tabella Articoli, riga %1").arg(n);
        if (n == 1)
            c = articleColumns(t, options_, edition_.edition3);
        if (!taken(t, c, options_, edition_.edition3)) {
            importPort().advance(n);
            continue;
        }
        const std::optional<qlonglong> number = wholeNumber(t, c.department);
        const QString department = number ? departmentKey(*number) : QString();
        const QString code = articleCode(t, c);
        if (department.isEmpty() || !departments.contains(department)) {
            noteLeftOut(code, t.text(c.description));
        } else {
            QString title = t.text(c.description).left(199);
            if (options_.marker)
                title.prepend(QLatin1Char('*'));
            const auto found = byCode.constFind(folded(code));
            const bool writes = found == byCode.constEnd() || options_.overwrite;
            // Prices are read only for an article that is written: a row left alone cannot fail.
            QVariantList prices;
            if (writes) {
                const VatRate rate = rowRate(t, c.iva, options_.vat);
                prices << rowPrice(t, c.price, rate);
                if (offer)
                    prices << rowPrice(t, c.offer, rate);
            }
            if (found == byCode.constEnd()) {
                auto last = lastOrder.find(department);
                if (last == lastOrder.end()) {
                    maxOrder.bind({department});
                    const qint64 max = maxOrder.next() && !maxOrder.value(0).isNull()
                                           ? maxOrder.value(0).toLongLong()
                                           : 0;
                    maxOrder.reset();
                    last = lastOrder.insert(department, max);
                }
                ++*last;
                insert.execute(QVariantList{department, *last, code, title} + prices);
                byCode[folded(code)].append(db.lastInsertRowId());
                ++created_;
            } else if (writes) {
                for (const qint64 article : *found)
                    rewrite.execute(QVariantList{code, title} + prices + QVariantList{article});
            }
        }
        importPort().advance(n);
    }
    where_.clear();
}

}  // namespace

QString editionDatabasePath(const QString& key)
{
    return orv::sys::getSetting(key, QStringLiteral("pathRete"), QStringLiteral("pathRete"));
}

QString resolveSourcePath(const QString& path, const QString& base)
{
    const QString text = path.trimmed();
    if (text.isEmpty())
        return {};
    const bool windows = text.contains(QLatin1Char('\\'))
                         || (text.size() >= 2 && text.at(1) == QLatin1Char(':'));
    if (!windows) {
        const QFileInfo direct(QDir::isAbsolutePath(text) || base.isEmpty()
                                   ? text
                                   : QDir(base).filePath(text));
        if (direct.isFile() && !direct.fileName().startsWith(QLatin1Char('.')))
            return direct.absoluteFilePath();
    }
    if (base.isEmpty())
        return {};
    QString name = text;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        name = name.mid(2);
    if (!orv::fs::isPlainFileName(name))
        return {};
    const QString found = orv::fs::findPath(base, name);
    return (!found.isEmpty() && QFileInfo(found).isFile()) ? found : QString();
}

void ImportaQX2(const QString& options, const QString& key)
{
    const Edition* e = key.compare(QLatin1String("QXCASSA2002"), Qt::CaseInsensitive) == 0
                           ? editionByCode(1)
                           : editionByCode(0);
    Run(*e, options).start();
}

void ImportaQX3(const QString& options, const QString& key)
{
    const Edition* e = key.compare(QLatin1String("QXCASSA2002V3"), Qt::CaseInsensitive) == 0
                           ? editionByCode(4)
                           : editionByCode(3);
    Run(*e, options).start();
}

void ImportaQXMA2(const QString& options)
{
    Run(*editionByCode(2), options).start();
}

void ImportaQXMA3(const QString& options)
{
    Run(*editionByCode(5), options).start();
}

void importEdition(int code, const QString& options)
{
    if (const Edition* e = editionByCode(code))
        Run(*e, options).start();
}

}  // namespace orv::importing
