#pragma once
// The variant-set editor without its window (frmOpzioni is a thin view over it): one session over
// the sets of the open catalogue in the editing language, inside one transaction that OK commits
// and every other way out rolls back, so nothing is written after a cancel.
//
// The window keeps no data of its own: it shows fields() and hands every edit to the session; the
// session validates and saves the set being left before it moves to another one, adds, copies or
// removes a set, or confirms.
#include <QChar>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>

namespace orv::db {
class RecordCursor;
class Transaction;
}  // namespace orv::db
namespace orv::sys {
class Messaggi;
}
namespace orv::store {
class CatalogState;
}

namespace orv::editing {

inline constexpr int kVariantEntries = 15;
inline constexpr qint32 kBuiltInVariantSet = 1;  // "(nessuna)": neither edited nor removed
inline constexpr int kVariantTextLength = 50;    // names and entry texts

// One set as the window shows it, in the editing language. Prices and weights are the texts of
// their boxes, in the system's notation (decimal separator of the session).
struct VariantSetFields {
    QString nome;
    std::array<QString, kVariantEntries> testo;
    std::array<QString, kVariantEntries> prezzo;
    std::array<QString, kVariantEntries> peso;
    int selezionato = 0;  // default-entry marker, 0 to 14
};

// A number as typed in a price or weight box: blanks around it, an optional sign, digits with at
// most one decimal separator (sep), at least one digit. False for anything else, "" included.
bool parseBoxNumber(const QString& text, QChar sep, double* value = nullptr);

// The key policy of a price box applied to a whole text (typed or pasted): every "." becomes sep;
// the text is acceptable when it holds only "-+0123456789" and at most one sep.
bool acceptPriceText(QString& text, QChar sep);

// The pop-up text of the other catalogue languages: one line per language 1..NumLingue except the
// editing one, "<name>: <stored text>", each line ending CR LF except language 4's. stem is "nome"
// or "opzione1".."opzione15"; any other stem, a missing set or no catalogue gives "".
QString translationText(const orv::store::CatalogState& state, qint32 setId, const QString& stem);

class VariantEditSession : public QObject {
    Q_OBJECT
public:
    enum class Removal { Removed, NoSet, BuiltIn, InUse, Kept };

    // Saves the pending edits of the main window's cursors, begins the transaction and opens the
    // session's own set cursor (editing language) and settings cursor; the first set is current.
    // Prices and weights are shown and read with decimalSeparator. Throws orv::db::Error when no
    // catalogue is open.
    explicit VariantEditSession(QChar decimalSeparator,
                                QObject* parent = nullptr);  // catalogState(), messaggi()
    VariantEditSession(orv::store::CatalogState& state, orv::sys::Messaggi& messaggi,
                       QChar decimalSeparator, QObject* parent = nullptr);
    // Rolls back unless the session was confirmed: closing is cancelling.
    ~VariantEditSession() override;

    QChar decimalSeparator() const { return sep_; }

    // ---- the list of sets (in ID order) ----
    int setCount() const;
    int currentRow() const;  // -1 without a current set
    qint32 idAt(int row) const;
    QString nameAt(int row) const;  // the stored name; the pending one for the current row

    // txtID: the leading number of the text; the first set when it names none (" " included).
    void positionBy(const QString& txtID);
    // Leaves the current set (saving it) for the set of that row; false when the set left does
    // not validate or the row does not exist.
    bool selectRow(int row);

    // ---- the current set ----
    bool hasCurrent() const;
    qint32 currentId() const;  // 0 without a current set
    QString lblID() const;     // the current ID as text; "" without a current set
    const VariantSetFields& fields() const { return fields_; }
    bool isModified() const { return dirty_; }
    bool isEditable() const;      // entries, prices, markers, Duplica and Elimina
    bool isNameEditable() const;  // the name in the list

    // Edits of the current set; ignored where it is not editable. Names and entry texts are cut to
    // 50 characters; a weight that reads as a negative number becomes its absolute value.
    void setName(const QString& text);
    void setEntryText(int entry, const QString& text);
    void setPriceText(int entry, const QString& text);
    void setWeightText(int entry, const QString& text);
    void setMarker(int entry);

    // generale.nodiff, kept with the transaction.
    bool noDiff() const;
    void setNoDiff(bool value);

    // Why the current set's name cannot be kept, empty when it can: a set made in this session
    // or renamed in it needs a name, and one that no other set has in the editing language
    // (blanks around it and case aside). A name as stored is kept as it is, so sets an older
    // catalogue holds without a name, or twice, still open and stay as they are.
    QString nameFault() const;

    // Validates the current set's pending edits and saves them (a message per failing box);
    // true when nothing is pending afterwards.
    bool saveCurrent();

    // ---- commands ----
    // Nuova: a new set with the table's defaults, current; it is to be named before it is left.
    // False when the set left is refused.
    bool add();
    // Duplica: a copy of the current set's stored row (every language; a missing text becomes "",
    // a missing number 0), current; it is to be renamed before it is left. False when there is
    // nothing to copy or the set left is refused.
    bool duplicate();
    // Elimina, after its checks and question.
    Removal remove();
    // OK: validates (the name first), saves the set and the settings row and commits. True when the window may
    // close with answer() "OK"; false keeps the window open (and the transaction running).
    bool confirm();
    // Annulla and the close box: rolls everything back; answer() "".
    void cancel();
    bool isFinished() const { return finished_; }
    QString answer() const { return answer_; }

    // The pop-ups: the set's name, or entry (0-based) of the current set, in the other languages.
    QString translateName(qint32 setId) const;
    QString translateEntry(int entry) const;

signals:
    // Another set became current, or the list changed: the window shows fields() again.
    void changed();

private:
    void open();
    void readStored(VariantSetFields& out) const;
    void loadCurrent();
    bool validatePending(bool pricesOnce);
    bool nameAccepted();
    void writePending();
    bool leaveCurrent();
    void afterMove();
    void finish(bool commit);

    orv::store::CatalogState& state_;
    orv::sys::Messaggi& messaggi_;
    QChar sep_;
    std::unique_ptr<orv::db::Transaction> transaction_;
    std::unique_ptr<orv::db::RecordCursor> dataOpzioni;
    std::unique_ptr<orv::db::RecordCursor> dataGenerale;
    VariantSetFields fields_;
    QSet<qint32> made_;  // sets added or copied in this session
    bool dirty_ = false;
    bool Annullato = false;
    bool finished_ = false;
    QString answer_;
};

}  // namespace orv::editing
