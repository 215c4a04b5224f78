/*
 * Builds OK, Annulla and the optional help button in that order into the layout, each parented to
 * the dialog and named for lookup; OK becomes the default button.
 */
#include "ui/DialogButtons.h"

#include <QBoxLayout>
#include <QPushButton>

DialogButtons addDialogButtons(QWidget* dialog, QBoxLayout* layout, bool withHelp,
                               const QString& okCaption)
{
    DialogButtons b;
    auto make = [&](const QString& caption, const char* name) {
        auto* button = new QPushButton(caption, dialog);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        return button;
    };
    b.ok = make(okCaption, "cmdOK");
    b.ok->setDefault(true);
    b.cancel = make(QStringLiteral("Annulla"), "cmdAnnulla");
    if (withHelp)
        b.help = make(QStringLiteral("?"), "cmdHelp");
    return b;
}
