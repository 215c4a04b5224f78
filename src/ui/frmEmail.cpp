/*
 * A modal editor for a plain-text field that belongs to another window. It starts from that
 * field's text and writes back only when OK is clicked.
 */
#include "ui/frmEmail.h"

#include "ui/TextDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>

frmEmail::frmEmail(QPlainTextEdit* field, QWidget* parent) : QDialog(parent), field_(field)
{
    setObjectName(QStringLiteral("frmEmail"));
    setWindowTitle(QStringLiteral("Brenvalo - Testo e-mail di conferma"));
    const TextDialogParts parts = buildTextDialog(
        this,
        QStringLiteral("Inserire il contenuto dell'e-mail di conferma inviata dal modulo di richiesta "
                       "informazioni. L'e-mail sarà inviata in formato testo, pertanto al suo "
                       "interno non è consentito inserire codici HTML (o applicare qualsiasi "
                       "formattazione al testo)."),
        QStringLiteral("   Testo e-mail"), QString(), QStringLiteral("txtTestoEmail"));
    txtTestoEmail = parts.text;
    cmdOK = parts.buttons.ok;
    cmdAnnulla = parts.buttons.cancel;
    txtTestoEmail->setPlainText(field_->toPlainText());
    // The mail's text goes into the server scripts' strings: no double quote gets in, typed or
    // pasted.
    connect(txtTestoEmail, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = txtTestoEmail->toPlainText();
        if (!text.contains(QLatin1Char('"')))
            return;
        QTextCursor caret = txtTestoEmail->textCursor();
        // The caret moves back by the quotes before it. At position 5 in ab"c", two quotes precede
        // it, so it lands at 3 in abc.
        const int position = caret.position() - int(text.left(caret.position()).count(QLatin1Char('"')));
        // This emits textChanged again; that nested call finds no quote and returns at once.
        txtTestoEmail->setPlainText(QString(text).remove(QLatin1Char('"')));
        caret = txtTestoEmail->textCursor();
        caret.setPosition(position);
        txtTestoEmail->setTextCursor(caret);
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // The only write to the bound field in this dialog.
        field_->setPlainText(txtTestoEmail->toPlainText());
        accept();
    });
}
