/*
 * Edits the upload options of a catalogue folder: whether only changed files and only catalogue
 * files are sent, plus an optional filter that keeps only the ticked groups of extensions. The
 * constructor builds the ticks, sets the defaults through reset, then lays the saved options over
 * them through AvanzateTrasf. On its first showing the dialog withdraws itself when the catalogue
 * has not been built. OK writes the options back and accepts, or warns and rejects when the write
 * fails.
 */
#include "upload/frmImpostaFTP.h"

#include "platform/sys/SystemServices.h"
#include "store/Ports.h"
#include "platform/sys/Messaggi.h"
#include "upload/UploadSettings.h"
#include "upload/frmButtons.h"
#include "widgets/ScreenFit.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace orv::upload;

frmImpostaFTP::frmImpostaFTP(const QString& catalogueFolder, QWidget* parent)
    : QDialog(parent), catalogue_(catalogueFolder)
{
    setObjectName(QStringLiteral("frmImpostaFTP"));
    setWindowTitle(QStringLiteral("Brenvalo - Imposta trasferimento FTP"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    // The choices scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmImpostaFTPBody"));
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QGroupBox(QStringLiteral("File da trasferire"), body);
    auto* g = new QGridLayout(frame);
    const char* captions[] = {"Invia solo i file modificati", "Invia solo i file del catalogo",
                              "Trasferisci solo i file con estensione:"};
    // Each note belongs to the caption of the same index and takes its own row in the second
    // column; the null entry leaves the filter tick without a note.
    const char* notes[] = {"(Saranno trasferiti solo i file modificati rispetto all'ultimo "
                           "aggiornamento FTP effettuato dal programma)",
                           "(Non saranno trasferiti i file, presenti nelle cartelle di lavoro, "
                           "elaborati da altri programmi)",
                           nullptr};
    int row = 0;
    for (int i = 0; i < 3; ++i) {
        chkImpo[i] = new QCheckBox(QString::fromUtf8(captions[i]), frame);
        chkImpo[i]->setObjectName(QStringLiteral("chkImpo%1").arg(i));
        g->addWidget(chkImpo[i], row++, 0, 1, 2);
        if (notes[i]) {
            auto* note = new QLabel(QString::fromUtf8(notes[i]), frame);
            note->setWordWrap(true);
            g->addWidget(note, row++, 1);
        }
    }
    const char* groups[] = {".htm, .html, .shtm, .shtml, .js, .css (pagine web e riferimenti esterni)",
                            ".gif, .jpg, .jpeg, .png, .bmp (immagini)", ".csv, .mdb (database)",
                            ".asp, .pl (script)"};
    for (int i = 0; i < 4; ++i) {
        chkTipo[i] = new QCheckBox(frame);
        chkTipo[i]->setObjectName(QStringLiteral("chkTipo%1").arg(i));
        g->addWidget(chkTipo[i], row, 0, Qt::AlignRight);
        g->addWidget(new QLabel(QString::fromUtf8(groups[i]), frame), row++, 1);
    }
    bv->addWidget(frame);
    bv->addStretch();
    v->addWidget(screenfit::scrolling(body, this), 1);
    const SettingsButtons b = addSettingsButtons(this, v, QStringLiteral("pagine/impostaftp.htm"));
    cmdOK = b.ok;
    cmdAnnulla = b.annulla;
    cmdReset = b.reset;
    cmdHelp = b.help;
    connect(cmdOK, &QPushButton::clicked, this, &frmImpostaFTP::ok);
    connect(cmdReset, &QPushButton::clicked, this, &frmImpostaFTP::reset);
    // The groups are chosen only while the filter is on; their ticks survive a toggle.
    connect(chkImpo[2], &QCheckBox::toggled, this, &frmImpostaFTP::setGroupsEnabled);
    // Defaults come first so that a saved value of "ALL." leaves the filter off and every group
    // ticked but disabled.
    reset();
    AvanzateTrasf();
}

void frmImpostaFTP::reset()
{
    chkImpo[0]->setChecked(true);
    chkImpo[1]->setChecked(true);
    chkImpo[2]->setChecked(false);
    for (QCheckBox* c : chkTipo)
        c->setChecked(true);
    // Unticking a box that is already unticked emits no toggled signal, so the groups are disabled
    // here directly.
    setGroupsEnabled(false);
}

void frmImpostaFTP::setGroupsEnabled(bool enabled)
{
    for (QCheckBox* c : chkTipo)
        c->setEnabled(enabled);
}

void frmImpostaFTP::AvanzateTrasf()
{
    const OpzioniTrasferimento o = readOpzioni(catalogue_);
    chkImpo[0]->setChecked(o.soloModificati);
    chkImpo[1]->setChecked(o.soloNegozio);
    // "ALL." is read as no filter: the form keeps the filter off and the group ticks as reset left
    // them.
    if (o.estensioni == QLatin1String("ALL."))
        return;
    chkImpo[2]->setChecked(true);
    setGroupsEnabled(true);
    // A group is ticked when the saved list contains its first extension; a saved list holding
    // ".gif" but not ".htm", ".csv" or ".asp" ticks only the images group.
    const char* marks[] = {".htm", ".gif", ".csv", ".asp"};
    for (int i = 0; i < 4; ++i)
        chkTipo[i]->setChecked(o.estensioni.contains(QLatin1String(marks[i])));
}

void frmImpostaFTP::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (activated_)
        return;
    activated_ = true;
    // Without bvftp.dat in the catalogue folder, a zero-delay timer hides the dialog, warns and
    // rejects it, so the close happens after the show event has returned and not inside it.
    if (!QFile::exists(catalogue_ + QStringLiteral("/bvftp.dat"))) {
        QTimer::singleShot(0, this, [this] {
            hide();
            orv::store::messaggi().warning(
                QStringLiteral("E' necessario costruire il catalogo prima di aggiornare il sito"));
            reject();
        });
    }
}

void frmImpostaFTP::ok()
{
    OpzioniTrasferimento o;
    o.soloModificati = chkImpo[0]->isChecked();
    o.soloNegozio = chkImpo[1]->isChecked();
    // With the filter on, the extensions are rebuilt from the ticked groups and end with one ".";
    // with no group ticked the list is that "." alone. With the filter off it keeps the value a
    // default OpzioniTrasferimento holds.
    if (chkImpo[2]->isChecked()) {
        o.estensioni.clear();
        for (int i = 0; i < 4; ++i)
            if (chkTipo[i]->isChecked())
                o.estensioni += QLatin1String(kGruppiEstensioni[i]);
        o.estensioni += QLatin1Char('.');
    }
    QString error;
    // A failed write hides the dialog, shows the error text it reported and ends the dialog as
    // rejected rather than accepted.
    if (!writeOpzioni(catalogue_, o, &error)) {
        hide();
        orv::store::messaggi().warning(QStringLiteral("Errore: ") + error);
        reject();
        return;
    }
    accept();
}

