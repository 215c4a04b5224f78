#pragma once
// The end of a language: the template's other pages merged over the home row, the results page
// kept in the scripts folder for the search script, the scripts of the script pool and the
// template's plain files, each with its upload-list entry.
#include "generator/BuildContext.h"
#include "platform/text/Text.h"

namespace orv::generator {

class OrderPriceList;

// The relative link values of html (attributes SRC, HREF, BACKGROUND written with double quotes,
// and the option values when the first option list is the department list bvRepartiMenu) with
// urlSito and "/" in front. Values beginning with "<<" or "$arg", or with "http://", "https://",
// "mailto:" or "javascript" (letter case ignored), stay.
QString makeLinksAbsolute(const QString& html, const QString& urlSito);

// Writes html and CR LF to the file, in encoding; a file whose content would not change is left
// untouched. Throws BuildError when it cannot be written. staging, when given, keeps the new
// file instead of putting it in place.
void AbsoluteOutput(const QString& nomeFileOutput, const QString& html,
                    text::Encoding encoding = text::Encoding::Utf8, FileStaging* staging = nullptr);

// The copy of the page nomeFileInput with its links made absolute, written in the page's own
// encoding; a page that cannot be read gives a file holding only CR LF. With staging the page is
// read where its newest file waits.
void MakeAbsolute(const QString& nomeFileInput, const QString& nomeFileOutput,
                  const QString& urlSito, FileStaging* staging = nullptr);

// The merged results page of an offline language around its results block.
struct ResultsFrame {
    QString before;
    QString after;
};

// The template pages, the results page, the scripts and the plain files of the language being
// built. frame receives the merged results page's parts for an offline template.
// prices: the order script's price list of the language, put in place beside the order script.
StepResult makeServicePages(BuildContext& ctx, ResultsFrame& frame, OrderPriceList& prices);

} // namespace orv::generator
