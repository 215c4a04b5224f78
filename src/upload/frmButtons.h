#pragma once
// The button row that the upload's settings dialogs share: the settings dialogs' OK, Annulla and
// "?" (help page, also F1) laid out in a row, with Reset before "?".
#include "widgets/DialogButtons.h"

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
    const DialogButtons d = addDialogButtons(dialog, row, helpPage);
    auto* reset = new QPushButton(QStringLiteral("Reset"), dialog);
    reset->setObjectName(QStringLiteral("cmdReset"));
    reset->setToolTip(QStringLiteral("Ripristina la configurazione di default"));
    row->insertWidget(row->indexOf(d.cancel) + 1, reset);
    QWidget::setTabOrder(d.cancel, reset);
    QWidget::setTabOrder(reset, d.help);
    layout->addLayout(row);
    QObject::connect(d.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {d.ok, d.cancel, reset, d.help};
}

} // namespace orv::upload
