#pragma once
// Choosing a catalogue folder, recording it in serverpath.net and reloading the main window on
// it.
#include <QString>

#include <optional>

namespace orv::db {
class Error;
}

namespace orv::store {

// Lets the user pick a catalogue folder ("*") or takes the folder given, checks that it holds a
// catalogue of a format this program opens, records it in serverpath.net, offers to take over its
// template and languages folders and reloads the main window on it. True when it was accepted
// (the reload has happened by then).
bool CambiaCatalogo(const QString& folder);

// Disables the main window, clears the state of the open catalogue, unloads the main window and
// shows it again, which opens the catalogue recorded in serverpath.net.
void RicaricaCatalogo();

// ---- helpers shared by the store ----

// The root of the file system ("/"), or a Windows drive root such as "C:\" in paths that come
// from Windows data: no catalogue, new catalogue or export may live there.
bool isDriveRoot(const QString& folder);
// Both paths name the same existing folder (or, when one does not exist, the same path text).
bool sameFolder(const QString& a, const QString& b);

// The first line of the program folder's serverpath.net, without surrounding blanks; "" for an
// empty file; nullopt when the file is missing or cannot be read.
std::optional<QString> readServerPath();
// Writes the folder as one UTF-8 line ended by CR LF. False with a description on failure.
bool writeServerPath(const QString& folder, QString* error = nullptr);

// A database failure told to the user: an Italian sentence for the kinds the user can act on,
// the engine's number and text otherwise.
QString databaseErrorText(const orv::db::Error& error);

}  // namespace orv::store
