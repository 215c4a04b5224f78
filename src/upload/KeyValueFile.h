#pragma once
// The line form of the catalogue folder's small settings files (firewall.net, bvftp.ini): a key of
// four capitals and a colon, one blank and the value, one setting per line, CR LF at the end.
#include <QList>
#include <QPair>
#include <QString>

namespace orv::upload {

using KeyValue = QPair<QString, QString>;

// The lines of the file in order: key = the first five characters upper-cased, value = the rest
// from the sixth character without surrounding blanks. Lines shorter than five characters are
// skipped. A missing or unreadable file gives nothing (the defaults).
QList<KeyValue> readKeyValueFile(const QString& path);

// Writes the lines through a temporary file, flushed to the disk and renamed over the old one, so
// neither a failed write nor a power loss leaves a half file. error receives a description on failure.
bool writeKeyValueFile(const QString& path, const QList<KeyValue>& lines, QString* error);

} // namespace orv::upload
