/*
 * Runs the personal tag editor. It loads the tags from the program folder into two parallel lists,
 * names_ and texts_, and shows one list item per tag, whose UserRole data is its slot in those
 * lists. Selecting an item copies its slot into the name and content fields, and edits in those
 * fields flow back into the slot; Nuovo appends a slot and an item, while Elimina removes only the
 * item. On OK, save walks the rows in order, skips blank names, refuses duplicates, then writes
 * the tag file and the interpretation switch, and the dialog closes only when both succeed.
 */
#include "ui/frmTags.h"

#include "generator/TagTexts.h"
#include "platform/sys/ProgramFolder.h"
#include "store/Ports.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"
#include "ui/PersonalTags.h"
#include "ui/SettingsRow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// Shows a name as it is written in templates: the name "price" becomes "<<5-price>>".
QString tagLine(const QString& name)
{
    return QStringLiteral("<<5-") + name + QStringLiteral(">>");
}

} // namespace

frmTags::frmTags(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTags"));
    setWindowTitle(QStringLiteral("Brenvalo - Tag personalizzati"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The text, the tags and the switch scroll where the screen is short of room; the buttons stay
    // in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmTagsBody"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    auto* intro = new QLabel(QStringLiteral(
        "E' possibile definire alcuni tag personalizzati da utilizzare nel codice HTML dei template "
        "e che saranno sostituiti con il relativo contenuto quando il catalogo verrà costruito (se "
        "l'interpretazione è abilitata)."), body);
    intro->setWordWrap(true);
    v->addWidget(intro);
    auto* frames = new QHBoxLayout;
    auto* listBox = new QGroupBox(QStringLiteral("Elenco tag personalizzati"), body);
    auto* lv = new QVBoxLayout(listBox);
    lstTags = new QListWidget(listBox);
    lstTags->setObjectName(QStringLiteral("lstTags"));
    lv->addWidget(lstTags, 1);
    auto* lb = new QHBoxLayout;
    cmdNuovo = new QPushButton(QStringLiteral("Nuovo"), listBox);
    cmdNuovo->setObjectName(QStringLiteral("cmdNuovo"));
    cmdElimina = new QPushButton(QStringLiteral("Elimina"), listBox);
    cmdElimina->setObjectName(QStringLiteral("cmdElimina"));
    lb->addWidget(cmdNuovo);
    lb->addWidget(cmdElimina);
    lv->addLayout(lb);
    frames->addWidget(listBox, 1);
    auto* detail = new QGroupBox(QStringLiteral("Dettaglio tag selezionato"), body);
    auto* dg = new QGridLayout(detail);
    dg->addWidget(new QLabel(QStringLiteral("Nome del tag:"), detail), 0, 0, 1, 3);
    dg->addWidget(new QLabel(QStringLiteral("<<5-"), detail), 1, 0);
    txtNome = new QLineEdit(detail);
    txtNome->setObjectName(QStringLiteral("txtNome"));
    dg->addWidget(txtNome, 1, 1);
    dg->addWidget(new QLabel(QStringLiteral(">>"), detail), 1, 2);
    dg->addWidget(new QLabel(QStringLiteral("Contenuto:"), detail), 2, 0, 1, 3);
    txtContenuto = new QPlainTextEdit(detail);
    txtContenuto->setObjectName(QStringLiteral("txtContenuto"));
    txtContenuto->setLineWrapMode(QPlainTextEdit::NoWrap);
    dg->addWidget(txtContenuto, 3, 0, 1, 3);
    frames->addWidget(detail, 2);
    v->addLayout(frames, 1);
    chkInterpreta = new QCheckBox(QStringLiteral("Abilita l'interpretazione dei tag personalizzati"), body);
    chkInterpreta->setObjectName(QStringLiteral("chkInterpreta"));
    v->addWidget(chkInterpreta);
    auto* all = new QVBoxLayout(this);
    all->addWidget(screenfit::scrolling(body, this), 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    const DialogButtons buttons = addDialogButtons(this, bottom, QStringLiteral("pagine\\tag.htm"));
    cmdOK = buttons.ok;
    cmdAnnulla = buttons.cancel;
    all->addLayout(bottom);
    // At least what its contents would like, which the scrolling part bounds by the screen.
    resize(sizeHint().expandedTo(QSize(640, 420)));

    orv::generator::TagTable loaded;
    orv::generator::CaricaPersonalTags(loaded, orv::sys::programFolder());
    // Slot 0 is a blank placeholder, so loaded tag n, counted from 1, lands in slot n, and a slot
    // of 0 can mean that nothing is selected.
    names_ << QString();
    texts_ << QString();
    for (int n = 1; n <= loaded.count(); ++n) {
        names_ << loaded.name(n);
        texts_ << loaded.text(n);
        auto* item = new QListWidgetItem(tagLine(loaded.name(n)), lstTags);
        item->setData(Qt::UserRole, n);
    }
    // Any stored value other than zero turns the switch on; an empty or non-numeric value reads as
    // zero.
    chkInterpreta->setChecked(settingsrow::value(QStringLiteral("personaltags")).toDouble() != 0);

    connect(lstTags, &QListWidget::currentRowChanged, this, &frmTags::selectionChanged);
    // Typed or pasted, a name is lower case and holds only the characters a tag name may have.
    connect(txtNome, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString clean = personaltags::cleanName(text);
        // When the cleaned name differs, setText fires this handler again with the clean text, and
        // that call reaches nameChanged, so returning here avoids storing the name twice. The
        // caret keeps its place unless the text has become shorter than its position.
        if (clean != text) {
            const int caret = txtNome->cursorPosition();
            txtNome->setText(clean);
            txtNome->setCursorPosition(std::min<int>(caret, clean.size()));
            return;
        }
        nameChanged();
    });
    connect(txtContenuto, &QPlainTextEdit::textChanged, this, [this] {
        // Content typed with no tag selected is not stored anywhere; the fields are disabled in
        // that case.
        if (const int slot = currentSlot(); slot > 0)
            texts_[slot] = txtContenuto->toPlainText();
    });
    connect(cmdNuovo, &QPushButton::clicked, this, &frmTags::addTag);
    connect(cmdElimina, &QPushButton::clicked, this, &frmTags::removeTag);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(cmdAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    // Selecting row 0 fires currentRowChanged and so selectionChanged; with an empty list it is
    // called directly to clear and disable the fields.
    if (lstTags->count() > 0)
        lstTags->setCurrentRow(0);
    else
        selectionChanged();
}

int frmTags::currentSlot() const
{
    const QListWidgetItem* item = lstTags->currentItem();
    // The selected item's slot, or 0 when nothing is selected.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void frmTags::selectionChanged()
{
    const int slot = currentSlot();
    const bool selected = slot > 0;
    {
        // Signals are blocked so that loading the fields does not run the edit handlers, which
        // would write the values back into the slot and clean the name again.
        const QSignalBlocker a(txtNome);
        const QSignalBlocker b(txtContenuto);
        txtNome->setText(selected ? names_[slot] : QString());
        txtContenuto->setPlainText(selected ? texts_[slot] : QString());
    }
    txtNome->setEnabled(selected);
    txtContenuto->setEnabled(selected);
    cmdElimina->setEnabled(selected);
}

void frmTags::nameChanged()
{
    const int slot = currentSlot();
    if (slot <= 0)
        return;
    // The trimmed name is stored; an empty name leaves the item blank in the list, and save later
    // skips it.
    const QString name = txtNome->text().trimmed();
    names_[slot] = name;
    lstTags->currentItem()->setText(name.isEmpty() ? QString() : tagLine(name));
}

void frmTags::addTag()
{
    // Slots are never freed, so removed tags still count toward MaxTags here: once 999 slots exist
    // beyond slot 0, Nuovo refuses even if some of them were removed.
    if (names_.size() - 1 >= MaxTags) {
        orv::store::messaggi().warning(QStringLiteral("E' stato raggiunto il numero massimo di tag"));
        return;
    }
    names_ << QString();
    texts_ << QString();
    auto* item = new QListWidgetItem(QString(), lstTags);
    // The new item points at the slot just appended; selecting it loads the empty fields, and the
    // focus goes to the name.
    item->setData(Qt::UserRole, int(names_.size() - 1));
    lstTags->setCurrentItem(item);
    txtNome->setFocus();
}

void frmTags::removeTag()
{
    const int row = lstTags->currentRow();
    if (row < 0)
        return;
    // Only the list item is deleted. Its slot stays in names_ and texts_ and is never written,
    // because save walks the list.
    delete lstTags->takeItem(row);
    if (lstTags->count() == 0) {
        // Once the list is empty, an explicit call clears and disables the fields, whether or not
        // a row change was signalled.
        lstTags->setCurrentRow(-1);
        selectionChanged();
    } else {
        // Selects the row above the removed one, or the new first row when the first row was
        // removed.
        lstTags->setCurrentRow(row > 0 ? row - 1 : 0);
    }
}

bool frmTags::save()
{
    std::vector<personaltags::Tag> tags;
    QSet<QString> seen;
    // Tags are written in the list's order; rows with blank names are dropped without a message.
    for (int row = 0; row < lstTags->count(); ++row) {
        const int slot = lstTags->item(row)->data(Qt::UserRole).toInt();
        const QString name = names_[slot].trimmed();
        if (name.isEmpty())
            continue;
        // The build finds only the first tag of a name: a second one would never be used.
        if (seen.contains(name)) {
            // On a duplicate, the later row is selected and the dialog stays open: rows "a", "b",
            // "a" select row 2.
            orv::store::messaggi().warning(
                QStringLiteral("Il tag %1 è definito più di una volta.\n"
                               "Ogni tag personalizzato deve avere un nome diverso.")
                    .arg(tagLine(name)));
            lstTags->setCurrentRow(row);
            return false;
        }
        seen.insert(name);
        tags.push_back({name, texts_[slot]});
    }
    QString error;
    // The tag file is written before the switch; if the file fails, the switch is not written
    // either.
    if (!personaltags::write(orv::sys::programFolder(), tags, &error)) {
        orv::store::messaggi().warning(
            QStringLiteral("Impossibile salvare i tag personalizzati: il file precedente è rimasto "
                           "invariato.\n")
            + error);
        return false;
    }
    // If only the switch fails, the tags are already saved, yet save returns false and the dialog
    // stays open.
    if (!settingsrow::write({{QStringLiteral("personaltags"), chkInterpreta->isChecked() ? 1 : 0}})) {
        orv::store::messaggi().warning(
            QStringLiteral("I tag sono stati salvati, ma non è stato possibile salvare "
                           "l'impostazione \"Abilita l'interpretazione dei tag personalizzati\"."));
        return false;
    }
    return true;
}
