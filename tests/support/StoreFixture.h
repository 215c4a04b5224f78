#pragma once
// The surroundings of a headless store test: fresh folders and settings (TestEnv), the scripted
// message boxes and the recording main window registered as the process's ports, and the state
// of the open catalogue reset before and after.
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "support/CatalogueFolder.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"

#include <QDir>

class StoreFixture {
public:
    TestEnv env;
    ScriptedMessaggi ui;
    RecordingMainWindow window;

    StoreFixture()
    {
        QDir().mkpath(env.home());
        resetState();
        orv::store::setMessaggi(&ui);
        orv::store::setMainWindow(&window);
    }
    ~StoreFixture()
    {
        resetState();
        orv::store::setMessaggi(nullptr);
        orv::store::setMainWindow(nullptr);
    }

    QString home() const { return env.home(); }
    // A new catalogue folder (a copy of the empty catalogue) under the test's folder.
    QString makeCatalogue(const QString& name) const
    {
        const QString folder = QDir(env.root()).filePath(name);
        if (!catalogue_folder::make(env.home(), folder))
            qFatal("cannot make the catalogue %s", qPrintable(folder));
        return folder;
    }
    static QString mdb(const QString& folder) { return QDir(folder).filePath("catalog.mdb"); }

    // Everything a previous test may have left in the process's state.
    static void resetState()
    {
        orv::store::CatalogState& s = orv::store::catalogState();
        s.clearForReload();
        s.NumLingue = 0;
        s.NomiLingue = {};
        s.LinguaCorrente = 0;
        s.CompattaAllUscita = false;
        s.SoloFileModificati = false;
        s.CartelleVerificate = false;
        s.siteSettingsSource = nullptr;
    }
};
