// What a screen reader finds in the catalogue window and in every dialog: each control a person
// types into, chooses from or presses has a name, and the key fields the names of their labels.
#include <QtTest>

#include "support/AllDialogs.h"
#include "support/FirstStart.h"

#include <QAccessible>
#include <QApplication>
#include <QTabBar>

namespace {

// What a label says: without its colon and its key mark.
QString said(QString label)
{
    label.remove(u'&');
    while (label.endsWith(u':'))
        label.chop(1);
    return label.trimmed();
}

// A list to choose from is said by its value on this desktop; what it is comes from the label
// that stands for it (the "labelled by" relation a screen reader reads).
QString labelOf(QAccessibleInterface* iface)
{
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        if (other && !other->text(QAccessible::Name).isEmpty())
            return said(other->text(QAccessible::Name));
    return {};
}

bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::SpinBox:
    case QAccessible::PageTabList:
        return true;
    default:
        return false;
    }
}

// The controls shown under iface that have no name, by their objectName.
void unnamed(QAccessibleInterface* iface, QStringList& found)
{
    if (!iface || iface->state().invisible)
        return;
    // A list to choose from is said by what it is, not by the value it shows.
    const auto* combo = iface->role() == QAccessible::ComboBox ? qobject_cast<QWidget*>(iface->object()) : nullptr;
    if (needsName(iface->role())
        && (iface->text(QAccessible::Name).trimmed().isEmpty()
            || (combo && (combo->accessibleName().isEmpty() || labelOf(iface).isEmpty())))) {
        const QObject* o = iface->object();
        found << QStringLiteral("%1 (%2)").arg(o ? o->objectName() : QStringLiteral("?")).arg(int(iface->role()));
    }
    // The cells of a grid carry their data; the grid itself is what needs a name.
    if (iface->role() == QAccessible::Table || iface->role() == QAccessible::Tree
        || iface->role() == QAccessible::List)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        unnamed(iface->child(i), found);
}

QStringList unnamedIn(QWidget* window)
{
    QStringList found;
    unnamed(QAccessible::queryAccessibleInterface(window), found);
    return found;
}

QString nameOf(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    if (!iface)
        return {};
    if (iface->role() == QAccessible::ComboBox) {
        // Said by its label, and named so where the desktop reads the name.
        const QString label = labelOf(iface);
        return label == w->accessibleName() ? label : label + " / " + w->accessibleName();
    }
    return iface->text(QAccessible::Name);
}

} // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlOfTheWindowHasAName()
    {
        FirstStart app;
        frmMain& w = *app.window;
        for (const bool department : {false, true}) {
            if (department)
                app.clickDepartmentWithArticles();
            for (int tab = 0; tab < 4; ++tab) {
                w.tabGestione->setCurrentIndex(tab);
                QApplication::processEvents();
                const QStringList found = unnamedIn(&w);
                QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("tab %1: ").arg(tab) + found.join(", ")));
            }
        }
    }

    void everyControlOfEveryDialogHasAName_data() { addDialogRows(); }
    void everyControlOfEveryDialogHasAName()
    {
        QFETCH(int, index);
        FirstStart app;
        std::unique_ptr<QDialog> dialog = makeDialog(index, *app.window);
        // As it shows: a dialog with nothing to work on closes itself at once.
        dialog->show();
        QCoreApplication::sendPostedEvents();
        const QStringList found = unnamedIn(dialog.get());
        QVERIFY2(found.isEmpty(), qPrintable(found.join(", ")));
        dialog->hide();
    }

    // The fields a person looks for first are said by their labels, the buttons by what they do.
    void theKeyFieldsAreSaidByTheirLabels_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("name");
        QTest::newRow("codice") << 1 << "txtArticoli(0)" << "Codice";
        QTest::newRow("titolo") << 1 << "txtArticoli(1)" << "Titolo";
        QTest::newRow("sottotitolo") << 1 << "txtArticoli(2)" << "Sottotitolo";
        QTest::newRow("descrizione") << 1 << "txtArticoli(3)" << "Descrizione";
        QTest::newRow("prezzo") << 1 << "txtArticoli(4)" << "Prezzo";
        QTest::newRow("prezzo in offerta") << 1 << "txtArticoli(6)" << "Prezzo in offerta";
        QTest::newRow("giacenza") << 1 << "txtArticoli(8)" << "Giacenza";
        QTest::newRow("peso") << 1 << "txtArticoli(9)" << "Peso";
        QTest::newRow("articolo su") << 1 << "cmdButton(0)" << "Sposta su";
        QTest::newRow("articolo giù") << 1 << "cmdButton(1)" << "Sposta giù";
        QTest::newRow("reparto titolo") << 0 << "txtCategorie(14)" << "Titolo";
        QTest::newRow("reparto descrizione") << 0 << "txtCategorie(12)" << "Descrizione";
        QTest::newRow("reparto note") << 0 << "txtCategorie(10)" << "Note";
        QTest::newRow("max articoli") << 0 << "txtCategorie(11)" << "Max articoli / pagina";
        QTest::newRow("sconto reparto") << 0 << "txtCategorie(0)" << "Sconto reparto (%)";
        QTest::newRow("iva") << 0 << "cboIva" << "IVA (%)";
        QTest::newRow("modello") << 0 << "cboTemplate" << "Modello della pagina";
        QTest::newRow("reparto su") << 0 << "cmdButton(17)" << "Sposta su";
        QTest::newRow("reparto giù") << 0 << "cmdButton(16)" << "Sposta giù";
        QTest::newRow("espandi") << 0 << "cmdButton(7)" << "Espandi tutto";
        QTest::newRow("comprimi") << 0 << "cmdButton(8)" << "Comprimi tutto";
        QTest::newRow("albero") << 0 << "tvwCategorie" << "Reparti del catalogo";
        QTest::newRow("livelli") << 2 << "cboLivelli" << "Livelli aperti";
        QTest::newRow("email ordini") << 2 << "txtEmailOrdini" << "Indirizzo";
        QTest::newRow("valuta") << 2 << "txtValuta(0)" << "Valuta principale";
        QTest::newRow("indirizzo del sito") << 3 << "txtURL" << "Indirizzo del sito";
        QTest::newRow("host") << 3 << "txtHost" << "Nome Host o indirizzo IP";
        QTest::newRow("username") << 3 << "txtUsername" << "Username";
        QTest::newRow("password") << 3 << "txtPassword" << "Password";
    }
    void theKeyFieldsAreSaidByTheirLabels()
    {
        QFETCH(int, tab);
        QFETCH(QString, object);
        QFETCH(QString, name);
        FirstStart app;
        frmMain& w = *app.window;
        app.clickDepartmentWithArticles();
        w.tabGestione->setCurrentIndex(tab);
        auto* field = w.findChild<QWidget*>(object);
        QVERIFY(field);
        QVERIFY(field->isVisible());
        QCOMPARE(nameOf(field), name);
        // A short name is described further, where the field needs it.
        if (object == "cboIva" || object == "txtArticoli(4)" || object == "txtArticoli(6)")
            QVERIFY(!QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description).isEmpty());
    }

    void tabsAndVariantRowsAreNamed()
    {
        FirstStart app;
        QCOMPARE(app.window->tabGestione->tabText(2), QString("Sito"));
        orv::editing::frmOpzioni variants(app.window);
        for (int row : {0, 4, 9}) {
            QCOMPARE(nameOf(variants.txtOpzione[size_t(row)]), QStringLiteral("Descrizione %1").arg(row + 1));
            QCOMPARE(nameOf(variants.txtOpzionePrezzo[size_t(row)]),
                     QStringLiteral("Variazione prezzo %1").arg(row + 1));
        }
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
