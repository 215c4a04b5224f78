#pragma once
// The template pool: the language's working copy of the site template (catalogue/tmp/1) and of
// the script sources (catalogue/tmp/2), rewritten so that every reference to a file of the pool
// carries "<<1-IDlingua>>", which the merge turns into the language suffix.
#include <QString>

#include <utility>
#include <vector>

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

// The scripts the pool takes from the code folders ("*.js", "*.pl", "*.asp"), name and path: the
// program's and then the catalogue's own, which take the place of the program's of the same
// name (catalogueFolder empty or the program folder: none of its own). A symbolic link stands for
// what it points to; one that points nowhere is listed all the same, for the build to name it.
std::vector<std::pair<QString, QString>> codeScripts(const QString& programFolder,
                                                      const QString& catalogueFolder);

// Sets ctx.poolFolder and ctx.poolScriptFolder, empties them and fills them for the language
// with suffix sLingua: the template's files, its override sub-folder named after the language,
// the scripts of codeScripts. A template file that cannot be copied is skipped; a script that
// cannot throws BuildError (the site would lack it, or keep an earlier one).
// The pool is catalogue/tmp/1 and /2, or with ownFolder (a language built beside others)
// catalogue/tmp/<sLingua>/1 and /2.
void CreaPool(BuildContext& ctx, const QString& sLingua, bool ownFolder = false);

// The warning for a page the pool lacks (name: its file name): one the template folder holds but
// the pool could not copy is said to be unreadable, and why; otherwise it is not in the template.
QString missingPageMessage(const BuildContext& ctx, const QString& name);

// The file of the template (or of the code folders) that the pool file merged was copied from;
// merged itself when it is no file of a pool of ctx's catalogue or its source is gone.
QString templateFileOf(const BuildContext& ctx, const QString& merged);

// Deletes the files of the pools and removes their folders (catalogue/tmp).
void RemovePool(const QString& catalogueFolder);

}  // namespace orv::generator
