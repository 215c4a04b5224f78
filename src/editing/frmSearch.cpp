/*
 * Builds and runs the article search window: a text box filtered key by key, five radio buttons
 * choosing the field, a whole-word box, and a results grid whose rows match hits_ index for index.
 * A search calls searchArticles over the catalogue state and fills the grid, and "Mostra" or a
 * double click passes the chosen hit's ID to the VaiArticolo function. The chosen field's tag
 * lives in CampoScelto, which the radio buttons set. startAfresh reads it back on every
 * non-spontaneous show, so the text and results are cleared at each opening while the field is
 * kept.
 */
#include "editing/frmSearch.h"

#include "editing/EditingPort.h"

#include "store/CatalogState.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace orv::editing {

namespace {

// The key policy of the search text, for typed and pasted text alike: refused characters are
// left out.
class SearchTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Never answers Intermediate or Invalid: it rewrites the text to what filterSearchText keeps
    // and accepts that, so a paste with refused characters goes in without them instead of being
    // turned away whole.
    State validate(QString& input, int& pos) const override
    {
        const QString kept = filterSearchText(input);
        if (kept.size() != input.size()) {
            // The cursor moves back by the refused characters that stood before it: with four
            // characters, the third refused and the cursor at 3, the first three filter to two, so
            // the cursor goes to 2. When nothing was refused, text and cursor are left as they
            // are.
            pos = int(filterSearchText(input.left(pos)).size());
            input = kept;
        }
        return Acceptable;
    }
};

// One row per radio button; an entry's index in kOptions is its index in optCerca and in the
// button's object name.
struct Option {
    const char* caption;
    SearchField field;
};
constexpr std::array<Option, 5> kOptions{{
    {"Codice", SearchField::Codice},
    {"Titolo", SearchField::Titolo},
    {"Sottotitolo", SearchField::Sottotitolo},
    {"Descrizione", SearchField::Descrizione},
    {"Note", SearchField::Note},
}};

}  // namespace

frmSearch::frmSearch(VaiArticoloFn vaiArticolo, QWidget* parent)
    : QDialog(parent), vaiArticolo_(std::move(vaiArticolo))
{
    // An empty function gets the default move through the editing port, so a caller or a test can
    // pass its own instead.
    if (!vaiArticolo_)
        vaiArticolo_ = [](qint32 id) {
            // A value the window's fields refuse keeps it where it is.
            if (!editingPort().flushPendingEdits())
                return;
            // The article is shown only when the cursors reached it; an ID that is not found
            // leaves the main window as it was.
            if (moveCursorsToArticle(id))
                editingPort().showArticleFound();
        };
    setUp();
}

frmSearch::~frmSearch() = default;

void frmSearch::setUp()
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Brenvalo - Cerca articoli"));
    setModal(false);
    // Until the person picks another, the search looks in the titles.
    CampoScelto = searchFieldTag(SearchField::Titolo);

    // The search and its results scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmSearchBody"));
    auto* fraRicerca = new QGroupBox(QStringLiteral("Ricerca"), body);
    fraRicerca->setObjectName(QStringLiteral("fraRicerca"));
    auto* lblTesto = new QLabel(QStringLiteral("&Testo:"), fraRicerca);
    txtCerca = new QLineEdit(fraRicerca);
    txtCerca->setObjectName(QStringLiteral("txtCerca"));
    txtCerca->setValidator(new SearchTextValidator(txtCerca));
    txtCerca->setMinimumWidth(txtCerca->fontMetrics().horizontalAdvance(u'M') * 16);
    lblTesto->setBuddy(txtCerca);
    accessible::name(txtCerca, QStringLiteral("Testo"), QStringLiteral("Testo da cercare negli articoli"));
    cmdCerca = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                               QStringLiteral("Cerca"), fraRicerca);
    cmdCerca->setObjectName(QStringLiteral("cmdCerca"));
    // As the default button it is what Enter in the text box presses; updateCerca keeps it
    // disabled while the text is empty.
    cmdCerca->setDefault(true);

    auto* fraCampo = new QGroupBox(QStringLiteral("Cerca in:"), fraRicerca);
    fraCampo->setObjectName(QStringLiteral("fraCampo"));
    auto* fields = new QHBoxLayout(fraCampo);
    for (size_t i = 0; i < kOptions.size(); ++i) {
        auto*& opt = optCerca[i];
        opt = new QRadioButton(QString::fromLatin1(kOptions[i].caption), fraCampo);
        opt->setObjectName(QStringLiteral("optCerca(%1)").arg(i));
        // The tag, not the caption, is what CampoScelto holds and what startAfresh and
        // cmdCerca_Click compare or convert.
        opt->setProperty("tag", searchFieldTag(kOptions[i].field));
        fields->addWidget(opt, 0, Qt::AlignLeft);
        // Clicking a field changes CampoScelto at once, before any search, and the choice survives
        // the next opening.
        connect(opt, &QRadioButton::clicked, this, [this, opt] {
            CampoScelto = opt->property("tag").toString();
            updateCerca();
        });
    }
    chkParola = new QCheckBox(QStringLiteral("Cerca parola intera"), fraRicerca);
    chkParola->setObjectName(QStringLiteral("chkParola"));
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(lblTesto);
    searchRow->addWidget(txtCerca, 1);
    searchRow->addWidget(cmdCerca);
    auto* searchLayout = new QVBoxLayout(fraRicerca);
    searchLayout->addLayout(searchRow);
    searchLayout->addWidget(fraCampo);
    searchLayout->addWidget(chkParola, 0, Qt::AlignLeft);

    auto* fraRisultati = new QGroupBox(QStringLiteral("Risultati"), body);
    fraRisultati->setObjectName(QStringLiteral("fraRisultati"));
    gridResult = new QTableWidget(0, 3, fraRisultati);
    gridResult->setObjectName(QStringLiteral("gridResult"));
    accessible::name(gridResult, QStringLiteral("Risultati"), QStringLiteral("Articoli trovati"));
    gridResult->setHorizontalHeaderLabels(
        {QStringLiteral("codice"), QStringLiteral("titolo"), QStringLiteral("sottotitolo")});
    gridResult->horizontalHeader()->setStretchLastSection(true);
    // em sizes the columns and the window's least size from the font, so they grow and shrink with
    // it.
    const int em = gridResult->fontMetrics().horizontalAdvance(u'M');
    gridResult->setColumnWidth(0, em * 7);
    gridResult->setColumnWidth(1, em * 14);
    gridResult->verticalHeader()->hide();
    gridResult->verticalHeader()->setDefaultSectionSize(gridResult->fontMetrics().height() + 6);
    gridResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridResult->setSelectionMode(QAbstractItemView::SingleSelection);
    gridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to "Mostra" with the result chosen, not to the next one.
    gridResult->setTabKeyNavigation(false);
    lblNoResult = new QLabel(QStringLiteral("Nessun risultato trovato."), fraRisultati);
    lblNoResult->setObjectName(QStringLiteral("lblNoResult"));
    lblNoResult->hide();
    auto* resultsLayout = new QVBoxLayout(fraRisultati);
    resultsLayout->addWidget(gridResult, 1);
    resultsLayout->addWidget(lblNoResult);
    resultsLayout->addStretch();

    cmdVisualizza = new QPushButton(QStringLiteral("Mostra"), this);
    cmdVisualizza->setObjectName(QStringLiteral("cmdVisualizza"));
    cmdChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    cmdChiudi->setObjectName(QStringLiteral("cmdChiudi"));
    cmdHelp = new QPushButton(QStringLiteral("?"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    accessible::name(cmdHelp, QStringLiteral("Guida"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdVisualizza);
    buttons->addStretch();
    buttons->addWidget(cmdChiudi);
    buttons->addWidget(cmdHelp);
    auto* frames = new QVBoxLayout(body);
    frames->setContentsMargins(0, 0, 0, 0);
    frames->addWidget(fraRicerca);
    frames->addWidget(fraRisultati, 1);
    auto* all = new QVBoxLayout(this);
    all->addWidget(screenfit::scrolling(body, this), 1);
    all->addLayout(buttons);
    // At least 36 by 30 em, but never more than nine tenths of the available area: with em at 10
    // pixels, a 1000 by 800 area and a smaller hint, the window opens at 360 by 300, and no size
    // can pass 900 by 720.
    resize(sizeHint().expandedTo(QSize(em * 36, em * 30)).boundedTo(screenfit::availableArea(this).size() * 9 / 10));

    connect(txtCerca, &QLineEdit::textChanged, this, &frmSearch::updateCerca);
    connect(cmdCerca, &QPushButton::clicked, this, &frmSearch::cmdCerca_Click);
    connect(cmdVisualizza, &QPushButton::clicked, this, &frmSearch::cmdVisualizza_Click);
    // The help tells of a double click on a result: it does what "Mostra" does.
    connect(gridResult, &QTableWidget::cellDoubleClicked, this, &frmSearch::cmdVisualizza_Click);
    connect(cmdChiudi, &QPushButton::clicked, this, &QWidget::close);
    addHelp(this, cmdHelp, QStringLiteral("pagine\\ricerca.htm"));
    // The window is in its empty state even before its first show, with the title button checked.
    startAfresh();
}

void frmSearch::showEvent(QShowEvent* event)
{
    // Each opening starts afresh; only the field chosen is kept.
    if (!event->spontaneous())
        startAfresh();
    QDialog::showEvent(event);
}

void frmSearch::startAfresh()
{
    txtCerca->clear();
    chkParola->setChecked(false);
    hits_.clear();
    gridResult->setRowCount(0);
    gridResult->show();
    lblNoResult->hide();
    cmdVisualizza->setEnabled(false);
    // Checks the button whose tag matches; the buttons share fraCampo, so Qt's auto-exclusive
    // radio buttons uncheck the others.
    for (QRadioButton* opt : optCerca)
        if (opt->property("tag").toString() == CampoScelto)
            opt->setChecked(true);
    updateCerca();
}

void frmSearch::updateCerca()
{
    cmdCerca->setEnabled(!txtCerca->text().isEmpty() && !CampoScelto.isEmpty());
}

void frmSearch::cmdCerca_Click()
{
    // A tag that searchFieldFromTag does not know gives no search, as does empty text, in line
    // with the button's disabled state.
    const auto field = searchFieldFromTag(CampoScelto);
    if (!field || txtCerca->text().isEmpty())
        return;
    hits_ = searchArticles(orv::store::catalogState(), *field, txtCerca->text(),
                           chkParola->isChecked());
    // Rows are filled in hits_ order and the grid is not made sortable here, so row r stays hit r
    // for cmdVisualizza_Click.
    gridResult->setRowCount(int(hits_.size()));
    for (int r = 0; r < hits_.size(); ++r) {
        const SearchHit& h = hits_[r];
        gridResult->setItem(r, 0, new QTableWidgetItem(h.codice));
        gridResult->setItem(r, 1, new QTableWidgetItem(h.titolo));
        gridResult->setItem(r, 2, new QTableWidgetItem(h.sottotitolo));
    }
    const bool found = !hits_.isEmpty();
    cmdVisualizza->setEnabled(found);
    // With no hits the grid gives way to the "Nessun risultato" label and "Mostra" stays off.
    gridResult->setVisible(found);
    lblNoResult->setVisible(!found);
    if (found)
        gridResult->setCurrentCell(0, 0);
}

void frmSearch::cmdVisualizza_Click()
{
    // -1 when no row is current, as after startAfresh emptied the grid; the bound check also keeps
    // any row past hits_ from being read.
    const int row = gridResult->currentRow();
    if (row < 0 || row >= hits_.size())
        return;
    vaiArticolo_(hits_[row].id);
}

}  // namespace orv::editing
