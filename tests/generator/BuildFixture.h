#pragma once
// A program folder and a catalogue for build tests: the fixture languages, templates, scripts and
// personal tags of tests/data/generator in the program folder, the fixture catalogue (the empty
// catalogue with catalogue.sql applied, its site and script folders and template in its
// settings), recorded in serverpath.net and opened by the main window's load, as the program
// opens it. A recording port stands for the build window.
#include "generator/BuildContext.h"
#include "generator/MakePages.h"
#include "platform/db/Database.h"
#include "store/CatalogState.h"
#include "store/ChooseCatalog.h"
#include "store/CopiaCartella.h"
#include "support/CatalogueFolder.h"
#include "support/StoreFixture.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QtTest>

#include <memory>

// The build window's side: records progress and hides; cancels at the cancelAt-th cancel point.
class RecordingPort : public orv::generator::BuildPort {
public:
    int cancelAt = 0;  // 0: never
    int points = 0;
    bool hidden = false;
    float minimum = -1, maximum = -1, value = -1;
    QStringList labels;

    bool cancelRequested() override { return cancelAt > 0 && ++points >= cancelAt; }
    void setProgressRange(float min, float max) override
    {
        minimum = min;
        maximum = max;
    }
    void setProgressValue(float v) override { value = v; }
    void AggiornaProg(int n, qint32 art, qint32 cat, float v, qint32 totArt, qint32 totCat) override
    {
        labels << QStringLiteral("Lingua %1: Reparti %2/%3 Articoli %4/%5")
                      .arg(n).arg(cat).arg(totCat).arg(art).arg(totArt);
        value = v;
    }
    void hide() override { hidden = true; }
};

// The builds' thread count (ORV_BUILD_THREADS) while it lives.
class BuildThreads {
public:
    explicit BuildThreads(const QByteArray& count) { qputenv("ORV_BUILD_THREADS", count); }
    ~BuildThreads() { qunsetenv("ORV_BUILD_THREADS"); }
    BuildThreads(const BuildThreads&) = delete;
    BuildThreads& operator=(const BuildThreads&) = delete;
};

// Counts the cancel points a whole build passes (cancelRequested is only asked while counting).
class CountingPort : public RecordingPort {
public:
    bool cancelRequested() override
    {
        ++points;
        return false;
    }
};

class BuildFixture {
public:
    StoreFixture store;  // folders, settings, message boxes and main window of the process
    TestEnv& env = store.env;
    ScriptedMessaggi& ui = store.ui;
    orv::store::CatalogState& state = orv::store::catalogState();
    QString program, catalogue, site, scripts;

    explicit BuildFixture(const QString& templateName = QStringLiteral("Prova"))
    {
        program = env.home();
        const QString data = QStringLiteral(ORV_TEST_DATA_DIR "/generator");
        for (const char* sub : {"languages", "template", "code"}) {
            QDir().mkpath(program + QLatin1Char('/') + QLatin1String(sub));
            orv::store::CopiaCartella(data + QLatin1Char('/') + QLatin1String(sub),
                                      program + QLatin1Char('/') + QLatin1String(sub));
        }
        QFile::copy(data + QStringLiteral("/personal.tag"), program + QStringLiteral("/personal.tag"));

        catalogue = env.root() + QStringLiteral("/catalogo");
        if (!catalogue_folder::make(program, catalogue))
            qFatal("cannot make the fixture catalogue");
        QFile sql(data + QStringLiteral("/catalogue.sql"));
        if (!sql.open(QIODevice::ReadOnly))
            qFatal("no catalogue.sql");
        site = env.root() + QStringLiteral("/sito");
        scripts = env.root() + QStringLiteral("/script");
        catalogue_folder::sql(mdb(), QString::fromUtf8(sql.readAll())
                                         + QStringLiteral(";UPDATE generale SET siteonline = '%1', "
                                                          "sitescript = '%2', template = '%3'")
                                               .arg(site, scripts, templateName));
        QDir().mkpath(site);
        QDir().mkpath(scripts);
        QDir().mkpath(catalogue + QStringLiteral("/work"));
        // The owner's own choice of these folders, as the window records it.
        orv::generator::acceptOutputFolder(catalogue, site);
        orv::generator::acceptOutputFolder(catalogue, scripts);
        if (!orv::store::writeServerPath(catalogue))
            qFatal("cannot record the fixture catalogue");
        open();
    }

    QString mdb() const { return catalogue + QStringLiteral("/catalog.mdb"); }

    // The main window's load: the catalogue recorded in serverpath.net opened as at a start.
    void open()
    {
        store.window.showWindow();
        if (store.window.loadAnswers.value(store.window.loadAnswers.size() - 1) != 1
            || !state.dbCatalogo)
            qFatal("the fixture catalogue did not open");
    }
    // The reload's clearing of the state, which releases the catalogue.
    void close() { state.clearForReload(); }
    // Changes the catalogue while it is closed, then opens it again.
    void sql(const QString& statements)
    {
        close();
        catalogue_folder::sql(mdb(), statements);
        open();
    }

    orv::generator::BuildExit build(orv::generator::LanguageSteps& steps, RecordingPort& port,
                                    bool answerCompletion = true)
    {
        ui.clear();
        if (answerCompletion)
            ui.no();
        orv::generator::BuildOptions options;
        options.programFolder = program;
        options.openDocument = [this](const QString& name, const QString& folder) {
            opened << folder + QLatin1Char('/') + name;
        };
        return orv::generator::MakePages(state, ui, port, steps, options);
    }

    // The upload list without its build's stamp (the build's own name differs at every build):
    // closed by its "#" when the build ended, not closed when it started and did not end.
    static QString withoutStamp(QString list)
    {
        static const QRegularExpression ended(QStringLiteral("=build [^#]* ended#$"));
        static const QRegularExpression started(QStringLiteral("#=build [^#]* started$"));
        return list.remove(ended).remove(started);
    }
    QString uploadList() const { return withoutStamp(read(catalogue + QStringLiteral("/bvftp.dat"))); }
    // The upload list's entries with the test's folder written as "<root>".
    QStringList uploadEntries() const
    {
        QString list = uploadList();
        list.replace(env.root(), QStringLiteral("<root>"));
        return list.split(QLatin1Char('#'));
    }

    // Empties each folder (made anew), for a build from nothing.
    static void emptyFolders(const QStringList& folders)
    {
        for (const QString& folder : folders) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
    }

    static QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Every file below folder with its modification time, by relative path.
    static QMap<QString, QDateTime> times(const QString& folder)
    {
        QMap<QString, QDateTime> result;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            result.insert(QDir(folder).relativeFilePath(path), it.fileInfo().lastModified());
        }
        return result;
    }

    QStringList opened;
};
