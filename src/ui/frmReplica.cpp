/*
 * Builds the language replication dialog and drives one copy of a catalogue language onto another.
 * The constructor fills the source list with languages 1 to at most 4. sourceChosen rebuilds the
 * destination list without the source, and each destination item carries its language number as
 * data. replicate gathers the tables of the ticked groups, asks for confirmation and opens a
 * LanguageReplication on the catalogue database. A zero-interval timer then calls copySome, which
 * advances the copy RowsPerStep rows per call, updates the label and bar, and commits at the end;
 * done and the destructor call rollback on a copy still held in copy_.
 */
#include "ui/frmReplica.h"

#include "platform/db/Database.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/Languages.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"
#include "widgets/FieldRules.h"
#include "ui/LanguageReplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using orv::store::catalogState;

namespace {

const QString HelpPage = QStringLiteral("pagine\\lingue1.htm");

// Rows copied between two looks at the window's events.
constexpr int RowsPerStep = 10;

// Scale of the progress bar. The weights in replicate's table add up to the same 10000 when all
// four groups are ticked (500 + 500 + 2000 + 5000 + 2000), and copySome clamps the bar's value to
// it.
constexpr int BarMaximum = 10000;

// Text of a list entry: the language number and the name at the same 1-based index of NomiLingue;
// language 2 gives "Lingua 2 (" followed by name 2 and ")".
QString languageItem(int language)
{
    return QStringLiteral("Lingua %1 (%2)").arg(language).arg(catalogState().NomiLingue[size_t(language)]);
}

} // namespace

frmReplica::frmReplica(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmReplica"));
    setWindowTitle(QStringLiteral("Brenvalo - Replica lingue"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* row = new QHBoxLayout(this);
    // The choices scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    auto* left = new QVBoxLayout(body);
    left->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral("Per semplificare l'immissione dei dati in più lingue è "
                                            "possibile replicare le informazioni di una lingua "
                                            "(titoli, descrizioni, etc) su un'altra lingua."),
                             this);
    intro->setWordWrap(true);
    left->addWidget(intro);

    auto* languages = new QGroupBox(QStringLiteral("Lingue"), this);
    auto* grid = new QGridLayout(languages);
    const char* const captions[] = {"Origine:", "Destinazione:"};
    // Row 0 of the grid holds the source list and row 1 the destination; both are built the same
    // way and then assigned by i.
    for (int i = 0; i < 2; ++i) {
        lblLingua[size_t(i)] = new QLabel(QString::fromLatin1(captions[i]), languages);
        lblLingua[size_t(i)]->setObjectName(QStringLiteral("lblLingua(%1)").arg(i));
        auto* list = new QComboBox(languages);
        list->setMinimumWidth(220);
        fieldrules::noTypedText(list);
        grid->addWidget(lblLingua[size_t(i)], i, 0);
        grid->addWidget(list, i, 1);
        (i == 0 ? cboOrigine : cboDestinazione) = list;
    }
    cboOrigine->setObjectName(QStringLiteral("cboOrigine"));
    cboDestinazione->setObjectName(QStringLiteral("cboDestinazione"));
    left->addWidget(languages);

    auto* what = new QGroupBox(QStringLiteral("Informazioni da replicare"), this);
    auto* whatLayout = new QVBoxLayout(what);
    const char* const boxes[] = {"Impostazioni generali del negozio e del sito", "Reparti",
                                 "Articoli", "Varianti"};
    // All four groups start ticked, and their order matches the rows of the parts table in
    // replicate.
    for (int i = 0; i < 4; ++i) {
        chkCopy[size_t(i)] = new QCheckBox(QString::fromUtf8(boxes[i]), what);
        chkCopy[size_t(i)]->setObjectName(QStringLiteral("chkCopy(%1)").arg(i));
        chkCopy[size_t(i)]->setChecked(true);
        whatLayout->addWidget(chkCopy[size_t(i)]);
    }
    left->addWidget(what);

    auto* mode = new QGroupBox(QStringLiteral("Modalità di aggiornamento"), this);
    auto* modeLayout = new QVBoxLayout(mode);
    const char* const options[] = {"Aggiorna solo i campi vuoti", "Aggiorna tutti i campi"};
    for (int i = 0; i < 2; ++i) {
        optCopy[size_t(i)] = new QRadioButton(QString::fromLatin1(options[i]), mode);
        optCopy[size_t(i)]->setObjectName(QStringLiteral("optCopy(%1)").arg(i));
        modeLayout->addWidget(optCopy[size_t(i)]);
    }
    // Filling only the empty fields is the default mode.
    optCopy[0]->setChecked(true);
    left->addWidget(mode);

    lblProg = new QLabel(this);
    lblProg->setObjectName(QStringLiteral("lblProg"));
    lblProg->setAlignment(Qt::AlignCenter);
    // The label and the bar stay hidden until a copy starts.
    lblProg->setVisible(false);
    left->addWidget(lblProg);
    barProg = new QProgressBar(this);
    barProg->setObjectName(QStringLiteral("barProg"));
    barProg->setRange(0, BarMaximum);
    barProg->setTextVisible(false);
    barProg->setVisible(false);
    left->addWidget(barProg);
    row->addWidget(screenfit::scrolling(body, this), 1);

    const DialogButtons buttons = addButtonColumn(this, row, HelpPage, QStringLiteral("Replica"));
    cmdOK = buttons.ok;
    cmdAnnulla = buttons.cancel;
    cmdHelp = buttons.help;
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    timer_ = new QTimer(this);
    // A zero interval fires each time the event loop has nothing else waiting, so the copy
    // advances in short steps while the window keeps repainting and can still take the Annulla
    // click.
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, &frmReplica::copySome);
    connect(cboOrigine, &QComboBox::currentIndexChanged, this, &frmReplica::sourceChosen);
    connect(cmdOK, &QPushButton::clicked, this, &frmReplica::replicate);
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);

    // At least one and at most four languages are offered, whatever NumLingue holds: 6 gives four
    // entries and 0 gives one.
    const int count = std::clamp<int>(catalogState().NumLingue, 1, 4);
    {
        // Signals are blocked while filling, so sourceChosen is not called for each item; it runs
        // once, explicitly, after the source is set to language 1.
        QSignalBlocker quiet(cboOrigine);
        for (int language = 1; language <= count; ++language)
            cboOrigine->addItem(languageItem(language));  // index + 1 is the language
        cboOrigine->setCurrentIndex(0);
    }
    sourceChosen(0);
}

// A dialog destroyed without passing through done still rolls back a copy it holds.
frmReplica::~frmReplica()
{
    if (copy_)
        copy_->rollback();
}

// True only while a LanguageReplication exists and reports itself running; it is false before the
// first Replica and after a failed begin.
bool frmReplica::running() const { return copy_ && copy_->running(); }

// Rebuilds the destination list from every language but the source and keeps the previous
// destination when it is still allowed. With three languages, destination 3 and a new source 1
// give the list 2, 3 with 3 kept; destination 2 and a new source 2 give 1, 3 with the first entry
// chosen.
void frmReplica::sourceChosen(int index)
{
    // A cleared source list reports -1, and then there is nothing to rebuild.
    if (index < 0)
        return;
    const int source = index + 1;
    // The destination's data is its language number, whereas the source's number is its index plus
    // one.
    int keep = cboDestinazione->currentIndex() >= 0 ? cboDestinazione->currentData().toInt() : 0;
    if (keep == source)
        keep = 0;
    cboDestinazione->clear();
    // The source list's count is the number of languages, since it holds one entry per language
    // starting from 1.
    for (int language = 1; language <= cboOrigine->count(); ++language)
        if (language != source)
            cboDestinazione->addItem(languageItem(language), language);
    const int found = keep ? cboDestinazione->findData(keep) : -1;
    cboDestinazione->setCurrentIndex(found >= 0 ? found : 0);
}

void frmReplica::replicate()
{
    // A second press while a copy is under way is ignored.
    if (running())
        return;
    struct Part {
        const char* table;
        const char* text;
        double weight;
    };
    // Row i belongs to check box i. Only the first group spans two tables; the empty second Part
    // of the other rows has a null table and is skipped.
    static const Part parts[4][2] = {
        {{"generale", "Replica catalogo e sito...", 500}, {"pagamento", "Replica catalogo e sito...", 500}},
        {{"categorie", "Replica reparti...", 2000}, {}},
        {{"articoli", "Replica articoli...", 5000}, {}},
        {{"opzioni", "Replica varianti...", 2000}, {}}};
    QList<LanguageReplication::Table> tables;
    for (int i = 0; i < 4; ++i) {
        if (!chkCopy[size_t(i)]->isChecked())
            continue;
        for (const Part& p : parts[i])
            if (p.table)
                tables.append({QString::fromLatin1(p.table), QString::fromLatin1(p.text), p.weight});
    }
    // With nothing ticked, a message is shown and the dialog stays open.
    if (tables.isEmpty()) {
        orv::store::messaggi().information(
            QStringLiteral("E' necessario selezionare le informazioni da replicare"));
        return;
    }
    auto& s = catalogState();
    const int source = cboOrigine->currentIndex() + 1;
    destination_ = cboDestinazione->currentData().toInt();
    // Without an open catalogue or a valid pair of languages, nothing happens and no message is
    // shown.
    if (!s.dbCatalogo || source < 1 || destination_ < 1)
        return;
    // Only "Aggiorna tutti i campi" overwrites what the destination language already has.
    const bool overwrite = optCopy[1]->isChecked();
    // Answering No closes the whole dialog, not only the question; No is also the default button.
    if (!orv::store::messaggi().askYesNo(
            overwrite ? QStringLiteral("Verranno sovrascritti tutti i dati della lingua di destinazione.\n"
                                       "Procedere con la replica?")
                      : QStringLiteral("Verranno riempiti solo i campi vuoti della lingua di destinazione; "
                                       "quelli già compilati restano come sono.\n"
                                       "Procedere con la replica?"),
            orv::sys::Messaggi::Button::No)) {
        reject();
        return;
    }
    copy_ = std::make_unique<LanguageReplication>(*s.dbCatalogo, source, destination_, overwrite,
                                                  tables);
    // If the copy cannot begin, the object is dropped so that running stays false, and the dialog
    // stays open for another try.
    try {
        copy_->begin();
    } catch (const orv::db::Error& e) {
        copy_.reset();
        orv::store::messaggi().warning(QStringLiteral("Impossibile replicare le lingue.\n") + orv::db::describe(e));
        return;
    }
    // A second run would nest inside this one: nothing can be pressed or changed while it runs.
    setChoicesEnabled(false);
    lblProg->setVisible(true);
    barProg->setVisible(true);
    barProg->setValue(0);
    lblProg->setText(copy_->currentText());
    timer_->start();
}

// Each call copies up to RowsPerStep rows; when step reports nothing more, the timer stops and the
// whole copy is committed.
void frmReplica::copySome()
{
    // A timer tick that arrives with no copy running only stops the timer, so a missing or
    // finished copy is never stepped.
    if (!running()) {
        timer_->stop();
        return;
    }
    const bool more = copy_->step(RowsPerStep);
    // A step that reports no text keeps the label's previous text.
    lblProg->setText(copy_->currentText().isEmpty() ? lblProg->text() : copy_->currentText());
    barProg->setValue(std::min(BarMaximum, int(copy_->progress())));
    if (more)
        return;
    timer_->stop();
    try {
        // A failed commit shows a warning and closes through reject, which passes through done and
        // its rollback.
        copy_->commit();
    } catch (const orv::db::Error& e) {
        orv::store::messaggi().warning(QStringLiteral("Non è stato possibile replicare le lingue: "
                                                      "il catalogo è rimasto com'era.\n")
                                       + orv::db::describe(e));
        reject();
        return;
    }
    auto& s = catalogState();
    // The main window shows the copied texts when they are those of the language in editing.
    const int editing = std::max<int>(1, s.LinguaCorrente);
    // CambiaLingua is called only when the destination is the language being edited.
    if (destination_ == editing)
        orv::store::CambiaLingua(editing);
    accept();
}

// Annulla and Help are not in this list, so Annulla stays available to end a running copy.
void frmReplica::setChoicesEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(cboOrigine), static_cast<QWidget*>(cboDestinazione),
                       static_cast<QWidget*>(cmdOK)})
        w->setEnabled(enabled);
    for (QCheckBox* box : chkCopy)
        box->setEnabled(enabled);
    for (QRadioButton* option : optCopy)
        option->setEnabled(enabled);
}

void frmReplica::done(int result)
{
    // The timer stops before the rollback, so no later copySome call steps a copy that has been
    // undone.
    timer_->stop();
    if (copy_)
        copy_->rollback();
    QDialog::done(result);
}
