#include "editing/EseguiComando.h"

#include "editing/Articles.h"
#include "editing/Clipboard.h"
#include "editing/Commands.h"
#include "editing/Departments.h"
#include "editing/EditingState.h"
#include "editing/Pictures.h"
#include "platform/db/Database.h"
#include "platform/db/RecordCursor.h"
#include "platform/sys/Settings.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "store/TemplateChoice.h"

namespace orv::editing {

namespace {

using orv::sys::Messaggi;

// The engine's failure, and what it left in the catalogue.
QString failureText(const std::exception& e, const QString& outcome)
{
    QString number;
    QString description = QString::fromUtf8(e.what());
    if (const auto* db = dynamic_cast<const orv::db::Error*>(&e)) {
        number = QString::number(db->engineCode());
        description = db->message();
    }
    QString text = QStringLiteral("Si è verificato un errore:\n");
    if (!number.isEmpty() && number != QLatin1String("0"))
        text += number + QStringLiteral(" - ");
    return text + description + QLatin1Char('\n') + outcome;
}

void deleteArticle()
{
    if (!store::messaggi().askYesNo(QStringLiteral("Eliminare l'articolo selezionato?"),
                                    Messaggi::Button::No, Messaggi::Icon::Question))
        return;
    EliminaArticolo();
}

void deleteDepartment()
{
    const QString department = currentDepartment();
    if (department.isEmpty())
        return;
    if (haSottoreparti(department)) {
        store::messaggi().information(
            QStringLiteral("Non è consentito eliminare un reparto che contiene sottoreparti.\n"
                           "Per cancellare questo reparto è necessario rimuovere i "
                           "sottoreparti."));
        return;
    }
    const bool hasArticles =
        catalogue()
            .scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM articoli WHERE catID=?)"),
                    {department})
            .toInt()
        != 0;
    if (hasArticles
        && !store::messaggi().askYesNo(QStringLiteral("Il reparto contiene articoli che saranno "
                                                      "cancellati. Eliminarlo comunque?"),
                                       Messaggi::Button::No, Messaggi::Icon::Question))
        return;
    EliminaReparto();
}

void chooseVariantSet(int slot)
{
    const std::optional<qint64> article = currentArticle();
    if (!article)
        return;
    const QString column = QStringLiteral("opzione%1").arg(slot);
    const QVariant value = catalogue().scalar(
        QStringLiteral("SELECT %1 FROM articoli WHERE ID=?").arg(column), {*article});
    // The editor's OK and the article's choice are saved together: the editor's own commit is
    // inner to this one, so a refused article leaves the sets as they were too.
    orv::db::Transaction both(catalogue());
    const std::optional<QString> answer =
        editingPort().editVariantSets(value.isNull() ? QStringLiteral(" ") : value.toString());
    if (answer) {
        const qint64 set = qint64(orv::vb::val(*answer));
        catalogue().exec(QStringLiteral("UPDATE articoli SET %1=? WHERE ID=?").arg(column),
                         {set, *article});
    }
    both.commit();
    try {
        editingPort().showVariantNames();
        if (answer)
            mostraSelezione(currentSelection(), false);
    } catch (const std::exception& e) {
        store::messaggi().warning(failureText(e, QStringLiteral("Le varianti sono state salvate.")));
    }
}

// The bound fields and the three cursors are saved. A value the fields refuse stops the build
// (false): the person was told which field, and a build with the stored value instead would say
// it succeeded. A failure of the cursors' own saves is passed over, as the build reads whatever
// is saved.
bool saveBeforeBuild()
{
    store::CatalogState& s = store::catalogState();
    try {
        if (!editingPort().flushPendingEdits())
            return false;
    } catch (...) {
    }
    for (orv::db::RecordCursor* cursor :
         {s.dataCategorie.get(), s.dataArticoli.get(), s.dataGenerale.get()}) {
        try {
            if (cursor && cursor->editMode() != orv::db::RecordCursor::EditMode::None)
                cursor->update();
        } catch (...) {
            try {
                cursor->cancelUpdate();
            } catch (...) {
            }
        }
    }
    return true;
}

void buildSite()
{
    if (!saveBeforeBuild())
        return;
    if (!store::hasPageModels(store::catalogState().CartellaTemplate)) {
        while (!store::ScegliTemplate()) {
            if (!store::messaggi().askOkCancel(
                    QStringLiteral("Per costruire il catalogo è necessario scegliere un template"),
                    Messaggi::Button::Ok, Messaggi::Icon::Warning))
                return;
        }
    }
    editingPort().runBuild();
}

void updateSite()
{
    // The account just typed is what the upload uses. A value the fields refuse is said first,
    // alone, and nothing is uploaded: the pages on the server would not show it.
    if (!saveBeforeBuild())
        return;
    // The notice to build first comes from the update itself, only when the catalogue changed
    // since its last build.
    editingPort().runUpdate();
}

void run(qint16 code)
{
    switch (code) {
    case 0: SpostaElemento(0, -1); break;
    case 1: SpostaElemento(0, +1); break;
    case 2: InserisciArticoloPrima(); break;
    case 3: InserisciArticoloDopo(); break;
    case 4: deleteArticle(); break;
    case 5: CopiaArticolo(); break;
    case 6: IncollaArticoli(); break;
    case 7: editingPort().expandAll(); break;
    case 8: editingPort().collapseAll(); break;
    case 9: ModificaImmagine(PictureRecord::Article, 0); break;
    case 10: EliminaImmagine(PictureRecord::Article, 0); break;
    case 11: IncollaCategoria(); break;
    case 12: CopiaCategoria(); break;
    case 13: deleteDepartment(); break;
    case 14: InserisciRepartoDopo(); break;
    case 15: InserisciRepartoPrima(); break;
    case 16: SpostaElemento(1, +1); break;
    case 17: SpostaElemento(1, -1); break;
    case 18: EliminaImmagine(PictureRecord::Department, 0); break;
    case 19: ModificaImmagine(PictureRecord::Department, 0); break;
    case 20: NuovoSottoreparto(); break;
    case 21: editingPort().showSearchWindow(); break;
    case 22: EliminaImmagine(PictureRecord::Article, 1); break;
    case 23: ModificaImmagine(PictureRecord::Article, 1); break;
    case 24: EliminaImmagine(PictureRecord::Department, 1); break;
    case 25: ModificaImmagine(PictureRecord::Department, 1); break;
    case 26: ModificaImmagine(PictureRecord::Article, 2); break;
    case 27: EliminaImmagine(PictureRecord::Article, 2); break;
    case 28: EliminaImmagine(PictureRecord::Settings, 0); break;
    case 29: ModificaImmagine(PictureRecord::Settings, 0); break;
    case 30: chooseVariantSet(1); break;
    case 31: chooseVariantSet(2); break;
    case 32: ModificaImmagine(PictureRecord::Settings, 1); break;
    case 33: EliminaImmagine(PictureRecord::Settings, 1); break;
    case 34: chooseVariantSet(3); break;
    case 50: buildSite(); break;
    case 51: updateSite(); break;
    default: break;
    }
}

}  // namespace

void EseguiComando(qint16 code)
{
    switch (commandAvailability(code)) {
    case Availability::Unknown:
    case Availability::Disabled:
        return;
    case Availability::Unavailable:
        store::messaggi().information(
            QStringLiteral("Questa funzione non è ancora disponibile in questa versione."));
        return;
    case Availability::Available:
        break;
    }
    try {
        // The site commands save what they need themselves and ignore failures there.
        if (code != 50 && code != 51 && code != 7 && code != 8 && code != 21
            && !savePendingEdits())
            return;
        run(code);
    } catch (const std::exception& e) {
        store::messaggi().warning(
            failureText(e, QStringLiteral("Il catalogo non è stato modificato.")));
    }
    // Whatever the command did or failed to do, the commands and the department fields follow
    // the cursors as they now stand.
    try {
        aggiornaComandi();
    } catch (const std::exception&) {
    }
}

}  // namespace orv::editing
