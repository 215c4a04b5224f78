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

// Creates the program folder when missing, checks that it can be written and copies into it every
// file and folder of shippedFolder that it lacks (recursively, never replacing what is there,
// keeping modification times). An empty or missing shippedFolder copies nothing. Top-level entries
// named in skip are left out (data the program makes itself from shipped sources). False with a
// description in error when the folder cannot be created or written or a file cannot be copied.
bool prepareProgramFolder(const QString& shippedFolder, QString* error = nullptr,
                          const QStringList& skip = {});

} // namespace orv::sys
