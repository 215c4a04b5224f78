#pragma once
// The files of the program folder that the user changed and the start kept over a newer shipped
// version (see prepareProgramFolder): those this build uses but that lack what the shipped version
// carries for this build to work.
#include <QString>
#include <QStringList>

namespace orv::generator {

// One text per file that cannot work: its path in the program folder, what it lacks and why. A
// kept file counts when the build uses it (the scripts, the chosen template's files) and it cannot
// be read or lacks a line of the shipped version beginning "# formato-dati:" (the form of the
// price lists and search data the scripts read) or a tag <<2-cart_dati_...>> of the shipped
// version (the cart's data of the article pages). Empty when programFolder is not the one the
// start prepared.
QStringList keptFilesThatCannotWork(const QString& programFolder, const QString& cartellaTemplate);

// The build's notice naming the scripts of the catalogue's own code folder (which take the place
// of the program's of the same name) that lack a line "# formato-dati:" of the program's; empty
// when there are none.
QString catalogueScriptsNotice(const QString& programFolder, const QString& catalogueFolder);

// The build's refusal naming the scripts of the code folders it takes (see codeScripts) that
// cannot be read (a link to a file that is not there, a file without read permission) and the
// shipped ones the start could not copy into the program folder. Without them the site would
// keep the server's earlier scripts; empty when there are none.
QString unreadableScriptsNotice(const QString& programFolder, const QString& catalogueFolder);

// The build's notice naming them, or empty.
QString keptFilesNotice(const QString& programFolder, const QStringList& problems);

}  // namespace orv::generator
