#pragma once
// The typing rules of the catalogue window's detail fields: which keys a field takes, what is
// mended when its text changes (a discount above 100, the articles per page), what it refuses
// (a negative number) and what is cut when it is left. Pasted and dropped text gets the same treatment as typed text.
// Reserved characters are kept out of what the person types, pastes or drops only: a stored text
// that holds some (an import, an older catalogue) is shown and saved as it is.
//
// Install a rule before binding the field (FieldBinder), so the cut on leave comes before the save.
#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace fieldrules {

// The program's decimal separator: the interface is Italian whatever the system says.
QChar decimalSeparator();
// The thousands separator of the same notation: "." with the decimal comma, "," with the point.
QChar thousandsSeparator(QChar decimal = decimalSeparator());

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
    bool noNegatives = false;  // a negative number is refused (refusal), never turned positive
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
// The text after the change mends (limit, whole number, and when the person made the whole text,
// its reserved characters out); unchanged when nothing applies. A change the person did not make
// (a stored text shown) keeps its reserved characters.
QString mendText(const Rule& rule, const QString& text, bool byPerson);
// The text after a person's edit that brought text[from, to): the reserved characters out of what
// the edit brought (never out of what was there before), then the mends of mendText.
QString mendEdit(const Rule& rule, const QString& text, qsizetype from, qsizetype to);
// Why a field with this rule cannot take a text as its value, empty when it can: a negative
// number where the rule takes none (pasted: the keys cannot type the sign); where the keys type
// "." as the decimal comma, a single point before three digits ("1.250", pasted: typed it would
// be 1,250, while grouped it is 1250), with both readings. The text stays as it is, so the
// person sees what was refused.
QString refusal(const Rule& rule, const QString& text);
// The same for a field a rule was installed on; empty for a field without one.
QString refusal(const QWidget* field, const QString& text);
// The reciprocal of an exchange rate as the reciprocal box shows it.
QString reciprocalText(double rate);
// A number as the person types or pastes it: with a decimal comma or point ("7,90", "7.90"), or
// grouped by thousands as the window writes numbers ("1.234,50", "1.234.567"); false when the
// text is not one ("12.34.5"). A thousands separator before exactly three digits groups them,
// as the grid writes a price without decimals ("1.234" is 1234); a text that is no such grouping
// reads as a plain decimal number ("1.5", "0.125"). The second form reads the grouping of the
// notation whose decimal separator is `decimal`.
bool readNumber(const QString& text, double* value);
bool readNumber(const QString& text, QChar decimal, double* value);
// The decimals of a number text as readNumber reads it ("1,25000": 5, "1.250": 0); -1 when the
// text is no number.
int decimalsOf(const QString& text);

// Applies a rule to a line edit (key filter, mends of what the person edits, cut on leave, select
// on focus); a text the program sets is shown as it is.
void install(QLineEdit* field, const Rule& rule);
// Applies a rule's reserved characters to a text of several lines: refused as keys, taken out of
// whatever else arrives (paste, drop).
void install(QPlainTextEdit* field, const Rule& rule);
// While one lives, what the program puts into the field is a stored text being shown: the rule
// of a text of several lines leaves it as it is (a line edit's rule tells the person's edits by
// itself).
class ShownAsStored {
public:
    explicit ShownAsStored(QWidget* field);
    ~ShownAsStored();
    ShownAsStored(const ShownAsStored&) = delete;
    ShownAsStored& operator=(const ShownAsStored&) = delete;

private:
    QPointer<QWidget> field_;
    bool before_ = false;
};
// A list that takes no typed text: it changes with the mouse or the arrow keys, and Tab, Escape,
// Return and Space work as in any list.
void noTypedText(QComboBox* list);
// An editable list with a rule for its text.
void install(QComboBox* list, const Rule& rule);

} // namespace fieldrules
