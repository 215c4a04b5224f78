/*
 * Builds the option dialog of an import and converts between its controls and the option string.
 * The constructor lays out the controls with their initial values, then calls showRecorded to
 * overlay a recorded string. OK stores optionString in answer_, so answer() stays empty after a
 * cancel. showRecorded reads the digits at the positions optionString writes them: marking, price,
 * offer price, VAT, update mode and backup, followed by the four visibility classes for edition 3
 * only.
 */
#include "import/frmImportaQX.h"

#include "import/ImportOptions.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same widget, so each control is created, named and stored
// in one expression.
template <typename W>
W* named(W* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// Builds an indexed object name, for example indexed("chkVista", 2) gives "chkVista(2)".
QString indexed(const char* name, int i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// A check box value as the option string writes it: 0 unticked, 1 ticked, 2 grey.
int boxValue(const QCheckBox* box)
{
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// Values outside 0 to 2 are refused: the box keeps its state.
void setBox(QCheckBox* box, int value)
{
    if (value == 0)
        box->setCheckState(Qt::Unchecked);
    else if (value == 1)
        box->setCheckState(Qt::Checked);
    else if (value == 2)
        box->setCheckState(Qt::PartiallyChecked);
}

// A list position from -1 (nothing selected) to the last entry; others are refused.
void setList(QComboBox* list, int index)
{
    // Callers pass a recorded digit minus one, so a digit 0 clears the selection and a digit past
    // the last entry leaves the list as it was.
    if (index >= -1 && index < list->count())
        list->setCurrentIndex(index);
}

}  // namespace

frmImportaQX::frmImportaQX(bool edition3, const QString& recorded, QWidget* parent)
    : QDialog(parent), edition3_(edition3)
{
    setObjectName(edition3 ? QStringLiteral("frmImportaQX3") : QStringLiteral("frmImportaQX"));
    setWindowTitle(QStringLiteral("Brenvalo - Importazione da Ordalis"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // Edition 3 offers six price fields and edition 2 four, so every digit written for a price
    // stays a single digit (at most 7, see cboOfferta).
    const int prices = edition3 ? 6 : 4;

    Label1 = named(new QLabel(QStringLiteral("Saranno importati i reparti e gli articoli presenti nel "
                                             "database del programma \"Pellandri Ordalis\"."),
                              this),
                   QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    chkBackup = named(new QCheckBox(QStringLiteral("Backup del catalogo prima di importare"), this),
                      QStringLiteral("chkBackup"));
    chkBackup->setChecked(true);

    auto* dati = new QGroupBox(QStringLiteral("Dati importati"), this);
    chkContrassegna = named(
        new QCheckBox(QStringLiteral("Contrassegna i dati importati con  \" * \"  (asterisco)"), dati),
        QStringLiteral("chkContrassegna"));
    chkContrassegna->setChecked(true);
    (new QVBoxLayout(dati))->addWidget(chkContrassegna);

    auto* prezzi = new QGroupBox(QStringLiteral("Prezzi"), this);
    cboPrezzo = named(new QComboBox(prezzi), QStringLiteral("cboPrezzo"));
    cboOfferta = named(new QComboBox(prezzi), QStringLiteral("cboOfferta"));
    // The "(nessuno)" entry shifts cboOfferta by one against cboPrezzo: "prezzo 1" is index 0 in
    // cboPrezzo, written as 1, but index 1 in cboOfferta, written as 2, while "(nessuno)" is
    // written as 1.
    cboOfferta->addItem(QStringLiteral("(nessuno)"));
    for (int i = 1; i <= prices; ++i) {
        cboPrezzo->addItem(QStringLiteral("prezzo %1").arg(i));
        cboOfferta->addItem(QStringLiteral("prezzo %1").arg(i));
    }
    chkIva = named(new QCheckBox(QStringLiteral("Importa i prezzi IVA compresa"), prezzi),
                   QStringLiteral("chkIva"));
    auto* note = new QLabel(QStringLiteral("(deselezionando questa casella sarà necessario impostare "
                                           "l'aliquota Iva\nnei reparti di Brenvalo dopo "
                                           "l'importazione)"),
                            prezzi);
    auto* pg = new QGridLayout(prezzi);
    pg->addWidget(new QLabel(QStringLiteral("Importa il prezzo degli articoli dal campo:"), prezzi), 0, 0);
    pg->addWidget(cboPrezzo, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("Importa il prezzo offerta degli articoli dal campo:"),
                             prezzi),
                  1, 0);
    pg->addWidget(cboOfferta, 1, 1);
    pg->addWidget(chkIva, 2, 0, 1, 2);
    pg->addWidget(note, 3, 0, 1, 2);

    auto* agg = new QGroupBox(QStringLiteral("Aggiornamento"), this);
    auto* ag = new QGridLayout(agg);
    ag->setColumnStretch(1, 1);
    ag->addWidget(new QLabel(QStringLiteral("Se un articolo si trova già nel database di Brenvalo:"),
                             agg),
                  0, 0, 1, 2);
    // Row 0 ("Importa") is the choice optionString writes as 1, and row 1 ("Tralascia") is written
    // as 0.
    const char* captions[2][2] = {{"Importa", "(prevalgono i dati presenti in Ordalis)"},
                                  {"Tralascia", "(prevalgono i dati presenti in  Brenvalo)"}};
    for (int i = 0; i < 2; ++i) {
        optAggiornamento[size_t(i)] =
            named(new QRadioButton(agg), indexed("optAggiornamento", i));
        auto* texts = new QLabel(QStringLiteral("<b>%1</b><br>%2")
                                     .arg(QString::fromUtf8(captions[i][0]),
                                          QString::fromUtf8(captions[i][1])),
                                 agg);
        texts->setBuddy(optAggiornamento[size_t(i)]);
        ag->addWidget(optAggiornamento[size_t(i)], 1 + i, 0);
        ag->addWidget(texts, 1 + i, 1);
    }
    // Importa is the update mode used when nothing is recorded.
    optAggiornamento[0]->setChecked(true);

    // The options scroll where the screen is short of room; the buttons stay in sight.
    auto* bodyWidget = new QWidget(this);
    auto* body = new QVBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(Label1);
    body->addWidget(chkBackup);
    body->addWidget(dati);
    body->addWidget(prezzi);
    body->addWidget(agg);
    // The visibility boxes exist only for edition 3. Otherwise chkVista holds null pointers, and
    // showRecorded and optionString touch it only when edition3_ is set.
    if (edition3) {
        auto* vista = new QGroupBox(QStringLiteral("Articoli da importare"), this);
        auto* vl = new QVBoxLayout(vista);
        const char* classes[4] = {"Sempre visibili", "Visibili solo in scarico e fatturazione",
                                  "Visibili solo in operazioni di carico", "Invisibili"};
        for (int i = 0; i < 4; ++i) {
            chkVista[size_t(i)] =
                named(new QCheckBox(QString::fromUtf8(classes[i]), vista), indexed("chkVista", i));
            // The first two classes are ticked at the start, so the initial tail of the string is
            // "1100".
            chkVista[size_t(i)]->setChecked(i < 2);
            vl->addWidget(chkVista[size_t(i)]);
        }
        body->addWidget(vista);
    }
    // Not of a fixed size: on a narrow screen the window keeps to it and the options scroll.
    auto* all = new QHBoxLayout(this);
    all->addWidget(screenfit::scrolling(bodyWidget, this), 1);
    const DialogButtons buttons = addButtonColumn(this, all, QStringLiteral("pagine\\importa.htm"));

    // The string is taken when OK is pressed, so answer() reflects what the person confirmed.
    connect(buttons.ok, &QPushButton::clicked, this, [this] {
        answer_ = optionString();
        accept();
    });
    connect(buttons.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Must run last: it writes to every control, including the visibility boxes created just
    // above.
    showRecorded(recorded);
}

// An empty line keeps every initial value. Otherwise each control takes the digit at its position,
// and setBox and setList ignore values they cannot show.
void frmImportaQX::showRecorded(const QString& line)
{
    using orv::importing::optionDigit;
    if (line.isEmpty())
        return;
    setBox(chkContrassegna, optionDigit(line, 1));
    setList(cboPrezzo, optionDigit(line, 2) - 1);
    setList(cboOfferta, optionDigit(line, 3) - 1);
    setBox(chkIva, optionDigit(line, 4));
    // Only a digit 0 selects Tralascia. Any other value selects Importa, matching the '1' or '0'
    // that optionString writes.
    if (optionDigit(line, 5) == 0)
        optAggiornamento[1]->setChecked(true);
    else
        optAggiornamento[0]->setChecked(true);
    setBox(chkBackup, optionDigit(line, 6));
    if (edition3_)
        for (int i = 0; i < 4; ++i)
            setBox(chkVista[size_t(i)], optionDigit(line, 7 + i));
}

// With the initial values this gives "111011" for edition 2: marked, price 1, no offer price, no
// VAT, Importa, backup. For edition 3 it gives "1110111100". A list with no selection writes 0.
QString frmImportaQX::optionString() const
{
    QString s;
    s += QString::number(boxValue(chkContrassegna));
    s += QString::number(cboPrezzo->currentIndex() + 1);
    s += QString::number(cboOfferta->currentIndex() + 1);
    s += QString::number(boxValue(chkIva));
    s += optAggiornamento[0]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    s += QString::number(boxValue(chkBackup));
    if (edition3_)
        for (const QCheckBox* box : chkVista)
            s += QString::number(boxValue(box));
    return s;
}
