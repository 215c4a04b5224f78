#pragma once
// Small system services: folder chooser, opening documents and web addresses, running a program
// and waiting for it, special folders, help pages.
#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

namespace orv::sys {

class Messaggi;

// The folder chooser through the port; empty when cancelled.
QString ScegliCartella(Messaggi& messaggi, const QString& prompt, const QString& initialFolder);

// Opens a web address (http:// or https:// only) or an existing local document (a file whose
// extension is one of htm, html, pdf, rtf, txt, gif, jpg, jpeg, png, bmp; also as a file: URL).
// Anything else (programs, scripts, other schemes) is refused and counts as a failed open.
// A relative name is taken in workingFolder (in the current folder when that is empty).
// Returns true when the document failed to open, false when it opened or the name is empty.
// Writes previewretry "on" in the settings when it is missing or empty; when the open fails, a
// working folder is given and previewretry is exactly "on", tries once more with workingFolder/name.
bool ApriDocumento(const QString& name, const QString& workingFolder);

// The same, and when the document fails to open the person is told so, with the file or address.
bool ApriDocumento(Messaggi& messaggi, const QString& name, const QString& workingFolder);

// Hands a checked URL to the desktop; true when it was accepted. The default uses
// QDesktopServices::openUrl; tests replace it so nothing is launched. An empty function restores
// the default.
using DocumentOpener = std::function<bool(const QUrl&)>;
void setDocumentOpener(DocumentOpener opener);

// There are no short names here: the absolute path when it exists, otherwise empty.
QString NomeCorto(const QString& path);

// Starts program with the arguments (never through a shell) and waits until it ends. False when
// it cannot be started (missing, not executable), true otherwise whatever its exit code.
bool EseguiEAttendi(const QString& program, const QStringList& arguments = {});

inline constexpr int kDesktopFolder = 16;
// The special folder with that number (only 16, the desktop folder); empty otherwise.
QString CartellaSpeciale(int number);

// Opens <program folder>/help/<page>; "\" in the page is read as "/". A page that is absolute or
// has an empty, "." or ".." component is refused. A page that is refused or fails to open is
// reported through messaggi, with its file name.
void ApriHelp(Messaggi& messaggi, const QString& page);

} // namespace orv::sys
