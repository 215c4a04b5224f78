#pragma once
// The server and page scripts a catalogue brings in its own code folder: they take the place of
// the program's and are published with the site, where an order script receives every order. A
// catalogue received from someone else is not trusted with them without the owner's word.
#include <QString>
#include <QStringList>

namespace orv::sys {
class Messaggi;
}

namespace orv::generator {

struct OwnScript {
    QString name;  // as published
    QString path;  // in the catalogue's code folder
    QString role;  // what it does on the site, in Italian ("riceverà gli ordini dei clienti")
};

// The scripts of the catalogue's code folder that the build publishes (in place of the program's
// or beside them), in the build's order; none when the catalogue folder is the program folder.
QList<OwnScript> catalogueOwnScripts(const QString& programFolder, const QString& catalogueFolder);

// Asks about the catalogue's own scripts not yet accepted for this catalogue as they are now,
// naming each file and what it will do (No the default); Yes is remembered for this catalogue
// and these files. True when there is nothing to ask or the answer is Yes.
bool catalogueScriptsAccepted(sys::Messaggi& messaggi, const QString& programFolder,
                              const QString& catalogueFolder);

// Asks about the template's pages that a web server runs as programs (PHP, ASP.NET, CGI: the
// build publishes them as they are), as the catalogue's own scripts are asked about: each file
// named, No the default, Yes remembered for this template and these files. True when there is
// nothing to ask or the answer is Yes.
bool templateServerPagesAccepted(sys::Messaggi& messaggi, const QString& templateFolder);

// The lines told at the end of an upload of this catalogue: its own scripts that went with the
// site; empty when it has none.
QString ownScriptsUploadNotice(const QString& programFolder, const QString& catalogueFolder);

}  // namespace orv::generator
