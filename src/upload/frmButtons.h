#pragma once
// The button row that the upload's settings dialogs share: OK, Annulla, Reset and "?" (help page).
#include "ui/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace orv::upload {

struct SettingsButtons {
    QPushButton *ok, *annulla, *reset, *help;
};

inline SettingsButtons addSettingsButtons(QDialog* dialog, QBoxLayout* layout, const QString& helpPage)
{
    auto* row = new QHBoxLayout;
    SettingsButtons b{new QPushButton(QStringLiteral("OK"), dialog),
                      new QPushButton(QStringLiteral("Annulla"), dialog),
                      new QPushButton(QStringLiteral("Reset"), dialog),
                      new QPushButton(QStringLiteral("?"), dialog)};
    b.reset->setToolTip(QStringLiteral("Ripristina la configurazione di default"));
    for (auto [button, name] : {std::pair{b.ok, "cmdOK"}, {b.annulla, "cmdAnnulla"},
                                {b.reset, "cmdReset"}, {b.help, "cmdHelp"}}) {
        button->setObjectName(QLatin1String(name));
        row->addWidget(button);
    }
    b.ok->setDefault(true);
    layout->addLayout(row);
    QObject::connect(b.annulla, &QPushButton::clicked, dialog, &QDialog::reject);
    addHelp(dialog, b.help, helpPage);
    return b;
}

} // namespace orv::upload
