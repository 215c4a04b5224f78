/*
 * Builds a fixed table of editing commands, each with a code, tooltip, menu items, enabling key
 * and any service it needs, and decides from it whether a command can be given now.
 * commandAvailability checks three things in turn: that the code exists, that the editing port
 * provides the command's service, and that its key is enabled. keyEnabled gets its answer from the
 * catalogue state's cursors, the clipboard flags and one query on categorie. aggiornaComandi
 * recomputes every key and pushes it to the port, so the controls change only when it is called.
 */
#include "editing/Commands.h"

#include "editing/EditingState.h"
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "store/CatalogState.h"

namespace orv::editing {

namespace {

using orv::db::RecordCursor;

// Narrows the code to qint16 and reads the C strings as UTF-8, so accented tooltips such as "Muovi
// giù" keep their letter.
CommandInfo row(int code, const char* tooltip, QStringList menu, const char* key,
                std::optional<Service> service = std::nullopt)
{
    return {qint16(code), QString::fromUtf8(tooltip), std::move(menu), QString::fromUtf8(key),
            service};
}

// Any exception while reading the cursor counts as no record, so computing a command's state never
// throws.
bool hasRecord(const std::unique_ptr<RecordCursor>& cursor)
{
    try {
        return cursor && cursor->hasRecord();
    } catch (const std::exception&) {
        return false;
    }
}

// Picture n lives in column immagine<n>; for example, n = 1 reads immagine1. A null value converts
// to an empty string, so it also counts as no picture.
bool hasPicture(const std::unique_ptr<RecordCursor>& cursor, int n)
{
    if (!hasRecord(cursor))
        return false;
    try {
        return !cursor->value(QStringLiteral("immagine%1").arg(n)).toString().isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

const QList<CommandInfo>& commandTable()
{
    // Built once, on the first call. Codes 35 to 49 are absent, so commandInfo gives nullptr for
    // them. Several codes share a key (7 and 8 share "espansione"; 30, 31 and 34 share "maschera
    // articoli"). Codes with an empty key (20, 21, 29, 32, 50, 51) are never disabled by a key,
    // only by a missing service.
    static const QList<CommandInfo> table = {
        row(0, "Muovi su", {"mnuSpostaSuArt"}, "articolo su"),
        row(1, "Muovi giù", {"mnuSpostaGiuArt"}, "articolo giu"),
        row(2, "Aggiungi articolo prima", {"mnuAggiungiPrimaArt"}, "+ articolo prima"),
        row(3, "Aggiungi articolo dopo", {"mnuAggiungiDopoArt"}, "+ articolo dopo"),
        row(4, "Elimina articolo", {"mnuEliminaArt"}, "- articolo"),
        row(5, "Copia articolo", {"mnuCopiaArt"}, "copia articolo"),
        row(6, "Incolla articolo", {"mnuIncollaArt"}, "incolla articolo"),
        row(7, "Espandi tutto", {"mnuEspandi"}, "espansione"),
        row(8, "Comprimi tutto", {"mnuComprimi"}, "espansione"),
        row(9, "Imposta immagine", {"mnuImpostaImmagine1"}, "+ immagine0", Service::PictureChooser),
        row(10, "Elimina immagine", {"mnuEliminaImmagine1"}, "- immagine0"),
        row(11, "Incolla reparto", {"mnuIncollaCat"}, "incolla categoria"),
        row(12, "Copia reparto", {"mnuCopiaCat"}, "copia categoria"),
        row(13, "Elimina reparto", {"mnuEliminaCat"}, "- categoria"),
        row(14, "Aggiungi reparto dopo", {"mnuAggiungiDopoCat"}, "+ categoria dopo"),
        row(15, "Aggiungi reparto prima", {"mnuAggiungiPrimaCat"}, "+ categoria prima"),
        row(16, "Muovi giù", {"mnuSpostaGiuRep"}, "categoria giu"),
        row(17, "Muovi su", {"mnuSpostaSuRep"}, "categoria su"),
        row(18, "Elimina immagine", {"mnuEliminaImmagineCat"}, "- immagine cat0"),
        row(19, "Imposta immagine", {"mnuImpostaImmagineCat"}, "+ immagine cat0",
            Service::PictureChooser),
        row(20, "Aggiungi sottoreparto", {"mnuAggiungiSottoreparto"}, ""),
        row(21, "Cerca articolo", {"mnuRicerca"}, "", Service::SearchWindow),
        row(22, "Elimina immagine", {"mnuEliminaImmagine2"}, "- immagine1"),
        row(23, "Imposta immagine", {"mnuImpostaImmagine2"}, "+ immagine1", Service::PictureChooser),
        row(24, "Elimina pulsante", {"mnuEliminaTasto"}, "- immagine cat1"),
        row(25, "Imposta pulsante", {"mnuImpostaTasto"}, "+ immagine cat1", Service::PictureChooser),
        row(26, "Imposta immagine", {"mnuImpostaImmagine3"}, "+ immagine2", Service::PictureChooser),
        row(27, "Elimina immagine", {"mnuEliminaImmagine3"}, "- immagine2"),
        row(28, "Elimina immagine logo", {"mnuEliminaLogo1R", "mnuEliminaLogo1A"},
            "- immagine neg0"),
        row(29, "Imposta immagine logo", {"mnuImpostaLogo1R", "mnuImpostaLogo1A"}, "",
            Service::PictureChooser),
        row(30, "Definisci variante 1", {"mnuOpzione1"}, "maschera articoli",
            Service::VariantEditor),
        row(31, "Definisci variante 2", {"mnuOpzione2"}, "maschera articoli",
            Service::VariantEditor),
        row(32, "Imposta immagine logo", {"mnuImpostaLogo2R", "mnuImpostaLogo2A"}, "",
            Service::PictureChooser),
        row(33, "Elimina immagine logo", {"mnuEliminaLogo2R", "mnuEliminaLogo2A"},
            "- immagine neg1"),
        row(34, "Definisci variante 3", {"mnuOpzione3"}, "maschera articoli",
            Service::VariantEditor),
        row(50, "", {"mnuCostruisci"}, "", Service::Build),
        row(51, "", {"mnuAggiornaSito"}, "", Service::Update),
    };
    return table;
}

const CommandInfo* commandInfo(int code)
{
    // A linear scan. The pointer it returns points into the static table and stays valid for the
    // program's life.
    for (const CommandInfo& info : commandTable()) {
        if (info.code == code)
            return &info;
    }
    return nullptr;
}

QStringList commandKeys()
{
    QStringList keys;
    for (const CommandInfo& info : commandTable()) {
        // Keeps each key at its first position. For example, "espansione" comes from code 7 and is
        // not repeated for code 8.
        if (!info.key.isEmpty() && !keys.contains(info.key))
            keys.append(info.key);
    }
    return keys;
}

bool keyEnabled(const QString& key)
{
    const store::CatalogState& s = store::catalogState();
    // Article keys need a current article and department keys a current department. Adding an
    // article needs only a department, so "+ articolo prima" and "+ articolo dopo" sit in the
    // department list.
    static const QStringList articleKeys = {
        QStringLiteral("articolo su"),  QStringLiteral("articolo giu"),
        QStringLiteral("- articolo"),   QStringLiteral("copia articolo"),
        QStringLiteral("+ immagine0"),  QStringLiteral("+ immagine1"),
        QStringLiteral("+ immagine2"),  QStringLiteral("maschera articoli")};
    static const QStringList departmentKeys = {
        QStringLiteral("+ categoria prima"), QStringLiteral("+ categoria dopo"),
        QStringLiteral("categoria su"),      QStringLiteral("categoria giu"),
        QStringLiteral("- categoria"),       QStringLiteral("copia categoria"),
        QStringLiteral("+ articolo prima"),  QStringLiteral("+ articolo dopo"),
        QStringLiteral("+ immagine cat0"),   QStringLiteral("+ immagine cat1"),
        QStringLiteral("maschera categorie")};
    if (articleKeys.contains(key))
        return hasRecord(s.dataArticoli);
    if (departmentKeys.contains(key))
        return hasRecord(s.dataCategorie);
    // Articles have three picture columns, and departments and the general record two each. For
    // example, "- immagine cat1" matches at n = 1 and reads immagine1 of the department cursor,
    // while "- immagine neg0" reads immagine0 of dataGenerale.
    for (int n = 0; n <= 2; ++n) {
        if (key == QStringLiteral("- immagine%1").arg(n))
            return hasPicture(s.dataArticoli, n);
        if (n < 2 && key == QStringLiteral("- immagine cat%1").arg(n))
            return hasPicture(s.dataCategorie, n);
        if (n < 2 && key == QStringLiteral("- immagine neg%1").arg(n))
            return hasPicture(s.dataGenerale, n);
    }
    // The paste keys follow the clipboard flags that the copy operations set.
    if (key == QLatin1String("incolla articolo"))
        return clipboardCommands().incollaArticolo;
    if (key == QLatin1String("incolla categoria"))
        return clipboardCommands().incollaCategoria;
    if (key == QLatin1String("espansione")) {
        // Enabled when some department row has a non-null genitore. A failing query counts as
        // disabled rather than throwing.
        try {
            return catalogue()
                       .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM categorie "
                                              "WHERE genitore IS NOT NULL)"))
                       .toInt()
                   != 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

Availability commandAvailability(int code)
{
    const CommandInfo* info = commandInfo(code);
    if (!info)
        return Availability::Unknown;
    // The service check comes before the key check, so a command whose service is missing reports
    // Unavailable even when its key is also off.
    if (info->service && !editingPort().provides(*info->service))
        return Availability::Unavailable;
    if (!info->key.isEmpty() && !keyEnabled(info->key))
        return Availability::Disabled;
    return Availability::Available;
}

bool commandAvailable(int code)
{
    return commandAvailability(code) == Availability::Available;
}

void AbilitaComando(const QString& key, bool enabled)
{
    editingPort().setCommandEnabled(key, enabled);
}

void aggiornaComandi()
{
    // Each key is sent once, even when several commands share it.
    for (const QString& key : commandKeys())
        AbilitaComando(key, keyEnabled(key));
    // No command carries the department fields' key, yet they follow the cursor like the rest:
    // left off, the siblings grid stayed disabled after a command run from the root.
    const QString fields = QStringLiteral("maschera categorie");
    AbilitaComando(fields, keyEnabled(fields));
}

}  // namespace orv::editing
