#include "ui/frmTestoRisposta.h"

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
    QString text = settingsrow::value(QStringLiteral("testo_risposta")).toString();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    txtInfo->setPlainText(text);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (SalvaTesto())
            accept();
    });
}

bool frmTestoRisposta::SalvaTesto()
{
    QString text = txtInfo->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (settingsrow::write({{QStringLiteral("testo_risposta"), text}}))
        return true;
    // Nothing was stored: the text stays in the dialog.
    orv::store::messaggi().warning(QStringLiteral("Impossibile salvare il testo di risposta al modulo."));
    return false;
}
