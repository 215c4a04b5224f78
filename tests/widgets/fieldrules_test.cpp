/*
 * Checks the field rules from FieldRules.h with Qt Test data-driven slots: each slot ending in
 * _data fills a table, and the slot of the same name runs once per row, comparing the library's
 * answer with the expected columns. The string functions (acceptKey, mendText, mendEdit,
 * readNumber, decimalsOf, refusal, reciprocalText) are checked on plain text first. Later slots
 * install a rule on real QLineEdit, QPlainTextEdit and QComboBox widgets and send key clicks,
 * clipboard pastes, drops and undo/redo, checking that the widgets end where those functions
 * predict. Rows name their rule as a string, and ruleNamed turns it into a Rule. The clipboard is
 * shared by every widget slot, so each one sets it just before pasting.
 */
#include "widgets/FieldRules.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QtTest>

using namespace fieldrules;

namespace {

// Maps a row's rule column to the Rule that FieldRules builds; any other name gives a
// default-constructed Rule, which no row here uses.
Rule ruleNamed(const QString& name)
{
    if (name == "codice")
        return articleCode();
    if (name == "prezzo")
        return articleNumber();
    if (name == "sconto")
        return departmentDiscount();
    if (name == "maxarticoli")
        return articlesPerPage();
    if (name == "titolo reparto")
        return departmentTitle();
    // The iva rows run against the generic decimal rule, so they show what a decimal field does
    // without the price rule's extras.
    if (name == "iva")
        return decimalField();
    return {};
}

} // namespace

// Qt Test runs the private slots in declaration order, and each slot ending in _data feeds the
// slot of the same name without that suffix.
class FieldRulesTest : public QObject {
    Q_OBJECT
private slots:
    // Each row is one keystroke: the field's text and selection before it, the key, and what
    // acceptKey lets through or hands back as a whole new text.
    void keys_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");        // empty: refused
        QTest::addColumn<QString>("replacement");  // the whole text after "*"

        QTest::newRow("digit in a price") << "prezzo" << "1" << "" << "2" << "2" << "";
        // A point typed in a price comes out as the comma, the window's decimal separator.
        QTest::newRow("point types the comma") << "prezzo" << "1" << "" << "." << "," << "";
        // A number takes one separator only, so a second one is refused whichever key types it.
        QTest::newRow("second separator") << "prezzo" << "1,5" << "" << "," << "" << "";
        // The point is refused here too, even with ",5", the existing separator, selected under
        // the key.
        QTest::newRow("separator in the selection") << "prezzo" << "1,5" << ",5" << "." << "" << "";
        QTest::newRow("minus refused") << "prezzo" << "" << "" << "-" << "" << "";
        QTest::newRow("letter refused") << "prezzo" << "" << "" << "a" << "" << "";
        // '*' inserts nothing and instead returns the whole text with three zeros appended: 1,5
        // becomes 1,5000.
        QTest::newRow("star appends zeros") << "prezzo" << "1,5" << "" << "*" << "" << "1,5000";
        // Only the price rule expands '*'; the decimal rule refuses it and returns no replacement.
        QTest::newRow("star only in prices") << "iva" << "4" << "" << "*" << "" << "";
        // The per-page rule takes digits only, so no separator is accepted.
        QTest::newRow("digits field: separator") << "maxarticoli" << "1" << "" << "," << "" << "";
        QTest::newRow("digits field: digit") << "maxarticoli" << "1" << "" << "7" << "7" << "";
        // The code rule refuses '[' and '|' but lets letters through.
        QTest::newRow("code: bracket") << "codice" << "A" << "" << "[" << "" << "";
        QTest::newRow("code: pipe") << "codice" << "A" << "" << "|" << "" << "";
        QTest::newRow("code: letter") << "codice" << "A" << "" << "b" << "b" << "";
        // The department title refuses the backslash and '£'.
        QTest::newRow("department title: backslash") << "titolo reparto" << "A" << "" << "\\" << "" << "";
        QTest::newRow("department title: pound") << "titolo reparto" << "A" << "" << "£" << "" << "";
        // U+0663 is refused even though QChar::isDigit counts it as a digit.
        QTest::newRow("arabic-indic digit") << "prezzo" << "" << "" << QString(QChar(0x0663)) << "" << "";
    }

    void keys()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(QString, selected);
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, replacement);
        QString whole;
        // acceptKey returns the text to insert and writes any whole-text replacement through its
        // last argument; both are checked for each row.
        QCOMPARE(acceptKey(ruleNamed(rule), key, text, selected, &whole), typed);
        QCOMPARE(whole, replacement.isEmpty() ? QString() : replacement);
    }

    // byPerson tells typed or pasted text apart from text the program shows, and mended is what
    // mendText leaves in the field.
    void mends_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byPerson");
        QTest::addColumn<QString>("mended");

        // A pasted negative stays as it came, sign and digits, for the field to refuse it.
        QTest::newRow("pasted negative price") << "prezzo" << "-5" << true << "-5";
        QTest::newRow("pasted negative decimal") << "prezzo" << "-2,5" << true << "-2,5";
        QTest::newRow("negative past a float's digits") << "prezzo" << "-1234567,89" << true << "-1234567,89";
        QTest::newRow("negative small fraction") << "iva" << "-0,123456789" << true << "-0,123456789";
        QTest::newRow("negative with a point") << "prezzo" << "-12.75" << true << "-12.75";
        QTest::newRow("not a number stays") << "prezzo" << "abc" << true << "abc";
        // A discount above 100 is clamped to 100, while negative ones stay whole so that refusal
        // can reject them.
        QTest::newRow("discount above 100") << "sconto" << "150" << true << "100";
        QTest::newRow("negative discount above 100") << "sconto" << "-150" << true << "-150";
        QTest::newRow("negative discount") << "sconto" << "-20" << true << "-20";
        QTest::newRow("per page pasted negative") << "maxarticoli" << "-5" << true << "-5";
        // An emptied per-page field becomes 0 when the person emptied it, but stays empty when the
        // program shows it empty.
        QTest::newRow("per page emptied") << "maxarticoli" << "" << true << "0";
        // Leading zeros are dropped from a per-page count that the person entered.
        QTest::newRow("per page leading zeros") << "maxarticoli" << "012" << true << "12";
        QTest::newRow("per page shown by the cursor") << "maxarticoli" << "" << false << "";
        // Pasted code loses its brackets and pipe, and pasted title text loses the backslash and
        // '£'.
        QTest::newRow("pasted reserved in code") << "codice" << "A[1]|2" << true << "A12";
        QTest::newRow("pasted path in department title") << "titolo reparto" << "Casa\\Cucina £" << true << "CasaCucina ";
        // A stored text shown in the field keeps what the person could not type.
        QTest::newRow("stored code shown") << "codice" << "CO-[BAR]-01|" << false << "CO-[BAR]-01|";
        QTest::newRow("stored department title shown") << "titolo reparto" << "Casa\\Cucina £" << false << "Casa\\Cucina £";
        // The price rule strips nothing, so a grouped negative stays as pasted.
        QTest::newRow("pasted grouped negative") << "prezzo" << "-1.234.567,89" << true << "-1.234.567,89";
        // Grouped thousands are read before clamping: 1.000,5 reads as 1000.5, above 100, so it
        // becomes 100.
        QTest::newRow("grouped discount above 100") << "sconto" << "1.000,5" << true << "100";
        // A point before three digits could be thousands or decimals: kept for the field to refuse.
        QTest::newRow("point before three digits, discount") << "sconto" << "1.000" << true << "1.000";
        QTest::newRow("point before three digits, shown") << "sconto" << "1.000" << false << "1.000";
    }

    // What a person's edit brought loses the reserved characters; what was there keeps them.
    void edits_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");  // what the edit brought: text[from, to)
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("mended");

        // Only text[8,9) is cleaned, so the stored brackets before it survive and '!' is allowed.
        QTest::newRow("typed at the end") << "codice" << "CO-[BAR]!" << 8 << 9 << "CO-[BAR]!";
        // Only the pasted "-[X]|" is cleaned, giving "-X" after the untouched "CO-[BAR]".
        QTest::newRow("pasted at the end") << "codice" << "CO-[BAR]-[X]|" << 8 << 13 << "CO-[BAR]-X";
        // Indices 2 to 8 hold the backslash, x, [y] and '£'; the reserved ones go, while the '£'
        // at index 1 and the closing B stay.
        QTest::newRow("pasted in the middle") << "titolo reparto" << "A£\\x[y]£B" << 2 << 8 << "A£xyB";
        QTest::newRow("replaced all") << "codice" << "[new]" << 0 << 5 << "new";
        QTest::newRow("nothing brought") << "codice" << "A[1]2" << 2 << 2 << "A[1]2";
        // A range running past the end is cut to the text, so only the '[' at index 1 is inside it
        // and dropped.
        QTest::newRow("range past the end") << "codice" << "A[" << 1 << 9 << "A";
        // The price rule reserves nothing, so a negative grouped paste comes through unchanged.
        QTest::newRow("pasted negative") << "prezzo" << "-1.234,5" << 0 << 8 << "-1.234,5";
    }

    void edits()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, mended);
        // mendEdit cleans only the span that the edit brought and returns the whole text.
        QCOMPARE(mendEdit(ruleNamed(rule), text, from, to), mended);
    }

    // Numbers as the window writes them (grouped thousands) and as people type them.
    void numbers_data()
    {
        QTest::addColumn<QString>("decimal");  // the notation: "," Italian, "." the other
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");

        // Comma notation: points group thousands in threes, and a comma starts the decimals.
        QTest::newRow("grouped") << "," << "1.234,50" << true << 1234.5;
        QTest::newRow("two groups") << "," << "1.234.567,89" << true << 1234567.89;
        QTest::newRow("negative groups") << "," << "-1.234.567,89" << true << -1234567.89;
        QTest::newRow("groups, no decimals") << "," << "1.234.567" << true << 1234567.0;
        // A single three-digit group after a point reads as thousands, 1234.
        QTest::newRow("one group, as the grid writes it") << "," << "1.234" << true << 1234.0;
        QTest::newRow("blanks around") << "," << " 1.234,5 " << true << 1234.5;
        // Groups must be exactly three digits, so groups of two, four, or uneven groups fail.
        QTest::newRow("bad groups") << "," << "12.34.5" << false << 0.0;
        QTest::newRow("group of two") << "," << "1.23,4" << false << 0.0;
        QTest::newRow("group of four") << "," << "1.2345,6" << false << 0.0;
        // The point notation's grouping is refused in comma notation.
        QTest::newRow("the other notation's grouping") << "," << "1,234.50" << false << 0.0;
        // A point with one digit after it, or after a leading zero, cannot be grouping, so it
        // reads as decimals.
        QTest::newRow("point as decimals") << "," << "1.5" << true << 1.5;
        QTest::newRow("zero, point and three digits") << "," << "0.125" << true << 0.125;
        QTest::newRow("comma as decimals") << "," << "7,90" << true << 7.9;
        QTest::newRow("plain whole") << "," << "49" << true << 49.0;
        // Two commas fail: a comma is never grouping in this notation.
        QTest::newRow("two commas") << "," << "1,234,567" << false << 0.0;
        QTest::newRow("letters") << "," << "1.234,5a" << false << 0.0;
        // In point notation the roles swap: commas group, and the point starts the decimals.
        QTest::newRow("other: grouped") << "." << "1,234.50" << true << 1234.5;
        QTest::newRow("other: two groups") << "." << "-1,234,567.89" << true << -1234567.89;
        QTest::newRow("other: one group") << "." << "1,234" << true << 1234.0;
        QTest::newRow("other: Italian grouping") << "." << "1.234,50" << false << 0.0;
        QTest::newRow("other: point as decimals") << "." << "1.5" << true << 1.5;
        // A lone comma with one digit after it still reads as decimals in point notation.
        QTest::newRow("other: comma as decimals") << "." << "1,5" << true << 1.5;
        QTest::newRow("other: bad groups") << "." << "12,34,5" << false << 0.0;
    }

    void numbers()
    {
        QFETCH(QString, decimal);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // read starts at -1, so a call that reports success without writing the value fails the
        // compare.
        double read = -1;
        QCOMPARE(readNumber(text, decimal.at(0), &read), ok);
        if (ok)
            QCOMPARE(read, value);
        if (decimal == ",") {  // the window's own notation
            QCOMPARE(decimalSeparator(), QChar(','));
            QCOMPARE(readNumber(text, &read), ok);
        }
    }

    // The decimals a typed or pasted number holds, read as readNumber reads it.
    void decimals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");  // -1: no number
        // Typing 1.250,00 through the keys gives 1,25000, which holds five decimals.
        QTest::newRow("1.250,00 typed: the point is the comma, the second separator dropped")
            << "1,25000" << 5;
        QTest::newRow("grouped with two") << "1.250,00" << 2;
        // 1.250 reads as one thousands group, so it holds no decimals.
        QTest::newRow("one group") << "1.250" << 0;
        QTest::newRow("point as decimals") << "0.12345" << 5;
        QTest::newRow("four") << "7,1234" << 4;
        // A trailing separator with nothing after it counts as zero decimals.
        QTest::newRow("trailing separator") << "7," << 0;
        QTest::newRow("whole") << "12000" << 0;
        // -1 marks text that readNumber rejects, such as malformed groups.
        QTest::newRow("no number") << "12.34.5" << -1;
    }

    void decimals()
    {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        // decimalsOf counts the decimals after reading the text the same way readNumber does.
        QCOMPARE(decimalsOf(text), decimals);
    }

    void mends()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(bool, byPerson);
        QFETCH(QString, mended);
        // mendText takes the rule, the text and whether the person brought it, and returns what
        // the field keeps.
        QCOMPARE(mendText(ruleNamed(rule), text, byPerson), mended);
    }

    // What a field refuses as its value: a negative number where its rule takes none.
    void refusals_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        QTest::newRow("negative price") << "prezzo" << "-1" << true;
        QTest::newRow("negative grouped price") << "prezzo" << " -1.234,5 " << true;
        QTest::newRow("negative discount") << "sconto" << "-150" << true;
        QTest::newRow("negative per page") << "maxarticoli" << "-5" << true;
        QTest::newRow("negative iva") << "iva" << "-0,5" << true;
        // Minus zero has no negative value, so it is not refused.
        QTest::newRow("minus zero") << "prezzo" << "-0" << false;
        QTest::newRow("positive price") << "prezzo" << "1" << false;
        // A lone '-' is no number, so there is nothing to refuse.
        QTest::newRow("no number") << "prezzo" << "-" << false;
        // The code rule takes text, not a number, so a leading minus is allowed.
        QTest::newRow("code takes a minus") << "codice" << "-1" << false;
        // A point the keys would have typed as the decimal comma, before what reads as thousands.
        QTest::newRow("point before three digits") << "prezzo" << " 1.250 " << true;
        QTest::newRow("point before three digits, iva") << "iva" << "-12.500" << true;
        // A point before two or four digits, or after a leading zero, can only be decimals, so it
        // is accepted.
        QTest::newRow("point before two digits") << "prezzo" << "1.25" << false;
        QTest::newRow("point before four digits") << "prezzo" << "1.2500" << false;
        QTest::newRow("leading zero") << "prezzo" << "0.125" << false;
        // With decimals after a comma, or two groups, or a decimal comma, the reading is clear and
        // accepted.
        QTest::newRow("grouped with decimals") << "prezzo" << "1.234,50" << false;
        QTest::newRow("two groups") << "prezzo" << "1.250.000" << false;
        QTest::newRow("decimal comma") << "prezzo" << "1,250" << false;
        // A code is not a number, so the ambiguous point is allowed there.
        QTest::newRow("code takes a point") << "codice" << "1.250" << false;
    }

    void refusals()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        // refusal gives an empty string when the value is accepted and a message when it is
        // refused.
        QCOMPARE(!refusal(ruleNamed(rule), text).isEmpty(), refused);
        QLineEdit field;  // the same through the field the rule was installed on
        install(&field, ruleNamed(rule));
        // The widget overload must give the same message as the rule installed on it, and a field
        // with no rule refuses nothing.
        QCOMPARE(refusal(&field, text), refusal(ruleNamed(rule), text));
        QLineEdit bare;
        QVERIFY(refusal(&bare, text).isEmpty());
    }

    void reciprocal_data()
    {
        // reciprocalText prints 1/rate in comma notation; a zero or negative rate prints "0"
        // instead.
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("1,1") << 1.1 << "0,909090909";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.0 << "0";
        QTest::newRow("two") << 2.0 << "0,5";
        // A rate given as an exact reciprocal and one written with fewer digits must print the
        // same text.
        QTest::newRow("lira") << 1.0 / 1936.27 << "1936,27";
        QTest::newRow("near lira") << 0.000516457 << "1936,27";
    }

    void reciprocal()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(reciprocalText(rate), text);
    }

    void typingIntoFields()
    {
        QLineEdit price;
        // The price rule on a real field turns the point into the comma, drops '-' and 'a', and
        // refuses the second separator, so "-12.5.0a" ends as "12,50".
        install(&price, articleNumber());
        price.show();
        price.setFocus();
        QTest::keyClicks(&price, "-12.5.0a");
        QCOMPARE(price.text(), "12,50");
        // '*' goes through the same replacement path: three zeros are appended.
        QTest::keyClick(&price, '*');
        QCOMPARE(price.text(), "12,50000");

        QLineEdit code;
        install(&code, articleCode());
        // The program sets 60 characters, more than the 50 the code field holds once Return is
        // pressed.
        code.setText(QString(60, 'x'));
        code.show();
        code.setFocus();
        QSignalSpy edited(&code, &QLineEdit::textEdited);
        QTest::keyClick(&code, Qt::Key_Return);
        QCOMPARE(code.text().size(), 50);
        QCOMPARE(edited.size(), 1);  // the cut counts as the person's edit, so it is saved

        QLineEdit perPage;
        install(&perPage, articlesPerPage());
        perPage.setText("25");
        perPage.show();
        perPage.setFocus();
        perPage.selectAll();
        // Deleting all of "25" leaves "0", as the emptied per-page row of mendText predicts.
        QTest::keyClick(&perPage, Qt::Key_Backspace);
        QCOMPARE(perPage.text(), "0");
    }

    // A text the program shows is left as it is; the rule takes the reserved characters out of
    // what is typed or pasted into it.
    void storedTextsShownAsTheyAre()
    {
        QLineEdit code;
        install(&code, articleCode());
        // setText keeps the brackets because the program, not the person, set them.
        code.setText("CO-[BAR]-01");
        QCOMPARE(code.text(), "CO-[BAR]-01");
        code.show();
        code.setFocus();
        code.end(false);
        QApplication::clipboard()->setText("[x]");
        // Ctrl+V of "[x]" brings only x, and the caret ends just after it, at 12.
        QTest::keyClick(&code, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(code.text(), "CO-[BAR]-01x");
        QCOMPARE(code.cursorPosition(), 12);
        // The typed '|' is refused and the y is accepted.
        QTest::keyClicks(&code, "|y");
        QCOMPARE(code.text(), "CO-[BAR]-01xy");
        code.setSelection(3, 5);  // "[BAR]" replaced by a paste
        QApplication::clipboard()->setText("[B]");
        QTest::keyClick(&code, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(code.text(), "CO-B-01xy");
        // The caret lands just after the pasted B, at 4.
        QCOMPARE(code.cursorPosition(), 4);
        QMimeData dropped;  // dragged in and dropped at the end
        dropped.setText("[d]");
        // Two pixels inside the right edge, so the drop lands at the end of the text.
        const QPoint codeEnd(code.width() - 2, code.height() / 2);
        // The enter event goes first, in the order a real drag delivers it, before the drop.
        QDragEnterEvent enterCode(codeEnd, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(&code, &enterCode);
        QDropEvent dropOnCode(QPointF(codeEnd), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(&code, &dropOnCode);
        QCOMPARE(code.text(), "CO-B-01xyd");

        QPlainTextEdit notes;
        install(&notes, departmentText());
        {
            // ShownAsStored lives only for this block, so the setPlainText inside it is taken as
            // stored text and keeps its reserved characters.
            const ShownAsStored stored(&notes);
            notes.setPlainText("Prezzi in £ | offerte [2024]");
        }
        QCOMPARE(notes.toPlainText(), "Prezzi in £ | offerte [2024]");
        notes.show();
        notes.setFocus();
        notes.moveCursor(QTextCursor::End);
        // '!' is typed while '£' is refused.
        QTest::keyClicks(&notes, "!£");
        QApplication::clipboard()->setText(" [nuovo]");
        QTest::keyClick(&notes, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(notes.toPlainText(), "Prezzi in £ | offerte [2024]! nuovo");
        // QPlainTextEdit receives drags on its viewport, so both events are sent there.
        const QPoint notesEnd = notes.viewport()->rect().bottomRight();
        QDragEnterEvent enterNotes(notesEnd, Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(notes.viewport(), &enterNotes);
        QDropEvent dropOnNotes(QPointF(notesEnd), Qt::CopyAction, &dropped, Qt::LeftButton, {});
        QApplication::sendEvent(notes.viewport(), &dropOnNotes);
        QCOMPARE(notes.toPlainText(), "Prezzi in £ | offerte [2024]! nuovod");
        // A text set by the program otherwise is no stored one: the rule applies.
        notes.setPlainText("a|b");
        QCOMPARE(notes.toPlainText(), "ab");
    }

    void pasteGetsTheSameRules()
    {
        // The paste() slot, not only Ctrl+V, must clean what it brings.
        QLineEdit title;
        install(&title, departmentTitle());
        title.show();
        title.setFocus();
        QApplication::clipboard()->setText("Casa\\Cucina [nuovo]");
        title.paste();
        QCOMPARE(title.text(), "CasaCucina nuovo");
    }

    // The department's texts of several lines keep the reserved characters out however they come.
    void reservedCharactersInTextsOfSeveralLines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caret");
        QTest::addColumn<bool>("pasted");  // else typed
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caretAfter");

        // Typed one key at a time, '|', '[', ']' and '£' are refused but the backslash stays, so
        // the caret ends at 7, the end of "abcde\f".
        QTest::newRow("typed") << "" << 0 << false << "a|b[c]d£e\\f" << "abcde\\f" << 7;
        // Newlines survive the paste; 15 is the length of the cleaned result.
        QTest::newRow("pasted lines") << "" << 0 << true << "riga [1]\nriga | 2 £" << "riga 1\nriga  2 " << 15;
        // Only Z is left of "|Z|", so the caret ends just after it, at 2.
        QTest::newRow("pasted in the middle") << "abc" << 1 << true << "|Z|" << "aZbc" << 2;
        QTest::newRow("pasted, nothing reserved") << "abc" << 3 << true << " e basta" << "abc e basta" << 11;
    }

    void reservedCharactersInTextsOfSeveralLines()
    {
        QFETCH(QString, before);
        QFETCH(int, caret);
        QFETCH(bool, pasted);
        QFETCH(QString, input);
        QFETCH(QString, after);
        QFETCH(int, caretAfter);
        QPlainTextEdit notes;
        install(&notes, departmentText());
        // Without ShownAsStored the rule applies here, though no before text holds a reserved
        // character.
        notes.setPlainText(before);
        notes.show();
        notes.setFocus();
        // The caret goes to the row's position before the typing or the paste.
        QTextCursor c = notes.textCursor();
        c.setPosition(caret);
        notes.setTextCursor(c);
        if (pasted) {
            QApplication::clipboard()->setText(input);
            QTest::keyClick(&notes, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(&notes, input);
        }
        QCOMPARE(notes.toPlainText(), after);
        QCOMPARE(notes.textCursor().position(), caretAfter);
        if (pasted) {  // the paste and its mend are one step back
            notes.undo();
            QCOMPARE(notes.toPlainText(), before);
        }
    }

    // A paste that lost its reserved characters is one step back, as any paste is: Ctrl+Z gives
    // the text before it, what was typed before stays a step of its own, and a redo brings the
    // paste again without them. Pasted with the keys or from the field's menu (the paste slot).
    void aMendedPasteIsUndoneWhole_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("shown");   // set by the program
        QTest::addColumn<QString>("typed");   // then typed at its end
        QTest::addColumn<int>("from");        // then [from, to) selected and pasted over
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("after");

        // from equals the end of "CO-01", so the paste lands after the typed text.
        QTest::newRow("after typing") << "codice" << "CO" << "-01" << 5 << 5 << "[X]|" << false << "CO-01X";
        QTest::newRow("over a selection") << "codice" << "CO-[BAR]-01" << "" << 3 << 8 << "[B]" << false
                                          << "CO-B-01";
        QTest::newRow("in the middle, from the menu") << "titolo reparto" << "Casa" << " e cucina" << 4 << 4
                                                      << "\\£[x]" << true << "Casax e cucina";
        // The paste brings only reserved characters; replacing "B1" with nothing must still be one
        // undo step.
        QTest::newRow("reserved only, over a selection") << "codice" << "AB12" << "" << 1 << 3 << "|[]"
                                                         << false << "A2";
    }

    void aMendedPasteIsUndoneWhole()
    {
        QFETCH(QString, rule);
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, pasted);
        QFETCH(bool, fromMenu);
        QFETCH(QString, after);
        QLineEdit field;
        install(&field, ruleNamed(rule));
        // The program sets shown before the field has focus, and the typed part becomes an undo
        // step of its own.
        field.setText(shown);
        field.show();
        field.setFocus();
        field.end(false);
        QTest::keyClicks(&field, typed);
        const QString before = field.text();
        // from equal to to means a caret position, not a selection.
        if (to > from)
            field.setSelection(from, to - from);
        else
            field.setCursorPosition(from);
        QApplication::clipboard()->setText(pasted);
        if (fromMenu)
            field.paste();
        else
            QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field.text(), after);
        // Ctrl+Z, redo and undo must each cross the paste and its mend as a single step.
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(field.text(), before);
        field.redo();
        QCOMPARE(field.text(), after);
        field.undo();
        QCOMPARE(field.text(), before);
        // Only typed text makes a second step; with nothing typed, before already equals shown.
        if (!typed.isEmpty()) {
            QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(field.text(), shown);
        }
    }

    // A list takes no typed text (which would pick an entry by its first letters), but the
    // arrow keys step through it.
    void listsTakeNoTypedText()
    {
        QComboBox list;
        list.addItems({"5", "10", "15"});
        noTypedText(&list);
        list.show();
        list.setFocus();
        // The typed "15" must not move the list away from its first entry.
        QTest::keyClicks(&list, "15");
        QCOMPARE(list.currentIndex(), 0);
        // The arrow key still moves one entry down.
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentIndex(), 1);
        // A '5' typed after the move leaves index 1, so typing never picks an entry.
        QTest::keyClicks(&list, "5");
        QCOMPARE(list.currentIndex(), 1);
    }
};

// QTEST_MAIN builds the QApplication that the widgets, clipboard and key events need, and the moc
// include supplies the Q_OBJECT code for a class declared in this .cpp.
QTEST_MAIN(FieldRulesTest)
#include "fieldrules_test.moc"
