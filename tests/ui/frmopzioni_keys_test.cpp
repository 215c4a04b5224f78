// "Varianti articolo" opened by keys from the demo shop's article PU-SPA-01 (its first slot holds
// "Confezione"): the name editor of the list and the keys that end it, the names a set may take,
// read back from the catalogue after OK.
#include <QtTest>

#include "store/CatalogState.h"
#include "support/FirstStart.h"
#include "support/ModalKeys.h"
#include "ui/frmMain.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

#include <functional>

using orv::store::catalogState;

namespace {

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return {};
    // The editor of a name in the list has no name of its own.
    if (focus->objectName().isEmpty() && focus->parentWidget() && focus->parentWidget()->parentWidget())
        return focus->parentWidget()->parentWidget()->objectName() + "/editor";
    return focus->objectName();
}

// Keys as written in the tables: a button's caption presses that button by the keyboard, "=text"
// types the text where the focus is, any other word is a key.
void pressKeys(QWidget* dialog, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (k.startsWith('=')) {
            for (QChar c : k.mid(1))  // each key where the focus is by then, as a keyboard sends it
                QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        } else if (k == "Nuova" || k == "Duplica") {
            auto* button = dialog->findChild<QPushButton*>(k == "Nuova" ? "cmdNuova" : "cmdDuplica");
            button->setFocus(Qt::TabFocusReason);
            ModalKeys::press(Qt::Key_Space);
        } else {
            static const QMap<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> named{
                {"Tab", {Qt::Key_Tab, {}}},          {"Shift+Tab", {Qt::Key_Backtab, Qt::ShiftModifier}},
                {"Return", {Qt::Key_Return, {}}},    {"Escape", {Qt::Key_Escape, {}}},
                {"F2", {Qt::Key_F2, {}}},            {"Down", {Qt::Key_Down, {}}},
                {"Up", {Qt::Key_Up, {}}}};
            QVERIFY2(named.contains(k), qPrintable(k));
            ModalKeys::press(named[k].first, named[k].second);
        }
        QCoreApplication::processEvents();
    }
}

struct DemoArticle {
    FirstStart app;
    QString id;

    DemoArticle()
    {
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(1);
        id = app.stored("SELECT ID FROM articoli WHERE codice='PU-SPA-01'").toString();
        app.clickDepartment(app.stored("SELECT catID FROM articoli WHERE ID=" + id).toString());
        QAbstractItemModel* articles = w.gridArticoli->model();
        for (int row = 0; row < articles->rowCount(); ++row)
            if (articles->index(row, 0).data().toString() == "PU-SPA-01")
                QTest::mouseClick(w.gridArticoli->viewport(), Qt::LeftButton, {},
                                  w.gridArticoli->visualRect(articles->index(row, 0)).center());
    }
    int set() const { return app.stored("SELECT opzione1 FROM articoli WHERE ID=" + id).toInt(); }
    QString names() const
    {
        return app.stored("SELECT group_concat(ID || ':' || IFNULL(nome, '<NULL>'), ', ') FROM "
                          "(SELECT ID, nome FROM opzioni ORDER BY ID)")
            .toString();
    }
    // "Varianti 1" pressed by keys; `keys` runs in the dialog.
    ModalKeys openSets(const std::function<void(QWidget*)>& keys)
    {
        frmMain& w = *app.window;
        return ModalKeys(
            [&w] {
                QVERIFY2(w.cmdButton[30]->isEnabled() && w.cmdButton[30]->isVisible(), "no button");
                w.cmdButton[30]->setFocus(Qt::TabFocusReason);
                ModalKeys::press(Qt::Key_Space);
            },
            keys);
    }
};

} // namespace

class FrmOpzioniKeysTest : public QObject {
    Q_OBJECT
private slots:
    // The keys that end the edit of a name end it on the set it began on: Tab goes on to that
    // set's entries, Shift+Tab back out of the list, Return stays in the list, Escape drops
    // what was typed. The article gets the set left current, and no other set is renamed.
    void theNameEditorKeepsItsSet_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("focus");    // after the keys
        QTest::addColumn<int>("set");          // the article's set after OK
        QTest::addColumn<QString>("renamed");  // "ID:name" of the one set renamed, or ""
        QTest::addColumn<QString>("entry");    // the first entry of the article's set

        QTest::newRow("Nuova, name, Tab") << QStringList{"Nuova", "=Misure", "Tab", "=Piccola"}
                                          << "txtOpzione(0)" << 11 << "11:Misure" << "Piccola";
        QTest::newRow("F2, rename, Tab") << QStringList{"F2", "=Confezioni", "Tab", "=Piccola"}
                                         << "txtOpzione(0)" << 5 << "5:Confezioni" << "Piccola";
        QTest::newRow("typed on the list, Tab") << QStringList{"=Pacco", "Tab", "=Piccola"}
                                                << "txtOpzione(0)" << 5 << "5:Pacco" << "Piccola";
        QTest::newRow("Down, F2, rename, Tab") << QStringList{"Down", "F2", "=Tazzine", "Tab", "=Piccola"}
                                               << "txtOpzione(0)" << 6 << "6:Tazzine" << "Piccola";
        QTest::newRow("F2, rename, Shift+Tab") << QStringList{"F2", "=Confezioni", "Shift+Tab", "=Piccola"}
                                               << "cmdView" << 5 << "5:Confezioni" << "1 pezzo";
        QTest::newRow("Nuova, name, Shift+Tab") << QStringList{"Nuova", "=Misure", "Shift+Tab"}
                                                << "cmdView" << 11 << "11:Misure" << "";
        QTest::newRow("F2, rename, Return") << QStringList{"F2", "=Confezioni", "Return"}
                                            << "DBGrid1" << 5 << "5:Confezioni" << "1 pezzo";
        QTest::newRow("F2, rename, Escape") << QStringList{"F2", "=Confezioni", "Escape"}
                                            << "DBGrid1" << 5 << "" << "1 pezzo";
        QTest::newRow("Duplica, rename, Tab") << QStringList{"Duplica", "=Confezione regalo", "Tab", "=Scatola"}
                                              << "txtOpzione(0)" << 11 << "11:Confezione regalo" << "Scatola";
    }

    void theNameEditorKeepsItsSet()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, focus);
        QFETCH(int, set);
        QFETCH(QString, renamed);
        QFETCH(QString, entry);
        DemoArticle demo;
        QCOMPARE(demo.set(), 5);
        QString names = demo.names();
        QVERIFY(names.startsWith("1:(nessuna), 2:Diametro, 3:Colore, 4:Misura, 5:Confezione, 6:Tazze, "
                                 "7:Fragranza"));
        QVERIFY(names.endsWith(", 10:Capacità"));
        if (!renamed.isEmpty()) {
            const QString id = renamed.section(':', 0, 0);
            const qsizetype at = names.indexOf(", " + id + ":");
            if (at < 0)
                names += ", " + renamed;
            else
                names.replace(at + 2, names.indexOf(',', at + 2) - at - 2, renamed);
        }

        const ModalKeys dialog = demo.openSets([&](QWidget* d) {
            auto* list = d->findChild<QTableWidget*>("DBGrid1");
            QCOMPARE(QApplication::focusWidget(), list);
            pressKeys(d, keys);
            QCOMPARE(focusName(), focus);
            QVERIFY(d->isVisible());
            for (int row = 0; row < list->rowCount(); ++row)
                QVERIFY2(!list->indexWidget(list->model()->index(row, 0)), "a name left open");
            QTest::mouseClick(d->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        QCOMPARE(dialog.opened, "frmOpzioni");
        QVERIFY(!dialog.leftOpen);
        QVERIFY2(demo.app.messaggi.shown().isEmpty(), qPrintable(demo.app.messaggi.texts().join('\n')));
        QCOMPARE(demo.set(), set);
        QCOMPARE(demo.names(), names);
        QCOMPARE(demo.app.stored(QString("SELECT IFNULL(opzione1, '') FROM opzioni WHERE ID=%1").arg(set))
                     .toString(),
                 entry);
    }

    // A new set, or a copy, takes a name no other set has before OK gives it to the article:
    // each refusal says why and opens the name again, and what is typed there names the set.
    void aSetNeedsANameOfItsOwn()
    {
        DemoArticle demo;
        const QString before = demo.names();
        QStringList seen;
        const ModalKeys dialog = demo.openSets([&](QWidget* d) {
            auto* list = d->findChild<QTableWidget*>("DBGrid1");
            auto* ok = d->findChild<QPushButton*>("cmdOK");
            pressKeys(d, {"Nuova", "Tab"});
            QCOMPARE(focusName(), "txtOpzione(0)");
            QTest::mouseClick(ok, Qt::LeftButton);  // no name
            QTRY_COMPARE(focusName(), "DBGrid1/editor");
            QCOMPARE(list->currentRow(), 10);
            pressKeys(d, {"=confezione ", "Return"});
            ok->setFocus(Qt::TabFocusReason);
            ModalKeys::press(Qt::Key_Space);  // another set's name
            QTRY_COMPARE(focusName(), "DBGrid1/editor");
            // Leaving the set for another one asks the same.
            pressKeys(d, {"Escape", "Up"});
            QCOMPARE(list->currentRow(), 10);
            QTRY_COMPARE(focusName(), "DBGrid1/editor");
            QCOMPARE(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(10, 0)});
            seen = demo.app.messaggi.texts();
            d->grab().save(QDir::temp().filePath("frmOpzioni-nome.png"));
            pressKeys(d, {"=Spugne", "Return"});
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        QVERIFY(!dialog.leftOpen);
        QCOMPARE(seen, QStringList({"La variante non ha un nome: scriverlo nell'elenco delle varianti.",
                                    "Esiste già una variante di nome \"confezione\": scegliere un altro nome.",
                                    "Esiste già una variante di nome \"confezione\": scegliere un altro nome."}));
        QCOMPARE(demo.set(), 11);
        QCOMPARE(demo.names(), before + ", 11:Spugne");
    }
};

QTEST_MAIN(FrmOpzioniKeysTest)
#include "frmopzioni_keys_test.moc"
