// The help describes the program as it is: every interface name a page marks exists in the
// windows, every page "?", F1 and the ? menu open exists, every link between pages resolves and
// every page is reachable from the contents.
#include "support/FirstStart.h"

#include "editing/frmOpzioni.h"
#include "editing/frmSearch.h"
#include "images/frmImmagine.h"
#include "images/frmPulisciImmagini.h"
#include "import/frmImportaQX.h"
#include "import/frmImportaQXProg.h"
#include "import/frmQXChoose.h"
#include "platform/sys/SystemServices.h"
#include "ui/frmAbout.h"
#include "ui/frmEmail.h"
#include "ui/frmInfoPerl.h"
#include "ui/frmLingue.h"
#include "ui/frmReplica.h"
#include "ui/frmTags.h"
#include "ui/frmTemplate.h"
#include "ui/frmTestoRisposta.h"
#include "ui/frmVetrina.h"
#include "upload/frmBrowse.h"
#include "upload/frmFirewall.h"
#include "upload/frmFolderFTP.h"
#include "upload/frmImpostaFTP.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>

#include <map>
#include <memory>
#include <vector>

namespace {

// The kinds of interface names, as the pages mark them: <span class="kind">name</span>.
// A menu is named by its path, "File › Costruisci il catalogo".
const QStringList Kinds = {"menu", "scheda", "campo", "pulsante", "finestra"};
const QString MenuStep = QStringLiteral(" › ");

// A name as the help writes it: no access key, no "..." or ":" at its end.
QString plain(QString text)
{
    // An ampersand is removed only when a non-space follows it. So "&File" becomes "File", while
    // "A & B" keeps its ampersand.
    text.remove(QRegularExpression(QStringLiteral("&(?=\\S)")));
    // Collapsing runs of spaces and line breaks lets a name that wraps across lines in the HTML
    // match its one-line form in a window.
    text = text.simplified();
    // The tails are tried in this order, one pass each, so "Nome:" becomes "Nome". The size check
    // keeps a text that is only the tail, such as ":", instead of turning it into an empty name.
    for (const QString& tail : {QStringLiteral("..."), QStringLiteral("…"), QStringLiteral(":")})
        if (text.endsWith(tail) && text.size() > tail.size())
            text = text.chopped(tail.size()).trimmed();
    return text;
}

// Entities and tags become plain text here, so &quot; in a page compares equal to a real quote in
// a label.
QString fromHtml(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}

using Names = std::map<QString, QSet<QString>>;  // kind -> names

// Goes depth first; every item under a submenu is recorded with the submenu's full path before it.
// Separators are skipped because they carry no text.
void addMenu(Names& names, const QMenu* menu, const QString& path)
{
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString item = path + MenuStep + plain(a->text());
        names["menu"] << item;
        if (a->menu())
            addMenu(names, a->menu(), item);
    }
}

// What a window shows: tabs, field labels, check boxes, frames, buttons (with their tooltips,
// since some show only a sign), its title without the program's name.
void addWindow(Names& names, const QWidget* window)
{
    // Only the part after the first " - " is kept: "X - Opzioni" yields "Opzioni". A title without
    // the dash is kept whole.
    const QString title = window->windowTitle();
    const int dash = title.indexOf(QStringLiteral(" - "));
    names["finestra"] << plain(dash < 0 ? title : title.mid(dash + 3));
    for (const QTabBar* bar : window->findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            names["scheda"] << plain(bar->tabText(i));
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        // Each line of a label is recorded on its own, so a page may name any one line of a
        // multi-line label.
        const QString text = Qt::mightBeRichText(label->text()) ? fromHtml(label->text()) : label->text();
        for (const QString& line : text.split(u'\n'))
            names["campo"] << plain(line);
    }
    for (const QGroupBox* box : window->findChildren<QGroupBox*>())
        names["campo"] << plain(box->title());
    for (const QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons are filed as fields, matching how the pages mark them.
        // Every other button is filed as a button.
        const bool choice = qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b);
        names[choice ? "campo" : "pulsante"] << plain(b->text());
        if (!choice && !b->toolTip().isEmpty())
            names["pulsante"] << plain(b->toolTip());
    }
}

using Factory = std::function<std::unique_ptr<QWidget>(QWidget*)>;

// Wraps a dialog whose constructor takes only the parent.
template <typename T>
Factory make()
{
    return [](QWidget* parent) { return std::unique_ptr<QWidget>(new T(parent)); };
}

// Reads the catalogue folder from catalogState when the factory is called, not when it is built.
template <typename T>
Factory makeForCatalogue()
{
    return [](QWidget* parent) {
        return std::unique_ptr<QWidget>(new T(orv::store::catalogState().CartellaCatalogo, parent));
    };
}

// Every dialog the help describes, as the program makes it.
std::vector<Factory> dialogs(QPlainTextEdit* emailText)
{
    // frmImportaQX appears twice, with false and true, so the texts of both variants are
    // collected. The email dialog is given the main window's email text field.
    return {make<frmTemplate>(), make<frmLingue>(), make<frmReplica>(), make<frmVetrina>(),
            make<frmBrowse>(), makeForCatalogue<frmFirewall>(), makeForCatalogue<frmImpostaFTP>(),
            makeForCatalogue<frmFolderFTP>(), make<frmImmagine>(), make<frmPulisciImmagini>(),
            make<orv::editing::frmOpzioni>(),
            [](QWidget* p) { return std::unique_ptr<QWidget>(new orv::editing::frmSearch({}, p)); },
            make<frmInfoPerl>(),
            [emailText](QWidget* p) { return std::unique_ptr<QWidget>(new frmEmail(emailText, p)); },
            make<frmTestoRisposta>(), make<frmTags>(), make<frmAbout>(), make<frmQXChoose>(),
            [](QWidget* p) { return std::unique_ptr<QWidget>(new frmImportaQX(false, {}, p)); },
            [](QWidget* p) { return std::unique_ptr<QWidget>(new frmImportaQX(true, {}, p)); },
            [](QWidget* p) { return std::unique_ptr<QWidget>(new frmImportaQXProg(true, p)); }};
}

// Each top-level menu title is recorded alone and then used as the root path for its items. After
// that, the main window and every dialog in the list contribute their names.
Names programNames(FirstStart& app)
{
    Names names;
    for (const QAction* a : app.window->menuBar()->actions()) {
        names["menu"] << plain(a->text());
        if (a->menu())
            addMenu(names, a->menu(), plain(a->text()));
    }
    addWindow(names, app.window);
    for (const Factory& make : dialogs(app.window->txtTestoEmail))
        addWindow(names, make(app.window).get());
    return names;
}

QString helpFolder() { return QStringLiteral(ORV_SOURCE_DATA_DIR) + QStringLiteral("/help"); }

QStringList helpPages()
{
    // index.htm is always first in the list, and contentsListEveryPage skips it with mid(1). Only
    // .htm files directly inside pagine are added, not those in subfolders.
    QStringList pages{helpFolder() + QStringLiteral("/index.htm")};
    for (const QString& name : QDir(helpFolder() + QStringLiteral("/pagine")).entryList({"*.htm"}, QDir::Files))
        pages << helpFolder() + QStringLiteral("/pagine/") + name;
    return pages;
}

QString readPage(const QString& path)
{
    QFile f(path);
    // An unreadable page stops the whole run here rather than failing a single check.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(f.readAll());
}

// The marked names of a page that the program lacks, as "kind: name".
QStringList unknownNames(const QString& html, const Names& names)
{
    // The lazy (.*?) stops at the first closing span. DotMatchesEverything lets a marked name wrap
    // across lines. Being static, the pattern is compiled once for every page.
    static const QRegularExpression marked(QStringLiteral("<span class=\"(\\w+)\">(.*?)</span>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QStringList unknown;
    for (auto it = marked.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QString kind = m.captured(1);
        // Spans whose class is not one of the five kinds are ignored.
        if (!Kinds.contains(kind))
            continue;
        // The marked text goes through the same fromHtml and plain steps as window texts, so both
        // sides are compared in one form.
        const QString name = plain(fromHtml(m.captured(2)));
        const auto found = names.find(kind);
        // A kind for which the program yielded no names at all also reports every name of that
        // kind as unknown.
        if (found == names.end() || !found->second.contains(name))
            unknown << kind + QStringLiteral(": ") + name;
    }
    return unknown;
}

// The local targets of a page's links that do not exist.
QStringList brokenLinks(const QString& page)
{
    // Only the path before any "#" is captured, so href="x.htm#a" is checked as "x.htm". The file
    // is checked, not the anchor.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]*)(#[^\"]*)?\""));
    QStringList broken;
    // Targets resolve from the page's own folder: index.htm links resolve from help, and page
    // links from help/pagine.
    const QDir here = QFileInfo(page).dir();
    for (auto it = href.globalMatch(readPage(page)); it.hasNext();) {
        const QString target = it.next().captured(1);
        // A pure "#anchor" link leaves an empty target, and a target with a colon (a scheme such
        // as http: or mailto:) is not a local file; both are skipped.
        if (target.isEmpty() || target.contains(u':'))
            continue;
        if (!QFileInfo::exists(here.filePath(target)))
            broken << target;
    }
    return broken;
}

}  // namespace

// One FirstStart and one name table are shared by every test. Both are built once in initTestCase,
// so the windows are scanned only once.
class HelpPagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FirstStart> app_;
    Names names_;

private slots:
    void initTestCase()
    {
        app_ = std::make_unique<FirstStart>();
        names_ = programNames(*app_);
        // Setting ORV_HELP_NAMES prints every collected name, sorted within each kind, which shows
        // the exact spelling a page must use.
        if (qEnvironmentVariableIsSet("ORV_HELP_NAMES"))
            for (const auto& [kind, set] : names_) {
                QStringList sorted = set.values();
                sorted.sort();
                qInfo().noquote() << kind << ":\n  " << sorted.join(QStringLiteral("\n  "));
            }
    }
    void cleanupTestCase() { app_.reset(); }

    void pagesNameWhatTheProgramHas()
    {
        QStringList wrong;
        int marked = 0;
        for (const QString& page : helpPages()) {
            const QString html = readPage(page);
            // Every span opening is counted, whatever its class. The final check then fails if the
            // pages mark no names, so an empty list of wrong names cannot pass by matching
            // nothing.
            marked += int(html.count(QStringLiteral("<span class=\"")));
            for (const QString& name : unknownNames(html, names_))
                wrong << QFileInfo(page).fileName() + QStringLiteral(" - ") + name;
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        QVERIFY(marked > 0);
    }

    // The check itself: a name the windows lack is caught whatever its kind, and a menu item is
    // found only under its own menu.
    void namesTheProgramLacksAreCaught_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("unknown");
        QTest::newRow("no such menu") << R"(<span class="menu">Sito › Costruisci il catalogo</span>)"
                                      << QStringList{"menu: Sito › Costruisci il catalogo"};
        // "Costruisci il catalogo" exists under File, so this row shows that a menu name is
        // matched by its whole path, not by its last step.
        QTest::newRow("item of another menu")
            << R"(<span class="menu">Modifica › Costruisci il catalogo</span>)"
            << QStringList{"menu: Modifica › Costruisci il catalogo"};
        QTest::newRow("item named otherwise") << R"(<span class="menu">File › Tag personali</span>)"
                                              << QStringList{"menu: File › Tag personali"};
        QTest::newRow("tab") << R"(<span class="scheda">Negozio</span>)" << QStringList{"scheda: Negozio"};
        QTest::newRow("field") << R"(<span class="campo">Fuori catalogo</span>)"
                               << QStringList{"campo: Fuori catalogo"};
        QTest::newRow("button") << R"(<span class="pulsante">Costruisci il sito</span>)"
                                << QStringList{"pulsante: Costruisci il sito"};
        QTest::newRow("window") << R"(<span class="finestra">Importazione dal gestionale</span>)"
                                << QStringList{"finestra: Importazione dal gestionale"};
        // These pass only because plain drops the "..." and fromHtml turns &quot; into quotes.
        QTest::newRow("names that exist")
            << R"(<span class="menu">File › Tag personalizzati...</span> <span class="scheda">Sito</span>
                  <span class="campo">Escludi articolo</span> <span class="pulsante">Aggiorna il sito</span>
                  <span class="campo">Contrassegna i dati importati con &quot; * &quot; (asterisco)</span>
                  <span class="finestra">Importazione da Ordalis</span> <span class="menu">? › Sommario</span>)"
            << QStringList{};
    }
    void namesTheProgramLacksAreCaught()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, unknown);
        // The unknown names come in page order, so the expected lists are written in that order.
        QCOMPARE(unknownNames(html, names_), unknown);
    }

    // F1 on every tab, the ? menu, and "?" and F1 of every dialog open pages that are there.
    void openedPagesExist()
    {
        QList<QUrl> opened;
        // The opener is replaced by a recorder that reports success, so no viewer starts and each
        // requested URL is kept.
        orv::sys::setDocumentOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        frmMain* w = app_->window;
        for (int tab = 0; tab < w->tabGestione->count(); ++tab) {
            w->tabGestione->setCurrentIndex(tab);
            QTest::keyClick(w->tabGestione, Qt::Key_F1);
        }
        w->menuItem("mnuHelpSommario")->trigger();
        w->menuItem("mnuFaq")->trigger();
        const qsizetype fromMain = opened.size();
        int withHelp = 0;
        for (const Factory& make : dialogs(w->txtTestoEmail)) {
            const std::unique_ptr<QWidget> d = make(w);
            // Only dialogs with a cmdHelp button are counted, and each must open two pages: one
            // from the button and one from F1 sent to the dialog.
            if (auto* help = d->findChild<QPushButton*>("cmdHelp")) {
                ++withHelp;
                help->click();
                QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
                QApplication::sendEvent(d.get(), &f1);
            }
        }
        // An empty opener is set again, so the recorder, which refers to the local list, is not
        // used after this method returns.
        orv::sys::setDocumentOpener({});
        // The F1 presses on the tabs and the two menu items together must open exactly six pages.
        QCOMPARE(fromMain, 6);
        QCOMPARE(opened.size(), fromMain + 2 * withHelp);
        QStringList missing;
        for (const QUrl& url : opened)
            if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
                missing << url.toString();
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
        // No message box may have been shown by any of these help actions.
        QVERIFY(app_->messaggi.shown().isEmpty());
    }

    void linksResolve()
    {
        QStringList broken;
        for (const QString& page : helpPages())
            for (const QString& target : brokenLinks(page))
                broken << QFileInfo(page).fileName() + QStringLiteral(" -> ") + target;
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u'\n')));
    }

    // Prices are typed without VAT: the fields say so where the person types them.
    void priceFieldsSayWithoutVat_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("price") << "txtArticoli(4)";
        QTest::newRow("offer price") << "txtArticoli(6)";
    }
    void priceFieldsSayWithoutVat()
    {
        QFETCH(QString, field);
        const QLineEdit* line = app_->line(field);
        QVERIFY(line);
        QVERIFY2(line->toolTip().contains(QStringLiteral("senza IVA")), qPrintable(line->toolTip()));
    }

    // Every page can be found from the contents.
    void contentsListEveryPage()
    {
        const QString index = readPage(helpFolder() + QStringLiteral("/index.htm"));
        QStringList unlisted;
        for (const QString& page : helpPages().mid(1)) {
            // The closing quote is part of the search text, so a link carrying an anchor, such as
            // pagine/x.htm#a, does not count as listing the page.
            const QString link = QStringLiteral("href=\"pagine/") + QFileInfo(page).fileName() + u'"';
            if (!index.contains(link))
                unlisted << QFileInfo(page).fileName();
        }
        QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(u'\n')));
    }
};

QTEST_MAIN(HelpPagesTest)
#include "help_pages_test.moc"
