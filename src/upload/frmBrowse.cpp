/*
 * Lets the person choose the two local working folders, pages and scripts, by typing, with a
 * folder chooser, or with a reset to the catalogue folder's "online" or "scripts" subfolder. Each
 * field keeps a mark: "2" as filled by the caller, "1" after a reset, "" after an edit. The hidden
 * chkReset stays ticked until the dialog is shown or activated, so the caller's own filling leaves
 * the marks at "2". On OK each folder that refusal accepts is stored in the catalogue state and
 * reported through settingChanged according to its mark.
 */
#include "upload/frmBrowse.h"

#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "store/SiteAddress.h"
#include "widgets/DialogButtons.h"

#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kHelp = QStringLiteral("pagine/cartelle.htm");
// Indexed like the fields: reset(0) uses "online", reset(1) uses "scripts", both under
// CartellaCatalogo.
const char* const kDefaults[] = {"online", "scripts"};

// Why a typed folder cannot be a working folder; empty when it can.
QString refusal(const QString& text)
{
    // The checks run in order and the first one that fails gives the message: for example, an
    // empty field or a missing path gets "non esiste" before any other test.
    const QString quoted = QStringLiteral("La cartella '") + text + QLatin1Char('\'');
    const QFileInfo info(text);
    if (text.isEmpty() || !info.exists())
        return quoted + QStringLiteral(" non esiste: l'impostazione non sarà salvata");
    // The build writes into it and the upload reads from it: a file or a path that depends on
    // the program's current folder would not do.
    if (!info.isDir())
        return quoted + QStringLiteral(" è un file, non una cartella: l'impostazione non sarà salvata");
    if (info.isRelative())
        return quoted + QStringLiteral(" non è un percorso completo: l'impostazione non sarà salvata");
    // A path such as "/" passes the earlier tests but is refused here.
    if (QDir(info.absoluteFilePath()).isRoot())
        return quoted + QStringLiteral(" è la root di un disco: l'impostazione non sarà salvata");
    return QString();
}

} // namespace

frmBrowse::frmBrowse(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBrowse"));
    setWindowTitle(QStringLiteral("Brenvalo - Selezione cartelle"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "Selezionare le cartelle in cui verranno scritte le pagine generate dal programma (se il "
        "catalogo deve essere accessibile in rete locale, è necessario indicare un percorso di "
        "rete):"), this);
    intro->setWordWrap(true);
    v->addWidget(intro);

    auto* grid = new QGridLayout;
    const char* const labels[] = {"Pagine del catalogo:", "Script CGI e database:"};
    for (int i = 0; i < 2; ++i) {
        // i is used for the signals and the object names, k indexes the std::array members.
        const auto k = size_t(i);
        txtCart[k] = new QLineEdit(this);
        txtCart[k]->setObjectName(QStringLiteral("txtCart(%1)").arg(i));
        txtCart[k]->setMinimumWidth(380);
        cmdCart[k] = new QToolButton(this);
        cmdCart[k]->setObjectName(QStringLiteral("cmdCart(%1)").arg(i));
        cmdCart[k]->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        cmdCart[k]->setToolTip(QStringLiteral("Seleziona la cartella"));
        cmdCartReset[k] = new QToolButton(this);
        cmdCartReset[k]->setObjectName(QStringLiteral("cmdCartReset(%1)").arg(i));
        cmdCartReset[k]->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        cmdCartReset[k]->setToolTip(QStringLiteral("Reset"));
        grid->addWidget(new QLabel(QLatin1String(labels[i]), this), i * 2, 0, 1, 3);
        grid->addWidget(txtCart[k], i * 2 + 1, 0);
        grid->addWidget(cmdCart[k], i * 2 + 1, 1);
        grid->addWidget(cmdCartReset[k], i * 2 + 1, 2);
        // textChanged also fires for setText from the caller, the chooser and reset; changed tells
        // them apart through chkReset and resetting_.
        connect(txtCart[k], &QLineEdit::textChanged, this, [this, i] { changed(i); });
        connect(cmdCart[k], &QToolButton::clicked, this, [this, i] { browse(i); });
        connect(cmdCartReset[k], &QToolButton::clicked, this, [this, i] { reset(i); });
    }
    v->addLayout(grid);

    // Ticked while the caller fills the fields, so that filling counts as no change.
    chkReset = new QCheckBox(this);
    chkReset->setObjectName(QStringLiteral("chkReset"));
    chkReset->setChecked(true);
    chkReset->hide();

    auto* row = new QHBoxLayout;
    row->addStretch();
    const DialogButtons b = addDialogButtons(this, row, kHelp);
    cmdOK = b.ok;
    cmdAnnulla = b.cancel;
    cmdHelp = b.help;
    v->addLayout(row);
    connect(cmdOK, &QPushButton::clicked, this, &frmBrowse::ok);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

void frmBrowse::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Unticked only after the base show, so text set before exec keeps the mark "2".
    chkReset->setChecked(false);
}

void frmBrowse::changeEvent(QEvent* event)
{
    // Activation also unticks the box, so edits made after the window first becomes active always
    // count.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        chkReset->setChecked(false);
    QDialog::changeEvent(event);
}

void frmBrowse::browse(int i)
{
    const QString prompt = i == 0
        ? QStringLiteral("Selezionare la cartella in cui verranno generate le pagine del catalogo:")
        : QStringLiteral("Selezionare la cartella in cui verranno generati gli script e il database:");
    const QString folder =
        orv::sys::ScegliCartella(orv::store::messaggi(), prompt, txtCart[size_t(i)]->text());
    // An empty result means the chooser was left without a choice, and the field keeps its text.
    if (!folder.isEmpty())
        txtCart[size_t(i)]->setText(folder);
}

void frmBrowse::reset(int i)
{
    // The flag lets the textChanged caused by this setText keep the mark "1"; when the text
    // already equals the default, no signal fires and the last line clears the flag instead.
    resetting_ = true;
    mark_[size_t(i)] = QStringLiteral("1");
    txtCart[size_t(i)]->setText(QDir(orv::store::catalogState().CartellaCatalogo)
                                    .filePath(QLatin1String(kDefaults[i])));
    resetting_ = false;
}

void frmBrowse::changed(int i)
{
    // While the caller fills the fields, marks stay as they are.
    if (chkReset->isChecked())
        return;
    // The flag is consumed by the single textChanged of a reset; any later edit clears the mark.
    if (resetting_)
        resetting_ = false;
    else
        mark_[size_t(i)].clear();
}

void frmBrowse::ok()
{
    orv::store::CatalogState& s = orv::store::catalogState();
    for (int i = 0; i < 2; ++i) {
        const QString text = txtCart[size_t(i)]->text().trimmed();
        const QString why = refusal(text);
        if (!why.isEmpty()) {
            orv::store::messaggi().warning(why);
            // A refused field leaves its state and setting untouched, but the other field is still
            // handled and the dialog is still accepted.
            continue;
        }
        // Only the folder with its backslashes handled by TogliBackslash is stored and reported,
        // not the typed text.
        const QString folder = orv::store::TogliBackslash(text);
        (i == 0 ? s.CartellaSito : s.CartellaScript) = folder;
        // Mark "2", a field never touched, sends no signal, so the stored setting stays as it was.
        if (mark_[size_t(i)] == QLatin1String("1"))
            emit settingChanged(i, QString());
        else if (mark_[size_t(i)].isEmpty())
            emit settingChanged(i, folder);
    }
    accept();
}
