/*
 * Shows the contact form's answer text from the settings row in a plain editor built by
 * buildTextDialog. On OK the text is written back, and the dialog closes only when the write
 * succeeds.
 */
#include "ui/frmTestoRisposta.h"

#include "platform/text/Text.h"
#include "store/Ports.h"
#include "ui/SettingsRow.h"
#include "ui/TextDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

frmTestoRisposta::frmTestoRisposta(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTestoRisposta"));
    setWindowTitle(QStringLiteral("Brenvalo - Testo di risposta al modulo"));
    const TextDialogParts parts = buildTextDialog(
        this,
        QStringLiteral("Inserire il testo che sarà visualizzato nella pagina di risposta al modulo di "
                       "contatto."),
        QString(), QStringLiteral("Testo informativo:"), QStringLiteral("txtInfo"));
    txtInfo = parts.text;
    cmdOK = parts.buttons.ok;
    cmdAnnulla = parts.buttons.cancel;
    // CaricaTesto: the stored text, with the line ends the field shows.
    txtInfo->setPlainText(orv::text::toLf(settingsrow::value(QStringLiteral("testo_risposta")).toString()));
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (SalvaTesto())
            accept();
    });
}

bool frmTestoRisposta::SalvaTesto()
{
    if (settingsrow::write({{QStringLiteral("testo_risposta"), orv::text::toCrLf(txtInfo->toPlainText())}}))
        return true;
    // Nothing was stored: the text stays in the dialog.
    orv::store::messaggi().warning(QStringLiteral("Impossibile salvare il testo di risposta al modulo."));
    return false;
}
