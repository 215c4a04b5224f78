#include "generator/BuildChecks.h"

#include "generator/DepartmentPages.h"
#include "generator/KeptFiles.h"
#include "generator/Make.h"
#include "generator/Menus.h"
#include "generator/PageValues.h"
#include "generator/TreeOutput.h"
#include "platform/db/Database.h"
#include "platform/db/LanguageColumns.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace orv::generator {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The longest file name most file systems take, in bytes.
constexpr int kMaxFileNameBytes = 255;

QString textOf(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

bool hasColumn(const QList<db::ColumnInfo>& columns, const QString& name)
{
    return std::any_of(columns.begin(), columns.end(), [&name](const db::ColumnInfo& c) {
        return c.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

// Names that a medium which ignores letter case (FAT, exFAT, NTFS as Windows uses it, most web
// servers' disks on Windows) takes for one: pairs of distinct names that fold to the same.
QList<std::pair<QString, QString>> namesFoldingTogether(const QStringList& names)
{
    QList<std::pair<QString, QString>> pairs;
    QHash<QString, QString> seen;
    for (const QString& name : names) {
        const QString folded = name.toCaseFolded();
        const auto it = seen.constFind(folded);
        if (it == seen.constEnd())
            seen.insert(folded, name);
        else if (*it != name)
            pairs.append({*it, name});
    }
    return pairs;
}

// ---- numbers ----------------------------------------------------------------------------------

// A number the pages or the order script's price list are made from, and what the build and the
// window's field take in it.
struct NumberRule {
    enum class Kind { Money, Single, Key, Rate };
    const char* column;
    Kind kind;
    bool required = false;   // Null stops the build halfway
    bool negatives = true;   // false: refused as the window's field refuses it
    double atMost = 0;       // 0: no limit but the kind's
    const char* label = nullptr;  // as the window names the field, for the shop's settings
};

using Kind = NumberRule::Kind;

// The smallest and largest exchange rate whose second prices can be told: beyond them every
// second price shows as 0,00 or overflows.
constexpr double kLeastRate = 1e-6;
constexpr double kGreatestRate = 1e6;

bool fits(Kind kind, double v)
{
    bool ok = false;
    switch (kind) {
    case Kind::Money:
        vb::Currency::fromDouble(v, &ok);
        return ok;
    case Kind::Single:
        vb::toSingle(v, &ok);
        return ok;
    case Kind::Rate:
        return std::isfinite(v) && (v == 0 || (std::abs(v) >= kLeastRate && std::abs(v) <= kGreatestRate));
    case Kind::Key:
        break;
    }
    return std::isfinite(v) && std::abs(v) <= 2147483647.0;
}

// Why value cannot be the field's value ("contiene ..."), empty when it can. number reads a text.
QString numberFault(const NumberRule& rule, const QVariant& v, const std::function<bool(const QString&, double*)>& number)
{
    if (!v.isValid() || v.isNull())
        return rule.required ? QStringLiteral("è vuoto (Null), ma la costruzione ne ha bisogno") : QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("contiene dati binari invece di un numero");
    double d = 0;
    bool ok = false;
    if (v.typeId() == QMetaType::QString)
        ok = number(v.toString(), &d);
    else
        d = v.toDouble(&ok);
    const QString shown = v.toString().left(50);
    if (!ok)
        return QStringLiteral("contiene \"") + shown + QStringLiteral("\", che non è un numero");
    if (!fits(rule.kind, d)) {
        QString why = QStringLiteral("contiene %1, un numero fuori dall'intervallo ammesso").arg(shown);
        if (rule.kind == Kind::Rate)
            why += QStringLiteral(" (0, oppure da %1 a %2: oltre questi valori i prezzi nella "
                                  "seconda valuta sarebbero tutti 0,00 o fuori misura)")
                       .arg(QLocale(QLocale::Italian).toString(kLeastRate, 'f', 6),
                            QLocale(QLocale::Italian).toString(kGreatestRate, 'f', 0));
        return why;
    }
    if (!rule.negatives && d < 0)
        return QStringLiteral("contiene %1, ma il campo non accetta numeri negativi").arg(shown);
    if (rule.atMost > 0 && d > rule.atMost)
        return QStringLiteral("contiene %1, oltre il massimo di %2").arg(shown).arg(rule.atMost);
    return {};
}

// A text the engine holds as a number (the build reads it so).
bool engineNumber(const QString& text, double* d)
{
    bool ok = false;
    *d = QVariant(text).toDouble(&ok);
    return ok;
}

// A setting's text as the build reads it: "20", "20.5" or "20,5"; blank reads as no value.
bool settingNumber(const QString& text, double* d)
{
    QString t = text.trimmed();
    if (t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!vb::isNumeric(t) || t.contains(QLatin1Char(',')))
        return false;
    *d = vb::val(t);
    return true;
}

QString numberRefusal(const QString& who, const NumberRule& rule, const QString& table, const QString& why)
{
    const QString field = rule.label ? QStringLiteral("\"") + QString::fromUtf8(rule.label)
                                           + QStringLiteral("\" (") + QString::fromLatin1(rule.column)
                                           + QStringLiteral(", tabella ") + table + u')'
                                     : QStringLiteral("\"") + QString::fromLatin1(rule.column)
                                           + QStringLiteral("\" (tabella ") + table + u')';
    return who + QStringLiteral(": il campo ") + field + u' ' + why
           + QStringLiteral(".\r\nCorreggere il valore e ripetere l'operazione.");
}

// ---- pictures ---------------------------------------------------------------------------------

// The same for a name as the engine holds it (UTF-8): every byte that can make a name bad is ASCII.
bool isPictureName(QByteArrayView name)
{
    if (name == "." || name == "..")
        return false;
    for (const char c : name)
        if (uchar(c) < 32 || c == '/' || c == '\\' || c == '"' || c == '<' || c == '>' || c == '|')
            return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !(name.size() >= 2 && name[1] == ':' && letter(name[0]));
}

bool isPictureName(QStringView name)
{
    if (!fs::isPlainFileName(name.toString()))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 32 || c == u'"' || c == u'<' || c == u'>' || c == u'|')
            return false;
    return true;
}

// The picture columns of a table: names (immagine...) and sizes (img...).
struct PictureColumns {
    QStringList names;
    QList<bool> isSize;
};

PictureColumns pictureColumns(const QList<db::ColumnInfo>& columns)
{
    PictureColumns p;
    for (const db::ColumnInfo& c : columns) {
        const bool picture = c.name.startsWith(QLatin1String("immagine"), Qt::CaseInsensitive);
        if (picture || c.name.startsWith(QLatin1String("img"), Qt::CaseInsensitive)) {
            p.names << QLatin1Char('[') + c.name + QLatin1Char(']');
            p.isSize << !picture;
        }
    }
    return p;
}

// The refusal of a bad picture name or size; who names the row ("Il reparto 'x' ha"), fix what
// to correct ("il reparto").
QString pictureRefusal(const QString& who, const QString& fix, const QString& bad, bool badSize)
{
    return who
           + (badSize ? QStringLiteral(" una dimensione di immagine non valida: '") + bad
                            + QStringLiteral("'.\r\nLa larghezza e l'altezza di un'immagine "
                                             "devono essere numeri.")
                      : QStringLiteral(" un nome di immagine non valido: '") + bad
                            + QStringLiteral("'.\r\nIl nome di un'immagine deve essere un semplice "
                                             "nome di file, senza cartelle e senza i caratteri "
                                             "\" < > |."))
           + QStringLiteral(" Correggere ") + fix + QStringLiteral(" e ripetere l'operazione.");
}

// The first bad picture text among values (one per picture column), or empty.
template <typename Text>
std::pair<QString, bool> badPicture(const PictureColumns& p, const std::function<std::optional<Text>(int)>& text)
{
    for (int i = 0; i < p.isSize.size(); ++i) {
        const std::optional<Text> t = text(i);
        if (!t)
            continue;  // Null, or a number
        const QString s = QString(*t);
        if (p.isSize.at(i) ? !s.trimmed().isEmpty() && !vb::isNumeric(s) : !s.isEmpty() && !isPictureName(s))
            return {s, p.isSize.at(i)};
    }
    return {};
}

}  // namespace

// ---- the articles ----------------------------------------------------------------------------

// The articles on the site, read once for every check of theirs: the picture names and sizes
// their pages show, and the numbers their pages and the order script's price list are made
// from. A text that is no number or a size beyond what the build computes with would be
// published as 0, a Null where a value is needed would stop the run halfway, a negative
// price or weight is one the window refuses.
ArticleCheck articlesChecked(db::Database& db)
{
    static const NumberRule rules[] = {
        {"prezzo", Kind::Money, true, false},     {"offertaprezzo", Kind::Money, false, false},
        {"opzione1", Kind::Key, true},            {"opzione2", Kind::Key, true},
        {"opzione3", Kind::Key, true},            {"peso", Kind::Single, false, false},
    };
    const QList<db::ColumnInfo> columns = db.columns(QStringLiteral("articoli"));
    const PictureColumns pictures = pictureColumns(columns);
    std::vector<const NumberRule*> numbers;
    QStringList selected{QStringLiteral("rowid"),
                         hasColumn(columns, QStringLiteral("codice")) ? QStringLiteral("codice") : QStringLiteral("NULL"),
                         hasColumn(columns, QStringLiteral("titolo")) ? QStringLiteral("titolo") : QStringLiteral("NULL")};
    selected << pictures.names;
    for (const NumberRule& r : rules) {
        if (!hasColumn(columns, QString::fromLatin1(r.column)))
            continue;  // the tables' check told it already when the catalogue should have it
        numbers.push_back(&r);
        selected << QLatin1Char('[') + QString::fromLatin1(r.column) + QLatin1Char(']');
    }
    db::Statement rows(db, QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                 + QStringLiteral(" FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0"
                                                  " ORDER BY rowid"));
    const int firstPicture = 3, firstNumber = 3 + int(pictures.names.size());
    qint32 count = 0;
    while (rows.next()) {
        ++count;
        const auto [bad, badSize] = badPicture<QString>(pictures, [&](int i) -> std::optional<QString> {
            const db::Statement::Raw v = rows.raw(firstPicture + i);
            if (v.kind != db::Statement::Raw::Kind::Text
                || (!pictures.isSize.at(i) && (v.bytes.isEmpty() || isPictureName(v.bytes))))
                return std::nullopt;  // Null, a number, or a good name: no text to make
            return QString::fromUtf8(v.bytes.data(), v.bytes.size());
        });
        if (!bad.isEmpty())
            return {pictureRefusal(QStringLiteral("L'articolo '") + textOf(rows.value(1)) + QStringLiteral("' (")
                                      + textOf(rows.value(2)) + QStringLiteral(") ha"),
                                  QStringLiteral("l'articolo"), bad, badSize), count};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const NumberRule& rule = *numbers[i];
            const db::Statement::Raw raw = rows.raw(firstNumber + int(i));
            // A plain number within its kind passes without more.
            if ((raw.kind == db::Statement::Raw::Kind::Integer && fits(rule.kind, double(raw.integer))
                 && (rule.negatives || raw.integer >= 0))
                || (raw.kind == db::Statement::Raw::Kind::Real && fits(rule.kind, raw.real)
                    && (rule.negatives || raw.real >= 0))
                || (raw.kind == db::Statement::Raw::Kind::Null && !rule.required))
                continue;
            const QString why = numberFault(rule, rows.value(firstNumber + int(i)), engineNumber);
            if (why.isEmpty())
                continue;
            const QString code = textOf(rows.value(1)).trimmed();
            const QString name = textOf(rows.value(2)).trimmed();
            const QString who = QStringLiteral("L'articolo ")
                                + (!code.isEmpty()   ? u'\'' + code + u'\''
                                   : !name.isEmpty() ? QStringLiteral("senza codice '") + name + u'\''
                                                     : QStringLiteral("senza codice né titolo (ID %1)")
                                                           .arg(rows.value(0).toLongLong()));
            return {numberRefusal(who, rule, QStringLiteral("articoli"), why), count};
        }
    }
    return {QString(), count};
}

ArticleChecksBeside::ArticleChecksBeside(db::Database& db) : db_(db)
{
    try {
        reader_.openReaderBeside(db);
    } catch (const std::exception&) {
        return;  // a transaction is open: the pass is made when its result is asked for
    }
    thread_ = std::thread([this] {
        try {
            result_ = articlesChecked(reader_);
        } catch (...) {
            error_ = std::current_exception();
        }
    });
}

ArticleChecksBeside::ArticleChecksBeside(db::Database& db, qint32 passedOnSite) : db_(db), done_(true)
{
    result_.articles = passedOnSite;
}

ArticleChecksBeside::~ArticleChecksBeside()
{
    if (thread_.joinable())
        thread_.join();
}

ArticleCheck ArticleChecksBeside::result()
{
    if (thread_.joinable()) {
        thread_.join();
        reader_.close();
    } else if (!done_ && !error_) {
        try {
            result_ = articlesChecked(db_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }
    done_ = true;
    if (error_)
        std::rethrow_exception(error_);
    return result_;
}

namespace {

// ---- the checks, in order ---------------------------------------------------------------------

struct Checks {
    explicit Checks(BuildContext& c) : ctx(c) {}

    BuildContext& ctx;
    db::Database& db() const { return *ctx.db; }

    // A build needs an open catalogue in a folder of its own.
    QString catalogueOpen() const
    {
        if (!ctx.db || ctx.catalogueFolder.isEmpty() || !QDir::isAbsolutePath(ctx.catalogueFolder))
            return QStringLiteral("Nessun catalogo aperto: aprire un catalogo e ripetere l'operazione.");
        return {};
    }

    // The template is a folder of the program's template folder, named by the settings: a path
    // elsewhere would make the build read (and publish) files from anywhere.
    QString templateNamed()
    {
        QString name = ctx.state.CartellaTemplate;
        // Without the settings' row the catalogue names no template: the row is what is missing.
        if (name.isEmpty()
            && db().scalar(QStringLiteral("SELECT COUNT(*) FROM generale")).toLongLong() == 0)
            return QStringLiteral("Il catalogo non contiene le impostazioni del negozio (la tabella "
                                  "\"generale\" è vuota): il catalogo è danneggiato.\r\nRipristinare "
                                  "il catalogo da una copia di sicurezza e ripetere l'operazione.");
        if (name.isEmpty())
            return QStringLiteral("Non è stato scelto un template per il sito.\r\nScegliere un "
                                  "template e ripetere l'operazione.");
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QStringList parts = name.split(QLatin1Char('/'));
        if (parts.size() != 2 || parts.at(0).compare(QLatin1String("template"), Qt::CaseInsensitive) != 0
            || !fs::isPlainFileName(parts.at(1)))
            return QStringLiteral("Il template del sito '") + ctx.state.CartellaTemplate
                   + QStringLiteral("' non è valido: il nome di un template deve essere un semplice "
                                    "nome di cartella.\r\nScegliere un altro template e ripetere "
                                    "l'operazione.");
        ctx.templateFolder = ctx.programFolder + QStringLiteral("/template/") + parts.at(1);
        return {};
    }

    // Language names name the modules and the template's language folders.
    QString languagesNamed() const
    {
        for (int i = 1; i <= ctx.state.NumLingue; ++i) {
            const QString name = ctx.state.NomiLingue[std::size_t(i)];
            if (!fs::isPlainFileName(name))
                return QStringLiteral("Il nome della lingua '") + name
                       + QStringLiteral("' non è valido: il nome di una lingua deve essere un semplice "
                                        "nome di file.\r\nCorreggere le lingue (menu \"File/Configura "
                                        "lingue\") e ripetere l'operazione.");
        }
        return {};
    }

    // Every column of the program's own empty catalogue: the build reads them, and one that is
    // missing (dropped by some other tool) would stop it halfway.
    QString tablesWhole()
    {
        db::Database empty;
        try {
            empty.open(ctx.programFolder + QStringLiteral("/new/catalog.mdb"), db::OpenMode::ReadOnly);
        } catch (const db::Error&) {
            return {};  // nothing to compare with: the run names what it misses
        }
        for (const QString& table : empty.tables()) {
            const QList<db::ColumnInfo> have = db().columns(table);
            QString missing;
            if (have.isEmpty()) {
                missing = QStringLiteral("manca la tabella \"") + table + u'"';
            } else {
                for (const db::ColumnInfo& c : empty.columns(table)) {
                    if (!hasColumn(have, c.name)) {
                        missing = QStringLiteral("alla tabella \"") + table
                                  + QStringLiteral("\" manca la colonna \"") + c.name + u'"';
                        break;
                    }
                }
            }
            if (!missing.isEmpty())
                return QStringLiteral("Il catalogo non può essere costruito: nel file \"catalog.mdb\" (")
                       + QDir::toNativeSeparators(db().path()) + QStringLiteral(") ") + missing
                       + QStringLiteral(".\r\nIl file è stato modificato con un altro programma: riprendere "
                                        "una copia integra del catalogo.");
        }
        return {};
    }

    // The articles on the site of each department, from the index of their departments (the
    // ones off the site counted too): read once, for the page names.
    const QHash<QString, qint64>& articlesByDepartment()
    {
        if (!byDepartment_) {
            byDepartment_.emplace();
            for (const QVariantList& row :
                 db().query(QStringLiteral("SELECT catID, COUNT(*) FROM articoli GROUP BY catID")).rows)
                byDepartment_->insert(row.at(0).toString(), row.at(1).toLongLong());
        }
        return *byDepartment_;
    }

    // The tree's own columns, which the window always writes: a department without them (a
    // catalogue written by another program) has no place in the site's menus, and the run would
    // stop halfway on it. The first such department, in the table's order.
    QString departmentPlaces()
    {
        const auto rows = db().query(QStringLiteral(
            "SELECT ID, titolo, genitore, livello, ordinamento FROM categorie WHERE ID IS NULL OR "
            "genitore IS NULL OR livello IS NULL OR ordinamento IS NULL ORDER BY rowid LIMIT 1"));
        if (rows.rows.isEmpty())
            return {};
        const QVariantList& dep = rows.rows.first();
        const QString titolo = textOf(dep.at(1));
        const QString null = QStringLiteral(" (tabella categorie) è vuoto (Null), ma la costruzione ne ha bisogno");
        if (dep.at(0).isNull())
            return QStringLiteral("Il reparto '") + titolo + QStringLiteral("' non ha un codice: il campo \"ID\"")
                   + null
                   + QStringLiteral(".\r\nIl file è stato modificato con un altro programma: dare un codice al "
                                    "reparto con uno strumento per i database SQLite, oppure riprendere una "
                                    "copia integra del catalogo.");
        const char* const place[] = {"genitore", "livello", "ordinamento"};
        for (int i = 0; i < 3; ++i) {
            if (!dep.at(2 + i).isNull())
                continue;
            return QStringLiteral("Il reparto '") + titolo + QStringLiteral("' (") + textOf(dep.at(0))
                   + QStringLiteral("): il campo \"") + QLatin1String(place[i]) + u'"' + null
                   + QStringLiteral(" per mettere il reparto al suo posto nel sito.\r\nTrascinare il reparto "
                                    "al suo posto nell'albero dei reparti (Brenvalo ne registra di nuovo "
                                    "la posizione) e ripetere l'operazione.");
        }
        return {};
    }

    // A department's page name becomes file names of the site: one plain name, short enough for
    // its last sub-page in the last language while it is written beside the old one; its page
    // model a plain name too.
    QString departmentPages()
    {
        departments_ = recordsOf(db().query(QStringLiteral(
            "SELECT ID, titolo, pagina, template, maxarticoli FROM categorie ORDER BY livello, ordinamento")));
        const QString lastSuffix = db::languageSuffix(ctx.state.NumLingue);
        const auto longest = [&](const QString& pagina, int subPage) {
            return QFile::encodeName(PageFile(pagina, subPage, lastSuffix) + QLatin1String(kNewFileSuffix)).size();
        };
        for (const Record& dep : departments_) {
            const QString titolo = dep.text(QStringLiteral("titolo"));
            const QString pagina = dep.text(QStringLiteral("pagina"));
            if (!fs::isPlainFileName(pagina) || pagina.trimmed().isEmpty())
                return QStringLiteral("Il reparto '") + titolo
                       + QStringLiteral("' ha un nome di pagina non valido: '") + pagina
                       + QStringLiteral("'.\r\nIl nome di una pagina deve essere un semplice nome di file, "
                                        "senza cartelle. Correggere il reparto e ripetere l'operazione.");
            // The articles are counted only for a name that could be too long; from the index
            // first, from the table only when that count makes it too long.
            bool tooLong = longest(pagina, 32767) > kMaxFileNameBytes;
            if (tooLong) {
                const int perPage = int(dep.number(QStringLiteral("maxarticoli")));
                const auto pages = [&](qint64 n) {
                    return subPageCount(int(qMin<qint64>(n, 32767)), perPage < 1 ? 200 : perPage);
                };
                const QString id = dep.text(QStringLiteral("ID"));
                tooLong = longest(pagina, pages(articlesByDepartment().value(id))) > kMaxFileNameBytes;
                if (tooLong)
                    tooLong = longest(pagina, pages(db().scalar(QStringLiteral(
                                                               "SELECT COUNT(*) FROM articoli WHERE "
                                                               "COALESCE(fuoricatalogo, 0) = 0 AND catID = ?"),
                                                           {dep.value(QStringLiteral("ID"))})
                                                     .toLongLong()))
                              > kMaxFileNameBytes;
            }
            if (tooLong)
                return QStringLiteral("Il reparto '") + titolo
                       + QStringLiteral("' ha un nome di pagina troppo lungo: '") + pagina
                       + QStringLiteral("'.\r\nAccorciare il nome della pagina del reparto e ripetere "
                                        "l'operazione.");
            if (!fs::isPlainFileName(pageModel(dep.value(QStringLiteral("template")))))
                return QStringLiteral("Il reparto '") + titolo
                       + QStringLiteral("' usa un modello di pagina non valido: '")
                       + dep.text(QStringLiteral("template"))
                       + QStringLiteral("'.\r\nScegliere un altro modello per il reparto e ripetere "
                                        "l'operazione.");
        }
        return {};
    }

    // Page names that differ in letter case alone name one file where the site is kept or
    // served on most media: one page would replace the other. They are refused, not renamed, so
    // that no page's address ever changes behind the owner's back.
    QString pageNamesDistinct() const
    {
        QStringList pages;
        QHash<QString, QString> titles;  // page name -> its first department's title
        for (const Record& dep : departments_) {
            const QString pagina = dep.text(QStringLiteral("pagina"));
            pages << pagina;
            if (!titles.contains(pagina))
                titles.insert(pagina, dep.text(QStringLiteral("titolo")));
        }
        const auto clash = namesFoldingTogether(pages);
        if (clash.isEmpty())
            return {};
        const auto& [a, b] = clash.first();
        return QStringLiteral("I reparti '") + titles.value(a) + QStringLiteral("' e '") + titles.value(b)
               + QStringLiteral("' hanno nomi di pagina che differiscono solo per le maiuscole: '") + a
               + QStringLiteral("' e '") + b
               + QStringLiteral("'.\r\nSu molti supporti e server sono lo stesso file e una "
                                "pagina sostituirebbe l'altra. Cambiare il nome della pagina "
                                "di uno dei due reparti e ripetere l'operazione.");
    }

    // Picture names go into the pages as they stand and name files of the work folder: each must
    // be one plain file name that a page tag can hold. Picture sizes must be numbers.
    QString settingsAndDepartmentPictures()
    {
        const std::pair<QString, QString> sources[] = {
            {QStringLiteral("generale"), QStringLiteral(" WHERE rowid = (SELECT MIN(rowid) FROM generale)")},
            {QStringLiteral("categorie"), QString()},
        };
        for (const auto& [table, where] : sources) {
            const bool shop = table == QLatin1String("generale");
            const PictureColumns p = pictureColumns(db().columns(table));
            if (p.names.isEmpty())
                continue;
            db::Statement rows(db(), QStringLiteral("SELECT ") + (shop ? QString() : QStringLiteral("titolo, "))
                                         + p.names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                                         + table + where);
            const int first = shop ? 0 : 1;
            while (rows.next()) {
                const auto [bad, badSize] = badPicture<QString>(p, [&](int i) -> std::optional<QString> {
                    const QVariant v = rows.value(first + i);
                    return v.typeId() == QMetaType::QString ? std::optional<QString>(v.toString()) : std::nullopt;
                });
                if (bad.isEmpty())
                    continue;
                return shop ? pictureRefusal(QStringLiteral("Le impostazioni del negozio hanno"),
                                             QStringLiteral("le impostazioni del negozio"), bad, badSize)
                            : pictureRefusal(QStringLiteral("Il reparto '") + textOf(rows.value(0))
                                                 + QStringLiteral("' ha"),
                                             QStringLiteral("il reparto"), bad, badSize);
            }
        }
        return {};
    }

    // The numbers of the departments (VAT and discount of their articles) and of the variant
    // sets (the price of each variant, which may lower it), as the articles' are.
    QString departmentAndVariantNumbers()
    {
        static const NumberRule departmentRules[] = {{"iva", Kind::Single, false, false},
                                                     {"sconto", Kind::Single, false, false, 100}};
        std::vector<NumberRule> variantRules;
        static const char* const prices[] = {"prezzo1", "prezzo2", "prezzo3", "prezzo4", "prezzo5",
                                             "prezzo6", "prezzo7", "prezzo8", "prezzo9", "prezzo10",
                                             "prezzo11", "prezzo12", "prezzo13", "prezzo14", "prezzo15"};
        for (const char* c : prices)
            variantRules.push_back({c, Kind::Money});
        struct Source {
            QString table, naming, title;
            std::vector<NumberRule> rules;
        };
        const Source sources[] = {
            {QStringLiteral("categorie"), QStringLiteral("ID"), QStringLiteral("titolo"),
             {std::begin(departmentRules), std::end(departmentRules)}},
            {QStringLiteral("opzioni"), QStringLiteral("nome"), QStringLiteral("ID"), variantRules},
        };
        for (const Source& source : sources) {
            const QList<db::ColumnInfo> columns = db().columns(source.table);
            if (!hasColumn(columns, source.naming) || !hasColumn(columns, source.title))
                continue;
            std::vector<const NumberRule*> rules;
            QStringList selected{QLatin1Char('[') + source.naming + QLatin1Char(']'),
                                 QLatin1Char('[') + source.title + QLatin1Char(']')};
            for (const NumberRule& r : source.rules) {
                if (!hasColumn(columns, QString::fromLatin1(r.column)))
                    continue;
                rules.push_back(&r);
                selected << QLatin1Char('[') + QString::fromLatin1(r.column) + QLatin1Char(']');
            }
            if (rules.empty())
                continue;
            db::Statement rows(db(), QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                         + QStringLiteral(" FROM ") + source.table + QStringLiteral(" ORDER BY rowid"));
            const bool department = source.table == QLatin1String("categorie");
            while (rows.next()) {
                for (std::size_t i = 0; i < rules.size(); ++i) {
                    const QString why = numberFault(*rules[i], rows.value(2 + int(i)), engineNumber);
                    if (why.isEmpty())
                        continue;
                    const QString code = textOf(rows.value(0)).trimmed();
                    const QString name = textOf(rows.value(1)).trimmed();
                    const QString who = department ? QStringLiteral("Il reparto '") + name + QStringLiteral("' (") + code + u')'
                                                   : QStringLiteral("Il set di varianti '") + code
                                                         + QStringLiteral("' (ID ") + name + u')';
                    return numberRefusal(who, *rules[i], source.table, why);
                }
            }
        }
        return {};
    }

    // The shop's one-line settings go into every page (the e-mail, the scripts' paths): one of
    // megabytes would fill the disk with copies of it, page after page. Refused naming the field.
    QString shopSettingsBounded()
    {
        constexpr qsizetype kMaxSetting = 10000;
        static const char* const columns[] = {"email", "email_ordini", "username", "perl", "folderCGI",
                                              "sendmail", "CGIsearch", "CGIordine", "URL", "cartella",
                                              "cartellaCGI", "immagine0", "immagine1", "firma_email"};
        const QList<db::ColumnInfo> general = db().columns(QStringLiteral("generale"));
        auto* cursor = ctx.state.dataGenerale.get();
        const QLocale italian(QLocale::Italian, QLocale::Italy);
        for (const char* c : columns) {
            const QString column = QString::fromLatin1(c);
            if (!hasColumn(general, column))
                continue;
            const QVariant v = cursor && cursor->hasRecord() && cursor->hasColumn(column)
                                   ? cursor->value(column)
                                   : db().scalar(QStringLiteral("SELECT [%1] FROM generale ORDER BY rowid "
                                                                "LIMIT 1").arg(column));
            const qsizetype size = v.toString().size();
            if (size > kMaxSetting)
                return QStringLiteral("Le impostazioni del negozio hanno un valore troppo lungo nel campo "
                                      "\"%1\": %2 caratteri, al massimo %3.\r\nIl valore va in ogni pagina "
                                      "del sito: correggerlo e ripetere l'operazione.")
                    .arg(column, italian.toString(size), italian.toString(kMaxSetting));
        }
        return {};
    }

    // The shop's own numbers, as the build reads them (the settings row the window shows, its
    // pending edits included): the shop's discount, the exchange rate while the second currency
    // is shown, the order's minimum and the VAT on shipping. A text that is no number, a negative
    // one or a discount beyond 100 % would be published as no discount, no minimum or no second
    // currency without a word.
    QString shopNumbers()
    {
        static const NumberRule sconto{"sconto", Kind::Single, false, false, 100, "Sconto catalogo"};
        static const NumberRule cambio{"cambio", Kind::Rate, false, false, 0, "Cambio principale/secondaria"};
        static const NumberRule minimo{"minimo", Kind::Money, false, false, 0, "Ordine minimo"};
        static const NumberRule ivaSpese{"ivaspese", Kind::Single, false, false, 0, "IVA sulle spese di spedizione"};
        const auto setting = [this](const QString& column) -> QVariant {
            auto* cursor = ctx.state.dataGenerale.get();
            if (cursor && cursor->hasRecord())
                return cursor->hasColumn(column) ? cursor->value(column) : QVariant();
            return db().scalar(QStringLiteral("SELECT [%1] FROM generale ORDER BY rowid LIMIT 1").arg(column));
        };
        const auto blankIsNull = [](QVariant v) {
            return v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty() ? QVariant() : v;
        };
        const QList<db::ColumnInfo> general = db().columns(QStringLiteral("generale"));
        std::vector<const NumberRule*> checked{&sconto, &minimo};
        if (hasColumn(general, QStringLiteral("usa_cambio")) && db::toBool(setting(QStringLiteral("usa_cambio"))))
            checked.push_back(&cambio);
        for (const NumberRule* rule : checked) {
            const QString column = QString::fromLatin1(rule->column);
            if (!hasColumn(general, column))
                continue;
            const QString why = numberFault(*rule, blankIsNull(setting(column)), settingNumber);
            if (!why.isEmpty())
                return numberRefusal(QStringLiteral("Le impostazioni del negozio"), *rule,
                                     QStringLiteral("generale"), why);
        }
        if (db().hasColumn(QStringLiteral("pagamento"), QStringLiteral("ivaspese"))) {
            const QString why = numberFault(
                ivaSpese,
                blankIsNull(db().scalar(QStringLiteral("SELECT ivaspese FROM pagamento ORDER BY rowid LIMIT 1"))),
                settingNumber);
            if (!why.isEmpty())
                return numberRefusal(QStringLiteral("Le impostazioni del negozio"), ivaSpese,
                                     QStringLiteral("pagamento"), why);
        }
        return {};
    }

    // Pictures of the work folder whose names differ in letter case alone: one would replace the
    // other on most media and servers.
    QString workPicturesDistinct() const
    {
        const QString work = ctx.catalogueFolder + QStringLiteral("/work");
        const auto clash = namesFoldingTogether(fs::names(work, fs::Filter::Files));
        if (clash.isEmpty())
            return {};
        const auto& [a, b] = clash.first();
        return QStringLiteral("Le immagini '") + a + QStringLiteral("' e '") + b
               + QStringLiteral("' della cartella '") + QDir::toNativeSeparators(work)
               + QStringLiteral("' hanno nomi che differiscono solo per le maiuscole.\r\nSu "
                                "molti supporti e server sono lo stesso file e un'immagine "
                                "sostituirebbe l'altra. Rinominare una delle due (e gli articoli "
                                "che la usano) e ripetere l'operazione.");
    }

    // Output folders whose files the build would delete or replace though they are the
    // catalogue's, the program's or the person's own.
    QString outputFolders() const
    {
        for (const auto& [folder, what] : {std::pair{ctx.siteFolder, QStringLiteral("del sito")},
                                           std::pair{ctx.scriptFolder, QStringLiteral("degli script")}}) {
            const QString why = refuseOutputFolder(folder, what, ctx.catalogueFolder, ctx.programFolder);
            if (!why.isEmpty())
                return why;
        }
        return refuseLinkedFolders(ctx.catalogueFolder, {ctx.siteFolder, ctx.scriptFolder});
    }

    // An output folder outside the catalogue folder may be another site of this computer, named
    // by a catalogue made elsewhere: the build replaces its files only once the owner said so,
    // asked once for that catalogue and folder.
    bool outsideFoldersAccepted() const
    {
        const QString root = canonicalPath(ctx.catalogueFolder);
        QStringList asked;
        for (const QString& folder : {ctx.siteFolder, ctx.scriptFolder}) {
            // One that does not exist is told by the output-folder test.
            if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir())
                continue;
            const QString c = canonicalPath(folder);
            if (c == root || c.startsWith(root + QLatin1Char('/')) || asked.contains(folder)
                || outputFolderAccepted(ctx.catalogueFolder, folder))
                continue;
            asked << folder;
        }
        if (asked.isEmpty())
            return true;
        QStringList shown;
        for (const QString& folder : std::as_const(asked))
            shown << QDir::toNativeSeparators(folder);
        const bool yes = ctx.messaggi.askYesNo(
            QStringLiteral("Il catalogo \"") + QDir::toNativeSeparators(ctx.catalogueFolder)
                + QStringLiteral("\" scrive il sito fuori dalla sua cartella, in:\r\n") + shown.join(kCrLf)
                + QStringLiteral("\r\nLa costruzione vi scrive le pagine e sostituisce i file con lo "
                                 "stesso nome (come index.htm). Se il catalogo viene da un altro "
                                 "computer, quella cartella può contenere un altro sito o altri file di "
                                 "questo computer.\r\n\r\nCostruire il catalogo in questa cartella?\r\n"
                                 "(Rispondendo No non viene scritto nulla: scegliere un'altra cartella "
                                 "con \"File/Cambia le cartelle di lavoro...\".)"),
            sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
        if (!yes)
            return false;
        for (const QString& folder : std::as_const(asked))
            acceptOutputFolder(ctx.catalogueFolder, folder);
        return true;
    }

    // The scripts the build copies must be readable, or the site would go out without them.
    QString scriptsReadable() const
    {
        return unreadableScriptsNotice(ctx.programFolder, ctx.catalogueFolder);
    }

    // Every language needs its module.
    QString languageModules() const
    {
        QStringList missing;
        for (int i = 1; i <= ctx.state.NumLingue; ++i) {
            const QString name = ctx.state.NomiLingue[std::size_t(i)];
            if (fs::findPath(ctx.languagesFolder, name + QStringLiteral(".lng")).isEmpty())
                missing << name;
        }
        if (missing.isEmpty())
            return {};
        QStringList lines{QStringLiteral("I seguenti moduli linguistici non sono stati trovati:"), QString()};
        lines << missing << QString()
              << QStringLiteral("Per costruire il catalogo è necessario installare i moduli linguistici mancanti,")
              << QStringLiteral("oppure cambiare le lingue selezionate (menu \"File/Configura lingue\")");
        return lines.join(kCrLf);
    }

    // The menu shape of each language: its menu file from the template's language folder, else
    // the template's own, over the sections the languages before it left (as the pools make it).
    std::vector<MenuShape> menuShapes() const
    {
        std::vector<MenuShape> shapes;
        std::array<QString, MenuFragments::Count> text;
        const QString menuFile = QStringLiteral("bvxo_menu.ini");
        for (int n = 1; n <= std::max<int>(1, ctx.state.NumLingue); ++n) {
            QString path;
            const QString language = ctx.state.NomiLingue[std::size_t(n)];
            if (fs::isPlainFileName(language)) {
                const QString real = fs::findName(ctx.templateFolder, language);
                if (!real.isEmpty())
                    path = fs::findPath(ctx.templateFolder + QLatin1Char('/') + real, menuFile);
            }
            if (path.isEmpty())
                path = fs::findPath(ctx.templateFolder, menuFile);
            shapes.push_back(readMenuFile(path, text) ? menuShape(text) : MenuShape());
        }
        return shapes;
    }

    // A tree whose menus cannot be held on a page, or whose pages add more than the site's disk
    // has free, is refused; one whose menus alone add gigabytes is asked about, with the size.
    // The articles are counted from the index first; the table is read only when that count
    // would refuse or ask.
    bool treeFits()
    {
        const std::vector<MenuShape> shapes = menuShapes();
        TreeOutputEstimate e = estimateTreeOutput(db(), ctx.settings.livelliAperti, shapes);
        const auto mayGoOn = [&] {
            return treeOutputRefusal(e, kMaxPageText, ctx.siteFolder).isEmpty()
                   && treeOutputQuestion(e, ctx.siteFolder).isEmpty();
        };
        if (!mayGoOn()) {
            e = estimateTreeOutput(db(), ctx.settings.livelliAperti, shapes, true);
            e.replaced = departmentPagesInPlace(db(), ctx.siteFolder, ctx.state.NumLingue);
        }
        const QString refusal = treeOutputRefusal(e, kMaxPageText, ctx.siteFolder);
        if (!refusal.isEmpty()) {
            ctx.messaggi.warning(refusal);
            return false;
        }
        const QString question = treeOutputQuestion(e, ctx.siteFolder);
        return question.isEmpty()
               || ctx.messaggi.askYesNo(question, sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
    }

    std::vector<Record> departments_;
    std::optional<QHash<QString, qint64>> byDepartment_;
};

}  // namespace

bool runBuildChecks(BuildContext& ctx, BuildExit& exit, std::optional<ArticleChecksBeside>& articles,
                    std::optional<qint32> articlesPassed)
{
    exit = BuildExit::Refused;
    Checks checks(ctx);
    const auto told = [&ctx](const QString& refusal) {
        if (refusal.isEmpty())
            return false;
        ctx.messaggi.warning(refusal);
        return true;
    };
    if (told(checks.catalogueOpen()) || told(checks.templateNamed()) || told(checks.languagesNamed())
        || told(checks.tablesWhole()))
        return false;
    // The articles' pass goes on beside the other checks and the build's first steps.
    if (articlesPassed)
        articles.emplace(*ctx.db, *articlesPassed);
    else
        articles.emplace(*ctx.db);
    if (told(checks.departmentPlaces()) || told(checks.departmentPages()) || told(checks.pageNamesDistinct())
        || told(checks.settingsAndDepartmentPictures())
        || told(checks.departmentAndVariantNumbers()) || told(checks.shopNumbers())
        || told(checks.shopSettingsBounded())
        || told(checks.workPicturesDistinct()) || told(checks.outputFolders())
        || !checks.outsideFoldersAccepted() || told(checks.scriptsReadable()))
        return false;
    if (told(checks.languageModules())) {
        exit = BuildExit::MissingModules;
        return false;
    }
    return checks.treeFits();
}

}  // namespace orv::generator
