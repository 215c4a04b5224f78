#pragma once
// The helpers of the offline search: a template meant for a disc (marker file _cdrom.dat) gets its
// search as a JavaScript file whose results are written by the browser, with plain file names for
// pages and pictures.
#include <QString>

namespace orv::generator {

// True when the template folder holds a file listed exactly as "_cdrom.dat".
bool IsTemplateCD(const QString& templateFolder);

// The text before "<bv_start>", between it and "<bv_end>", and after "<bv_end>" (markers found in
// any letter case). All three empty without the start marker; inside and after empty without the
// end marker after it.
void SeparaBlocco(const QString& text, QString& before, QString& inside, QString& after);

// The lines of text (ended by CR LF, LF or CR; nothing after a final line end) as JavaScript:
// statements `pagina = pagina + "line\n";` each followed by CR LF, or, without statements, the
// body of one double-quoted string with "\n" after every line. Each line is escaped for a string
// literal (quotes, backslashes, "</" and "<!").
QString CreaRigheJava(const QString& text, bool statements);

// A link or picture tag made relative: without "http://" or "https://" it comes back unchanged;
// otherwise the part before the first of them and the part after the last "/" are joined, doubled
// double quotes made single, and one double quote dropped at the start and one at the end.
QString LinkRelativo(const QString& link);

} // namespace orv::generator
