/*
 * Connects the editing commands to the catalogue window. The constructor registers this object as
 * the editing port and hands the window three callbacks: one asks the editing whether a command
 * can run, one runs a command by code, and one moves a department onto another. The port then
 * answers the editing's requests by calling the window or opening the other subsystems' dialogs,
 * parented to the window. The destructor clears the callbacks and the registration, so the window
 * must still exist when the port is destroyed.
 */
#include "ui/MainEditingPort.h"

#include "editing/Commands.h"
#include "editing/Departments.h"
#include "editing/EseguiComando.h"
#include "editing/frmOpzioni.h"
#include "editing/frmSearch.h"
#include "generator/SiteSteps.h"
#include "generator/frmElabora.h"
#include "images/frmImmagine.h"
#include "store/CatalogState.h"
#include "upload/frmAvviso.h"
#include "ui/frmMain.h"

using namespace orv;

MainEditingPort::MainEditingPort(frmMain& window, sys::Messaggi& messaggi)
    : window_(window), messaggi_(messaggi)
{
    editing::setEditingPort(this);
    // A command whose window or subsystem is missing stays disabled.
    window.setCommandAvailability([](int code) {
        const auto a = editing::commandAvailability(code);
        // Only Unavailable and Unknown count as off; any other availability leaves the command
        // enabled.
        return a != editing::Availability::Unavailable && a != editing::Availability::Unknown;
    });
    window.setCommandHandler([](int code) { editing::EseguiComando(qint16(code)); });
    window.setReparentHandler([](const QString& source, const QString& target) {
        editing::TrascinaReparto(source, target);
    });
}

MainEditingPort::~MainEditingPort()
{
    delete search_;
    // Empty handlers stop the window from calling into the editing once the port is gone.
    window_.setCommandHandler({});
    window_.setReparentHandler({});
    editing::setEditingPort(nullptr);
}

bool MainEditingPort::provides(editing::Service service) const
{
    switch (service) {
    case editing::Service::VariantEditor:
    case editing::Service::SearchWindow:
    case editing::Service::Build:
    case editing::Service::PictureChooser:
    case editing::Service::Update:
        return true;
    }
    return false;
}

std::optional<editing::ChosenPicture> MainEditingPort::choosePicture(const QString& current,
                                                                    editing::PictureSize size)
{
    // Any size other than Small asks for a large picture.
    frmImmagine chooser(&window_, size == editing::PictureSize::Small ? images::PictureSize::Small
                                                                      : images::PictureSize::Large);
    if (!current.isEmpty())
        chooser.setParametri(current);
    chooser.exec();
    // An empty answer means the chooser was left without a picture.
    if (chooser.answer().isEmpty())
        return std::nullopt;
    const QSize shown = chooser.shownSize();
    return editing::ChosenPicture{chooser.answer(), shown.width(), shown.height()};
}

std::optional<QString> MainEditingPort::editVariantSets(const QString& txtID)
{
    return editing::frmOpzioni::editVariantSets(txtID, &window_);
}

void MainEditingPort::showVariantNames()
{
    window_.AggiornaVarianti();
}

void MainEditingPort::showSearchWindow()
{
    // The search window is made once, with the main window as parent, and reused afterwards.
    if (!search_) {
        search_ = new editing::frmSearch({}, &window_);
        // Closing hides it: the field chosen is chosen again at the next opening, until the
        // main window unloads.
    }
    // raise and activateWindow bring an already open search window to the front.
    search_->show();
    search_->raise();
    search_->activateWindow();
}

void MainEditingPort::runBuild()
{
    generator::SiteSteps steps;
    generator::frmElabora build(store::catalogState(), messaggi_, steps, {}, &window_);
    build.exec();
}

void MainEditingPort::runUpdate()
{
    upload::AggiornaSitoFinestre(&window_);
}

bool MainEditingPort::flushPendingEdits()
{
    return window_.flushPendingEdits();
}

// The selection is not read: the window shows its current item again.
void MainEditingPort::showSelection(const editing::Selection&)
{
    window_.showCurrent();
}

void MainEditingPort::showArticleFound()
{
    window_.showArticlesTab();
}

void MainEditingPort::expandAll()
{
    window_.expandTree(true);
}

void MainEditingPort::collapseAll()
{
    window_.expandTree(false);
}

void MainEditingPort::setCommandEnabled(const QString& key, bool enabled)
{
    window_.AbilitaComando(key, enabled);
}
