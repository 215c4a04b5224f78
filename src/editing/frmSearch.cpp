#include "editing/frmSearch.h"

#include "store/CatalogState.h"
#include "widgets/DialogButtons.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QValidator>

namespace orv::editing {

namespace {

// The key policy of the search text, for typed and pasted text alike: refused characters are
// left out.
class SearchTextValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override
    {
        const QString kept = filterSearchText(input);
        if (kept.size() != input.size()) {
            pos = int(filterSearchText(input.left(pos)).size());
            input = kept;
        }
        return Acceptable;
    }
};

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
    if (!vaiArticolo_)
        vaiArticolo_ = [](qint32 id) { moveCursorsToArticle(id); };
    setUp();
}

frmSearch::~frmSearch() = default;

void frmSearch::setUp()
{
    setObjectName(QStringLiteral("frmSearch"));
    setWindowTitle(QStringLiteral("Brenvalo - Cerca articoli"));
    setModal(false);
    setFixedSize(520, 460);

    auto* fraRicerca = new QGroupBox(QStringLiteral("Ricerca"), this);
    fraRicerca->setObjectName(QStringLiteral("fraRicerca"));
    fraRicerca->setGeometry(8, 8, 504, 150);
    auto* lblTesto = new QLabel(QStringLiteral("Testo:"), fraRicerca);
    lblTesto->setGeometry(12, 28, 50, 22);
    txtCerca = new QLineEdit(fraRicerca);
    txtCerca->setObjectName(QStringLiteral("txtCerca"));
    txtCerca->setGeometry(64, 28, 332, 24);
    txtCerca->setValidator(new SearchTextValidator(txtCerca));
    cmdCerca = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                               QStringLiteral("Cerca"), fraRicerca);
    cmdCerca->setObjectName(QStringLiteral("cmdCerca"));
    cmdCerca->setGeometry(404, 26, 88, 28);
    cmdCerca->setDefault(true);

    auto* fraCampo = new QGroupBox(QStringLiteral("Cerca in:"), fraRicerca);
    fraCampo->setObjectName(QStringLiteral("fraCampo"));
    fraCampo->setGeometry(12, 62, 480, 50);
    for (size_t i = 0; i < kOptions.size(); ++i) {
        auto*& opt = optCerca[i];
        opt = new QRadioButton(QString::fromLatin1(kOptions[i].caption), fraCampo);
        opt->setObjectName(QStringLiteral("optCerca(%1)").arg(i));
        opt->setProperty("tag", searchFieldTag(kOptions[i].field));
        opt->setGeometry(10 + int(i) * 94, 22, 92, 22);
        connect(opt, &QRadioButton::clicked, this, [this, opt] {
            CampoScelto = opt->property("tag").toString();
            updateCerca();
        });
    }
    chkParola = new QCheckBox(QStringLiteral("Cerca parola intera"), fraRicerca);
    chkParola->setObjectName(QStringLiteral("chkParola"));
    chkParola->setGeometry(14, 118, 240, 22);

    auto* fraRisultati = new QGroupBox(QStringLiteral("Risultati"), this);
    fraRisultati->setObjectName(QStringLiteral("fraRisultati"));
    fraRisultati->setGeometry(8, 166, 504, 244);
    gridResult = new QTableWidget(0, 3, fraRisultati);
    gridResult->setObjectName(QStringLiteral("gridResult"));
    gridResult->setGeometry(12, 24, 480, 208);
    gridResult->setHorizontalHeaderLabels(
        {QStringLiteral("codice"), QStringLiteral("titolo"), QStringLiteral("sottotitolo")});
    gridResult->horizontalHeader()->setStretchLastSection(true);
    gridResult->setColumnWidth(0, 100);
    gridResult->setColumnWidth(1, 200);
    gridResult->verticalHeader()->hide();
    gridResult->verticalHeader()->setDefaultSectionSize(20);
    gridResult->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridResult->setSelectionMode(QAbstractItemView::SingleSelection);
    gridResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to "Mostra" with the result chosen, not to the next one.
    gridResult->setTabKeyNavigation(false);
    lblNoResult = new QLabel(QStringLiteral("Nessun risultato trovato."), fraRisultati);
    lblNoResult->setObjectName(QStringLiteral("lblNoResult"));
    lblNoResult->setGeometry(12, 24, 480, 24);
    lblNoResult->hide();

    cmdVisualizza = new QPushButton(QStringLiteral("Mostra"), this);
    cmdVisualizza->setObjectName(QStringLiteral("cmdVisualizza"));
    cmdVisualizza->setGeometry(8, 420, 96, 28);
    cmdChiudi = new QPushButton(QStringLiteral("Chiudi"), this);
    cmdChiudi->setObjectName(QStringLiteral("cmdChiudi"));
    cmdChiudi->setGeometry(352, 420, 96, 28);
    cmdHelp = new QPushButton(QStringLiteral("?"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setGeometry(456, 420, 56, 28);

    connect(txtCerca, &QLineEdit::textChanged, this, &frmSearch::updateCerca);
    connect(cmdCerca, &QPushButton::clicked, this, &frmSearch::cmdCerca_Click);
    connect(cmdVisualizza, &QPushButton::clicked, this, &frmSearch::cmdVisualizza_Click);
    // The help tells of a double click on a result: it does what "Mostra" does.
    connect(gridResult, &QTableWidget::cellDoubleClicked, this, &frmSearch::cmdVisualizza_Click);
    connect(cmdChiudi, &QPushButton::clicked, this, &QWidget::close);
    addHelp(this, cmdHelp, QStringLiteral("pagine\\ricerca.htm"));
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
    const auto field = searchFieldFromTag(CampoScelto);
    if (!field || txtCerca->text().isEmpty())
        return;
    hits_ = searchArticles(orv::store::catalogState(), *field, txtCerca->text(),
                           chkParola->isChecked());
    gridResult->setRowCount(int(hits_.size()));
    for (int r = 0; r < hits_.size(); ++r) {
        const SearchHit& h = hits_[r];
        gridResult->setItem(r, 0, new QTableWidgetItem(h.codice));
        gridResult->setItem(r, 1, new QTableWidgetItem(h.titolo));
        gridResult->setItem(r, 2, new QTableWidgetItem(h.sottotitolo));
    }
    const bool found = !hits_.isEmpty();
    cmdVisualizza->setEnabled(found);
    gridResult->setVisible(found);
    lblNoResult->setVisible(!found);
    if (found)
        gridResult->setCurrentCell(0, 0);
}

void frmSearch::cmdVisualizza_Click()
{
    const int row = gridResult->currentRow();
    if (row < 0 || row >= hits_.size())
        return;
    vaiArticolo_(hits_[row].id);
}

}  // namespace orv::editing
