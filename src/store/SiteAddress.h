#pragma once
// Site and script addresses, the site code, the catalogue's number notation and trailing
// separators. The forms without settings read them as the main window shows them
// (catalogState().siteSettings()) and the separators from catalogState().
#include "store/CatalogState.h"

#include <stdexcept>

namespace orv::store {

// The site code's weighted sum left the 32-bit range (an address of thousands of characters).
// Carries the runtime's number and description, which the build shows in its error message.
class SiteCodeOverflow : public std::overflow_error {
public:
    SiteCodeOverflow() : std::overflow_error("Overflow") {}
    static constexpr int number = 6;
};

// The scheme typed before the host, "http://" or "https://" in any letter case and written in
// lower case ("http://" when none was typed), the host without it and without one trailing "/",
// then "/" and the shop folder without one trailing and one leading "/" when it is not empty.
// Written as an address: after the host, every character but letters, digits, "-._~" and "/"
// is percent-encoded as UTF-8 (a blank, an apostrophe, an accented letter, "#"; every "%" of
// the folder, a name, and a "%" of the address field that starts no escape).
QString URLSito(const SiteSettings& settings);
QString URLSito();
// The same with the script folder in place of the shop folder.
QString URLCgi(const SiteSettings& settings);
QString URLCgi();

// Upper-case hexadecimal of the sum of i times the Windows-1252 code of the i-th character of
// the site's address after "http://", the only scheme taken off for it ("https://x" counts as
// "https://x" whole, as it always did), the host in lower case, followed by suffix. Throws
// SiteCodeOverflow.
QString CodiceSito(const SiteSettings& settings, const QString& suffix);
QString CodiceSito(const QString& suffix);

// An address as stored (a script address the window derived, perhaps before addresses were
// encoded) with its path encoded as URLSito encodes the address field's: its escapes stay.
// Returned as it is without a scheme and host (a relative address).
QString webAddress(const QString& address);
// A file name as one segment of an address, every "%" encoded.
QString webPathSegment(const QString& name);

// The site code, without its language suffix, in the name of a file the build makes in the
// scripts folder with one: "bvorder" or "bvsearch" code ".pl", "prezzi" or "search" code ".csv",
// "search" code ".idx", "results" code ".htm" (code: upper-case hexadecimal, then "" or "_l2" to
// "_l4"). Empty for any other name.
QString siteCodeOfScriptFile(const QString& name);

// A number written with "." decimal and "," thousands, rewritten with the given separators; an
// empty separator keeps the character it stands for.
QString ConvertiNotazione(const QString& number, const QString& separatoreDecimali,
                          const QString& separatoreMigliaia);
// The same with the separators of catalogState().
QString ConvertiNotazione(const QString& number);

// The path without one trailing "\" or "/" (a lone "/" stays: it is the root).
QString TogliBackslash(const QString& path);

}  // namespace orv::store
