/*
 * A main window that stands in for the store's MainWindowPort: the store fills it through the
 * setters (caption, department tree, article counter, page models) and the menus call the store's
 * catalogue and template commands directly. show() enables and shows the window, then loads the
 * recorded catalogue through MainSession and queues the application's quit when the load answers
 * 0. A close, from the menu or the window frame, requests compaction at exit and unloads the
 * session. quitting_ makes that happen at most once, and not at all after a failed load. The site
 * build runs the generator's frmElabora modally over the shared catalogue state.
 */
#include "ui/StartWindow.h"

#include "generator/SiteSteps.h"
#include "generator/frmElabora.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/DepartmentTree.h"
#include "store/MainSession.h"
#include "store/NewCatalog.h"
#include "store/TemplateChoice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace orv;

StartWindow::StartWindow(sys::Messaggi& messaggi, QWidget* parent)
    : QMainWindow(parent), messaggi_(messaggi)
{
    setWindowTitle(QStringLiteral("Brenvalo"));
    tvwCategorie = new QTreeWidget(this);
    tvwCategorie->setObjectName(QStringLiteral("tvwCategorie"));
    tvwCategorie->setHeaderHidden(true);
    setCentralWidget(tvwCategorie);
    lblContatore = new QLabel(this);
    lblContatore->setObjectName(QStringLiteral("lblContatore"));
    statusBar()->addWidget(lblContatore);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Nuovo catalogo..."), this, [] { store::NuovoCatalogo(); });
    file->addAction(QStringLiteral("&Apri catalogo..."), this,
                    [] { store::CambiaCatalogo(QStringLiteral("*")); });
    file->addAction(QStringLiteral("&Esporta catalogo..."), this, [] { store::EsportaCatalogo(); });
    file->addSeparator();
    file->addAction(QStringLiteral("E&sci"), this, &StartWindow::quit);
    QMenu* site = menuBar()->addMenu(QStringLiteral("&Sito"));
    site->addAction(QStringLiteral("Scegli &template..."), this, [] { store::ScegliTemplate(); });
    site->addAction(QStringLiteral("&Costruisci il sito"), QKeySequence(Qt::Key_F5), this,
                    &StartWindow::buildSite);
    resize(720, 520);
}

StartWindow::~StartWindow() = default;

bool StartWindow::loadCatalogue()
{
    // The session answers an int: zero means the program must end, and any other value counts as
    // loaded.
    const int answer = store::MainSession().load();
    return answer != 0;
}

void StartWindow::setCaption(const QString& caption) { setWindowTitle(caption); }

// The qualified call is needed: an unqualified setEnabled here would reach this override again and
// recurse without end.
void StartWindow::setEnabled(bool enabled) { QMainWindow::setEnabled(enabled); }

// The reload closes the catalogue and opens the recorded one again, as unloading and showing the
// main window does.
void StartWindow::unload()
{
    store::MainSession().unload();
    tvwCategorie->clear();
    pageModels_.clear();
}

void StartWindow::show()
{
    QMainWindow::setEnabled(true);
    QMainWindow::show();
    // The load comes after the window is shown, so the store's calls back into this port find it
    // on screen.
    if (!loadCatalogue()) {
        // quitting_ is set before the quit, so a closeEvent caused by the application's shutdown
        // neither unloads again nor requests compaction.
        quitting_ = true;
        // Queued, so the quit runs from the event loop once it is running, not inside show().
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    }
}

void StartWindow::setArticleCounter(const QString& caption) { lblContatore->setText(caption); }

// Nodes come in order, and each parent is the index of an earlier node or -1 for the root. For
// example, nodes A(-1), B(0), C(1) give Catalogo > A > B > C. A parent that points at a later node
// would fail at items.at.
void StartWindow::setDepartmentTree(const store::DepartmentTree& tree)
{
    tvwCategorie->clear();
    auto* root = new QTreeWidgetItem(tvwCategorie, {QStringLiteral("Catalogo")});
    QList<QTreeWidgetItem*> items;
    items.reserve(tree.nodes().size());
    for (const store::DepartmentTree::Node& node : tree.nodes()) {
        QTreeWidgetItem* parent = node.parent >= 0 ? items.at(node.parent) : root;
        items.append(new QTreeWidgetItem(parent, {node.title}));
    }
    root->setExpanded(true);
}

void StartWindow::clearPageModels() { pageModels_.clear(); }

void StartWindow::addPageModel(const QString& model) { pageModels_.append(model); }

// The templates offered are the folders of the program's template folder with a page model.
QString StartWindow::chooseTemplate(const QString& current)
{
    const QString folder = sys::programFolder() + QStringLiteral("/template");
    QStringList names;
    for (const QString& name : fs::names(folder, fs::Filter::Folders)) {
        // A folder counts only when it holds at least one file that matches modello*.htm.
        if (!fs::names(folder + u'/' + name, fs::Filter::Files, QStringLiteral("modello*.htm")).isEmpty())
            names.append(name);
    }
    if (names.isEmpty())
        return {};
    bool ok = false;
    // indexOf answers -1 when the current template is not among the folders; max turns that into
    // 0, so the first entry is preselected.
    const int at = std::max<qsizetype>(0, names.indexOf(current));
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Brenvalo - Scelta del template"),
                                                 QStringLiteral("Template del sito:"), names, at,
                                                 false, &ok);
    // Cancel answers an empty string; a chosen name is cut to its first 50 characters.
    return ok ? chosen.left(50) : QString();
}

void StartWindow::showCompactionNotice()
{
    if (!compactionNotice_) {
        // The notice has no parent and is its own frameless dialog window; it is made once and
        // reused until hideCompactionNotice drops it.
        auto* notice = new QLabel(
            QStringLiteral("Compattazione del database di Brenvalo in corso..."), nullptr,
            Qt::Dialog | Qt::FramelessWindowHint);
        notice->setMargin(24);
        compactionNotice_ = notice;
    }
    compactionNotice_->show();
    compactionNotice_->repaint();
    // Repaint and event processing draw the notice now, before the caller's work keeps the event
    // loop busy.
    QApplication::processEvents();
}

void StartWindow::hideCompactionNotice()
{
    if (compactionNotice_) {
        compactionNotice_->deleteLater();
        // Cleared, so the next showCompactionNotice makes a new label instead of touching the one
        // being deleted.
        compactionNotice_ = nullptr;
    }
}

// The build command: a template with page models must be chosen first.
void StartWindow::buildSite()
{
    store::CatalogState& state = store::catalogState();
    // With no catalogue open the command does nothing.
    if (!state.dbCatalogo)
        return;
    if (!store::hasPageModels(state.CartellaTemplate)) {
        // Each refusal of the template choice asks again: OK offers the choice once more, and
        // Cancel abandons the build.
        while (!store::ScegliTemplate()) {
            if (!messaggi_.askOkCancel(
                    QStringLiteral("Per costruire il catalogo è necessario scegliere un template")))
                return;
        }
    }
    generator::SiteSteps steps;
    // The dialog runs modally, so steps, which lives on the stack, outlasts every use the dialog
    // makes of it.
    generator::frmElabora window(state, messaggi_, steps, {}, this);
    window.exec();
}

void StartWindow::quit()
{
    close();
}

void StartWindow::closeEvent(QCloseEvent* event)
{
    if (!quitting_) {
        // Compaction is requested before the session is unloaded.
        store::catalogState().CompattaAllUscita = true;
        store::MainSession().unload();
        quitting_ = true;
    }
    // The close is always accepted: nothing here can keep the window open.
    event->accept();
}
