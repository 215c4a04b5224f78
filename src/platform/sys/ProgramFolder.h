#pragma once
// The program folder: serverpath.net, personal.tag, template/, languages/, code/, help/, new/ and
// the demo catalogue. ORVANTA_HOME when set, otherwise $XDG_DATA_HOME/orvanta. At every start it
// receives any shipped file it lacks.
#include <QString>
#include <QStringList>

namespace orv::sys {

// The program folder's path, without a trailing "/" (not created here).
QString programFolder();

// The shipped data: the installed data folder (<executable folder>/../share/orvanta) when it
// exists, otherwise sourceDataFolder (the source tree's data/ when run from the build tree) when
// it exists; empty when neither does.
QString shippedDataFolder(const QString& sourceDataFolder);

// The table of the shipped data that lists the digest (SHA-256, hex) of every version each shipped
// file had ("<digest>  <path relative to the data folder>" per line; made by
// scripts/make-earlier-versions.py). It stays with the shipped data.
inline constexpr const char* kEarlierVersions = "earlier-versions.sha256";
// The program folder's log of the files an upgrade replaced.
inline constexpr const char* kUpgradeLog = "aggiornamento.log";

// Creates the program folder when missing, checks that it can be written and copies into it every
// file and folder of shippedFolder that it lacks (recursively, keeping modification times). A file
// it holds whose content is that of an earlier version of the shipped one (by the table above) is
// replaced by the shipped one (keeping its own permissions); a file of other content is the user's
// change and stays, and so do a symbolic link (the user's own, whatever it points to), a file it
// cannot read and an earlier version that cannot be replaced. The log gets a line for every file
// replaced as soon as it is, and says which files were kept and why; a start cut short has its
// last replacement logged and its temporary copies removed by the next. One start at a time fills
// the folder. A file that cannot be copied or replaced, or a log that cannot be written, does not
// stop the start: see ShippedUpgrade. An empty or missing shippedFolder copies nothing. Top-level
// entries named in skip are left out (data the program makes itself from shipped sources). False
// with a description in error only when the folder cannot be created or written.
bool prepareProgramFolder(const QString& shippedFolder, QString* error = nullptr,
                          const QStringList& skip = {});

// What the last prepareProgramFolder of the process found (empty before one ran). Paths are
// relative to both folders.
struct ShippedUpgrade {
    QString programFolder, shippedFolder;
    QStringList replaced;     // earlier versions brought up to date
    QStringList kept;         // shipped files left as they are: changed, links, not replaceable
    QStringList notReplaced;  // those of kept that are earlier versions the start could not replace
    QStringList notCopied;    // "path: why" of the shipped files missing here that could not be copied
    QString logError;         // why the log could not take this start's lines; empty when it could
    QStringList notLogged;    // those lines, when it could not
};
const ShippedUpgrade& shippedUpgrade();

} // namespace orv::sys
