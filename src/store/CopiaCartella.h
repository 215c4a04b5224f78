#pragma once
// Recursive folder copy over a text listing, and emptying a folder of its files.
#include <QString>

namespace orv::store {

// Copies the whole tree below source into target (which must exist), replacing files that are
// there and keeping existing folders; copies keep their modification times. Every failure is
// skipped silently.
void CopiaCartella(const QString& source, const QString& target);

// Listing of root + relative ("" for root itself, otherwise "\sub" or "\sub\sub2"): one line per
// entry, each ended by CR LF; a folder as ">" + relative + "\" + name, a file as relative + "\" +
// name; a folder's own entries first (sorted by name without regard to case), then each
// sub-folder's listing in that order. Dot-files, symbolic links and names that cannot be written
// in the listing (holding "\", CR or LF) are left out.
QString ElencaFile(const QString& root, const QString& relative);

// Deletes the ordinary files of folder. Sub-folders, dot-files and read-only files (no write
// permission bit set) stay, as does anything that cannot be deleted.
void SvuotaCartella(const QString& folder);

// Why a folder must not be emptied: the empty text when it may be. Refused are an empty or
// relative path, the file system's root, a link, a folder that does not exist, and the home, the
// program and the catalogue folder or any folder that holds one of them.
QString motivoRifiutoSvuota(const QString& folder);

} // namespace orv::store
