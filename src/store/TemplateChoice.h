#pragma once
// The site template of the open catalogue: generale.template names a sub-folder of the program's
// template folder; CartellaTemplate is "template\" and that name.
#include <QString>

namespace orv::store {

// The folder that CartellaTemplate names, under the program folder; empty when it names none.
QString templateFolder(const QString& cartellaTemplate);
// True when the template folder holds a page model "modello*.htm" (letter case ignored).
bool hasPageModels(const QString& cartellaTemplate);

// Shows the template chooser with the settings row's template. On a choice stores it in the
// settings row, sets CartellaTemplate and refills the page models. False when the chooser was
// cancelled, or when the answer is not a plain folder name or could not be saved (both told).
bool ScegliTemplate();

// Refills the main window's page-model list from the models of CartellaTemplate: each model's
// name without ".htm", cut to 50 characters, in name order. False (the list emptied) when the
// template folder does not exist.
bool CaricaModelli();

}  // namespace orv::store
