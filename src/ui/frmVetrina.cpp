/*
 * Edits the showcase settings held in the settings row: the column count, one of five alignments,
 * the font size, and which article fields are shown. load maps the stored values onto the controls
 * when the dialog opens, and save maps them back in one write, closing the dialog only when that
 * write succeeds. The Alignments table serves both directions, since its align word and float
 * style are what save stores and what load recognises.
 */
#include "ui/frmVetrina.h"

#include "platform/sys/SystemServices.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"
#include "ui/SettingsRow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The style attribute stored with the picture-beside-text options; load recognises an option only
// when the stored style equals one of these strings exactly.
const QString FloatLeft = QStringLiteral("style=\"float: left\"");
const QString FloatRight = QStringLiteral("style=\"float: right\"");

struct Alignment {
    const char* tip;
    const char* align;
    QString style;
};

// The option index is the button's id. Options 0 to 2 are plain alignments with no style, while 3
// and 4 store the same left and right words plus a float style.
const Alignment Alignments[] = {{"a sinistra", "left", {}},
                                {"al centro", "center", {}},
                                {"a destra", "right", {}},
                                {"immagine a sinistra", "left", FloatLeft},
                                {"immagine a destra", "right", FloatRight}};

// A small drawing of the layout each option gives: a picture box and lines of text.
QIcon alignmentIcon(int option)
{
    QPixmap pm(22, 22);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // The picture box sits at x 2, 7 or 12 for left, centre and right; options 3 and 4 place it
    // like 0 and 2.
    const int box = option == 0 || option == 3 ? 2 : option == 1 ? 7 : 12;
    p.fillRect(box, 3, 8, 7, QColor(70, 110, 170));
    // Plain options draw text lines from y 13, below the box. Float options start at y 4, draw
    // short lines beside the box above y 11 and then full-width lines; for option 4 the box is at
    // x 12 and the lines beside it run from 2 to 10.
    for (int y = option >= 3 ? 4 : 13; y < 20; y += 3) {
        const bool beside = option >= 3 && y < 11;
        const int x0 = beside ? (option == 3 ? 12 : 2) : 2;
        p.drawLine(x0, y, x0 + (beside ? 8 : 18), y);
    }
    return QIcon(pm);
}

// The entry of a list of numbers whose value is stored, or fallback when out of the list's range.
void selectNumber(QComboBox* list, const QVariant& stored, int fallback)
{
    // The list must hold consecutive numbers starting at its first entry. "1" to "6" gives first 1
    // and last 6, so a stored "4" selects index 3, while "9", "" or "x" select the fallback.
    const int first = list->itemText(0).toInt();
    const int last = first + list->count() - 1;
    bool ok = false;
    int v = stored.toString().trimmed().toInt(&ok);
    if (!ok || v < first || v > last)
        v = fallback;
    list->setCurrentIndex(v - first);
}

} // namespace

frmVetrina::frmVetrina(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVetrina"));
    setWindowTitle(QStringLiteral("Brenvalo - Impostazioni vetrina"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* row = new QHBoxLayout(this);
    // The settings scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    auto* left = new QVBoxLayout(body);
    left->setContentsMargins(0, 0, 0, 0);

    auto* format = new QGroupBox(QStringLiteral("Formattazione"), this);
    auto* f = new QVBoxLayout(format);
    const QStringList numbers = {"1", "2", "3", "4", "5", "6"};
    auto* columns = new QLabel(QStringLiteral("Colonne (numero di prodotti per ogni riga della vetrina):"), format);
    f->addWidget(columns);
    cboColonne = new QComboBox(format);
    cboColonne->setObjectName(QStringLiteral("cboColonne"));
    columns->setBuddy(cboColonne);
    cboColonne->addItems(numbers);
    f->addWidget(cboColonne, 0, Qt::AlignLeft);
    f->addWidget(new QLabel(QStringLiteral("Allineamento:"), format));
    auto* options = new QHBoxLayout;
    // The group is exclusive by Qt's default, so at most one alignment is checked; none is checked
    // when the stored values match no option.
    alignment_ = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(format);
        b->setObjectName(QStringLiteral("optAllineamento(%1)").arg(i));
        b->setCheckable(true);
        b->setToolTip(QString::fromLatin1(Alignments[i].tip));
        b->setIcon(alignmentIcon(i));
        b->setIconSize(QSize(22, 22));
        b->setFixedSize(30, 30);
        alignment_->addButton(b, i);
        optAllineamento[size_t(i)] = b;
        options->addWidget(b);
    }
    options->addStretch();
    f->addLayout(options);
    auto* size = new QLabel(QStringLiteral("Dimensione carattere:"), format);
    f->addWidget(size);
    cboSize = new QComboBox(format);
    cboSize->setObjectName(QStringLiteral("cboSize"));
    size->setBuddy(cboSize);
    cboSize->addItems(numbers);
    f->addWidget(cboSize, 0, Qt::AlignLeft);
    left->addWidget(format);

    auto* fields = new QGroupBox(QStringLiteral("Campi visualizzati"), this);
    auto* g = new QVBoxLayout(fields);
    g->addWidget(new QLabel(QStringLiteral("Visualizza i seguenti campi dell'articolo:"), fields));
    chkMiniatura = new QCheckBox(QStringLiteral("Immagine piccola (obbligatorio)"), fields);
    chkMiniatura->setObjectName(QStringLiteral("chkMiniatura"));
    chkMiniatura->setChecked(true);
    // The small picture is always shown: its box cannot be changed and takes no part in the stored
    // bits.
    chkMiniatura->setEnabled(false);
    g->addWidget(chkMiniatura);
    const char* const captions[] = {"Titolo", "Sottotitolo", "Descrizione", "Prezzo", "Cambio"};
    for (int i = 0; i < 5; ++i) {
        chkOpzioni[size_t(i)] = new QCheckBox(QString::fromLatin1(captions[i]), fields);
        chkOpzioni[size_t(i)]->setObjectName(QStringLiteral("chkOpzioni(%1)").arg(i));
        g->addWidget(chkOpzioni[size_t(i)]);
    }
    left->addWidget(fields);
    row->addWidget(screenfit::scrolling(body, this), 1);

    const DialogButtons buttons = addButtonColumn(this, row, QStringLiteral("pagine\\vetrina.htm"));
    cmdOK = buttons.ok;
    cmdAnnulla = buttons.cancel;
    cmdHelp = buttons.help;

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    load();
}

void frmVetrina::load()
{
    const QString align = settingsrow::value(QStringLiteral("vetalign")).toString();
    const QString style = settingsrow::value(QStringLiteral("vetalignstyle")).toString();
    int option = -1;
    // "left" with the FloatLeft style gives option 3, and "left" with any other style gives 0;
    // "right" likewise gives 4 or 2. Any other align leaves every button unchecked.
    if (align == QLatin1String("left"))
        option = style == FloatLeft ? 3 : 0;
    else if (align == QLatin1String("center"))
        option = 1;
    else if (align == QLatin1String("right"))
        option = style == FloatRight ? 4 : 2;
    if (option >= 0)
        optAllineamento[size_t(option)]->setChecked(true);
    // Bit i stands for chkOpzioni[i]: 9 (1 + 8) ticks Titolo and Prezzo.
    const int bits = settingsrow::value(QStringLiteral("vetopzioni")).toInt();
    for (int i = 0; i < 5; ++i)
        chkOpzioni[size_t(i)]->setChecked(bits & (1 << i));
    // Values that are out of range or not numbers fall back to font size 2 and 3 columns.
    selectNumber(cboSize, settingsrow::value(QStringLiteral("vetsize")), 2);
    selectNumber(cboColonne, settingsrow::value(QStringLiteral("colonnevetrina")), 3);
}

bool frmVetrina::save()
{
    QString align = QStringLiteral("center");
    QString style;  // no option chosen: the style stays empty, which later openings read well
    // checkedId gives -1 when no button is checked, and then align stays "center".
    if (const int option = alignment_->checkedId(); option >= 0) {
        align = QString::fromLatin1(Alignments[option].align);
        style = Alignments[option].style;
    }
    int bits = 0;
    // Built the way load reads it: Titolo and Descrizione give 1 + 4 = 5.
    for (int i = 0; i < 5; ++i)
        if (chkOpzioni[size_t(i)]->isChecked())
            bits += 1 << i;
    // All five values go in one write. The font size is stored as a number and the columns as the
    // list's text.
    if (settingsrow::write({{QStringLiteral("vetalign"), align},
                        {QStringLiteral("vetalignstyle"), style},
                        {QStringLiteral("vetsize"), cboSize->currentText().toInt()},
                        {QStringLiteral("colonnevetrina"), cboColonne->currentText()},
                        {QStringLiteral("vetopzioni"), bits}}))
        return true;
    // Nothing was stored: the dialog stays open with the choices made.
    orv::store::messaggi().warning(QStringLiteral("Impossibile salvare le impostazioni della vetrina."));
    return false;
}
