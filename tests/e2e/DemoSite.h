#pragma once
// The demo shop built the way the program builds it: a program folder filled from the shipped
// data, the demo catalogue made in it at the first start, opened by the main window's load (a
// recording window and scripted message boxes stand in), and the build run with the real steps.
#include "generator/MakePages.h"
#include "generator/SiteSteps.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "store/DemoCatalogue.h"
#include "store/EmptyCatalogue.h"
#include "store/Languages.h"
#include "store/Ports.h"
#include "store/SiteAddress.h"
#include "support/CatalogueFolder.h"
#include "support/RecordingMainWindow.h"
#include "support/ScriptedMessaggi.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <memory>

// The build window's side: never cancels, remembers that it was hidden.
class QuietBuildPort : public orv::generator::BuildPort {
public:
    bool hidden = false;
    bool cancelRequested() override { return false; }
    void setProgressRange(float, float) override {}
    void setProgressValue(float) override {}
    void AggiornaProg(int, qint32, qint32, float, qint32, qint32) override {}
    void hide() override { hidden = true; }
};

class DemoSite {
public:
    static constexpr const char* kSiteCode = "2E7D";  // CodiceSito of www.example.com

    TestEnv env;
    ScriptedMessaggi ui;
    RecordingMainWindow window;
    QString program, site, scripts, templateName;
    orv::generator::BuildExit exit = orv::generator::BuildExit::RuntimeError;
    QStringList messages;  // every box the build showed

    // Makes the program folder with the demo shop and chooses templateName in its settings; an
    // empty name leaves the demo as the first start makes it. Check ready() before using it.
    explicit DemoSite(const QString& templateName_) : templateName(templateName_)
    {
        program = env.home();
        site = program + QStringLiteral("/online");
        scripts = program + QStringLiteral("/scripts");
        const QString data = QStringLiteral(ORV_SOURCE_DATA_DIR);
        QString error;
        ready_ = orv::sys::prepareProgramFolder(data, &error,
                                                {QStringLiteral("new"), QStringLiteral("demo")})
                 && orv::store::ensureEmptyCatalogue(program, data + QStringLiteral("/new"), &error)
                 && orv::store::ensureDemoCatalogue(program, data + QStringLiteral("/demo"),
                                                    &error);
        if (!ready_) {
            qWarning("%s", qPrintable(error));
            return;
        }
        if (!templateName.isEmpty())
            sql(QStringLiteral("UPDATE generale SET template = '%1'").arg(templateName));
    }
    ~DemoSite()
    {
        orv::store::catalogState().clearForReload();
        orv::store::setMessaggi(nullptr);
        orv::store::setMainWindow(nullptr);
    }

    bool ready() const { return ready_; }

    // Changes the demo catalogue before the build (another template, other settings).
    void sql(const QString& statements)
    {
        catalogue_folder::sql(program + QStringLiteral("/catalog.mdb"), statements);
    }

    // The shop's address, folder and scripts folder as typed in the main window's fields, with
    // the script addresses the window derives from them for a Unix server.
    void setAddress(const QString& url, const QString& folder, const QString& scripts)
    {
        const orv::store::SiteSettings typed{url, folder, scripts};
        const QString code = orv::store::CodiceSito(typed, QString());
        const QString cgi = orv::store::URLCgi(typed);
        const auto quoted = [](QString t) { return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
        sql(QStringLiteral("UPDATE generale SET URL = %1, cartella = %2, cartellaCGI = %3, "
                           "CGIsearch = %4, CGIordine = %5")
                .arg(quoted(url), quoted(folder), quoted(scripts),
                     quoted(cgi + QStringLiteral("/bvsearch") + code + QStringLiteral(".pl")),
                     quoted(cgi + QStringLiteral("/bvorder") + code + QStringLiteral(".pl"))));
    }

    // Opens the catalogue like the program's start; false when it cannot open.
    bool open()
    {
        if (!ready_)
            return false;
        // This site's folders, whichever site was made last.
        qputenv("ORVANTA_HOME", program.toUtf8());
        qputenv("XDG_CONFIG_HOME", (env.root() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (env.root() + QStringLiteral("/data")).toUtf8());
        orv::store::CatalogState& state = orv::store::catalogState();
        state.clearForReload();
        state.CartelleVerificate = false;
        state.siteSettingsSource = nullptr;
        orv::store::setMessaggi(&ui);
        orv::store::setMainWindow(&window);
        window.showWindow();
        return window.loadAnswers.value(0) == 1 && state.dbCatalogo;
    }

    // The shop's languages set as the language dialog sets them, in the catalogue opened as the
    // program opens it: Italian, English, German and French, the first count of them.
    bool chooseLanguages(int count)
    {
        orv::store::CatalogState& state = orv::store::catalogState();
        if (!open())
            return false;
        const QStringList names = {"Italiano", "Inglese", "Tedesco", "Francese"};
        for (int n = 1; n <= 4; ++n)
            state.NomiLingue[size_t(n)] = n <= count ? names[n - 1] : QString();
        state.NumLingue = qint16(count);
        bool saved = true;
        try {
            orv::store::SalvaLingue();
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            saved = false;
        }
        state.clearForReload();
        return saved;
    }

    // Opens the catalogue like the program's start and builds it; false when it cannot open.
    bool build()
    {
        if (!open())
            return false;
        orv::store::CatalogState& state = orv::store::catalogState();

        ui.clear();
        ui.no();  // "Vuoi vedere il risultato?"
        QuietBuildPort port;
        orv::generator::SiteSteps steps;
        orv::generator::BuildOptions options;
        options.programFolder = program;
        options.openDocument = [](const QString&, const QString&) {};
        exit = orv::generator::MakePages(state, ui, port, steps, options);
        messages = ui.texts();
        state.clearForReload();  // releases the catalogue for the checks
        return true;
    }

    // Every file below folder, by path relative to it.
    static QStringList files(const QString& folder)
    {
        QStringList result;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            result << QDir(folder).relativeFilePath(it.next());
        result.sort();
        return result;
    }

    static QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    bool ready_ = false;
};
