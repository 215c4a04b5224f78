// Department menus and navigation texts: the fixed form and the fragments of bvxo_menu.ini, the
// walk of the tree with the visible set, the options, the path of ancestors and the list of
// sub-departments.
#include "BuildFixture.h"

#include "generator/Menus.h"

using namespace orv::generator;

namespace {

struct Menus {
    TestEnv env;
    orv::store::CatalogState state;
    ScriptedMessaggi ui;
    RecordingPort port;
    BuildContext ctx{state, ui, port};

    // Rows of ID, genitore, livello, pagina, titolo, immagine1, imgX1, imgY1.
    void departments(const QList<QVariantList>& rows)
    {
        const auto columns = Record::columnsOf(
            {"ID", "genitore", "livello", "pagina", "titolo", "immagine1", "imgX1", "imgY1"});
        std::vector<Record> records;
        for (QVariantList r : rows) {
            while (r.size() < 8)
                r << QVariant();
            records.emplace_back(columns, r);
        }
        ctx.departments.assign(std::move(records));
        ctx.menuCache.reset();
    }
    void tree()
    {
        departments({{"A", "###", 1, "cat001", "Abiti"},
                     {"B", "###", 1, "cat002", "Casa", "casa.gif", 40, 0},
                     {"C", "B", 2, "cat003", "Cucina"},
                     {"D", "C", 3, "cat004", "Pentole"}});
    }
    // Loads fragment lines as bvxo_menu.ini of the pool.
    void fragments(const QString& lines)
    {
        ctx.poolFolder = env.root() + "/pool";
        QDir().mkpath(ctx.poolFolder);
        QFile f(ctx.poolFolder + "/bvxo_menu.ini");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.toUtf8());
        f.close();
        CaricaClFile(ctx);
    }
};

}  // namespace

class MenusTest : public QObject {
    Q_OBJECT
private slots:
    void fixedEntries()
    {
        Menus m;
        m.tree();
        m.ctx.lang.suffix = "_l2";
        QCOMPARE(CatLink(m.ctx, "A", false),
                 QString("<B>\u2022 </B><a href=\"cat001_l2.htm\">Abiti</a><BR>\r\n"));
        QCOMPARE(CatLink(m.ctx, "A", true), QString("<B>\u2022 </B><B>Abiti</B><BR>\r\n"));
        // A button picture: line break lead-in, empty value for a size of 0.
        QCOMPARE(CatLink(m.ctx, "B", false),
                 QString("<BR><a href=\"cat002_l2.htm\"><img src=\"casa.gif\" width=\"40\" height=\"\" border=\"0\"></a><BR>\r\n"));
        QCOMPARE(CatLink(m.ctx, "C", false),
                 QString("&nbsp;&nbsp;&nbsp; <a href=\"cat003_l2.htm\">Cucina</a><BR>\r\n"));
        QCOMPARE(CatLink(m.ctx, "D", true), QString("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <B>Pentole</B><BR>\r\n"));
        QCOMPARE(CatMenu(m.ctx, "A", true), QString("<option selected value=\"cat001_l2.htm\">Abiti</option>\r\n"));
        QCOMPARE(CatMenu(m.ctx, "D", false),
                 QString("<option value=\"cat004_l2.htm\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; Pentole</option>\r\n"));
        QCOMPARE(CatLinkRep(m.ctx, "C"), QString("<a href=\"cat003_l2.htm\">Cucina</a>"));

        m.ctx.menu.titleWrapper = "<font color=\"#CC0000\">###</font>";
        m.ctx.menuCache.reset();
        QCOMPARE(CatLink(m.ctx, "A", false),
                 QString("<B>\u2022 </B><a href=\"cat001_l2.htm\"><font color=\"#CC0000\">Abiti</font></a><BR>\r\n"));
    }

    void unknownDepartmentIsARuntimeError()
    {
        Menus m;
        m.tree();
        QVERIFY_THROWS_EXCEPTION(BuildError, CatLink(m.ctx, "Z", false));
    }

    void walkWithTheVisibleSet()
    {
        Menus m;
        m.tree();
        QString menu, options;
        CatEsplora(m.ctx, "###", "C", "#A#B#C#", menu, options);
        QCOMPARE(menu, QString("<B>\u2022 </B><a href=\"cat001.htm\">Abiti</a><BR>\r\n"
                               "<BR><a href=\"cat002.htm\"><img src=\"casa.gif\" width=\"40\" height=\"\" border=\"0\"></a><BR>\r\n"
                               "&nbsp;&nbsp;&nbsp; <B>Cucina</B><BR>\r\n"));
        // Every department has its option, the page's own selected.
        QCOMPARE(options, QString("<option value=\"cat001.htm\">Abiti</option>\r\n"
                                  "<option value=\"cat002.htm\">Casa</option>\r\n"
                                  "<option selected value=\"cat003.htm\">&nbsp;&nbsp;&nbsp; Cucina</option>\r\n"
                                  "<option value=\"cat004.htm\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; Pentole</option>\r\n"));

        // The walk by rows gives the same.
        QString menu2, options2;
        departmentMenu(m.ctx, 2, {1, 1, 1, 0}, menu2, options2);
        QCOMPARE(menu2, menu);
        QCOMPARE(options2, options);

        // Below a node, and with what the caller passed kept in front.
        QString sub = "x", subOptions = "y";
        CatEsplora(m.ctx, "###", "###", "#", sub, subOptions);
        QCOMPARE(sub, QString("x"));
        QVERIFY(subOptions.startsWith("y<option value=\"cat001.htm\">"));
        QString under, underOptions;
        CatEsplora(m.ctx, "B", "D", "#C#D#", under, underOptions);
        QCOMPARE(under, QString("&nbsp;&nbsp;&nbsp; <a href=\"cat003.htm\">Cucina</a><BR>\r\n"
                                "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; <B>Pentole</B><BR>\r\n"));
        QCOMPARE(underOptions.count("<option"), 3);
    }

    void fragmentFile()
    {
        Menus m;
        m.tree();
        m.fragments("; comment\r\n[TITLES]\r\n\r\n<li>%title</li>\r\n\r\n[titles selected]\r\n"
                    "<li class=\"sel\">%title</li>\r\n[top  titles]\r\nnever\r\n[tab]\r\n&nbsp;\r\n"
                    "[end]\r\nignored\r\n");
        QVERIFY(m.ctx.menu.loaded);
        QCOMPARE(m.ctx.menu.text[MenuFragments::Titles], QString("<li>%title</li>"));
        QCOMPARE(m.ctx.menu.text[MenuFragments::Tab], QString("&nbsp;"));
        QCOMPARE(m.ctx.menu.text[MenuFragments::TopTitles], QString());
        // Top-level departments have no fragment of their own; level 3 gets the tab twice.
        QCOMPARE(CatLink(m.ctx, "A", false), QString());
        QCOMPARE(CatLink(m.ctx, "D", true), QString("&nbsp;&nbsp;<li class=\"sel\">Pentole</li>"));

        // A later file keeps what it lacks; a missing one uses the fixed form.
        m.fragments("[top titles]\n<b>%title</b> %link\n");
        QCOMPARE(m.ctx.menu.text[MenuFragments::Titles], QString("<li>%title</li>"));
        QCOMPARE(CatLink(m.ctx, "A", false), QString("<b>Abiti</b> cat001.htm"));
        QFile::remove(m.ctx.poolFolder + "/bvxo_menu.ini");
        CaricaClFile(m.ctx);
        QVERIFY(!m.ctx.menu.loaded);
        QVERIFY(CatLink(m.ctx, "A", false).startsWith("<B>\u2022 </B>"));
    }

    // A stored level is any number: none, infinite or beyond any tree is read as a level of 0 to
    // 65536, whole, for the fixed entries, the drop-down and the template's tab alike.
    void levelsOfAnyNumber_data()
    {
        QTest::addColumn<double>("livello");
        QTest::addColumn<int>("level");
        QTest::newRow("minus infinity") << -qInf() << 0;
        QTest::newRow("no number") << qQNaN() << 0;
        QTest::newRow("below the int") << -1e300 << 0;
        QTest::newRow("negative") << -5.0 << 0;
        QTest::newRow("a fraction") << 2.9 << 2;
        QTest::newRow("the largest") << 65536.0 << 65536;
        QTest::newRow("beyond the int") << 1e300 << 65536;
        QTest::newRow("infinity") << qInf() << 65536;
    }

    void levelsOfAnyNumber()
    {
        QFETCH(double, livello);
        QFETCH(int, level);
        Menus m;
        m.departments({{"X", "###", livello, "cat009", "Xilofoni"}});
        const QString lead = QString("&nbsp;").repeated(std::max(0, 2 * level - 1)) + ' ';
        QCOMPARE(CatMenu(m.ctx, "X", false),
                 "<option value=\"cat009.htm\">" + lead + "Xilofoni</option>\r\n");
        QCOMPARE(CatLink(m.ctx, "X", false), lead + "<a href=\"cat009.htm\">Xilofoni</a><BR>\r\n");
        m.fragments("[titles]\r\n<li>%title</li>\r\n[tab]\r\n-\r\n");
        QCOMPARE(CatLink(m.ctx, "X", false), QString("-").repeated(std::max(0, level - 1)) + "<li>Xilofoni</li>");
    }

    void fragmentPlaceholders()
    {
        Menus m;
        m.departments({{"A", "###", 1, "cat001", "Titolo %link", "a.gif", 0, 30}});
        m.fragments("[top images]\n<img src=\"%image\" width=\"%x\" height=\"%y\" alt=\"%title\"><a href=\"%link\">\n");
        QCOMPARE(CatLink(m.ctx, "A", false),
                 QString("<img src=\"a.gif\" width=\"\" height=\"30\" alt=\"Titolo cat001.htm\"><a href=\"cat001.htm\">"));
    }

    void childrenWrappers()
    {
        Menus m;
        m.tree();
        m.fragments("[top titles]\n<li>%title\n[top images]\n<li>%title\n[titles]\n<li>%title\n"
                    "[children]\n%rep<ul>%subrep</ul></li>\n[nochildren]\n%rep</li>\n");
        QString menu, options;
        CatEsplora(m.ctx, "###", "###", "#A#B#C#", menu, options);
        QCOMPARE(menu, QString("<li>Abiti</li><li>Casa<ul><li>Cucina</li></ul></li>"));
        // A department outside the set drops its visible sub-departments.
        menu.clear();
        CatEsplora(m.ctx, "###", "###", "#A#C#", menu, options);
        QCOMPARE(menu, QString("<li>Abiti</li>"));
        // With one wrapper empty the entries are joined as they are.
        m.fragments("[children]\n\n");
        menu.clear();
        CatEsplora(m.ctx, "###", "###", "#A#C#", menu, options);
        QCOMPARE(menu, QString("<li>Abiti<li>Cucina"));
    }

    void pathOfAncestors()
    {
        Menus m;
        m.tree();
        QCOMPARE(MakePercorsoTitolo(m.ctx, "A"), QString());
        QCOMPARE(MakePercorsoTitolo(m.ctx, "D"),
                 QString("<font size=\"1\"><a href=\"cat002.htm\">Casa</a>&nbsp;&gt;&nbsp;</font>"
                         "<font size=\"1\"><a href=\"cat003.htm\">Cucina</a>&nbsp;&gt;&nbsp;</font>"));
        m.departments({{"C", "B", 2, "cat003", "Cucina"}});
        QCOMPARE(MakePercorsoTitolo(m.ctx, "C"), QString());
        // Parents in a loop end the walk with an empty path.
        m.departments({{"X", "Y", 2, "x", "X"}, {"Y", "X", 2, "y", "Y"}});
        QCOMPARE(MakePercorsoTitolo(m.ctx, "X"), QString());
        QString menu, options;
        CatEsplora(m.ctx, "X", "X", "#X#Y#", menu, options);
        QVERIFY(!menu.isEmpty());
    }

    void subDepartments()
    {
        Menus m;
        m.departments({{"B", "###", 1, "cat002", "Casa"},
                       {"C", "B", 2, "cat003", "Cucina"},
                       {"", "B", 2, "cat004", "Senza codice"},
                       {"E", "B", 2, "cat005", "Bagno"},
                       {"F", "###", 1, "cat006", "Fiori"},
                       {"G", "F", 2, "cat007", "Rose"}});
        QCOMPARE(MakeSottoreparti(m.ctx, "C"), QString());
        // A child without an ID is passed over; the last item loses its separator together with
        // its closing tag.
        QCOMPARE(MakeSottoreparti(m.ctx, "B"),
                 QString("<BR><font size=\"1\">&gt;&gt;&nbsp;</font>"
                         "<font face=\"Arial\" size=\"1\"><a href=\"cat003.htm\">Cucina</a>&nbsp;|&nbsp;</font>"
                         "<font face=\"Arial\" size=\"1\"><a href=\"cat005.htm\">Bagno</a>"));
        QCOMPARE(MakeSottoreparti(m.ctx, "F"),
                 QString("<BR><font size=\"1\">&gt;&gt;&nbsp;</font>"
                         "<font face=\"Arial\" size=\"1\"><a href=\"cat007.htm\">Rose</a>"));
    }
};

QTEST_GUILESS_MAIN(MenusTest)
#include "menus_test.moc"
