/*
 * Builds the clean-up dialog and gathers the candidate pictures of the catalogue's work folder. On
 * the first showing it compares them with the names the open catalogue's records use. The search
 * runs from a zero-delay timer queued by showEvent, so the window is painted before the database
 * is read, and searched_ makes cerca run only once. ControllaFiles fills lstFiles, and only after
 * that are the list and its buttons enabled. Making an item current previews it, clipped to the
 * frame. elimina removes the selected files, reports those that stayed and closes the dialog.
 */
#include "images/frmPulisciImmagini.h"

#include "images/PictureRules.h"
#include "images/UnusedPictures.h"
#include "images/WorkPictures.h"
#include "platform/db/Database.h"
#include "platform/sys/Messaggi.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace orv;

namespace {

// How many names of files that stayed the closing notice lists.
constexpr int kNamesShown = 20;

}  // namespace

frmPulisciImmagini::frmPulisciImmagini(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPulisciImmagini"));
    setWindowTitle(QStringLiteral("Brenvalo - Eliminazione immagini non più utilizzate"));
    setModal(true);

    // The search and the pictures found scroll where the screen is short of room; the buttons
    // stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmPulisciImmaginiBody"));
    auto* search = new QGroupBox(QStringLiteral("Ricerca immagini non più utilizzate"), body);
    ProgressBar1 = new QProgressBar(search);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    // A range of 0 to 1 at value 0 shows an empty bar until cerca sets the real range; cerca
    // reuses the same range at value 1 to show a full bar when there are no candidates.
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    lblProg = new QLabel(QStringLiteral("Ricerca in corso..."), search);
    lblProg->setObjectName(QStringLiteral("lblProg"));
    lblProg->setWordWrap(true);
    auto* searchLayout = new QVBoxLayout(search);
    searchLayout->addWidget(ProgressBar1);
    searchLayout->addWidget(lblProg);

    auto* found = new QGroupBox(QStringLiteral("Immagini non più utilizzate"), body);
    lstFiles = new QListWidget(found);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    picImmagine = new QFrame(found);
    picImmagine->setObjectName(QStringLiteral("picImmagine"));
    picImmagine->setFixedSize(kFrame, kFrame);
    picImmagine->setFrameShape(QFrame::Box);
    imgImmagine = new QLabel(picImmagine);
    imgImmagine->setObjectName(QStringLiteral("imgImmagine"));
    // Hidden until showPreview has a readable picture, so the frame stays empty when no item is
    // current or the file cannot be read.
    imgImmagine->hide();
    cmdTutti = new QPushButton(QStringLiteral("Seleziona tutti"), found);
    cmdTutti->setObjectName(QStringLiteral("cmdTutti"));
    cmdNessuno = new QPushButton(QStringLiteral("Deseleziona tutti"), found);
    cmdNessuno->setObjectName(QStringLiteral("cmdNessuno"));
    auto* foundLayout = new QGridLayout(found);
    foundLayout->addWidget(
        new QLabel(QStringLiteral("Selezionare le immagini che si desidera rimuovere:"), found), 0,
        0, 1, 2);
    foundLayout->addWidget(new QLabel(QStringLiteral("Nome del file:"), found), 1, 0);
    foundLayout->addWidget(new QLabel(QStringLiteral("Anteprima:"), found), 1, 1);
    foundLayout->addWidget(lstFiles, 2, 0, 2, 1);
    foundLayout->addWidget(picImmagine, 2, 1, Qt::AlignTop);
    auto* selection = new QHBoxLayout;
    selection->addWidget(cmdTutti);
    selection->addWidget(cmdNessuno);
    selection->addStretch();
    foundLayout->addLayout(selection, 4, 0, 1, 2);

    cmdElimina = new QPushButton(QStringLiteral("Elimina"), this);
    cmdElimina->setObjectName(QStringLiteral("cmdElimina"));
    cmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    cmdHelp = new QPushButton(QStringLiteral("?"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdElimina);
    buttons->addWidget(cmdAnnulla);
    buttons->addWidget(cmdHelp);
    auto* frames = new QVBoxLayout(body);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->addWidget(search);
    frames->addWidget(found, 1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(screenfit::scrolling(body, this), 1);
    all->addLayout(buttons);
    // At least what its contents would like, which the scrolling part bounds by the screen.
    resize(sizeHint().expandedTo(QSize(460, 440)));
    // The list, its two selection buttons and Elimina stay disabled until a search finds at least
    // one unused picture; Annulla and the help button stay usable throughout.
    setListEnabled(false);

    connect(lstFiles, &QListWidget::currentItemChanged, this, &frmPulisciImmagini::showPreview);
    connect(cmdTutti, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(cmdNessuno, &QPushButton::clicked, this, [this] { selectAll(false); });
    connect(cmdElimina, &QPushButton::clicked, this, &frmPulisciImmagini::elimina);
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmPulisciImmagini::reject);
    addHelp(this, cmdHelp, QStringLiteral("pagine\\rimuovi.htm"));

    // The candidates come from the catalogue folder current when the dialog is built; the database
    // is read only later, in ControllaFiles.
    work_ = images::workFolder(store::catalogState().CartellaCatalogo);
    candidates_ = images::pictureCandidates(work_);
}

void frmPulisciImmagini::setListEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(lstFiles), static_cast<QWidget*>(cmdTutti),
                       static_cast<QWidget*>(cmdNessuno), static_cast<QWidget*>(cmdElimina)})
        w->setEnabled(enabled);
}

void frmPulisciImmagini::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Queued rather than called directly, so the dialog appears and is painted before the search
    // blocks; a later showing starts nothing because searched_ is already set.
    if (!searched_)
        QTimer::singleShot(0, this, &frmPulisciImmagini::cerca);
}

void frmPulisciImmagini::cerca()
{
    if (searched_)
        return;
    // Set before any work, so a search that fails or finds nothing is never repeated, even if
    // cerca is called again.
    searched_ = true;
    if (candidates_.isEmpty()) {
        ProgressBar1->setRange(0, 1);
        ProgressBar1->setValue(1);
        lblProg->setText(QStringLiteral("Ricerca terminata: non sono state trovate immagini"));
        return;
    }
    // The range is the number of candidates, but ControllaFiles moves the bar to its maximum in
    // one step; repaint and processEvents let the bar and label appear before the database query
    // holds the event loop.
    ProgressBar1->setRange(0, int(candidates_.size()));
    repaint();
    QApplication::processEvents();
    // The error has already been reported by ControllaFiles; the dialog then closes as cancelled.
    if (!ControllaFiles()) {
        reject();
        return;
    }
    if (lstFiles->count() == 0) {
        lblProg->setText(
            QStringLiteral("Ricerca terminata: non sono state trovate immagini inutilizzate"));
        return;
    }
    setListEnabled(true);
    lblProg->setText(QStringLiteral("Ricerca terminata: sono state trovate %1 immagini inutilizzate")
                         .arg(lstFiles->count()));
}

bool frmPulisciImmagini::ControllaFiles()
{
    db::Database* db = store::catalogState().dbCatalogo.get();
    QSet<QString> inUse;
    try {
        // A missing or closed catalogue takes the same db::Error path as a failed query, so both
        // are reported with one message and give false.
        if (!db || !db->isOpen())
            throw db::Error(db::ErrorKind::Other, QStringLiteral("nessun catalogo aperto"));
        inUse = images::picturesInUse(*db);
    } catch (const db::Error& e) {
        store::messaggi().critical(QStringLiteral("Si è verificato un errore:\n%1 %2")
                                       .arg(e.engineCode())
                                       .arg(e.message()));
        return false;
    }
    // The texts unusedPictures answers become the items, and showPreview and elimina later join
    // each text to work_ as a file name.
    lstFiles->addItems(images::unusedPictures(candidates_, inUse));
    ProgressBar1->setValue(ProgressBar1->maximum());
    ProgressBar1->repaint();
    return true;
}

void frmPulisciImmagini::showPreview()
{
    imgImmagine->hide();
    const QListWidgetItem* item = lstFiles->currentItem();
    if (!item)
        return;
    QImageReader reader(QDir(work_).filePath(item->text()));
    // The file's own orientation is applied before clipping, so the preview is turned the way the
    // file describes.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull())
        return;
    // Only the part the frame can show is kept.
    const QImage part = picture.copy(0, 0, std::min(picture.width(), kFrame),
                                     std::min(picture.height(), kFrame));
    imgImmagine->setPixmap(QPixmap::fromImage(part));
    // The offsets are computed from the full picture's size, not from the clipped part. A 100x300
    // picture gives a 100x161 part, placed by centreOffset(161, 100) across and centreOffset(161,
    // 300) down.
    imgImmagine->setGeometry(images::centreOffset(kFrame, picture.width()),
                             images::centreOffset(kFrame, picture.height()), part.width(),
                             part.height());
    imgImmagine->show();
}

void frmPulisciImmagini::selectAll(bool selected)
{
    if (selected)
        lstFiles->selectAll();
    else
        lstFiles->clearSelection();
    // Clearing the current item leaves the selection as it is; currentItemChanged then runs
    // showPreview, which hides the image, and the next line hides it when nothing was current
    // before.
    lstFiles->setCurrentItem(nullptr, QItemSelectionModel::NoUpdate);
    imgImmagine->hide();
}

void frmPulisciImmagini::elimina()
{
    // The names are read in list order, so removePictures gets them in the order they were listed.
    QStringList names;
    for (int i = 0; i < lstFiles->count(); ++i)
        if (lstFiles->item(i)->isSelected())
            names << lstFiles->item(i)->text();
    if (names.isEmpty()) {
        store::messaggi().information(QStringLiteral("Non è stato selezionato alcun file"));
        return;
    }
    // No is the default button, so the files are deleted only after an explicit yes.
    if (!store::messaggi().askYesNo(
            QStringLiteral("Saranno cancellati %1 file. Procedere?").arg(names.size()),
            sys::Messaggi::Button::No))
        return;
    // At most kNamesShown names of files that stayed are listed. For example, 25 failures list 20
    // names and end with "... e altri 5".
    const images::Removal removal = images::removePictures(work_, names);
    QString notice = QStringLiteral("%1 file cancellati").arg(removal.deleted);
    if (!removal.failed.isEmpty()) {
        notice += QStringLiteral("\n\nNon è stato possibile cancellare %1 file:\n")
                      .arg(removal.failed.size())
                  + removal.failed.mid(0, kNamesShown).join(u'\n');
        if (removal.failed.size() > kNamesShown)
            notice += QStringLiteral("\n... e altri %1").arg(removal.failed.size() - kNamesShown);
        store::messaggi().warning(notice);
    } else {
        store::messaggi().information(notice);
    }
    // The dialog closes as accepted after any deletion attempt, even when some or all files
    // stayed.
    accept();
}
