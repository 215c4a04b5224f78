/*
 * Builds the main window's menu bar, a strip of three buttons and the numbered command buttons,
 * and keeps their enabling in step with the editing. Each menu item is registered by object name
 * in items_. Items with a command code are also recorded in itemCodes_ and, when triggered, run
 * that code through runCommand, the same path the command buttons take. AbilitaComando looks up a
 * key in EnablingTable and enables its buttons and items only when the key is on and the
 * availability callback allows the code. It then recomputes the parent submenu and the matching
 * field group. The menus and the command buttons must exist before any enabling call, as the
 * enabling dereferences what it looks up.
 */
#include "ui/MainMenus.h"

#include "import/ImportCommands.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/Languages.h"
#include "store/NewCatalog.h"
#include "store/TemplateChoice.h"
#include "ui/PaneParts.h"
#include "ui/frmAbout.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

using namespace orv;
using namespace paneparts;
using store::catalogState;

namespace {

// The keys of the enabling table: buttons, menu items, the parent menu recomputed from its
// children, and the field groups ("maschera ...") that follow the key.
struct EnablingRow {
    const char* key;
    // Indexes into cmdButton, which are also the command codes those buttons run.
    std::initializer_list<int> buttons;
    // Object names of menu items, each enabled like the buttons and checked against its own code
    // in itemCodes_.
    std::initializer_list<const char*> items;
    // The submenu whose enabled state is recomputed after the items, or null when the key has
    // none.
    const char* parent;
    // The items the parent is enabled for: any one of them enabled keeps the parent enabled.
    std::initializer_list<const char*> children;
};

// Each key appears once, and AbilitaComando stops at the first matching row. Where a row has both,
// the item runs the same code as the button: + immagine1 drives button 23 and mnuImpostaImmagine2,
// which also runs code 23. Every item, parent and child name here must be in items_ before the
// table is used.
const EnablingRow EnablingTable[] = {
    {"articolo su", {0}, {"mnuSpostaSuArt"}, "mnuSpostaArt", {"mnuSpostaSuArt", "mnuSpostaGiuArt"}},
    {"articolo giu", {1}, {"mnuSpostaGiuArt"}, "mnuSpostaArt", {"mnuSpostaSuArt", "mnuSpostaGiuArt"}},
    {"+ articolo prima", {2}, {"mnuAggiungiPrimaArt"}, "mnuAggiungiArt",
     {"mnuAggiungiPrimaArt", "mnuAggiungiDopoArt"}},
    {"+ articolo dopo", {3}, {"mnuAggiungiDopoArt"}, "mnuAggiungiArt",
     {"mnuAggiungiPrimaArt", "mnuAggiungiDopoArt"}},
    {"- articolo", {4}, {"mnuEliminaArt"}, nullptr, {}},
    {"copia articolo", {5}, {"mnuCopiaArt"}, nullptr, {}},
    {"incolla articolo", {6}, {"mnuIncollaArt"}, nullptr, {}},
    {"espansione", {7, 8}, {}, nullptr, {}},
    {"+ immagine0", {9}, {"mnuImpostaImmagine1"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine1", {23}, {"mnuImpostaImmagine2"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine2", {26}, {"mnuImpostaImmagine3"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine cat0", {19}, {"mnuImpostaImmagineCat"}, nullptr, {}},
    {"+ immagine cat1", {25}, {"mnuImpostaTasto"}, nullptr, {}},
    {"- immagine0", {10}, {"mnuEliminaImmagine1"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"- immagine1", {22}, {"mnuEliminaImmagine2"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"- immagine2", {27}, {"mnuEliminaImmagine3"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"incolla categoria", {11}, {"mnuIncollaCat"}, nullptr, {}},
    {"copia categoria", {12}, {"mnuCopiaCat"}, nullptr, {}},
    {"- categoria", {13}, {"mnuEliminaCat"}, nullptr, {}},
    {"+ categoria dopo", {14}, {"mnuAggiungiDopoCat"}, nullptr, {}},
    {"+ categoria prima", {15}, {"mnuAggiungiPrimaCat"}, nullptr, {}},
    {"categoria giu", {16}, {"mnuSpostaGiuRep"}, "mnuSpostaRep", {"mnuSpostaGiuRep", "mnuSpostaSuRep"}},
    {"categoria su", {17}, {"mnuSpostaSuRep"}, "mnuSpostaRep", {"mnuSpostaGiuRep", "mnuSpostaSuRep"}},
    {"- immagine cat0", {18}, {"mnuEliminaImmagineCat"}, nullptr, {}},
    {"- immagine cat1", {24}, {"mnuEliminaTasto"}, nullptr, {}},
    {"- immagine neg0", {28}, {"mnuEliminaLogo1R", "mnuEliminaLogo1A"}, nullptr, {}},
    {"- immagine neg1", {33}, {"mnuEliminaLogo2R", "mnuEliminaLogo2A"}, nullptr, {}},
    {"maschera articoli", {30, 31, 34}, {"mnuOpzioni"}, nullptr, {}},
    {"maschera categorie", {}, {}, nullptr, {}},
    {"cartelle FTP", {}, {"mnuCart0", "mnuCart1"}, nullptr, {}},
};

// Keys that follow whether a department is selected. Adding an article before or after is among
// them, and maschera categorie enables the department fields.
const char* const DepartmentKeys[] = {"+ categoria prima", "+ categoria dopo", "categoria su",
                                      "categoria giu",     "- categoria",      "copia categoria",
                                      "+ articolo prima",  "+ articolo dopo",  "+ immagine cat0",
                                      "+ immagine cat1",   "maschera categorie"};
// Keys that follow whether an article is selected. maschera articoli also drives the variant
// buttons 30, 31 and 34 and the Definisci varianti submenu.
const char* const ArticleKeys[] = {"articolo su",  "articolo giu", "- articolo",  "copia articolo",
                                   "+ immagine0", "+ immagine1",  "+ immagine2", "maschera articoli"};

}  // namespace

// Registers the action under name, replacing any earlier one of that name. A code of zero or more
// also records it in itemCodes_ and runs that code through runCommand when triggered. The
// connection has the action as its context, so it goes with the action. Without a code, the caller
// connects its own handler.
QAction* MainMenus::addMenuItem(QMenu* menu, const QString& name, const QString& caption, int code)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    items_[name] = a;
    if (code >= 0) {
        itemCodes_[name] = code;
        QObject::connect(a, &QAction::triggered, a, [this, code] { runCommand(code); });
    }
    return a;
}

QMenu* MainMenus::addSubmenu(QMenu* menu, const QString& name, const QString& caption)
{
    // The submenu's action carries the name too and is what items_ holds, so enabling or disabling
    // it through menuItem affects the whole submenu.
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    items_[name] = sub->menuAction();
    return sub;
}

QAction* MainMenus::menuItem(const QString& name) const
{
    const auto it = items_.find(name);
    // Null for a name never added.
    return it == items_.end() ? nullptr : it->second;
}

void MainMenus::buildMenus(QMenuBar* bar)
{
    bar_ = bar;
    // Keeps the bar inside the window even on platforms with a global menu bar. The three builders
    // add their menus in the order they appear on the bar.
    bar->setNativeMenuBar(false);
    buildFileMenu();
    buildEditMenus();
    buildViewAndHelpMenus();
}

void MainMenus::buildFileMenu()
{
    QMenu* file = bar_->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addMenuItem(file, QStringLiteral("mnuNuovo"), QStringLiteral("&Nuovo catalogo..."));
    // These handlers first save the bound fields; if that is refused, the command does not run.
    QObject::connect(menuItem(QStringLiteral("mnuNuovo")), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            store::NuovoCatalogo();
    });
    addMenuItem(file, QStringLiteral("mnuCambiaNegozio"), QStringLiteral("&Apri catalogo..."));
    QObject::connect(menuItem(QStringLiteral("mnuCambiaNegozio")), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            store::CambiaCatalogo(QStringLiteral("*"));
    });
    addMenuItem(file, QStringLiteral("mnuEsporta"), QStringLiteral("Esp&orta negozio per Brenvalo"));
    QObject::connect(menuItem(QStringLiteral("mnuEsporta")), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            store::EsportaCatalogo();
    });
    file->addSeparator();
    addMenuItem(file, QStringLiteral("mnuCartelle"), QStringLiteral("Cambia le cartelle di &lavoro..."));
    QObject::connect(menuItem(QStringLiteral("mnuCartelle")), &QAction::triggered, bar_,
            [this] { changeWorkingFolders(); });
    addMenuItem(file, QStringLiteral("mnuPulisci"), QStringLiteral("&Pulisci le cartelle di lavoro..."));
    QObject::connect(menuItem(QStringLiteral("mnuPulisci")), &QAction::triggered, bar_,
            [this] { emptyWorkingFolders(); });
    addMenuItem(file, QStringLiteral("mnuRimuovi"), QStringLiteral("&Rimuovi immagini inutilizzate..."));
    QObject::connect(menuItem(QStringLiteral("mnuRimuovi")), &QAction::triggered, bar_,
            [this] { removeUnusedPictures(); });
    file->addSeparator();
    addMenuItem(file, QStringLiteral("mnuLingue"), QStringLiteral("Con&figura lingue..."));
    addMenuItem(file, QStringLiteral("mnuReplica"), QStringLiteral("Replica ling&ue..."))->setEnabled(false);
    file->addSeparator();
    addMenuItem(file, QStringLiteral("mnuPersonalTags"), QStringLiteral("Tag personaliz&zati..."));
    file->addSeparator();
    addMenuItem(file, QStringLiteral("mnuTemplate"), QStringLiteral("Scegli il &template..."));
    QObject::connect(menuItem(QStringLiteral("mnuTemplate")), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            store::ScegliTemplate();
    });
    // Codes 50 and 51 are the build and the site update, the same codes the strip's buttons 6 and
    // 5 run, and their enabling follows setCommandAvailability.
    addMenuItem(file, QStringLiteral("mnuCostruisci"), QStringLiteral("&Costruisci il catalogo"), 50);
    addMenuItem(file, QStringLiteral("mnuAggiornaSito"), QStringLiteral("Aggiorna il &sito..."), 51);
    file->addSeparator();
    // Both import items are decided by every load (show).
    addMenuItem(file, indexed("mnuImporta", 0), QStringLiteral("&Importa da Ordalis..."));
    QObject::connect(menuItem(indexed("mnuImporta", 0)), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            orv::importing::ImportaQX();
    });
    addMenuItem(file, indexed("mnuImporta", 1), QStringLiteral("&Importa da Vastigogest..."))
        ->setVisible(false);
    QObject::connect(menuItem(indexed("mnuImporta", 1)), &QAction::triggered, bar_, [this] {
        if (flushPendingEdits())
            orv::importing::ImportaVastigo();
    });
    file->addSeparator();
    addMenuItem(file, QStringLiteral("mnuEsci"), QStringLiteral("&Esci"));
    QObject::connect(menuItem(QStringLiteral("mnuEsci")), &QAction::triggered, bar_, [this] {
        quitFromMenu();
    });
}

// One editing menu per tab; the tab handling shows the selected tab's.
void MainMenus::buildEditMenus()
{
    // The four Modifica menus share one caption. editMenus_ lists them as department, article,
    // site and internet, the same order as the view items that call showTab.
    QMenu* rep = bar_->addMenu(QStringLiteral("&Modifica"));
    rep->setObjectName(QStringLiteral("mnuReparti"));
    QMenu* sub = addSubmenu(rep, QStringLiteral("mnuSpostaRep"), QStringLiteral("&Sposta"));
    addMenuItem(sub, QStringLiteral("mnuSpostaSuRep"), QStringLiteral("&Su"), 17);
    addMenuItem(sub, QStringLiteral("mnuSpostaGiuRep"), QStringLiteral("&Giu"), 16);
    rep->addSeparator();
    sub = addSubmenu(rep, QStringLiteral("mnuAggiungiCat"), QStringLiteral("&Aggiungi"));
    addMenuItem(sub, QStringLiteral("mnuAggiungiPrimaCat"), QStringLiteral("&Prima"), 15);
    addMenuItem(sub, QStringLiteral("mnuAggiungiDopoCat"), QStringLiteral("&Dopo"), 14);
    // Sottoreparto, code 20, has no enabling key; availability alone decides it.
    addMenuItem(sub, QStringLiteral("mnuAggiungiSottoreparto"), QStringLiteral("&Sottoreparto"), 20);
    rep->addSeparator();
    addMenuItem(rep, QStringLiteral("mnuCopiaCat"), QStringLiteral("&Copia"), 12);
    addMenuItem(rep, QStringLiteral("mnuIncollaCat"), QStringLiteral("&Incolla"), 11);
    rep->addSeparator();
    addMenuItem(rep, QStringLiteral("mnuEliminaCat"), QStringLiteral("&Elimina"), 13);
    rep->addSeparator();
    addMenuItem(rep, QStringLiteral("mnuImpostaImmagineCat"), QStringLiteral("Impos&ta immagine"), 19);
    addMenuItem(rep, QStringLiteral("mnuEliminaImmagineCat"), QStringLiteral("Eli&mina immagine"), 18);
    rep->addSeparator();
    addMenuItem(rep, QStringLiteral("mnuImpostaTasto"), QStringLiteral("Imposta immagine &pulsante"), 25);
    addMenuItem(rep, QStringLiteral("mnuEliminaTasto"), QStringLiteral("Elimina immagine p&ulsante"), 24);
    rep->addSeparator();
    sub = addSubmenu(rep, QStringLiteral("mnuImpostaLogoR"), QStringLiteral("Imposta logo &catalogo"));
    // The logo items exist in both the department menu and the article menu, with distinct names
    // but the same codes 29, 32, 28 and 33, so either menu runs the same command.
    addMenuItem(sub, QStringLiteral("mnuImpostaLogo1R"), QStringLiteral("&normale"), 29);
    addMenuItem(sub, QStringLiteral("mnuImpostaLogo2R"), QStringLiteral("&piccolo"), 32);
    sub = addSubmenu(rep, QStringLiteral("mnuEliminaLogoR"), QStringLiteral("Elimina logo cata&logo"));
    addMenuItem(sub, QStringLiteral("mnuEliminaLogo1R"), QStringLiteral("&normale"), 28);
    addMenuItem(sub, QStringLiteral("mnuEliminaLogo2R"), QStringLiteral("&piccolo"), 33);

    QMenu* art = bar_->addMenu(QStringLiteral("&Modifica"));
    art->setObjectName(QStringLiteral("mnuArticoli"));
    sub = addSubmenu(art, QStringLiteral("mnuSpostaArt"), QStringLiteral("&Sposta"));
    addMenuItem(sub, QStringLiteral("mnuSpostaSuArt"), QStringLiteral("&Su"), 0);
    addMenuItem(sub, QStringLiteral("mnuSpostaGiuArt"), QStringLiteral("&Giu"), 1);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuAggiungiArt"), QStringLiteral("&Aggiungi"));
    addMenuItem(sub, QStringLiteral("mnuAggiungiPrimaArt"), QStringLiteral("&Prima"), 2);
    addMenuItem(sub, QStringLiteral("mnuAggiungiDopoArt"), QStringLiteral("&Dopo"), 3);
    art->addSeparator();
    addMenuItem(art, QStringLiteral("mnuCopiaArt"), QStringLiteral("&Copia"), 5);
    addMenuItem(art, QStringLiteral("mnuIncollaArt"), QStringLiteral("&Incolla"), 6);
    art->addSeparator();
    // Search, code 21, has no enabling key either.
    addMenuItem(art, QStringLiteral("mnuRicerca"), QStringLiteral("&Ricerca..."), 21);
    art->addSeparator();
    addMenuItem(art, QStringLiteral("mnuEliminaArt"), QStringLiteral("&Elimina"), 4);
    art->addSeparator();
    // The three variant sets run codes 30, 31 and 34, the same as their buttons in the maschera
    // articoli row.
    sub = addSubmenu(art, QStringLiteral("mnuOpzioni"), QStringLiteral("&Definisci varianti"));
    addMenuItem(sub, QStringLiteral("mnuOpzione1"), QStringLiteral("&1"), 30);
    addMenuItem(sub, QStringLiteral("mnuOpzione2"), QStringLiteral("&2"), 31);
    addMenuItem(sub, QStringLiteral("mnuOpzione3"), QStringLiteral("&3"), 34);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuImpostaImmagine"), QStringLiteral("Impos&ta immagine"));
    addMenuItem(sub, QStringLiteral("mnuImpostaImmagine1"), QStringLiteral("&1"), 9);
    addMenuItem(sub, QStringLiteral("mnuImpostaImmagine2"), QStringLiteral("&2"), 23);
    addMenuItem(sub, QStringLiteral("mnuImpostaImmagine3"), QStringLiteral("&piccola"), 26);
    sub = addSubmenu(art, QStringLiteral("mnuEliminaImmagine"), QStringLiteral("Eli&mina immagine"));
    addMenuItem(sub, QStringLiteral("mnuEliminaImmagine1"), QStringLiteral("&1"), 10);
    addMenuItem(sub, QStringLiteral("mnuEliminaImmagine2"), QStringLiteral("&2"), 22);
    addMenuItem(sub, QStringLiteral("mnuEliminaImmagine3"), QStringLiteral("&piccola"), 27);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuImpostaLogoA"), QStringLiteral("Imposta logo &catalogo"));
    addMenuItem(sub, QStringLiteral("mnuImpostaLogo1A"), QStringLiteral("&normale"), 29);
    addMenuItem(sub, QStringLiteral("mnuImpostaLogo2A"), QStringLiteral("&piccolo"), 32);
    sub = addSubmenu(art, QStringLiteral("mnuEliminaLogoA"), QStringLiteral("Elimina logo cata&logo"));
    addMenuItem(sub, QStringLiteral("mnuEliminaLogo1A"), QStringLiteral("&normale"), 28);
    addMenuItem(sub, QStringLiteral("mnuEliminaLogo2A"), QStringLiteral("&piccolo"), 33);

    QMenu* sito = bar_->addMenu(QStringLiteral("&Modifica"));
    sito->setObjectName(QStringLiteral("mnuSito"));
    addMenuItem(sito, QStringLiteral("mnuTestoEmail"), QStringLiteral("Testo e-mail di &conferma..."));
    addMenuItem(sito, QStringLiteral("mnuTestoRisposta"), QStringLiteral("Testo di &risposta al modulo..."));
    addMenuItem(sito, QStringLiteral("mnuVetrina"), QStringLiteral("Impostazioni &vetrina..."));

    QMenu* net = bar_->addMenu(QStringLiteral("&Modifica"));
    net->setObjectName(QStringLiteral("mnuInternet"));
    addMenuItem(net, QStringLiteral("mnuCart0"), QStringLiteral("Cartella FTP del &catalogo..."));
    addMenuItem(net, QStringLiteral("mnuCart1"), QStringLiteral("Cartella FTP &script CGI..."));
    // i is captured by value, so each item passes its own folder index, 0 or 1.
    for (int i = 0; i < 2; ++i)
        QObject::connect(menuItem(QStringLiteral("mnuCart%1").arg(i)), &QAction::triggered, bar_,
                [this, i] { ScegliCartellaFTP(i); });
    addMenuItem(net, QStringLiteral("mnuAvanzate"), QStringLiteral("&Impostazioni avanzate..."));
    QObject::connect(menuItem(QStringLiteral("mnuAvanzate")), &QAction::triggered, bar_,
            [this] { showAdvancedFtpSettings(); });
    editMenus_ = {rep, art, sito, net};
}

void MainMenus::buildViewAndHelpMenus()
{
    QMenu* view = bar_->addMenu(QStringLiteral("&Visualizza"));
    view->setObjectName(QStringLiteral("mnuVisualizza"));
    const char* const viewNames[] = {"mnuVisualizzaReparti", "mnuVisualizzaArticoli",
                                     "mnuVisualizzaSito", "mnuVisualizzaInternet"};
    const char* const viewCaptions[] = {"&Reparti", "&Articoli", "&Sito", "&Internet"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = addMenuItem(view, QString::fromLatin1(viewNames[i]), QString::fromLatin1(viewCaptions[i]));
        a->setCheckable(true);
        // Qt has already checked the item when triggered fires, so a refused switch unchecks it
        // again.
        QObject::connect(a, &QAction::triggered, bar_, [this, i] {
            // Another tab hides the fields of this one, a refused value with them.
            if (!showTab(i))
                viewItems_[size_t(i)]->setChecked(false);
        });
        viewItems_[size_t(i)] = a;
    }
    view->addSeparator();
    QMenu* sub = addSubmenu(view, QStringLiteral("mnuVisualizzaLingua"), QStringLiteral("&Lingua"));
    for (int k = 1; k <= 4; ++k) {
        QAction* a = addMenuItem(sub, QStringLiteral("mnuLingua%1").arg(k), QStringLiteral("&%1").arg(k));
        a->setCheckable(true);
        // Only language 1 starts visible; languageItems_ is indexed 1 to 4 by language number.
        a->setVisible(k == 1);
        QObject::connect(a, &QAction::triggered, bar_, [this, k] {
            // The language changes only when it differs and the pending edits are saved.
            // showCurrentLanguage is called either way with the language current afterwards, so if
            // a switch from 1 to 3 is refused, it gets 1 again.
            if (catalogState().LinguaCorrente != k && flushPendingEdits())
                store::CambiaLingua(k);
            showCurrentLanguage(catalogState().LinguaCorrente,
                                catalogState().NomiLingue[size_t(catalogState().LinguaCorrente)]);
        });
        languageItems_[size_t(k)] = a;
    }
    view->addSeparator();
    addMenuItem(view, QStringLiteral("mnuEspandi"), QStringLiteral("&Espandi tutti i reparti"), 7);
    addMenuItem(view, QStringLiteral("mnuComprimi"), QStringLiteral("&Comprimi tutti i reparti"), 8);
    view->addSeparator();
    QAction* swap = addMenuItem(view, QStringLiteral("mnuSwap"), QStringLiteral("Nascondi &dettagli"));
    // F2 toggles the grid height; the item starts disabled.
    swap->setShortcut(QKeySequence(Qt::Key_F2));
    swap->setEnabled(false);
    QObject::connect(swap, &QAction::triggered, bar_, [this] { SwapGridHeight(); });

    QMenu* help = bar_->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    addMenuItem(help, QStringLiteral("mnuHelpSommario"), QStringLiteral("&Sommario..."));
    // Help pages open through ApriHelp with the menus' message handler.
    QObject::connect(menuItem(QStringLiteral("mnuHelpSommario")), &QAction::triggered, bar_,
            [this] { sys::ApriHelp(menuMessages_, QStringLiteral("index.htm")); });
    addMenuItem(help, QStringLiteral("mnuFaq"), QStringLiteral("&Domande frequenti..."));
    QObject::connect(menuItem(QStringLiteral("mnuFaq")), &QAction::triggered, bar_,
            [this] { sys::ApriHelp(menuMessages_, QStringLiteral("pagine\\faq.htm")); });
    addMenuItem(help, QStringLiteral("mnuGuidaTemplate"), QStringLiteral("&Guida ai template..."))
        ->setVisible(false);
    QObject::connect(menuItem(QStringLiteral("mnuGuidaTemplate")), &QAction::triggered, bar_, [this] {
        // The PDF guide is opened when it is found under the program folder, the RTF one
        // otherwise.
        const QString program = sys::programFolder();
        const QString pdf = fs::findPath(program, QStringLiteral("template_catalogo.pdf"));
        sys::ApriDocumento(menuMessages_, pdf.isEmpty() ? QStringLiteral("template_catalogo.rtf")
                                         : QStringLiteral("template_catalogo.pdf"),
                           program);
    });
    help->addSeparator();
    addMenuItem(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("&Informazioni su..."));
    QObject::connect(menuItem(QStringLiteral("mnuHelpAbout")), &QAction::triggered, bar_,
            [this] { frmAbout(bar_->window()).exec(); });
}

void MainMenus::buildStrip(QWidget* strip)
{
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    // The indices are imgButton slots: 7 chooses the template, 6 builds with code 50 and 5 updates
    // the site with code 51.
    const struct {
        int index;
        const char* text;
        const char* tip;
    } buttons[] = {{7, "Scegli il template", "Scegli il template"},
                   {6, "Costruisci il catalogo", "Costruisci il catalogo"},
                   {5, "Aggiorna il sito", "Aggiorna il sito"}};
    for (const auto& b : buttons) {
        auto* button = named(new QToolButton(strip), indexed("imgButton", b.index));
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QString::fromUtf8(b.tip));
        imgButton[size_t(b.index)] = button;
        row->addWidget(button);
    }
    // The template button saves pending edits first, like the File menu item; the other two go
    // through runCommand like their menu items.
    QObject::connect(imgButton[7], &QToolButton::clicked, imgButton[7], [this] {
        if (flushPendingEdits())
            store::ScegliTemplate();
    });
    QObject::connect(imgButton[6], &QToolButton::clicked, imgButton[6], [this] { runCommand(50); });
    QObject::connect(imgButton[5], &QToolButton::clicked, imgButton[5], [this] { runCommand(51); });
    // The stretch keeps the buttons to the left.
    row->addStretch();
}

// ---- commands ----------------------------------------------------------------------------------

QToolButton* MainMenus::makeCommandButton(int code, QWidget* parent)
{
    // The button is stored at cmdButton[code], so a code doubles as the button's index in
    // EnablingTable.
    auto* b = named(new QToolButton(parent), indexed("cmdButton", code));
    b->setToolTip(commandTip(code));
    b->setText(commandFace(code));
    // Said by what it does, whatever its face shows.
    b->setAccessibleName(commandName(code));
    b->setAutoRaise(false);
    QObject::connect(b, &QToolButton::clicked, b, [this, code] { runCommand(code); });
    cmdButton[size_t(code)] = b;
    return b;
}

void MainMenus::AbilitaComando(const QString& key, bool enabled)
{
    // An unknown key matches no row and changes nothing.
    for (const EnablingRow& row : EnablingTable) {
        if (key != QLatin1String(row.key))
            continue;
        for (int b : row.buttons)
            cmdButton[size_t(b)]->setEnabled(enabled && commandAvailable(b));
        for (const char* item : row.items) {
            const auto code = itemCodes_.find(QString::fromLatin1(item));
            menuItem(QString::fromLatin1(item))
                ->setEnabled(enabled && (code == itemCodes_.end() || commandAvailable(code->second)));
        }
        if (row.parent) {
            // Worked after the items. Disabling articolo su while mnuSpostaGiuArt stays enabled
            // leaves the Sposta submenu enabled; it goes off only when both items are.
            bool any = false;
            for (const char* child : row.children)
                any = any || menuItem(QString::fromLatin1(child))->isEnabled();
            menuItem(QString::fromLatin1(row.parent))->setEnabled(any);
        }
        // The field groups follow the key whatever the availability says.
        enableFieldGroup(key, enabled);
        return;
    }
}

bool MainMenus::commandAvailable(int code) const
{
    // With no callback set, every command counts as available.
    return !available_ || available_(code);
}

void MainMenus::setCommandAvailability(CommandAvailability available)
{
    available_ = std::move(available);
    // Commands without an enabling key follow only whether they can run at all.
    for (int code : {20, 21, 29, 32})
        cmdButton[size_t(code)]->setEnabled(commandAvailable(code));
    // The matching menu items, including the 29 and 32 items in both logo menus and the File
    // menu's 50 and 51.
    for (const auto& [name, code] : itemCodes_)
        if (code == 20 || code == 21 || code == 29 || code == 32 || code == 50 || code == 51)
            menuItem(name)->setEnabled(commandAvailable(code));
    // The strip's build and update buttons follow the same codes as their menu items.
    imgButton[6]->setEnabled(commandAvailable(50));
    imgButton[5]->setEnabled(commandAvailable(51));
}

// The start state of the commands: only those without an enabling key are enabled.
void MainMenus::disableKeyedCommands()
{
    // Every button from 0 to kCommandButtons - 1 must have been made. The four unkeyed codes start
    // enabled and all the others start disabled until a key enables them.
    for (int code = 0; code < kCommandButtons; ++code)
        cmdButton[size_t(code)]->setEnabled(code == 20 || code == 21 || code == 29 || code == 32);
    // Every table item and parent submenu starts disabled; items outside the table, such as the
    // logo setters, keep their state.
    for (const EnablingRow& row : EnablingTable) {
        for (const char* item : row.items)
            menuItem(QString::fromLatin1(item))->setEnabled(false);
        if (row.parent)
            menuItem(QString::fromLatin1(row.parent))->setEnabled(false);
    }
}

// The department's and the article's commands follow whether there is one.
void MainMenus::enableDepartmentCommands(bool enabled)
{
    // Each key goes through AbilitaComando, so availability and parent submenus are handled as for
    // a single key.
    for (const char* key : DepartmentKeys)
        AbilitaComando(QString::fromLatin1(key), enabled);
}

void MainMenus::enableArticleCommands(bool enabled)
{
    // The same as for departments, over the article keys.
    for (const char* key : ArticleKeys)
        AbilitaComando(QString::fromLatin1(key), enabled);
}
