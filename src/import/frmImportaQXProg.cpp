/*
 * Builds the window shown while an import runs; the import code updates the public lblProg labels
 * and barProg bar. In multi-company mode a company chooser panel is stacked over the progress
 * panel. It starts hidden, and its OK and Annulla end the dialog through done(), with the choice
 * kept in answered_ and answer_. The window cannot be closed by the person: the close event is
 * ignored and reject() does nothing.
 */
#include "import/frmImportaQXProg.h"

#include "widgets/DialogButtons.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

frmImportaQXProg::frmImportaQXProg(bool multiCompany, QWidget* parent) : QDialog(parent)
{
    setObjectName(multiCompany ? QStringLiteral("frmImportaQXMAProg")
                               : QStringLiteral("frmImportaQXProg"));
    setWindowTitle(QStringLiteral("Brenvalo - Importazione da Ordalis"));
    // No close box: the run cannot be interrupted.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    auto* progress = new QWidget(this);
    auto* pl = new QVBoxLayout(progress);
    lblProg[0] = new QLabel(QStringLiteral("Importazione in corso..."), progress);
    lblProg[0]->setObjectName(QStringLiteral("lblProg(0)"));
    lblProg[1] = new QLabel(progress);
    lblProg[1]->setObjectName(QStringLiteral("lblProg(1)"));
    barProg = new QProgressBar(progress);
    barProg->setObjectName(QStringLiteral("barProg"));
    barProg->setTextVisible(false);
    barProg->setMinimumWidth(360);
    pl->addWidget(lblProg[0]);
    pl->addWidget(lblProg[1]);
    pl->addWidget(barProg);

    auto* stack = new QStackedLayout(this);
    // StackAll keeps both panels visible at once, and picSelect, filling its own background,
    // covers the progress panel whenever it is shown.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(progress);
    if (multiCompany) {
        picSelect = new QWidget(this);
        picSelect->setObjectName(QStringLiteral("picSelect"));
        picSelect->setAutoFillBackground(true);
        auto* sl = new QGridLayout(picSelect);
        Label1 = new QLabel(QStringLiteral("Selezionare l'azienda da cui importare:"), picSelect);
        Label1->setObjectName(QStringLiteral("Label1"));
        cboSelect = new QComboBox(picSelect);
        cboSelect->setObjectName(QStringLiteral("cboSelect"));
        cmdOK = new QPushButton(QStringLiteral("OK"), picSelect);
        cmdOK->setObjectName(QStringLiteral("cmdOK"));
        cmdAnnulla = new QPushButton(QStringLiteral("Annulla"), picSelect);
        cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
        sl->addWidget(Label1, 0, 0);
        sl->addWidget(cboSelect, 1, 0);
        sl->addWidget(cmdOK, 0, 1);
        sl->addWidget(cmdAnnulla, 1, 1);
        auto* help = new QPushButton(QStringLiteral("?"), picSelect);
        help->setObjectName(QStringLiteral("cmdHelp"));
        sl->addWidget(help, 2, 1);
        addHelp(this, help, QStringLiteral("pagine\\importa.htm"));
        stack->addWidget(picSelect);
        stack->setCurrentWidget(picSelect);
        // Hidden until the caller shows it. The caller also fills cboSelect, whose item data is
        // what answer() returns.
        picSelect->setVisible(false);
        connect(cmdOK, &QPushButton::clicked, this, [this] {
            // OK with no entry selected still ends the dialog as Accepted, but answered() stays
            // false, so the caller must check it.
            if (cboSelect->currentIndex() >= 0) {
                answered_ = true;
                answer_ = cboSelect->currentData().toInt();
            }
            hide();
            done(Accepted);
        });
        // Calls done() directly, since reject() is overridden to do nothing.
        connect(cmdAnnulla, &QPushButton::clicked, this, [this] { done(Rejected); });
    }
}

void frmImportaQXProg::closeEvent(QCloseEvent* event)
{
    // Ignoring the event makes the title bar and the system close shortcut ineffective for as long
    // as the window exists.
    event->ignore();
}

// Escape reaches QDialog through reject(); leaving it empty keeps the dialog open.
void frmImportaQXProg::reject()
{
    // Escape closes nothing either; Annulla ends the chooser through done().
}
