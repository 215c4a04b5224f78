// The variant-set editor's session: positioning, the built-in set, add, duplicate, remove with a
// set in use, validation of prices and weights, OK and cancel in one transaction, the pop-up texts.
#include "VariantsFixture.h"

#include "editing/VariantSets.h"
#include "store/Languages.h"

#include <QtTest>

#include <memory>

using orv::editing::VariantEditSession;
using Removal = orv::editing::VariantEditSession::Removal;

// Tests VariantEditSession against a fixture catalogue with two departments, the sets Taglia and
// Colore, and two articles, one of which uses Taglia. Set 1 is the built-in set, so the sets added
// in init get IDs 2 and 3.
class VariantSetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VariantsFixture> x;
    qint32 taglia = 0;  // used by an article of the second department
    qint32 colore = 0;  // used by no article

    // Every call opens a new session over the shared catalogue state and the fixture's message
    // recorder. The comma is the decimal separator, which is why "1,5" is read as one and a half.
    // Tests that need saved data end a first session with confirm, inside its own scope.
    std::unique_ptr<VariantEditSession> session()
    {
        return std::make_unique<VariantEditSession>(VariantsFixture::state(), x->f.ui, u',');
    }

private slots:
    // addSet takes pairs of entry text and price text. Prices are typed with the comma and stored
    // with a full stop, so "1,5" is read back as "1.5". The final clear() keeps the fixture's own
    // messages out of each test's checks.
    void init()
    {
        x = std::make_unique<VariantsFixture>();
        x->addDepartment(QStringLiteral("cat001"), 100);
        x->addDepartment(QStringLiteral("cat002"), 105);
        taglia = x->addSet(QStringLiteral("Taglia"), {{"S", "0"}, {"M", "1,5"}, {"L", "-2"}});
        colore = x->addSet(QStringLiteral("Colore"), {{"Rosso", "0"}, {"Blu", "0,25"}});
        x->addArticle(QStringLiteral("cat001"), 100, {{"codice", "A1"}});
        x->addArticle(QStringLiteral("cat002"), 100, {{"codice", "B1"}, {"opzione3", taglia}});
        x->f.ui.clear();
    }
    void cleanup() { x.reset(); }

    // Confirms the fixture's writes are committed, with no transaction still open, before any
    // session begins.
    void fixtureSetsWereCommitted()
    {
        QCOMPARE(taglia, 2);
        QCOMPARE(colore, 3);
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=2"), QString("Taglia"));
        QCOMPARE(x->value("SELECT opzione2 FROM opzioni WHERE ID=2"), QString("M"));
        QCOMPARE(x->value("SELECT prezzo2 FROM opzioni WHERE ID=2"), QString("1.5"));
        QCOMPARE(x->value("SELECT prezzo3 FROM opzioni WHERE ID=2"), QString("-2"));
        QVERIFY(!x->db().inTransaction());
    }

    // A blank, an unknown ID or text that does not start with a number leaves set 1 current. "2 x"
    // is positioned by its leading number.
    void positionBy_data()
    {
        QTest::addColumn<QString>("txtID");
        QTest::addColumn<qint32>("current");
        QTest::newRow("empty slot") << " " << 1;
        QTest::newRow("a set") << "3" << 3;
        QTest::newRow("leading number") << "2 x" << 2;
        QTest::newRow("no such set") << "99" << 1;
        QTest::newRow("no number") << "abc" << 1;
    }
    void positionBy()
    {
        QFETCH(QString, txtID);
        QFETCH(qint32, current);
        auto s = session();
        // Three sets: the built-in one plus the two from init.
        QCOMPARE(s->setCount(), 3);
        QCOMPARE(s->currentId(), 1);  // the first set until positioned
        s->positionBy(txtID);
        QCOMPARE(s->currentId(), current);
        QCOMPARE(s->lblID(), QString::number(current));
        // idAt(currentRow()) must agree with currentId(), so the list row and the shown set move
        // together.
        QCOMPARE(s->idAt(s->currentRow()), current);
    }

    // The built-in set ignores every edit, so isModified stays false. duplicate is refused and
    // remove reports BuiltIn with its message. OK still ends the session, and the catalogue dump
    // is unchanged.
    void builtInSetIsNeitherEditedNorRemoved()
    {
        const QString before = x->dump();
        auto s = session();
        s->positionBy(" ");
        QCOMPARE(s->fields().nome, QString("(nessuna)"));
        QVERIFY(!s->isEditable());
        QVERIFY(!s->isNameEditable());
        s->setName("Altro");
        s->setEntryText(0, "x");
        s->setPriceText(0, "abc");
        s->setMarker(3);
        QVERIFY(!s->isModified());
        QVERIFY(!s->duplicate());
        QCOMPARE(s->remove(), Removal::BuiltIn);
        QCOMPARE(x->f.ui.texts(), QStringList{"Questa variante non può essere eliminata"});
        QVERIFY(s->confirm());
        QCOMPARE(s->answer(), QString("OK"));
        QCOMPARE(s->lblID(), QString("1"));
        QCOMPARE(x->dump(), before);
    }

    // An empty answer means no question is expected: the in-use check refuses the removal before
    // anything is asked.
    void remove_data()
    {
        QTest::addColumn<QString>("set");  // "taglia" (in use) or "colore"
        QTest::addColumn<QString>("answer");  // "" for no question
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("in use in another department")
            << "taglia" << "" << int(Removal::InUse)
            << QStringList{"Questa variante è utilizzata in uno o più articoli, e non è possibile "
                           "eliminarla"};
        QTest::newRow("unused, No") << "colore" << "no" << int(Removal::Kept)
                                    << QStringList{"Eliminare la variante selezionata ('Colore')?"};
        QTest::newRow("unused, Yes") << "colore" << "yes" << int(Removal::Removed)
                                     << QStringList{"Eliminare la variante selezionata ('Colore')?"};
    }
    void remove()
    {
        QFETCH(QString, set);
        QFETCH(QString, answer);
        QFETCH(int, result);
        QFETCH(QStringList, messages);
        const qint32 id = set == "taglia" ? taglia : colore;
        // The answer is queued before the session asks anything.
        if (answer == "yes")
            x->f.ui.yes();
        else if (answer == "no")
            x->f.ui.no();
        auto s = session();
        s->positionBy(QString::number(id));
        QCOMPARE(int(s->remove()), result);
        QCOMPARE(x->f.ui.texts(), messages);
        if (answer.size())
            QCOMPARE(x->f.ui.last().defaultButton, orv::sys::Messaggi::Button::No);
        const bool removed = result == int(Removal::Removed);
        // After a removal the session falls back to the first set, ID 1. The count drops from 3 to
        // 2.
        QCOMPARE(s->currentId(), removed ? 1 : id);  // the first set after a removal
        QCOMPARE(s->setCount(), removed ? 2 : 3);
        // confirm commits, so the COUNT query reads the committed table.
        QVERIFY(s->confirm());
        QCOMPARE(x->value("SELECT COUNT(*) FROM opzioni WHERE ID=?", {id}),
                 QString(removed ? "0" : "1"));
    }

    // A freshly added set has no name yet, so the question shows a blank between the quotes.
    void removeAsksWithTheNameShown()
    {
        x->f.ui.no();
        auto s = session();
        s->add();  // no name yet
        QCOMPARE(s->remove(), Removal::Kept);
        QCOMPARE(x->f.ui.last().text, QString("Eliminare la variante selezionata (' ')?"));
    }

    // First, Taglia gets language-2 texts and marker 2, saved by a session of its own. The second
    // session types "XS" without saving it and duplicates. The copy, ID 4, takes the stored values
    // ("S", 1,5, -2, marker 2). The typed text is saved on the source later, once the session
    // moves on.
    void duplicateCopiesEveryLanguage()
    {
        // Language 2 texts of Taglia, and a marker.
        orv::store::CambiaLingua(2);
        x->translateSet(taglia, "Size", {"Small", "Medium"});
        orv::store::CambiaLingua(1);
        {
            auto s = session();
            s->positionBy(QString::number(taglia));
            s->setMarker(2);
            QVERIFY(s->confirm());
        }
        auto s = session();
        s->positionBy(QString::number(taglia));
        s->setEntryText(0, "XS");  // typed, not saved: stays with the source
        QVERIFY(s->duplicate());
        const qint32 copy = s->currentId();
        QCOMPARE(copy, 4);
        QCOMPARE(s->fields().nome, QString("Taglia"));
        QCOMPARE(s->fields().testo[0], QString("S"));
        QCOMPARE(s->fields().prezzo[1], QString("1,5"));
        QCOMPARE(s->fields().prezzo[2], QString("-2"));
        QCOMPARE(s->fields().selezionato, 2);
        s->setName("Taglia bis");  // a copy needs a name of its own in the editing language
        QVERIFY(s->confirm());

        // The expected row for the copy: the language-2 texts carried over; languages with no
        // text, and entry 4, stored as ""; prices 1.5, -2 and 0; weight 0; marker 2.
        const QString columns =
            "nome, nome_l2, nome_l3, nome_l4, opzione1, opzione1_l2, opzione2_l2, opzione4, "
            "opzione4_l3, prezzo2, prezzo3, prezzo4, peso1, selezionato";
        const auto source = x->db().query("SELECT " + columns + " FROM opzioni WHERE ID=?", {taglia});
        const auto copied = x->db().query("SELECT " + columns + " FROM opzioni WHERE ID=?", {copy});
        QStringList expected{"Taglia bis", "Size", "", "", "S", "Small", "Medium", "", "", "1.5", "-2",
                             "0", "0", "2"};
        QStringList got;
        for (const QVariant& v : copied.rows.first())
            got << (v.isNull() ? "<NULL>" : v.toString());
        QCOMPARE(got, expected);  // missing texts became "", numbers 0
        QCOMPARE(source.rows.first().value(0).toString(), QString("Taglia"));
        // The unsaved "XS" was written to the source, and the source's nome_l3 stays NULL: empty
        // texts are written only into the copy.
        QCOMPARE(x->value("SELECT opzione1 FROM opzioni WHERE ID=?", {taglia}), QString("XS"));
        QCOMPARE(x->value("SELECT nome_l3 FROM opzioni WHERE ID=?", {taglia}), QString("<NULL>"));
    }

    // The new set gets ID 4 at list row 3, after the three existing rows. A 60-character name
    // appears in the list cut to 50 characters. A weight typed as "-0,5" is shown as "0,5", so
    // weights lose their sign, while the price "+2,75" is stored as 2.75. Moving to row 0 saves
    // the set.
    void addSaveAndConfirm()
    {
        auto s = session();
        QVERIFY(s->add());
        const qint32 id = s->currentId();
        QCOMPARE(id, 4);
        QCOMPARE(s->currentRow(), 3);
        QVERIFY(s->isEditable());
        QVERIFY(s->isNameEditable());
        QCOMPARE(s->fields().prezzo[14], QString("0"));  // the table's defaults
        s->setName(QString(60, u'n'));
        s->setEntryText(0, "Lana");
        s->setPriceText(0, "+2,75");
        s->setWeightText(0, "-0,5");
        QCOMPARE(s->fields().peso[0], QString("0,5"));
        QCOMPARE(s->nameAt(3), QString(50, u'n'));
        QVERIFY(s->selectRow(0));  // leaving saves
        QVERIFY(s->confirm());
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=4"), QString(50, u'n'));
        QCOMPARE(x->value("SELECT opzione1 FROM opzioni WHERE ID=4"), QString("Lana"));
        QCOMPARE(x->value("SELECT prezzo1 FROM opzioni WHERE ID=4"), QString("2.75"));
        QCOMPARE(x->value("SELECT peso1 FROM opzioni WHERE ID=4"), QString("0.5"));
        // The main window's set cursor knows the new set.
        QVERIFY(VariantsFixture::state().dataOpzioni->findFirst(QStringLiteral("ID"), id));
    }

    // With language 3 current, translateSet writes only the _l3 columns. The base Italian columns
    // keep Colore and Rosso.
    void editsInTheEditingLanguage()
    {
        orv::store::CambiaLingua(3);
        x->translateSet(colore, "Farbe", {"Rot"});
        QCOMPARE(x->value("SELECT nome_l3 FROM opzioni WHERE ID=?", {colore}), QString("Farbe"));
        QCOMPARE(x->value("SELECT opzione1_l3 FROM opzioni WHERE ID=?", {colore}), QString("Rot"));
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=?", {colore}), QString("Colore"));
        QCOMPARE(x->value("SELECT opzione1 FROM opzioni WHERE ID=?", {colore}), QString("Rosso"));
    }

    // The session ends without OK either through Annulla or by simply being destroyed, as when the
    // window is closed.
    void endingWithoutOkRollsBack_data()
    {
        QTest::addColumn<bool>("viaCancel");
        QTest::newRow("Annulla") << true;
        QTest::newRow("window closed") << false;
    }
    // Add, duplicate, remove and the noDiff toggle all happen inside one transaction. Ending
    // without OK rolls all of them back, and the dump matches the one taken before the session.
    // The queued Yes answers the removal question.
    void endingWithoutOkRollsBack()
    {
        QFETCH(bool, viaCancel);
        const QString before = x->dump();
        x->f.ui.yes();
        auto s = session();
        QVERIFY(s->add());
        s->setName("Nuova");
        s->setPriceText(0, "3");
        s->positionBy(QString::number(taglia));
        s->setEntryText(0, "XXL");
        QVERIFY(s->duplicate());
        s->setName("Taglia bis");
        s->positionBy(QString::number(colore));
        QCOMPARE(s->currentId(), colore);
        QCOMPARE(s->remove(), Removal::Removed);
        s->setNoDiff(!s->noDiff());
        QVERIFY(x->db().inTransaction());
        if (viaCancel) {
            s->cancel();
            QVERIFY(s->isFinished());
            QCOMPARE(s->answer(), QString());
            QVERIFY(!s->confirm());  // nothing more after a cancel
        }
        s.reset();
        QVERIFY(!x->db().inTransaction());
        QCOMPARE(x->dump(), before);
    }

    // Prices "" and "1,2,3" are not valid numbers, while "4,5" is. Moving to another row is
    // refused with the price message, and the session stays on Colore with its edits kept. In the
    // second part only the weight "kg" is wrong, and add is refused with the weight message. Once
    // it is corrected, moving away saves -1, 4.5 and 2.
    void leavingValidatesEveryBox()
    {
        auto s = session();
        s->positionBy(QString::number(colore));
        s->setPriceText(0, "");
        s->setPriceText(1, "1,2,3");
        s->setPriceText(2, "4,5");
        QVERIFY(!s->selectRow(0));
        QCOMPARE(x->f.ui.texts(),
                 QStringList(2, "Il prezzo di alcune varianti non è in un formato valido"));
        QCOMPARE(s->currentId(), colore);
        QVERIFY(s->isModified());

        x->f.ui.clear();
        s->setPriceText(0, "1");
        s->setPriceText(1, "-1");
        s->setWeightText(3, "kg");
        QVERIFY(!s->add());
        QCOMPARE(x->f.ui.texts(),
                 QStringList{"Il peso di alcune varianti non è in un formato valido"});
        s->setWeightText(3, "2");
        QVERIFY(s->selectRow(0));
        QCOMPARE(x->value("SELECT prezzo2 FROM opzioni WHERE ID=?", {colore}), QString("-1"));
        QCOMPARE(x->value("SELECT prezzo3 FROM opzioni WHERE ID=?", {colore}), QString("4.5"));
        QCOMPARE(x->value("SELECT peso4 FROM opzioni WHERE ID=?", {colore}), QString("2"));
    }

    // A set made or renamed here needs a name no other set has; every way of leaving it and OK
    // refuse it with the same message, the set stays current with what was typed. Names as an
    // older catalogue stored them (none, or one twice) still open and are kept.
    void namesAreNeededAndUnique_data()
    {
        QTest::addColumn<QString>("set");   // "new", "copy" (of Taglia), "colore", "nameless"
        QTest::addColumn<QString>("name");  // typed into the list; "-" for nothing typed
        QTest::addColumn<QString>("fault");
        const QString none = "La variante non ha un nome: scriverlo nell'elenco delle varianti.";
        const QString used = "Esiste già una variante di nome \"%1\": scegliere un altro nome.";
        QTest::newRow("new, no name") << "new" << "-" << none;
        QTest::newRow("new, blanks") << "new" << "   " << none;
        QTest::newRow("new, another's name") << "new" << " taglia " << used.arg("taglia");
        QTest::newRow("new, a name of its own") << "new" << "Misure" << "";
        QTest::newRow("copy keeps its source's name") << "copy" << "-" << used.arg("Taglia");
        QTest::newRow("copy renamed") << "copy" << "Taglia bambini" << "";
        QTest::newRow("renamed to another's name") << "colore" << "TAGLIA" << used.arg("TAGLIA");
        QTest::newRow("renamed to nothing") << "colore" << "" << none;
        QTest::newRow("stored without a name") << "nameless" << "-" << "";
        QTest::newRow("stored twice") << "twice" << "-" << "";
        QTest::newRow("stored twice, renamed") << "twice" << "colore " << used.arg("colore");
    }
    // Two sets are inserted straight with SQL, one named NULL and a second "Colore". nameFault
    // reports the fault without showing anything. Moving away, add and OK each refuse and show it
    // once, which makes three messages, and the typed entry survives. Names are compared ignoring
    // case and surrounding blanks: " taglia " clashes with Taglia and is reported trimmed. After
    // the rename to "Lana grossa" everything passes. Untouched stored names are kept as they were,
    // NULL or "Colore".
    void namesAreNeededAndUnique()
    {
        QFETCH(QString, set);
        QFETCH(QString, name);
        QFETCH(QString, fault);
        // What an older catalogue may hold: a set without a name, another "Colore".
        x->db().exec("INSERT INTO opzioni (nome, opzione1) VALUES (NULL, 'Vetro')");
        const qint32 nameless = qint32(x->db().lastInsertRowId());
        x->db().exec("INSERT INTO opzioni (nome, opzione1) VALUES ('Colore', 'Verde')");
        const qint32 twice = qint32(x->db().lastInsertRowId());
        auto s = session();
        if (set == "new") {
            QVERIFY(s->add());
        } else {
            const qint32 id = set == "copy"     ? taglia
                              : set == "colore" ? colore
                              : set == "twice"  ? twice
                                                : nameless;
            s->positionBy(QString::number(id));
            if (set == "copy")
                QVERIFY(s->duplicate());
        }
        if (name != "-")
            s->setName(name);
        s->setEntryText(0, "Lino");
        const qint32 current = s->currentId();
        QCOMPARE(s->nameFault(), fault);
        QVERIFY(x->f.ui.texts().isEmpty());
        if (!fault.isEmpty()) {
            QVERIFY(!s->selectRow(0));
            QVERIFY(!s->add());
            QVERIFY(!s->confirm());
            QCOMPARE(x->f.ui.texts(), QStringList(3, fault));
            QCOMPARE(s->currentId(), current);
            QCOMPARE(s->fields().testo[0], QString("Lino"));
            QVERIFY(!s->isFinished());
            s->setName("Lana grossa");
        }
        QVERIFY(s->selectRow(0));
        // Returns to the set under test before OK, so the following reads concern that ID.
        s->positionBy(QString::number(current));
        QVERIFY(s->confirm());
        QCOMPARE(x->value("SELECT opzione1 FROM opzioni WHERE ID=?", {current}), QString("Lino"));
        QString stored = "Lana grossa";
        if (fault.isEmpty())
            stored = name != "-" ? name : set == "nameless" ? "<NULL>" : "Colore";
        QCOMPARE(x->value("SELECT nome FROM opzioni WHERE ID=?", {current}), stored);
    }

    // OK with two bad prices shows one message, keeps the session open and leaves the transaction
    // running. After the prices are corrected, OK ends the session with the answer "OK".
    void okWithABadPriceStaysOpen()
    {
        auto s = session();
        s->positionBy(QString::number(taglia));
        s->setPriceText(0, "");
        s->setPriceText(5, "x");
        QVERIFY(!s->confirm());
        QCOMPARE(x->f.ui.texts(),
                 QStringList{"Il prezzo di alcune varianti non è in un formato valido"});
        QVERIFY(!s->isFinished());
        QVERIFY(x->db().inTransaction());
        s->setPriceText(0, "0");
        s->setPriceText(5, "0");
        QVERIFY(s->confirm());
        QCOMPARE(s->answer(), QString("OK"));
    }

    // The toggled flag is written to generale.nodiff on OK, as "1" for true and "0" for false.
    void noDiffKeptOnOk()
    {
        bool before = false;
        {
            auto s = session();
            before = s->noDiff();
            s->setNoDiff(!before);
            QVERIFY(s->confirm());
        }
        QCOMPARE(x->value("SELECT nodiff FROM generale"), QString(before ? "0" : "1"));
    }

    // acceptPriceText filters what is typed: a full stop becomes the separator and signs pass
    // through. A second separator, a letter or a blank are refused. The text is compared only when
    // it is accepted.
    void priceKeys_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full stop becomes the separator") << "1.5" << true << "1,5";
        QTest::newRow("signs") << "+-12" << true << "+-12";
        QTest::newRow("second separator") << "1,5." << false << "";
        QTest::newRow("letter") << "1a" << false << "";
        QTest::newRow("blank") << "1 2" << false << "";
        QTest::newRow("empty") << "" << true << "";
    }
    void priceKeys()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        QString text = typed;
        QCOMPARE(orv::editing::acceptPriceText(text, u','), accepted);
        if (accepted)
            QCOMPARE(text, shown);
    }

    // parseBoxNumber trims blanks and allows one leading sign and a missing integer part ("+,5" is
    // 0.5). It refuses empty text, a lone sign, a full stop and two signs. So "+-12" passes the
    // key filter but would not parse as a number.
    void boxNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "12" << true << 12.0;
        QTest::newRow("decimals") << " -1,25 " << true << -1.25;
        QTest::newRow("plus") << "+,5" << true << 0.5;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("sign only") << "-" << false << 0.0;
        QTest::newRow("full stop") << "1.5" << false << 0.0;
        QTest::newRow("two signs") << "+-1" << false << 0.0;
    }
    void boxNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        double got = 0;
        QCOMPARE(orv::editing::parseBoxNumber(text, u',', &got), number);
        if (number)
            QCOMPARE(got, value);
    }

    // The expected text lists the languages other than the editing one as "Name: text" lines. With
    // one language, or for a column that is not a text, it is empty.
    void translations_data()
    {
        QTest::addColumn<int>("languages");
        QTest::addColumn<int>("editing");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("text");
        QTest::newRow("name, 3 languages, editing 2")
            << 3 << 2 << "nome" << "Italiano: Colore\r\nTedesco: Farbe\r\n";
        QTest::newRow("entry, 3 languages, editing 2")
            << 3 << 2 << "opzione2" << "Italiano: Blu\r\nTedesco: Blau\r\n";
        QTest::newRow("entry 11 of 4 languages, editing 1")
            << 4 << 1 << "opzione11" << "Inglese: \r\nTedesco: Elf\r\nFrancese: Onze";
        QTest::newRow("one language") << 1 << 1 << "nome" << "";
        QTest::newRow("unknown column") << 3 << 1 << "prezzo1" << "";
    }
    void translations()
    {
        QFETCH(int, languages);
        QFETCH(int, editing);
        QFETCH(QString, stem);
        QFETCH(QString, text);
        // A fourth language is named and saved first, so texts for languages 3 and 4 can be
        // written. The language names are then cut back to the row's count, and NumLingue read
        // back must equal it.
        orv::store::CatalogState& st = VariantsFixture::state();
        st.NomiLingue[4] = "Francese";
        st.NumLingue = 4;
        orv::store::SalvaLingue();
        orv::store::LeggiLingue();
        orv::store::CambiaLingua(3);
        // Entries 1 and 2, eight blanks, then "Elf" at index 10, which is entry 11.
        QStringList german{"Rot", "Blau"};
        for (int i = 2; i < 10; ++i)
            german << "";
        german << "Elf";
        x->translateSet(colore, "Farbe", german);
        orv::store::CambiaLingua(4);
        x->translateSet(colore, "Couleur",
                        QStringList{"Rouge", "Bleu", "", "", "", "", "", "", "", "", "Onze"});
        st.NomiLingue[4] = languages >= 4 ? "Francese" : "";
        st.NomiLingue[3] = languages >= 3 ? "Tedesco" : "";
        st.NomiLingue[2] = languages >= 2 ? "Inglese" : "";
        orv::store::SalvaLingue();
        orv::store::LeggiLingue();
        QCOMPARE(int(st.NumLingue), languages);
        orv::store::CambiaLingua(editing);

        QCOMPARE(orv::editing::translationText(st, colore, stem), text);
        auto s = session();
        s->positionBy(QString::number(colore));
        // The session's own texts must match translationText. The entry index comes from the
        // digits after "opzione", minus one: "opzione11" gives 10.
        if (stem == "nome")
            QCOMPARE(s->translateName(colore), text);
        else if (stem.startsWith("opzione"))
            QCOMPARE(s->translateEntry(stem.mid(7).toInt() - 1), text);
    }

    // Text that is only typed is not in the pop-up text. Once moving to a row saves it inside the
    // session, translationText sees it even before OK: with language 1 current, the English line
    // reads "Red".
    void translationShowsTheStoredText()
    {
        orv::store::CambiaLingua(2);
        auto s = session();
        s->positionBy(QString::number(colore));
        s->setEntryText(0, "Red");  // typed only
        QCOMPARE(s->translateEntry(0), QString("Italiano: Rosso\r\nTedesco: \r\n"));
        QVERIFY(s->selectRow(0));  // saved inside the session
        orv::store::CambiaLingua(1);
        QCOMPARE(orv::editing::translationText(VariantsFixture::state(), colore, "opzione1"),
                 QString("Inglese: Red\r\nTedesco: \r\n"));
    }
};

QTEST_GUILESS_MAIN(VariantSetsTest)
#include "variantsets_test.moc"
