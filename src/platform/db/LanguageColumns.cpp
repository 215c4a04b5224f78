/*
 * Builds, once, fixed lists of the catalogue tables that hold per-language text columns and of the
 * columns each per-language query reads, then turns a language number into physical column names
 * and SQL fragments over those lists. languageNumber validates the language and maps 0 to 1; every
 * other public function here goes through it, so a bad language throws before any SQL is built.
 * Table lookups lower-case the table name, and column tests ignore letter case. columnList
 * composes the SELECT list, optionally wrapping each text copy in a CASE that falls back to
 * language 1 when blank; standsInCondition gives the same blank test for use in a WHERE clause.
 */
#include "platform/db/LanguageColumns.h"

#include "platform/db/Error.h"

#include <QHash>

namespace orv::db {

namespace {

// Gives stem+from up to stem+to inclusive: numbered("nome", 1, 4) is nome1, nome2, nome3, nome4;
// the list is empty when from is greater than to.
QStringList numbered(const QString& stem, int from, int to)
{
    QStringList l;
    for (int i = from; i <= to; ++i)
        l << stem + QString::number(i);
    return l;
}

// Constant data built only through lists(); every key inserted below is lower case, which the
// lower-cased lookups rely on.
struct Lists {
    QStringList tables;
    QHash<QString, QStringList> perLanguage;  // lower-case table -> per-language columns
    QHash<QString, QStringList> select;       // lower-case table -> columns of the per-language query

    Lists()
    {
        // articoli and cliparticoli share this list, as do categorie and clipcategorie, so each
        // pair has the same per-language columns.
        const QStringList articoli{QStringLiteral("titolo"), QStringLiteral("sottotitolo"),
                                   QStringLiteral("descrizione"), QStringLiteral("note"),
                                   QStringLiteral("giacenza")};
        const QStringList categorie{QStringLiteral("titolo"),    QStringLiteral("descrizione"),
                                    QStringLiteral("note"),      QStringLiteral("immagine1"),
                                    QStringLiteral("imgX1"),     QStringLiteral("imgY1")};
        const QStringList generale{
            QStringLiteral("titolo"),      QStringLiteral("testo1"),
            QStringLiteral("testo2"),      QStringLiteral("home1"),
            QStringLiteral("home2"),       QStringLiteral("condizioni"),
            QStringLiteral("datipers"),    QStringLiteral("recesso"),
            QStringLiteral("keywords"),    QStringLiteral("content"),
            QStringLiteral("testo_email"), QStringLiteral("contrassegno"),
            QStringLiteral("anticipato"),  QStringLiteral("testo_risposta")};
        // Sixteen columns: "nome" followed by opzione1 to opzione15.
        const QStringList opzioni = QStringList{QStringLiteral("nome")}
                                    + numbered(QStringLiteral("opzione"), 1, 15);
        const QStringList pagamento = numbered(QStringLiteral("nome"), 1, 4);

        // The order of languageTables(). cliparticoli and clipcategorie have per-language columns
        // but no entry in select, so columnList gives them an empty string in languages 2 to 4.
        tables = {QStringLiteral("articoli"), QStringLiteral("cliparticoli"),
                  QStringLiteral("categorie"), QStringLiteral("clipcategorie"),
                  QStringLiteral("generale"), QStringLiteral("opzioni"),
                  QStringLiteral("pagamento")};
        perLanguage.insert(QStringLiteral("articoli"), articoli);
        perLanguage.insert(QStringLiteral("cliparticoli"), articoli);
        perLanguage.insert(QStringLiteral("categorie"), categorie);
        perLanguage.insert(QStringLiteral("clipcategorie"), categorie);
        perLanguage.insert(QStringLiteral("generale"), generale);
        perLanguage.insert(QStringLiteral("opzioni"), opzioni);
        perLanguage.insert(QStringLiteral("pagamento"), pagamento);

        // What the windows, the editors and the build read from these tables, in this order.
        select.insert(QStringLiteral("articoli"),
                      QStringLiteral("catID codice titolo descrizione ordinamento sottotitolo note "
                                     "link prezzo offerta novita immagine0 offertaprezzo linkesterno "
                                     "ID imgX0 imgY0 opzione1 opzione2 immagine1 imgX1 imgY1 "
                                     "immagine2 imgX2 imgY2 opzione3 giacenza peso popup "
                                     "fuoricatalogo inelenco")
                          .split(QLatin1Char(' ')));
        select.insert(QStringLiteral("categorie"),
                      QStringLiteral("ID titolo pagina maxarticoli template genitore hafigli "
                                     "ordinamento descrizione immagine0 note livello contatore "
                                     "imgX0 imgY0 immagine1 imgX1 imgY1 iva sconto")
                          .split(QLatin1Char(' ')));
        // 48 columns in all: ID, nome, opzione1-10, prezzo1-10, selezionato, opzione11-15,
        // prezzo11-15, peso1-15, in exactly this order.
        select.insert(QStringLiteral("opzioni"),
                      QStringList{QStringLiteral("ID"), QStringLiteral("nome")}
                          + numbered(QStringLiteral("opzione"), 1, 10)
                          + numbered(QStringLiteral("prezzo"), 1, 10)
                          + QStringList{QStringLiteral("selezionato")}
                          + numbered(QStringLiteral("opzione"), 11, 15)
                          + numbered(QStringLiteral("prezzo"), 11, 15)
                          + numbered(QStringLiteral("peso"), 1, 15));
        select.insert(QStringLiteral("pagamento"),
                      numbered(QStringLiteral("metodo"), 1, 4) + numbered(QStringLiteral("attivo"), 1, 4)
                          + QStringList{QStringLiteral("selezionato"), QStringLiteral("paesesel")}
                          + numbered(QStringLiteral("nome"), 1, 4)
                          + QStringList{QStringLiteral("imppeso")}
                          + numbered(QStringLiteral("ivaok"), 1, 4)
                          + QStringList{QStringLiteral("zonasel"), QStringLiteral("ivaspese"),
                                        QStringLiteral("alfabetico")});
        select.insert(QStringLiteral("generale"),
                      QStringLiteral(
                          "URL cartella testo1 testo2 home1 home2 condizioni datipers recesso minimo "
                          "CGIsearch CGIordine username password email immagine0 imgX0 imgY0 titolo "
                          "immagine1 imgX1 imgY1 template valuta1 valuta2 cambio notazione decimali1 "
                          "decimali2 email_ordini hostname serverNT folderFTP folderCGI perl sendmail "
                          "firma_email testo_email merchantid codincart cartellaCGI ivacompresa "
                          "operatorericerca ricercaparole siteonline sitescript livelliaperti "
                          "elenco_foto affiancati elenco_codice elenco_titolo keywords content sconto "
                          "vis_offerta contrassegno anticipato testo_risposta vis_sconto usa_cambio "
                          "vis_percrep personaltags colonnevetrina searchusesCGI nodiff vetalign "
                          "vetalignstyle vetsize vetopzioni ricartperpag")
                          .split(QLatin1Char(' ')));
    }
};

// A function-local static: built on the first call and shared afterwards; C++ guarantees that the
// construction runs only once.
const Lists& lists()
{
    static const Lists l;
    return l;
}

} // namespace

// 0 gives 1 and 1 to 4 come back unchanged; -1 or 5 throws Error(Other) with the text "invalid
// language: 5".
int languageNumber(int language)
{
    if (language == 0)
        return 1;
    if (language < 1 || language > MaxLanguages)
        throw Error(ErrorKind::Other, QStringLiteral("invalid language: %1").arg(language));
    return language;
}

QString languageSuffix(int language)
{
    const int n = languageNumber(language);
    // languageSuffix(3) is "_l3"; 0 and 1 both give an empty string, since the plain column is
    // language 1's.
    return n == 1 ? QString() : QStringLiteral("_l%1").arg(n);
}

const QStringList& languageTables()
{
    return lists().tables;
}

const QStringList& languageColumns(const QString& table)
{
    // A static empty list lets a reference be returned for an unknown table without pointing at a
    // temporary.
    static const QStringList none;
    const auto& m = lists().perLanguage;
    const auto it = m.constFind(table.toLower());
    return it == m.constEnd() ? none : *it;
}

bool isLanguageColumn(const QString& table, const QString& column)
{
    return languageColumns(table).contains(column, Qt::CaseInsensitive);
}

QString physicalColumn(const QString& table, const QString& column, int language)
{
    const int n = languageNumber(language);
    // physicalColumn("articoli", "titolo", 2) gives "titolo_l2"; ("articoli", "prezzo", 2) gives
    // "prezzo"; in language 1 any column comes back unchanged, keeping the caller's letter case.
    if (n == 1 || !isLanguageColumn(table, column))
        return column;
    return column + languageSuffix(n);
}

namespace {

// Pictures and their sizes (immagine*, imgX*, imgY*) are never filled from language 1.
bool isPictureColumn(const QString& column)
{
    return column.startsWith(QLatin1String("immagine"), Qt::CaseInsensitive)
           || column.startsWith(QLatin1String("imgX"), Qt::CaseInsensitive)
           || column.startsWith(QLatin1String("imgY"), Qt::CaseInsensitive);
}

// Blank: NULL, or nothing but spaces, tabs and line ends. Written without ", " (the lists are
// joined with it).
QString blank(const QString& value)
{
    // %1 is an SQL expression such as articoli.titolo_l2; COALESCE turns NULL into '', and TRIM
    // strips space, tab, LF and CR from both ends.
    return QStringLiteral("TRIM(COALESCE(%1,''),' '||char(9)||char(10)||char(13)) = ''").arg(value);
}

QString columnList(const QString& table, int language, bool filled)
{
    const int n = languageNumber(language);
    // Language 1 reads the plain columns, so every column is taken as it is.
    if (n == 1)
        return QStringLiteral("*");
    const auto& m = lists().select;
    const auto it = m.constFind(table.toLower());
    if (it == m.constEnd())
        return {};
    QStringList items;
    items.reserve(it->size());
    for (const QString& c : *it) {
        // Every item is qualified with the table name as the caller wrote it, e.g.
        // "articoli.prezzo".
        QString item = table + QLatin1Char('.') + c;
        if (isLanguageColumn(table, c)) {
            // "note" is written in brackets as the old queries did.
            const QString alias = c == QLatin1String("note") ? QStringLiteral("[note]") : c;
            const QString own = item + languageSuffix(n);
            // Filled text: CASE WHEN the copy is blank THEN articoli.titolo ELSE
            // articoli.titolo_l2 END; picture columns and unfilled lists take the copy alone.
            if (filled && !isPictureColumn(c))
                item = QStringLiteral("CASE WHEN ") + blank(own) + QStringLiteral(" THEN ") + item
                       + QStringLiteral(" ELSE ") + own + QStringLiteral(" END");
            else
                item = own;
            // The alias restores the plain name, so a reader finds "titolo" whatever the language.
            item += QStringLiteral(" AS ") + alias;
        }
        items << item;
    }
    return items.join(QStringLiteral(", "));
}

} // namespace

QString selectColumnList(const QString& table, int language)
{
    return columnList(table, language, false);
}

QString selectColumnListFilled(const QString& table, int language)
{
    return columnList(table, language, true);
}

// categorie gives titolo, descrizione and note: its immagine1, imgX1 and imgY1 are dropped.
QStringList filledColumns(const QString& table)
{
    QStringList l;
    for (const QString& c : languageColumns(table))
        if (!isPictureColumn(c))
            l << c;
    return l;
}

QString standsInCondition(const QString& table, const QString& column, int language)
{
    const int n = languageNumber(language);
    // "0" is false in SQL, so language 1 and pictures or non-language columns never stand in.
    if (n == 1 || !filledColumns(table).contains(column, Qt::CaseInsensitive))
        return QStringLiteral("0");
    // As blank(), made for a whole table's rows: a pattern test that stops at the first letter,
    // with no text made per row.
    const auto empty = [](const QString& value) {
        // GLOB '*[^ \t\r\n]*' matches any text holding at least one character other than the four
        // blanks; NOT GLOB therefore means empty or blanks only.
        return QStringLiteral("(%1 IS NULL OR %1 NOT GLOB '*[^ \t\r\n]*')").arg(value);
    };
    const QString first = table + QLatin1Char('.') + column;
    // standsInCondition("articoli", "titolo", 2) is true for a row whose titolo_l2 is NULL or
    // blank while titolo has some text.
    return QStringLiteral("(") + empty(first + languageSuffix(n)) + QStringLiteral(" AND NOT ")
           + empty(first) + QStringLiteral(")");
}

} // namespace orv::db
