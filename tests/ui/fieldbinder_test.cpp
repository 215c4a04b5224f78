/*
 * Tests FieldBinder, which ties Qt editor widgets to the columns of a RecordCursor, together with
 * its static number parser and CursorTableModel's grid over the same cursor. init builds a fresh
 * catalogue from kSchema for each test function and data row, opens a cursor on category c1
 * ordered by ordinamento, binds six widgets and refreshes so that they show A1. The tests then
 * drive the widgets and the cursor and read the database through stored() to see what was really
 * saved. cleanup tears things down in a set order: the binder first, then the widgets, the cursor
 * and the database.
 */
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"
#include "ui/CursorTableModel.h"
#include "widgets/FieldRules.h"
#include "ui/FieldBinder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QtTest>

using namespace orv::db;

namespace {

// Three rows, two of them in c1: A1 at ordinamento 100 and A2 at 105. The c1 cursor therefore sees
// A1 then A2. A1's descrizione joins two lines with CR LF, which the form shows with a plain
// newline.
const char* kSchema = R"(
CREATE TABLE articoli (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  catID TEXT NOT NULL DEFAULT '',
  ordinamento INTEGER,
  codice TEXT(10),
  titolo TEXT(50), titolo_l2 TEXT(50), titolo_l3 TEXT(50), titolo_l4 TEXT(50),
  descrizione TEXT, descrizione_l2 TEXT, descrizione_l3 TEXT, descrizione_l4 TEXT,
  prezzo CURRENCY DEFAULT 0,
  maxarticoli SMALLINT,
  offerta BOOLEAN DEFAULT 0,
  iva TEXT(20)
);
INSERT INTO articoli (catID, ordinamento, codice, titolo, titolo_l2, descrizione, prezzo, offerta, iva)
VALUES ('c1', 100, 'A1', 'Pentola', 'Pot', 'riga 1' || char(13,10) || 'riga 2', 7.9, 1, '22%'),
       ('c1', 105, 'A2', 'Padella', 'Pan', NULL, 49, 0, '4%'),
       ('c2', 100, 'B1', 'Tazza', 'Cup', NULL, 3.5, 0, NULL);
)";

} // namespace

class FieldBinderTest : public QObject {
    Q_OBJECT

    TestEnv env_;
    // Opened exclusively on each test's own file in init and closed last in cleanup.
    Database db_;
    // Records every message the binder or the model shows; the tests read it through shown() and
    // last().
    ScriptedMessaggi ui_;
    // Both the binder and the grid model take this cursor by reference, so it must outlive them
    // and is reset only after the binder.
    std::unique_ptr<RecordCursor> cursor_;
    QWidget form_;
    QLineEdit* codice_ = nullptr;
    QLineEdit* prezzo_ = nullptr;
    QLineEdit* maxart_ = nullptr;
    QPlainTextEdit* descrizione_ = nullptr;
    QCheckBox* offerta_ = nullptr;
    QComboBox* iva_ = nullptr;
    // Built from references to cursor_ and ui_, so it is created after them and destroyed before
    // them in cleanup.
    std::unique_ptr<FieldBinder> binder_;

    // Reads the saved value straight from the table, bypassing the cursor, so it shows what was
    // written rather than what is typed. The column name is spliced into the SQL text, while
    // codice is bound as a parameter.
    QVariant stored(const QString& column, const QString& codice)
    {
        return db_.scalar(QString("SELECT %1 FROM articoli WHERE codice=?").arg(column), {codice});
    }

    // Types as a person does: the text replaces the field's, then the field is left.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        // Selecting everything makes the keys replace the old text: typing "12,50" over "7,9"
        // gives "12,50", not "7,912,50".
        field->selectAll();
        QTest::keyClicks(field, text);
    }

private slots:
    void init()
    {
        // One folder per function and data tag, with spaces turned into underscores: "numbers"
        // with tag "two groups" becomes ".../numberstwo_groups". This keeps data rows from sharing
        // a catalogue.
        const QString dir = env_.root() + "/" + QTest::currentTestFunction()
                            + QString(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(QDir().mkpath(dir));
        Database::createFromScript(dir + "/catalog.mdb", kSchema);
        db_.open(dir + "/catalog.mdb", OpenMode::Exclusive);
        cursor_ = std::make_unique<RecordCursor>(db_, "articoli");
        cursor_->setCondition("catID = ?", {QString("c1")});
        cursor_->setOrderBy("ordinamento");

        codice_ = new QLineEdit(&form_);
        prezzo_ = new QLineEdit(&form_);
        maxart_ = new QLineEdit(&form_);
        descrizione_ = new QPlainTextEdit(&form_);
        offerta_ = new QCheckBox(&form_);
        iva_ = new QComboBox(&form_);
        // The items include A1's and A2's stored values, 22% and 4%, so currentText can show them.
        iva_->addItems({"22%", "10%", "4%"});
        binder_ = std::make_unique<FieldBinder>(*cursor_, ui_);
        binder_->bind(codice_, "codice", "Codice");
        binder_->bind(prezzo_, "prezzo", "Prezzo");
        binder_->bind(maxart_, "maxarticoli", "Articoli per pagina");
        binder_->bind(descrizione_, "descrizione", "Descrizione");
        binder_->bind(offerta_, "offerta", "Offerta");
        // bindText saves the combo's text: choosing index 1 later stores "10%".
        binder_->bindText(iva_, "iva", "IVA");
        // Refreshing after the binds is what fills the fields with A1. Clearing ui_ keeps setup
        // messages out of the tests' counts.
        cursor_->refresh();
        ui_.clear();
    }

    void cleanup()
    {
        binder_.reset();
        // Deletes every direct child, including widgets a test added itself, such as the titolo
        // field or the editable list. The same form_ is reused by the next init.
        qDeleteAll(form_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        cursor_.reset();
        db_.close();
    }

    void fieldsFollowTheCursor()
    {
        QCOMPARE(codice_->text(), "A1");
        // The price is shown with a comma as decimal mark.
        QCOMPARE(prezzo_->text(), "7,9");
        QCOMPARE(descrizione_->toPlainText(), "riga 1\nriga 2");
        QVERIFY(offerta_->isChecked());
        QCOMPARE(iva_->currentText(), "22%");
        cursor_->moveNext();
        QCOMPARE(codice_->text(), "A2");
        QCOMPARE(prezzo_->text(), "49");
        QCOMPARE(descrizione_->toPlainText(), "");
        QVERIFY(!offerta_->isChecked());
        QCOMPARE(iva_->currentText(), "4%");
        QVERIFY(!binder_->isDirty());
        // Moving without edits writes nothing: A1's price is still 7.9.
        QVERIFY(db_.scalar("SELECT count(*) FROM articoli WHERE codice='A1' AND prezzo=7.9").toInt() == 1);
    }

    void typedTextIsSavedWhenTheFieldIsLeft()
    {
        type(prezzo_, "12,50");
        QVERIFY(binder_->isDirty());
        // Typing alone marks the binder dirty but saves nothing until editingFinished.
        QCOMPARE(stored("prezzo", "A1").toDouble(), 7.9);
        emit prezzo_->editingFinished();
        QCOMPARE(stored("prezzo", "A1").toDouble(), 12.5);
        QVERIFY(!binder_->isDirty());
        QVERIFY(ui_.shown().isEmpty());
    }

    void aMoveSavesWhatWasTypedFirst()
    {
        type(codice_, "NUOVO");
        descrizione_->setPlainText("prima\nseconda");
        // moveNext saves the pending edits of the record being left before moving.
        cursor_->moveNext();  // nobody left the fields
        QCOMPARE(stored("codice", "NUOVO").isNull(), false);
        // The newline typed in the form is stored as CR LF.
        QCOMPARE(stored("descrizione", "NUOVO").toString(), "prima\r\nseconda");
        QCOMPARE(codice_->text(), "A2");
    }

    void checkAndComboSaveAtOnce()
    {
        // A click turns offerta from checked to unchecked and is saved at once, with no field to
        // leave.
        offerta_->click();
        QCOMPARE(stored("offerta", "A1").toInt(), 0);
        iva_->setCurrentIndex(1);
        // Choosing an item saves straight away, just as the check box does.
        QCOMPARE(stored("iva", "A1").toString(), "10%");
    }

    // Once a value is saved, or the record shown anew, Ctrl+Z in its field takes back nothing of
    // what came before: the caret and the selection stay where the person left them.
    void undoHistoryEndsAtTheSaveAndTheLoad_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("end");
        // Three kinds by two ends give six rows.
        for (const char* kind : {"line", "multi-line", "editable list"})
            for (const char* end : {"save", "load"})
                QTest::addRow("%s, %s", kind, end) << kind << end;
    }

    void undoHistoryEndsAtTheSaveAndTheLoad()
    {
        QFETCH(QString, kind);
        QFETCH(QString, end);
        // An editable list of its own, bound like the window's lists of paths.
        auto* list = new QComboBox(&form_);
        list->setEditable(true);
        list->addItems({"22%", "10%"});
        // A second binder on the same cursor, so both binders must be flushed in the save case and
        // both checked for dirtiness.
        FieldBinder lists(*cursor_, ui_);
        lists.bindText(list, "iva", "IVA");
        lists.load();
        QWidget* field = kind == "line" ? static_cast<QWidget*>(codice_)
                         : kind == "multi-line" ? static_cast<QWidget*>(descrizione_)
                                                : static_cast<QWidget*>(list);
        const auto text = [&] {
            return kind == "line" ? codice_->text()
                   : kind == "multi-line" ? descrizione_->toPlainText() : list->currentText();
        };
        const auto undoable = [&] {
            return kind == "line" ? codice_->isUndoAvailable() || codice_->isRedoAvailable()
                   : kind == "multi-line" ? descrizione_->document()->isUndoAvailable()
                                                || descrizione_->document()->isRedoAvailable()
                                          : list->lineEdit()->isUndoAvailable() || list->lineEdit()->isRedoAvailable();
        };
        form_.show();
        form_.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form_));
        field->setFocus();
        // The caret must sit at the end of the text; a multi-line field needs Ctrl+End to reach
        // the end of its document.
        QTest::keyClick(field, Qt::Key_End, kind == "multi-line" ? Qt::ControlModifier : Qt::NoModifier);
        QTest::keyClicks(field, "Xy");
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);  // something to redo, too
        QTest::keyClicks(field, "Q");
        QVERIFY(undoable());
        const QString typed = text();
        if (end == "save") {
            // flush returns true when the pending value was saved.
            QVERIFY(binder_->flush() && lists.flush());
            QCOMPARE(text(), typed);
            if (kind == "line") {
                // After the save the caret is still after the last character and the line no
                // longer counts as modified.
                QCOMPARE(codice_->cursorPosition(), int(typed.size()));
                QVERIFY(!codice_->isModified());
            }
        } else {
            // The load end: refreshing shows the record again.
            QVERIFY(cursor_->refresh());
        }
        QVERIFY(!undoable());
        const QString shown = text();
        // Ctrl+Z after the save or the load must leave the text unchanged.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), shown);
        QVERIFY(!binder_->isDirty() && !lists.isDirty());
        form_.hide();
        delete list;
    }

    void badValueIsRefusedNamingTheFieldAndTheMoveWaits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        // Neither letters nor two decimal marks parse as a number.
        QTest::newRow("letters in a price") << "prezzo" << "abc" << "Prezzo";
        QTest::newRow("two decimal marks") << "prezzo" << "1,2,3" << "Prezzo";
        // 70000 is past a SMALLINT's range, which tops out at 32767.
        QTest::newRow("small whole number too big") << "maxarticoli" << "70000" << "Articoli per pagina";
        // Eleven characters where codice is TEXT(10).
        QTest::newRow("text too long") << "codice" << "ABCDEFGHIJK" << "Codice";
    }

    void badValueIsRefusedNamingTheFieldAndTheMoveWaits()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, label);
        // Any field name other than prezzo or codice falls to maxarticoli.
        QLineEdit* edit = field == "prezzo" ? prezzo_ : field == "codice" ? codice_ : maxart_;
        const QVariant before = stored(field, "A1");
        type(edit, text);
        // A refused save stops the move, so moveNext returns false and the cursor stays on row 0.
        QVERIFY(!cursor_->moveNext());
        QCOMPARE(ui_.shown().size(), 1);
        // The warning names the field by its bound label, in quotes.
        QVERIFY2(ui_.last().text.contains("\"" + label + "\""), qPrintable(ui_.last().text));
        QCOMPARE(ui_.last().icon, orv::sys::Messaggi::Icon::Warning);
        QCOMPARE(cursor_->absolutePosition(), 0);
        QCOMPARE(edit->text(), text);  // what was typed is still there to mend
        QCOMPARE(stored(field, "A1"), before);
        // Mended, the move goes through and the value is saved.
        type(edit, "12");
        QVERIFY(cursor_->moveNext());
        QCOMPARE(db_.scalar(QString("SELECT %1 FROM articoli WHERE ID=1").arg(field)).toString(),
                 "12");
    }

    void noRecordDisablesTheFields()
    {
        // A condition matching no row leaves the cursor with no record to show.
        cursor_->setCondition("catID = ?", {QString("nessuno")});
        cursor_->refresh();
        QVERIFY(!codice_->isEnabled());
        QCOMPARE(codice_->text(), "");
        QVERIFY(!offerta_->isChecked());
        cursor_->setCondition("catID = ?", {QString("c2")});
        cursor_->refresh();
        QVERIFY(codice_->isEnabled());
        QCOMPARE(codice_->text(), "B1");
    }

    void languageSwitchShowsTheOtherColumn()
    {
        auto* titolo = new QLineEdit(&form_);
        // Bound after the refresh, the new field stays empty until load() fills it.
        binder_->bind(titolo, "titolo", "Titolo");
        binder_->load();
        QCOMPARE(titolo->text(), "Pentola");
        type(titolo, "Pentolone");
        // With language 2 the titolo binding shows and saves titolo_l2, as the checks below show.
        cursor_->setLanguage(2);
        QVERIFY(cursor_->refresh());  // saves the Italian text first
        QCOMPARE(stored("titolo", "A1").toString(), "Pentolone");
        QCOMPARE(titolo->text(), "Pot");
        type(titolo, "Big pot");
        emit titolo->editingFinished();
        QCOMPARE(stored("titolo_l2", "A1").toString(), "Big pot");
        QCOMPARE(stored("titolo", "A1").toString(), "Pentolone");
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariant>("value");
        // The parser accepts a comma or a point as the decimal mark. Blanks at the ends are
        // dropped, whole numbers come back as qlonglong and others as double.
        QTest::newRow("comma") << "7,90" << true << QVariant(7.9);
        QTest::newRow("point") << "7.90" << true << QVariant(7.9);
        QTest::newRow("whole") << " 49 " << true << QVariant(qlonglong(49));
        QTest::newRow("negative") << "-3" << true << QVariant(qlonglong(-3));
        QTest::newRow("leading mark") << ",5" << true << QVariant(0.5);
        // Empty text is accepted and gives a null value.
        QTest::newRow("empty is null") << "" << true << QVariant();
        // The thousands grouped as the window writes them.
        QTest::newRow("grouping") << "1.234,5" << true << QVariant(1234.5);
        QTest::newRow("two groups") << "-1.234.567,89" << true << QVariant(-1234567.89);
        // Groups that are not three digits long are refused.
        QTest::newRow("bad grouping") << "12.34.5" << false << QVariant();
        QTest::newRow("exponent") << "1e5" << false << QVariant();
        QTest::newRow("sign only") << "-" << false << QVariant();
        QTest::newRow("blank inside") << "1 000" << false << QVariant();
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QVariant, value);
        QVariant out;
        // parseNumber is static and reports whether the text was accepted. out is compared only
        // when it was.
        QCOMPARE(FieldBinder::parseNumber(text, &out), ok);
        if (ok)
            QCOMPARE(out, value);
    }

    void gridFollowsTheCursorAndSavesEdits()
    {
        // The price column formats its value with two decimals, which is why row 0 shows "7.90".
        // It checks entries with fieldrules::articleNumber, which refuses the five-decimal and
        // negative entries below.
        CursorTableModel model(*cursor_, ui_,
                               {{"codice", "codice", false, {}, {}},
                                {"titolo", "titolo", true, {}, {}},
                                {"prezzo", "prezzo", true,
                                 [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 2); },
                                 fieldrules::articleNumber()}});
        QTableView view;
        view.setModel(&model);
        // Keeps the view's current row on the cursor's row.
        QObject::connect(&model, &CursorTableModel::currentRowChanged, &view,
                         [&](int row) { view.setCurrentIndex(model.index(row, 0)); });
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1, 0)).toString(), "A2");
        QCOMPARE(model.data(model.index(0, 2)).toString(), "7.90");
        QCOMPARE(cursor_->absolutePosition(), 0);  // reading rows never moves the cursor

        cursor_->moveNext();
        QCOMPARE(view.currentIndex().row(), 1);

        // A cell edit on another row moves there (saving the fields first) and saves.
        type(codice_, "A2X");
        // The edit targets row 0 while the cursor is on row 1. The typed A2X is saved to A2 first,
        // then the cursor moves to row 0 and the title is written.
        QVERIFY(model.setData(model.index(0, 1), "Casseruola"));
        QCOMPARE(stored("titolo", "A1").toString(), "Casseruola");
        QCOMPARE(stored("codice", "A2X").toString(), "A2X");
        QCOMPARE(cursor_->absolutePosition(), 0);
        QCOMPARE(codice_->text(), "A1");

        // A cell's message names its column ("prezzo"), not a form label.
        QVERIFY(!model.setData(model.index(1, 2), "tanti"));
        QVERIFY(ui_.last().text.contains("\"prezzo\""));
        QCOMPARE(stored("prezzo", "A2X").toDouble(), 49.0);
        // An amount keeps four decimals: a fifth is refused, not rounded away.
        QVERIFY(!model.setData(model.index(1, 2), "50,12345"));
        QVERIFY(ui_.last().text.contains("\"prezzo\"") && ui_.last().text.contains("4 decimali"));
        QCOMPARE(stored("prezzo", "A2X").toDouble(), 49.0);
        // The price's field takes no negative number, nor does its cell.
        QVERIFY(!model.setData(model.index(1, 2), "-50"));
        QVERIFY(ui_.last().text.contains("\"prezzo\"") && ui_.last().text.contains("negativi"));
        QCOMPARE(stored("prezzo", "A2X").toDouble(), 49.0);
        // "50,5" passes the rule and is stored as 50.5.
        QVERIFY(model.setData(model.index(1, 2), "50,5"));
        QCOMPARE(stored("prezzo", "A2X").toDouble(), 50.5);

        // Another key set: the model starts again.
        cursor_->setCondition("catID = ?", {QString("c2")});
        // With the c2 condition the model holds only B1.
        cursor_->refresh();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0)).toString(), "B1");
    }
};

// Generates main(), which creates the application and runs every private slot as a test.
QTEST_MAIN(FieldBinderTest)
#include "fieldbinder_test.moc"
