#include "ui/UnsavedValues.h"

#include "platform/sys/Messaggi.h"
#include "platform/sys/ProgramFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

QString unsavedFile()
{
    return QDir(orv::sys::programFolder()).filePath(QString::fromLatin1(kUnsavedValuesFile));
}

} // namespace

bool keepUnsavedValues(const QString& catalogue, const QString& cause, const QStringList& lines)
{
    const QString path = unsavedFile();
    QByteArray text;
    if (QFile earlier(path); earlier.open(QIODevice::ReadOnly))
        text = earlier.readAll();  // an earlier end not told yet stays
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    text += QStringLiteral("Catalogo %1, %2 (%3):\n")
                .arg(QDir::toNativeSeparators(catalogue),
                     QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")), cause)
                .toUtf8();
    for (const QString& line : lines)
        text += QStringLiteral("  %1\n").arg(line).toUtf8();
    QSaveFile file(path);
    // A medium where no temporary file can be made beside it is still written.
    file.setDirectWriteFallback(true);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

void tellUnsavedValues(orv::sys::Messaggi& messaggi)
{
    const QString path = unsavedFile();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    if (!text.isEmpty())
        messaggi.warning(QStringLiteral("Brenvalo è stato chiuso dal sistema senza poter salvare "
                                        "questi valori (tra parentesi il motivo):\n\n%1\n\n"
                                        "Se servono, digitarli di nuovo nei campi indicati.")
                             .arg(text));
    QFile::remove(path);
}
