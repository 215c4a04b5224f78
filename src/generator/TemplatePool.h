#pragma once
// The template pool: the language's working copy of the site template (catalogue/tmp/1) and of
// the script sources (catalogue/tmp/2), rewritten so that every reference to a file of the pool
// carries "<<1-IDlingua>>", which the merge turns into the language suffix.
#include <QString>

namespace orv::generator {

struct BuildContext;

// True for a plain template file that the build copies to the site unchanged: not a page
// ("*.*htm*", letter case ignored, so a page is never copied raw over its merged output), not a
// script (".pl", ".asp"), ".epg", "js<digit>.js", a colour swatch ("bvxo_col_*"), "bvxo_note.txt"
// or "bvxo_preview.jpg".
bool CanCopy(const QString& sOut);

// Every reference to the file name testoIn that stands between one of the delimiter pairs "..",
// '..', blank-blank, "=" and blank, "=" and ">", blank and ">" (letter case ignored) gets the tag
// "<<1-IDlingua>>" before the name's last dot (isResults: also the site address urlSito and "/"
// in front); subSpace: also the name written with "%20" for its blanks. A name without a dot is
// left alone: its copy in the site carries no suffix either.
QString ReplaceString(const QString& origine, const QString& testoIn, bool subSpace, bool isResults,
                      const QString& urlSito);

// Sets ctx.poolFolder and ctx.poolScriptFolder, empties them and fills them for the language
// with suffix sLingua: the template's files, its override sub-folder named after the language,
// the scripts of the program's code folder and then of the catalogue's. Failures are skipped.
// The pool is catalogue/tmp/1 and /2, or with ownFolder (a language built beside others)
// catalogue/tmp/<sLingua>/1 and /2.
void CreaPool(BuildContext& ctx, const QString& sLingua, bool ownFolder = false);

// Deletes the files of the pools and removes their folders (catalogue/tmp).
void RemovePool(const QString& catalogueFolder);

}  // namespace orv::generator
