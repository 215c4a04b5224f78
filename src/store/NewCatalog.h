#pragma once
// A new catalogue made from the program's empty catalogue (`new`), and the export of the open
// catalogue into an empty folder.
#include <QString>

namespace orv::store {

// Asks for a folder, copies the empty catalogue into it and chooses it as the catalogue.
void NuovoCatalogo();

// Asks for an empty folder and writes a clean copy of the open catalogue there: the empty
// catalogue, the pictures of `work`, firewall.net and bvftp.ini, and the database with no
// template, no site and script folders and no password. The open catalogue is left as it is.
void EsportaCatalogo();

// Sets generale.template of the first settings row of the database at path to "". Every failure
// is ignored.
void AzzeraTemplate(const QString& path);

}  // namespace orv::store
