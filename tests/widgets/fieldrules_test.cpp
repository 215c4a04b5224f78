#include "widgets/FieldRules.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

using namespace fieldrules;

namespace {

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
    if (name == "iva")
        return decimalField();
    return {};
}

} // namespace

class FieldRulesTest : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");        // empty: refused
        QTest::addColumn<QString>("replacement");  // the whole text after "*"

        QTest::newRow("digit in a price") << "prezzo" << "1" << "" << "2" << "2" << "";
        QTest::newRow("point types the comma") << "prezzo" << "1" << "" << "." << "," << "";
        QTest::newRow("second separator") << "prezzo" << "1,5" << "" << "," << "" << "";
        QTest::newRow("separator in the selection") << "prezzo" << "1,5" << ",5" << "." << "" << "";
        QTest::newRow("minus refused") << "prezzo" << "" << "" << "-" << "" << "";
        QTest::newRow("letter refused") << "prezzo" << "" << "" << "a" << "" << "";
        QTest::newRow("star appends zeros") << "prezzo" << "1,5" << "" << "*" << "" << "1,5000";
        QTest::newRow("star only in prices") << "iva" << "4" << "" << "*" << "" << "";
        QTest::newRow("digits field: separator") << "maxarticoli" << "1" << "" << "," << "" << "";
        QTest::newRow("digits field: digit") << "maxarticoli" << "1" << "" << "7" << "7" << "";
        QTest::newRow("code: bracket") << "codice" << "A" << "" << "[" << "" << "";
        QTest::newRow("code: pipe") << "codice" << "A" << "" << "|" << "" << "";
        QTest::newRow("code: letter") << "codice" << "A" << "" << "b" << "b" << "";
        QTest::newRow("department title: backslash") << "titolo reparto" << "A" << "" << "\\" << "" << "";
        QTest::newRow("department title: pound") << "titolo reparto" << "A" << "" << "£" << "" << "";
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
        QCOMPARE(acceptKey(ruleNamed(rule), key, text, selected, &whole), typed);
        QCOMPARE(whole, replacement.isEmpty() ? QString() : replacement);
    }

    void mends_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byPerson");
        QTest::addColumn<QString>("mended");

        QTest::newRow("pasted negative price") << "prezzo" << "-5" << true << "5";
        QTest::newRow("pasted negative decimal") << "prezzo" << "-2,5" << true << "2,5";
        // A pasted negative keeps every digit it had.
        QTest::newRow("negative past a float's digits") << "prezzo" << "-1234567,89" << true << "1234567,89";
        QTest::newRow("negative small fraction") << "iva" << "-0,123456789" << true << "0,123456789";
        QTest::newRow("negative with a point") << "prezzo" << "-12.75" << true << "12.75";
        QTest::newRow("not a number stays") << "prezzo" << "abc" << true << "abc";
        QTest::newRow("discount above 100") << "sconto" << "150" << true << "100";
        QTest::newRow("negative discount above 100") << "sconto" << "-150" << true << "100";
        QTest::newRow("negative discount") << "sconto" << "-20" << true << "20";
        QTest::newRow("per page emptied") << "maxarticoli" << "" << true << "0";
        QTest::newRow("per page leading zeros") << "maxarticoli" << "012" << true << "12";
        QTest::newRow("per page shown by the cursor") << "maxarticoli" << "" << false << "";
        QTest::newRow("pasted reserved in code") << "codice" << "A[1]|2" << true << "A12";
        QTest::newRow("pasted path in department title") << "titolo reparto" << "Casa\\Cucina £" << true << "CasaCucina ";
    }

    void mends()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(bool, byPerson);
        QFETCH(QString, mended);
        QCOMPARE(mendText(ruleNamed(rule), text, byPerson), mended);
    }

    void reciprocal_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("1,1") << 1.1 << "0,909090909";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -2.0 << "0";
        QTest::newRow("two") << 2.0 << "0,5";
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
        install(&price, articleNumber());
        price.show();
        price.setFocus();
        QTest::keyClicks(&price, "-12.5.0a");
        QCOMPARE(price.text(), "12,50");
        QTest::keyClick(&price, '*');
        QCOMPARE(price.text(), "12,50000");

        QLineEdit code;
        install(&code, articleCode());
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
        QTest::keyClick(&perPage, Qt::Key_Backspace);
        QCOMPARE(perPage.text(), "0");
    }

    void pasteGetsTheSameRules()
    {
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

        QTest::newRow("typed") << "" << 0 << false << "a|b[c]d£e\\f" << "abcde\\f" << 7;
        QTest::newRow("pasted lines") << "" << 0 << true << "riga [1]\nriga | 2 £" << "riga 1\nriga  2 " << 15;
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
        notes.setPlainText(before);
        notes.show();
        notes.setFocus();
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

    void listsChangeWithTheMouseOnly()
    {
        QComboBox list;
        list.addItems({"5", "10", "15"});
        mouseOnly(&list);
        list.show();
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClicks(&list, "15");
        QCOMPARE(list.currentIndex(), 0);
    }
};

QTEST_MAIN(FieldRulesTest)
#include "fieldrules_test.moc"
