/*
 * Builds the edition chooser. fill() lists every edition with the database path read from its
 * settings, keeping the edition code as item data. cmdDatabase is enabled only while an entry is
 * selected. chooseDatabase stores the picked file under that edition's key and refills the list.
 * OK sets answer_ only when the current item is also selected, so answer() is empty after a cancel
 * or with no selection.
 */
#include "import/frmQXChoose.h"

#include "import/ImportOptions.h"
#include "import/Importer.h"
#include "platform/sys/Settings.h"
#include "widgets/DialogButtons.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace orv::importing;

frmQXChoose::frmQXChoose(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmQXChoose"));
    setWindowTitle(QStringLiteral("Brenvalo - Importazione da Ordalis"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    Label1 = new QLabel(QStringLiteral("Selezionare la versione di Ordalis da cui si desidera  "
                                       "effettuare l'importazione:"),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    lstQX = new QListWidget(this);
    lstQX->setObjectName(QStringLiteral("lstQX"));
    lstQX->setMinimumWidth(420);
    auto* buttons = new QVBoxLayout;
    const DialogButtons b = addDialogButtons(this, buttons, QStringLiteral("pagine\\importa.htm"));
    cmdOK = b.ok;
    cmdAnnulla = b.cancel;
    cmdDatabase = new QPushButton(QStringLiteral("&Database..."), this);
    cmdDatabase->setObjectName(QStringLiteral("cmdDatabase"));
    cmdDatabase->setToolTip(QStringLiteral("Scegli il file del database della versione selezionata"));

    buttons->addSpacing(12);
    buttons->addWidget(cmdDatabase);
    buttons->addStretch();
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(lstQX);
    row->addLayout(left);
    row->addLayout(buttons);
    setLayout(row);

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // A current item can exist without being selected; in that case OK accepts the dialog but
        // leaves answer_ empty.
        if (QListWidgetItem* item = lstQX->currentItem(); item && item->isSelected())
            answer_ = item->data(Qt::UserRole).toInt();
        accept();
    });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdDatabase, &QPushButton::clicked, this, &frmQXChoose::chooseDatabase);
    // The file is chosen for the edition the person selected, never for one merely current.
    connect(lstQX, &QListWidget::itemSelectionChanged, this,
            [this] { cmdDatabase->setEnabled(!lstQX->selectedItems().isEmpty()); });
    // fill() on an empty list ends with no current row and may emit no selection signal, so the
    // button is disabled explicitly afterwards.
    fill();
    cmdDatabase->setEnabled(false);
}

void frmQXChoose::fill()
{
    // The current row is remembered so that a refill after choosing a file keeps the same edition
    // current.
    const int current = lstQX->currentRow();
    lstQX->clear();
    for (const Edition& e : editions()) {
        const QString path = editionDatabasePath(QString::fromLatin1(e.key));
        auto* item = new QListWidgetItem(
            QString::fromUtf8(e.text) + QStringLiteral("  -  ")
                + (path.isEmpty() ? QStringLiteral("(database non impostato)") : path),
            lstQX);
        // The edition code is kept in UserRole; both OK and chooseDatabase read it back from
        // there.
        item->setData(Qt::UserRole, e.code);
    }
    if (current >= 0)
        lstQX->setCurrentRow(current);
    else
        lstQX->setCurrentRow(-1);
}

void frmQXChoose::chooseDatabase()
{
    QListWidgetItem* item = lstQX->currentItem();
    if (!item || !item->isSelected())
        return;
    const Edition* e = editionByCode(item->data(Qt::UserRole).toInt());
    // The file dialog opens in the folder of the edition's current database, or in the default
    // folder when none is set.
    const QString current = editionDatabasePath(QString::fromLatin1(e->key));
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Database di ") + QString::fromUtf8(e->text),
        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
        QStringLiteral("Database Access (*.mdb *.MDB);;Tutti i file (*)"));
    if (file.isEmpty())
        return;
    // Saved under the edition's key with the same section and name that editionDatabasePath reads,
    // so fill() then shows the new path.
    orv::sys::saveSetting(QString::fromLatin1(e->key), QStringLiteral("pathRete"),
                          QStringLiteral("pathRete"), file);
    fill();
}
