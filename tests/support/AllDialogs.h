#pragma once
// The program's dialogs, each made as the catalogue window makes it (the open catalogue's folder,
// the window as parent), for tests that look at every one of them. The FTP folder browser and
// the upload's progress window are left out: showing them starts a connection.
#include "editing/frmOpzioni.h"
#include "editing/frmSearch.h"
#include "generator/frmElabora.h"
#include "images/frmImmagine.h"
#include "images/frmPulisciImmagini.h"
#include "import/frmImportaQX.h"
#include "import/frmImportaQXProg.h"
#include "import/frmQXChoose.h"
#include "store/CatalogState.h"
#include "ui/frmAbout.h"
#include "ui/frmEmail.h"
#include "ui/frmInfoPerl.h"
#include "ui/frmLingue.h"
#include "ui/frmMain.h"
#include "ui/frmReplica.h"
#include "ui/frmTags.h"
#include "ui/frmTemplate.h"
#include "ui/frmTestoRisposta.h"
#include "ui/frmVetrina.h"
#include "upload/frmAvviso.h"
#include "upload/frmBrowse.h"
#include "upload/frmFirewall.h"
#include "upload/frmImpostaFTP.h"

#include <QDialog>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using DialogMaker = std::function<std::unique_ptr<QDialog>(frmMain&)>;

inline std::vector<std::pair<const char*, DialogMaker>> allDialogs()
{
    const auto folder = [] { return orv::store::catalogState().CartellaCatalogo; };
    return {
        {"frmOpzioni", [](frmMain& w) { return std::make_unique<orv::editing::frmOpzioni>(&w); }},
        {"frmSearch", [](frmMain& w) { return std::make_unique<orv::editing::frmSearch>(nullptr, &w); }},
        {"frmImmagine", [](frmMain& w) { return std::make_unique<frmImmagine>(&w); }},
        {"frmPulisciImmagini", [](frmMain& w) { return std::make_unique<frmPulisciImmagini>(&w); }},
        {"frmTemplate", [](frmMain& w) { return std::make_unique<frmTemplate>(&w); }},
        {"frmAbout", [](frmMain& w) { return std::make_unique<frmAbout>(&w); }},
        {"frmEmail", [](frmMain& w) { return std::make_unique<frmEmail>(w.txtTestoEmail, &w); }},
        {"frmTestoRisposta", [](frmMain& w) { return std::make_unique<frmTestoRisposta>(&w); }},
        {"frmInfoPerl", [](frmMain& w) { return std::make_unique<frmInfoPerl>(&w); }},
        {"frmLingue", [](frmMain& w) { return std::make_unique<frmLingue>(&w); }},
        {"frmReplica", [](frmMain& w) { return std::make_unique<frmReplica>(&w); }},
        {"frmTags", [](frmMain& w) { return std::make_unique<frmTags>(&w); }},
        {"frmVetrina", [](frmMain& w) { return std::make_unique<frmVetrina>(&w); }},
        {"frmElabora", [](frmMain& w) { return std::make_unique<orv::generator::frmElabora>(&w); }},
        {"frmAvviso", [](frmMain& w) { return std::make_unique<frmAvviso>(&w); }},
        {"frmAvvisoCD", [](frmMain& w) { return std::make_unique<frmAvvisoCD>(&w); }},
        {"frmBrowse", [](frmMain& w) { return std::make_unique<frmBrowse>(&w); }},
        {"frmImpostaFTP", [folder](frmMain& w) { return std::make_unique<frmImpostaFTP>(folder(), &w); }},
        {"frmFirewall", [folder](frmMain& w) { return std::make_unique<frmFirewall>(folder(), &w); }},
        {"frmImportaQX", [](frmMain& w) { return std::make_unique<frmImportaQX>(true, QString(), &w); }},
        {"frmImportaQXProg", [](frmMain& w) { return std::make_unique<frmImportaQXProg>(true, &w); }},
        {"frmQXChoose", [](frmMain& w) { return std::make_unique<frmQXChoose>(&w); }},
    };
}

// A data row a dialog, named after it: the column "index" is its place in allDialogs().
inline void addDialogRows()
{
    QTest::addColumn<int>("index");
    int i = 0;
    for (const auto& [name, make] : allDialogs())
        QTest::newRow(name) << i++;
}

// The dialog at index of allDialogs(), made on the window.
inline std::unique_ptr<QDialog> makeDialog(int index, frmMain& window)
{
    return allDialogs().at(size_t(index)).second(window);
}
