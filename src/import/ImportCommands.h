#pragma once
// The File menu's import commands: from the invoicing program (edition chooser, option dialog,
// importer) and through the external importer of the program folder.
#include <QString>

namespace orv::importing {

// "&Importa da Ordalis...": chooser, options, then the edition's importer under the hourglass.
void ImportaQX();

// Whether the settings store names the invoicing program: the installation path (section and key
// "AppPath") of at least one of its six editions is not empty.
bool invoicingProgramNamed();

// The external importer's file in the program folder; empty when it is not there.
QString externalImporter();
// "&Importa da Vastigogest...": closes the catalogue, runs the external importer as a program
// with the program folder as its one argument (never through a shell), waits for it and opens
// the catalogue again. Nothing is reported, whatever the program does.
void ImportaVastigo();

}  // namespace orv::importing
