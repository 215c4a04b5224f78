#pragma once
// The typing rules of the catalogue window's detail fields: which keys a field takes, what is
// mended when its text changes (negative numbers, a discount above 100, the articles per page)
// and what is cut when it is left. Pasted text gets the same treatment as typed text.
//
// Install a rule before binding the field (FieldBinder), so the cut on leave comes before the save.
#include <QObject>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace fieldrules {

// The program's decimal separator: the interface is Italian whatever the system says.
QChar decimalSeparator();

enum class Keys {
    Any,
    Decimal,      // digits and one decimal separator ("." types it)
    DecimalStar,  // the same, and "*" appends "000" (prices and weight)
    Digits,       // digits only
};

struct Rule {
    Keys keys = Keys::Any;
    QString reserved;          // characters the field never takes
    int cutOnLeave = 0;        // characters kept when the field is left; 0 = no cut
    bool noNegatives = false;  // a negative number becomes its absolute value
    double atMost = 0;         // a larger number becomes this; 0 = no limit
    bool wholeLeadingNumber = false;  // a person's edit is reduced to its leading whole number
    bool selectOnFocus = false;
    bool numberOrZero = false;  // a text that is no number becomes "0" (when left also if empty)
};

// The rules of the window's fields, by the column they show.
Rule articleCode();       // codice
Rule articleTitle();      // titolo
Rule articleSubtitle();   // sottotitolo
Rule articleNumber();     // prezzo, offertaprezzo, peso
Rule articleLink();       // link
Rule departmentText();    // descrizione, note
Rule departmentTitle();   // titolo
Rule departmentDiscount();   // sconto
Rule articlesPerPage();   // maxarticoli
Rule decimalField();      // iva, cambio and its reciprocal
Rule siteFolder();        // cartella, URL, the currencies
Rule shopDiscount();      // the shop's sconto

// What a key does to a field: the text the key is to be typed as (empty = refused), or, for "*",
// the whole new text in *replacement. `text` is the field's text, `selected` the part the key
// would replace.
QString acceptKey(const Rule& rule, const QString& key, const QString& text,
                  const QString& selected, QString* replacement);
// The text after the change mends (reserved characters out, negatives, limit); unchanged when
// nothing applies.
QString mendText(const Rule& rule, const QString& text, bool byPerson);
// The reciprocal of an exchange rate as the reciprocal box shows it.
QString reciprocalText(double rate);
// A number as the person types it, in either notation; false when the text is not one.
bool readNumber(const QString& text, double* value);

// Applies a rule to a line edit (key filter, mends on change, cut on leave, select on focus).
void install(QLineEdit* field, const Rule& rule);
// Applies a rule's reserved characters to a text of several lines: refused as keys, taken out of
// whatever else arrives (paste, drop).
void install(QPlainTextEdit* field, const Rule& rule);
// A list that changes with the mouse only.
void mouseOnly(QComboBox* list);
// An editable list with a rule for its text.
void install(QComboBox* list, const Rule& rule);

} // namespace fieldrules
