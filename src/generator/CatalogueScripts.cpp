#include "generator/CatalogueScripts.h"

#include "generator/TemplatePool.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orv::generator {

namespace {

const QString kSection = QStringLiteral("ScriptCatalogo");

QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

// The catalogue, the script's name and its bytes as the settings store's key: a script changed
// or added since the answer is asked about again.
QString acceptedKey(const QString& catalogueFolder, const OwnScript& script)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData((canonical(catalogueFolder) + QLatin1Char('\n') + script.name + QLatin1Char('\n')).toUtf8());
    QFile file(script.path);
    if (file.open(QIODevice::ReadOnly))
        hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString roleOf(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".js")))
        return QStringLiteral("sarà eseguito nel browser dei visitatori del sito");
    if (lower.startsWith(QLatin1String("bvorder")))
        return QStringLiteral("sarà eseguito sul server e riceverà gli ordini dei clienti");
    if (lower.startsWith(QLatin1String("bvsearch")))
        return QStringLiteral("sarà eseguito sul server e riceverà le ricerche dei visitatori");
    return QStringLiteral("sarà eseguito sul server");
}

QStringList lines(const QList<OwnScript>& scripts)
{
    QStringList shown;
    for (const OwnScript& s : scripts)
        shown << QStringLiteral("- ") + QDir::toNativeSeparators(s.path) + QStringLiteral(" (") + s.role
                     + u')';
    return shown;
}

}  // namespace

QList<OwnScript> catalogueOwnScripts(const QString& programFolder, const QString& catalogueFolder)
{
    QList<OwnScript> own;
    if (catalogueFolder.isEmpty())
        return own;
    const QString code = canonical(catalogueFolder + QStringLiteral("/code"));
    if (code == canonical(programFolder + QStringLiteral("/code")))
        return own;
    for (const auto& [name, path] : codeScripts(programFolder, catalogueFolder))
        if (canonical(QFileInfo(path).absolutePath()) == code)
            own.append(OwnScript{name, path, roleOf(name)});
    return own;
}

bool catalogueScriptsAccepted(sys::Messaggi& messaggi, const QString& programFolder,
                              const QString& catalogueFolder)
{
    QList<OwnScript> asked;
    QStringList keys;
    const sys::SettingsStore store;
    for (const OwnScript& s : catalogueOwnScripts(programFolder, catalogueFolder)) {
        const QString key = acceptedKey(catalogueFolder, s);
        if (!store.contains(kSection, key)) {
            asked << s;
            keys << key;
        }
    }
    if (asked.isEmpty())
        return true;
    const bool yes = messaggi.askYesNo(
        QStringLiteral("Il catalogo \"") + QDir::toNativeSeparators(catalogueFolder)
            + QStringLiteral("\" contiene script propri (nella sua cartella code), che la costruzione "
                             "pubblica con il sito al posto di quelli del programma:\r\n")
            + lines(asked).join(QStringLiteral("\r\n"))
            + QStringLiteral("\r\nSe il catalogo viene da un'altra persona o da un altro computer, "
                             "questi script fanno sul sito ciò che chi li ha scritti ha deciso (un "
                             "ordine, per esempio, può essere inviato a un altro indirizzo).\r\n\r\n"
                             "Pubblicare questi script con il sito?\r\n(Rispondendo No non viene "
                             "scritto nulla: per usare gli script del programma, spostare i file "
                             "indicati fuori dalla cartella code del catalogo.)"),
        sys::Messaggi::Button::No, sys::Messaggi::Icon::Warning);
    if (!yes)
        return false;
    sys::SettingsStore writer;
    for (qsizetype i = 0; i < asked.size(); ++i)
        writer.setValue(kSection, keys.at(i), canonical(asked.at(i).path));
    return true;
}

QString ownScriptsUploadNotice(const QString& programFolder, const QString& catalogueFolder)
{
    const QList<OwnScript> own = catalogueOwnScripts(programFolder, catalogueFolder);
    if (own.isEmpty())
        return {};
    return QStringLiteral("Con il sito sono stati pubblicati gli script propri del catalogo, al posto "
                          "di quelli del programma:\r\n")
           + lines(own).join(QStringLiteral("\r\n"));
}

}  // namespace orv::generator
