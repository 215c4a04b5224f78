#pragma once
// The build run: from the open catalogue, its settings and the chosen site template it makes the
// static site in every language and the upload list bvftp.dat. It runs without a screen; the
// build window (frmElabora) is its BuildPort.
#include "generator/BuildContext.h"

#include <functional>

namespace orv::generator {

// How a run ended.
enum class BuildExit {
    Finished,        // upload list complete with its final "#"
    Refused,         // an unusable catalogue, output folder or name: nothing was written
    MissingModules,  // a language module is missing: nothing was written
    MissingFolder,   // an output folder cannot be written
    MergeFailed,
    RuntimeError,
    Cancelled,
};

struct BuildOptions {
    QString programFolder;  // empty: the program folder of the process
    QString version;        // the program's version in the generator tag; empty: the default
    // Opens the built home page when the person wants to see it; empty: ApriDocumento.
    std::function<void(const QString& name, const QString& folder)> openDocument;
};

// The settings of the run as the main window shows them: the current row of dataGenerale (its
// pending edits included) when the cursor has one, else the first row of generale; ivaspese from
// the first row of pagamento. A value that cannot be read leaves its default.
RunSettings readRunSettings(store::CatalogState& state);

// Null when the folder may take the build's output; otherwise the message that refuses it: the
// folder is the catalogue folder, its work, tmp or code folder, the program folder, its template,
// languages or code folder, a folder that holds one of them, or a folder inside the catalogue's
// tmp or the program's template, languages or code folder. what names the folder in the message
// ("del sito", "degli script").
QString refuseOutputFolder(const QString& folder, const QString& what, const QString& catalogueFolder,
                           const QString& programFolder);

// Null when no symbolic link stands where the build deletes or publishes files of the catalogue
// folder; otherwise the message that refuses the build, naming each link and its target: in place
// of its tmp, work or code folder or of a step of an output folder inside it, or anywhere below
// tmp, or among the files of work.
QString refuseLinkedFolders(const QString& catalogueFolder, const QStringList& outputFolders);

// Whether the build may write into folder, outside the catalogue folder catalogueFolder: the
// owner accepted it at a build's question or chose it in the window. Kept in the settings store.
bool outputFolderAccepted(const QString& catalogueFolder, const QString& folder);
void acceptOutputFolder(const QString& catalogueFolder, const QString& folder);

enum class OutputFolder { Site, Scripts };
// What an offline build removes from an output folder after listing it (the server's scripts and
// the results page): file-name wildcards.
QStringList offlineRemovals(OutputFolder folder);

// The build run. Every way out hides the window through port.
BuildExit MakePages(store::CatalogState& state, sys::Messaggi& messaggi, BuildPort& port,
                    LanguageSteps& steps, const BuildOptions& options = {});

}  // namespace orv::generator
