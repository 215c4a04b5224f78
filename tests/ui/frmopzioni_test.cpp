// The variant-set editor's window: its controls, the caller's protocol (txtID, Tag, lblID), OK,
// Annulla, Esc and unloading without OK, the price keys, and the pop-ups of the other languages.
#include "editing/VariantsFixture.h"

#include "editing/frmOpzioni.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QHeaderView>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>

using orv::editing::frmOpzioni;
using orv::editing::VariantEditSession;

namespace {

// Looks up a descendant control by the name the editor gives it, such as "txtOpzione(1)", and ends
// the whole test run through qFatal when none of type T exists, so no later check dereferences a
// null pointer.
template <class T>
T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

// Saves what the window shows when the environment asks for it (ORV_SCREENSHOTS=<folder>).
void screenshot(QWidget& w, const QString& name)
{
    // The window is grabbed even when ORV_SCREENSHOTS is unset, so every call still checks that it
    // renders. The file, folder/name.png, is written only when the variable names a folder.
    const QString folder = qEnvironmentVariable("ORV_SCREENSHOTS");
    const QPixmap shot = w.grab();
    QVERIFY(!shot.isNull());
    if (!folder.isEmpty())
        QVERIFY(shot.save(folder + "/" + name + ".png"));
}

// Runs drive on the editor once its modal loop runs; the window is closed afterwards whatever
// drive did, so a failed check never leaves the loop waiting.
void whenShown(const std::function<void(frmOpzioni*)>& drive)
{
    // Queued with zero delay, so it fires from inside the modal loop entered by the
    // editVariantSets call that follows whenShown. drive is captured by value because whenShown
    // has returned by then.
    QTimer::singleShot(0, [drive] {
        frmOpzioni* w = nullptr;
        // If several editors were visible, the last one listed by topLevelWidgets would be the one
        // driven.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<frmOpzioni*>(top); f && f->isVisible())
                w = f;
        // With no shown editor there is nothing to drive, so the failure is recorded against this
        // file and line and the lambda stops.
        if (!w) {
            QTest::qFail("the editor is not shown", __FILE__, __LINE__);
            return;
        }
        drive(w);
        // A check failing inside drive returns before OK is pressed. reject then closes the
        // still-visible window, so the modal call returns and the test can go on.
        if (w->isVisible())
            w->reject();
    });
}

}  // namespace

// Each test starts from init's catalogue: department cat001, the set Taglia with three entries and
// prices, its texts in language 2, and article A1 using Taglia in slot one.
class FrmOpzioniTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VariantsFixture> x;
    // ID returned by addSet for Taglia. Writing it into txtID before show makes the editor open on
    // that set.
    qint32 taglia = 0;

    // Builds a fresh editor over a new VariantEditSession on the fixture's catalogue state and
    // message recorder. ',' is the decimal separator the price boxes display.
    std::unique_ptr<frmOpzioni> window()
    {
        return std::make_unique<frmOpzioni>(
            std::make_unique<VariantEditSession>(VariantsFixture::state(), x->f.ui, u','));
    }

private slots:
    // The language is switched to 2 only to store Taglia's translations. It is back at 1 before
    // the article is added. Clearing ui at the end drops any messages from setup, so each test
    // sees only its own.
    void init()
    {
        x = std::make_unique<VariantsFixture>();
        x->addDepartment("cat001", 100);
        // Prices are given with a comma ("1,5", "-2"). A price typed in the editor is stored with
        // a dot, as okAnswersTheSetLeftCurrent shows.
        taglia = x->addSet("Taglia", {{"S", "0"}, {"M", "1,5"}, {"L", "-2"}});
        orv::store::CambiaLingua(2);
        x->translateSet(taglia, "Size", {"Small", "Medium", "Large"});
        orv::store::CambiaLingua(1);
        x->addArticle("cat001", 100, {{"codice", "A1"}, {"opzione1", taglia}});
        x->f.ui.clear();
    }
    // Dropping the fixture here means the next init builds a new catalogue instead of adding to
    // this one.
    void cleanup() { x.reset(); }

    // The list has two rows, the built-in "(nessuna)" at row 0 and Taglia at row 1, and opens on
    // Taglia because txtID named it. Entry boxes count from 0, so txtOpzione(1) holds the second
    // entry "M".
    void controlsAndTheSetOfTheSlot()
    {
        auto w = window();
        QCOMPARE(w->windowTitle(), QString("Brenvalo - Varianti articolo"));
        QVERIFY(w->isModal());
        w->txtID->setText(QString::number(taglia));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        screenshot(*w, "frmOpzioni");

        auto* grid = child<QTableWidget>(*w, "DBGrid1");
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(0, 0)->text(), QString("(nessuna)"));
        QCOMPARE(grid->item(1, 0)->text(), QString("Taglia"));
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(child<QLineEdit>(*w, "txtOpzione(1)")->text(), QString("M"));
        QCOMPARE(child<QLineEdit>(*w, "txtOpzionePrezzo(1)")->text(), QString("1,5"));
        QVERIFY(child<QLineEdit>(*w, "txtOpzionePeso(0)")->isHidden());
        QVERIFY(child<QLineEdit>(*w, "txtID")->isHidden());
        QCOMPARE(child<QLabel>(*w, "lblID")->text(), QString::number(taglia));
        QVERIFY(child<QPushButton>(*w, "cmdElimina")->isEnabled());
        QVERIFY(child<QToolButton>(*w, "cmdView")->isVisible());
        QVERIFY(child<QLabel>(*w, "picView")->isVisible());
        QCOMPARE(child<QToolButton>(*w, "cmdView")->toolTip(), QString("Altre lingue"));
        QVERIFY(!child<QLabel>(*w, "picTraduci")->isVisible());

        // The built-in set: nothing to edit.
        grid->setCurrentCell(0, 0);
        // Making row 0 current shows ID 1 for the built-in set. It also disables its entry and
        // price boxes, Duplica and Elimina, and its name cell is not editable, while Taglia's is.
        QCOMPARE(child<QLabel>(*w, "lblID")->text(), QString("1"));
        QVERIFY(!child<QLineEdit>(*w, "txtOpzione(0)")->isEnabled());
        QVERIFY(!child<QLineEdit>(*w, "txtOpzionePrezzo(14)")->isEnabled());
        QVERIFY(!child<QPushButton>(*w, "cmdDuplica")->isEnabled());
        QVERIFY(!child<QPushButton>(*w, "cmdElimina")->isEnabled());
        QVERIFY(!(grid->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(grid->item(1, 0)->flags() & Qt::ItemIsEditable);
        screenshot(*w, "frmOpzioni-nessuna");
    }

    // The sets' numbers at the grid's left show whole, "10" and up too, at any font size.
    void setNumbersShowWhole_data()
    {
        QTest::addColumn<int>("points");  // 0: the usual font
        QTest::newRow("usual font") << 0;
        QTest::newRow("14 pt") << 14;
    }
    // The two sets from init plus the eleven added here give 13 rows, so the widest number is
    // "13". The vertical header must be at least that text's advance plus 4 pixels, and no
    // narrower than its own size hint.
    void setNumbersShowWhole()
    {
        QFETCH(int, points);
        const QFont before = QApplication::font();
        if (points) {
            QFont large = before;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        // The guard restores the application font even when a QVERIFY returns early, so the
        // 14-point font does not carry into later tests.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        for (int i = 0; i < 11; ++i)
            x->addSet(QStringLiteral("Set %1").arg(i), {{"A", "0"}});
        auto w = window();
        w->txtID->setText(QString::number(taglia));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* grid = child<QTableWidget>(*w, "DBGrid1");
        QVERIFY(grid->rowCount() >= 12);
        QHeaderView* numbers = grid->verticalHeader();
        const int needed = numbers->fontMetrics().horizontalAdvance(QString::number(grid->rowCount()));
        QVERIFY2(numbers->width() >= needed + 4,
                 qPrintable(QStringLiteral("%1 < %2").arg(numbers->width()).arg(needed + 4)));
        QVERIFY(numbers->width() >= numbers->sizeHint().width());
        screenshot(*w, "frmOpzioni-numeri");
    }

    // init's fixture is dropped and replaced by one constructed with 1. With that fixture the
    // editor hides cmdView and picView.
    void oneLanguageShowsNoPointer()
    {
        x.reset();
        x = std::make_unique<VariantsFixture>(1);
        auto w = window();
        QVERIFY(w->cmdView->isHidden());
        QVERIFY(w->picView->isHidden());
    }

    // Nuova adds row 2 for a new set. OK answers "3", the ID after sets 1 and 2. Afterwards no
    // transaction is left open on the database.
    void okAnswersTheSetLeftCurrent()
    {
        whenShown([&](frmOpzioni* w) {
            QCOMPARE(w->lblID->text(), QString::number(taglia));
            QTest::mouseClick(w->cmdNuova, Qt::LeftButton);
            auto* grid = w->DBGrid1;
            QCOMPARE(grid->currentRow(), 2);
            grid->item(2, 0)->setText("Colore");
            QTest::keyClicks(w->txtOpzione[0], "Rosso");
            w->txtOpzionePrezzo[0]->selectAll();
            // The typed "x" is refused and the dot is shown as a comma, while the stored price
            // below reads "2.5".
            QTest::keyClicks(w->txtOpzionePrezzo[0], "2.5x");
            QCOMPARE(w->txtOpzionePrezzo[0]->text(), QString("2,5"));
            QTest::mouseClick(w->cmdOK, Qt::LeftButton);
        });
        // The command's form, on the process's catalogue and the program's decimal separator.
        const auto answer = frmOpzioni::editVariantSets(QString::number(taglia));
        QCOMPARE(answer, std::optional<QString>("3"));
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=3"), QString("Colore"));
        QCOMPARE(x->value("SELECT opzione1 FROM opzioni WHERE ID=3"), QString("Rosso"));
        QCOMPARE(x->value("SELECT prezzo1 FROM opzioni WHERE ID=3"), QString("2.5"));
        QVERIFY(!x->db().inTransaction());
    }

    // A single space stands for an empty slot. The editor keeps it in txtID, shows set 1, and OK
    // answers "1".
    void nullSlotShowsTheFirstSet()
    {
        whenShown([&](frmOpzioni* w) {
            QCOMPARE(w->txtID->text(), QString(" "));
            QCOMPARE(w->lblID->text(), QString("1"));
            QTest::mouseClick(w->cmdOK, Qt::LeftButton);
        });
        QCOMPARE(frmOpzioni::editVariantSets(" "), std::optional<QString>("1"));
    }

    // Annulla right after Nuova answers nullopt, and the unchanged dump shows the new set was not
    // kept.
    void cancelAnswersNothing()
    {
        const QString before = x->dump();
        whenShown([](frmOpzioni* w) {
            QTest::mouseClick(w->cmdNuova, Qt::LeftButton);
            QTest::mouseClick(w->cmdAnnulla, Qt::LeftButton);
        });
        QCOMPARE(frmOpzioni::editVariantSets(" "), std::nullopt);
        QCOMPARE(x->dump(), before);
    }

    void everyOtherWayOutRollsBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Annulla") << "annulla";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("unloaded without an answer") << "unload";
    }
    // Edits an entry, duplicates Taglia and renames the copy, adds a set, and toggles chkNoDiff,
    // which leaves four rows. It then leaves by Annulla, Esc, or plain destruction. Each way must
    // end with no open transaction and the same dump as before.
    void everyOtherWayOutRollsBack()
    {
        QFETCH(QString, how);
        const QString before = x->dump();
        auto w = window();
        w->txtID->setText(QString::number(taglia));
        w->show();
        QTest::keyClicks(w->txtOpzione[0], "XL");
        QTest::mouseClick(w->cmdDuplica, Qt::LeftButton);
        // Duplica leaves the copy's name editor open in the current cell. Return commits it, and
        // QTRY_COMPARE retries until the new name reaches the item.
        QWidget* name = w->DBGrid1->indexWidget(w->DBGrid1->currentIndex());  // the copy's, open
        QVERIFY(name);
        QTest::keyClicks(name, "Taglia bis");
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(w->DBGrid1->currentItem()->text(), QString("Taglia bis"));
        QTest::mouseClick(w->cmdNuova, Qt::LeftButton);
        QTest::mouseClick(w->chkNoDiff, Qt::LeftButton);
        QCOMPARE(w->DBGrid1->rowCount(), 4);
        if (how == "annulla")
            QTest::mouseClick(w->cmdAnnulla, Qt::LeftButton);
        else if (how == "esc")
            QTest::keyClick(w.get(), Qt::Key_Escape);
        // For "unload" the window is still open at this point, so the hidden window, empty Tag and
        // finished session are checked only for Annulla and Esc.
        if (how != "unload") {
            QVERIFY(!w->isVisible());
            QCOMPARE(w->Tag, QString());
            QVERIFY(w->session()->isFinished());
        }
        // Destroying the window is itself the "unload" way out, and it must roll back like the
        // other two.
        w.reset();
        QVERIFY(!x->db().inTransaction());
        QCOMPARE(x->dump(), before);
    }

    // A set an older catalogue stored without a name opens and answers as any other.
    void aSetStoredWithoutANameStillOpens()
    {
        // Inserted directly with a NULL name. The list shows an empty name, OK answers its ID
        // without any message, and value still gives "<NULL>", so OK wrote no name.
        x->db().exec("INSERT INTO opzioni (nome, opzione1) VALUES (NULL, 'Vetro')");
        const QString id = QString::number(x->db().lastInsertRowId());
        whenShown([&](frmOpzioni* w) {
            QCOMPARE(w->lblID->text(), id);
            QCOMPARE(w->DBGrid1->currentItem()->text(), QString());
            QCOMPARE(w->txtOpzione[0]->text(), QString("Vetro"));
            QTest::mouseClick(w->cmdOK, Qt::LeftButton);
        });
        QCOMPARE(frmOpzioni::editVariantSets(id), std::optional<QString>(id));
        QVERIFY(x->f.ui.texts().isEmpty());
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=" + id), QString("<NULL>"));
    }

    // Emptying the second price and pressing OK keeps the window open with one message. Making row
    // 0 current afterwards is refused too: the current row stays 1 and exactly one new message is
    // recorded.
    void badPriceKeepsTheWindowOpen()
    {
        auto w = window();
        w->txtID->setText(QString::number(taglia));
        w->show();
        w->txtOpzionePrezzo[1]->selectAll();
        QTest::keyClick(w->txtOpzionePrezzo[1], Qt::Key_Backspace);
        QCOMPARE(w->txtOpzionePrezzo[1]->text(), QString());
        QTest::mouseClick(w->cmdOK, Qt::LeftButton);
        QVERIFY(w->isVisible());
        QCOMPARE(x->f.ui.texts(),
                 QStringList{"Il prezzo di alcune varianti non è in un formato valido"});
        // Leaving the set for another one is refused too.
        x->f.ui.clear();
        w->DBGrid1->setCurrentCell(0, 0);
        QCOMPARE(w->DBGrid1->currentRow(), 1);
        QCOMPARE(x->f.ui.texts().size(), 1);
    }

    // ui.yes() primes the recorder so the removal's question is answered yes. Removing the new,
    // unused set drops its row and moves to row 0. Taglia, used by A1, is refused with a message
    // and stays.
    void removeAsksAndTheListFollows()
    {
        x->f.ui.yes();
        auto w = window();
        w->show();
        QTest::mouseClick(w->cmdNuova, Qt::LeftButton);
        QCOMPARE(w->DBGrid1->rowCount(), 3);
        QTest::mouseClick(w->cmdElimina, Qt::LeftButton);
        QCOMPARE(w->DBGrid1->rowCount(), 2);
        QCOMPARE(w->DBGrid1->currentRow(), 0);
        // The set in use stays.
        w->DBGrid1->setCurrentCell(1, 0);
        QTest::mouseClick(w->cmdElimina, Qt::LeftButton);
        QCOMPARE(w->DBGrid1->rowCount(), 2);
        QCOMPARE(x->f.ui.last().text,
                 QString("Questa variante è utilizzata in uno o più articoli, e non è possibile "
                         "eliminarla"));
    }

    // cmdView enters pointing mode. Hovering the second entry box shows its texts in the other
    // languages: "Medium" from language 2 and nothing for the third, which init never filled.
    // Timer1 starts, hovering Taglia's row switches to the set's name "Size", and a click ends
    // pointing mode.
    void popupsOfTheOtherLanguages()
    {
        auto w = window();
        w->txtID->setText(QString::number(taglia));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::mouseClick(w->cmdView, Qt::LeftButton);
        QVERIFY(w->isPointing());

        // Over the second entry box.
        const QPoint entry = w->txtOpzione[1]->mapTo(w.get(), QPoint(5, 5));
        // The move is sent to the window itself, not to the entry box, at a point mapped into the
        // window's coordinates.
        QMouseEvent move(QEvent::MouseMove, entry, w->mapToGlobal(entry), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &move);
        QVERIFY(w->picTraduci->isVisible());
        QCOMPARE(w->lblTraduci->text(), QString("Inglese: Medium\nTedesco: "));
        QVERIFY(w->Timer1->isActive());
        screenshot(*w, "frmOpzioni-traduzione");

        // Over the list row of Taglia.
        const QRect row = w->DBGrid1->visualItemRect(w->DBGrid1->item(1, 0));
        const QPoint over = w->DBGrid1->viewport()->mapTo(w.get(), row.center());
        QMouseEvent move2(QEvent::MouseMove, over, w->mapToGlobal(over), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &move2);
        QCOMPARE(w->lblTraduci->text(), QString("Inglese: Size\nTedesco: "));

        // Allows Timer1 up to 2000 ms to hide the pop-up, after which the timer must have stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!w->picTraduci->isVisible(), 2000);
        QVERIFY(!w->Timer1->isActive());
        QMouseEvent click(QEvent::MouseButtonPress, over, w->mapToGlobal(over), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.get(), &click);
        QVERIFY(!w->isPointing());
    }
};

QTEST_MAIN(FrmOpzioniTest)
#include "frmopzioni_test.moc"
