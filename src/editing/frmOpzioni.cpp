/*
 * A modal dialog over a VariantEditSession: it builds the list of sets, the fifteen entry rows,
 * the answer buttons and a pop-up for the other catalogue languages, then hands every user edit to
 * the session. It redraws everything from the session through showCurrent, which runs on each
 * changed signal. While showCurrent writes into the widgets, syncing_ is set so that the signal
 * handlers do not send those writes back as edits. When no catalogue is open, session_ is null:
 * the window shows empty, disabled controls and OK still closes with "OK". A pointer mode grabs
 * the mouse so that hovering over a set or an entry shows its other-language texts.
 */
#include "editing/frmOpzioni.h"

#include "platform/db/Error.h"
#include "store/CatalogState.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogButtons.h"
#include "widgets/FieldRules.h"
#include "widgets/ScreenFit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

#include <utility>

namespace orv::editing {

namespace {

// The key policy of a price box, for typed and pasted text alike.
class PriceValidator : public QValidator {
public:
    // Keeps the session's separator so that the boxes accept what the session will later parse;
    // with ',' as sep, a typed or pasted "1.5" becomes "1,5".
    PriceValidator(QChar sep, QObject* parent) : QValidator(parent), sep_(sep) {}
    State validate(QString& input, int&) const override
    {
        // There is no Intermediate state: a keystroke or paste that breaks the rule is refused as
        // a whole, so "1,5,2" can never be typed. Whether the text is a number at all ("+-" passes
        // here) is judged when the set is saved.
        return acceptPriceText(input, sep_) ? Acceptable : Invalid;
    }

private:
    QChar sep_;
};

// Names in the list are cut to the column's size while typed. Tab and Shift+Tab end the edit on
// the set it began on and then move on as from the list itself: the item views' own handling
// would open the next set's name for editing, and make that set the current one.
class NameDelegate : public QStyledItemDelegate {
public:
    // view_ is the list, which receives the replayed Tab key.
    explicit NameDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // Only a QLineEdit editor gets the length cap, so a different editor type passes through
        // untouched.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(kVariantTextLength);
        return editor;
    }

protected:
    // The base delegate installs this filter on each editor it opens, so every key typed into a
    // name comes here first.
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                // Order matters: committing first passes the name on through itemChanged; closing
                // with NoHint keeps the view from opening the next row; only then is the key
                // replayed on the list, so it moves on as a Tab pressed there would.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                QKeyEvent again(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(view_, &again);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QAbstractItemView* view_;
};

// Builds names such as "txtOpzione(3)" for i = 3, one per row of an entry array.
QString arrayName(const char* name, int i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

// The session constructor throws when no catalogue is open. A null session then makes every
// handler below do nothing.
std::unique_ptr<VariantEditSession> openSession()
{
    try {
        return std::make_unique<VariantEditSession>(fieldrules::decimalSeparator());
    } catch (const orv::db::Error&) {
        return nullptr;  // no catalogue: the window shows nothing to edit
    }
}

}  // namespace

// Opens the session before the delegated constructor builds the widgets, so setUp can already read
// its separator.
frmOpzioni::frmOpzioni(QWidget* parent) : frmOpzioni(openSession(), parent) {}

frmOpzioni::frmOpzioni(std::unique_ptr<VariantEditSession> session, QWidget* parent)
    : QDialog(parent), session_(std::move(session))
{
    setUp();
    showCurrent();
}

frmOpzioni::~frmOpzioni()
{
    // Releases the mouse grab and the cursor if the window goes away while pointing.
    stopPointing();
}

// Runs the dialog modally. Setting txtID fires positionBy, which makes the named set current
// before the window shows. The result is nullopt after Annulla, Esc or the close box; otherwise it
// is lblID, the ID current at OK. Without a catalogue that ID is "".
std::optional<QString> frmOpzioni::editVariantSets(const QString& txtID, QWidget* parent)
{
    frmOpzioni w(parent);
    w.txtID->setText(txtID);
    w.exec();
    if (w.Tag.isEmpty())
        return std::nullopt;
    return w.lblID->text();
}

void frmOpzioni::setUp()
{
    setObjectName(QStringLiteral("frmOpzioni"));
    setWindowTitle(QStringLiteral("Brenvalo - Varianti articolo"));
    setModal(true);
    // The session's separator is used when there is one, so the validators and the session read
    // prices the same way.
    const QChar sep = session_ ? session_->decimalSeparator() : fieldrules::decimalSeparator();

    fraVarianti = new QGroupBox(QStringLiteral("Varianti"), this);
    fraVarianti->setObjectName(QStringLiteral("fraVarianti"));
    DBGrid1 = new QTableWidget(0, 1, fraVarianti);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("nome")});
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    // The sets' numbers size their column: a fixed width cut "10" to "1".
    DBGrid1->verticalHeader()->setMinimumWidth(16);
    // Wide enough for about twelve 'M's of names.
    DBGrid1->setMinimumWidth(DBGrid1->fontMetrics().horizontalAdvance(u'M') * 12);
    accessible::name(DBGrid1, QStringLiteral("Varianti"), QStringLiteral("Elenco dei gruppi di varianti"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key typed on a row starts renaming it, but only rows that showCurrent flagged editable
    // open an editor.
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    DBGrid1->setItemDelegate(new NameDelegate(DBGrid1));
    // Tab goes on to the entries and the buttons; only the arrow keys or a click pick another set.
    DBGrid1->setTabKeyNavigation(false);
    cmdNuova = new QPushButton(QStringLiteral("Nuova"), fraVarianti);
    cmdNuova->setObjectName(QStringLiteral("cmdNuova"));
    cmdDuplica = new QPushButton(QStringLiteral("Duplica"), fraVarianti);
    cmdDuplica->setObjectName(QStringLiteral("cmdDuplica"));
    cmdElimina = new QPushButton(QStringLiteral("Elimina"), fraVarianti);
    cmdElimina->setObjectName(QStringLiteral("cmdElimina"));
    auto* setButtons = new QHBoxLayout;
    for (QPushButton* b : {cmdNuova, cmdDuplica, cmdElimina})
        setButtons->addWidget(b);
    auto* setsLayout = new QVBoxLayout(fraVarianti);
    setsLayout->addWidget(DBGrid1, 1);
    setsLayout->addLayout(setButtons);

    // One icon serves both the button and the picture that becomes the pointer's cursor.
    const QIcon lingue = style()->standardIcon(QStyle::SP_FileDialogInfoView);
    cmdView = new QToolButton(this);
    cmdView->setObjectName(QStringLiteral("cmdView"));
    cmdView->setToolTip(QStringLiteral("Altre lingue"));
    cmdView->setIcon(lingue);
    accessible::name(cmdView, QStringLiteral("Altre lingue"),
                     QStringLiteral("Mostra i testi delle altre lingue"));
    picView = new QLabel(this);
    picView->setObjectName(QStringLiteral("picView"));
    picView->setPixmap(lingue.pixmap(16, 16));
    picView->setToolTip(QStringLiteral("Altre lingue"));
    picView->setFixedSize(16, 16);

    buildEntries(sep);

    chkNoDiff = new QCheckBox(QStringLiteral("Visualizza automaticamente la differenza di prezzo\n"
                                             "nelle pagine del catalogo"),
                              this);
    chkNoDiff->setObjectName(QStringLiteral("chkNoDiff"));
    // clicked fires only on user clicks, not on the setChecked calls in showCurrent; the syncing_
    // test is a second guard.
    connect(chkNoDiff, &QCheckBox::clicked, this, [this](bool on) {
        if (!syncing_ && session_)
            session_->setNoDiff(on);
    });

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    cmdHelp = new QPushButton(QStringLiteral("?"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    accessible::name(cmdHelp, QStringLiteral("Guida"));

    // Laid out from the contents: the sets beside the entries of the one chosen, the entries
    // scrolling where the screen is short of room.
    auto* head = new QHBoxLayout;
    head->addWidget(cmdView);
    head->addWidget(picView);
    head->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addWidget(fraVarianti, 2);
    // fraDettaglio exists only after buildEntries, which therefore has to run before this layout
    // and before the tab order below.
    columns->addWidget(screenfit::scrolling(fraDettaglio, this), 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdAnnulla, cmdHelp})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addLayout(columns, 1);
    all->addWidget(chkNoDiff);
    all->addLayout(buttons);

    // Hidden carriers of the ID in and out: editVariantSets writes txtID and reads lblID.
    txtID = new QLineEdit(this);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->hide();
    lblID = new QLabel(this);
    lblID->setObjectName(QStringLiteral("lblID"));
    lblID->hide();

    // A hand-drawn tooltip. lblTraduci sits inside it at (6,4), and showPopup sizes the frame 12
    // by 8 pixels larger than the label.
    picTraduci = new QLabel(this);
    picTraduci->setObjectName(QStringLiteral("picTraduci"));
    picTraduci->setStyleSheet(QStringLiteral(
        "#picTraduci { background: #ffffe1; border: 1px solid #808080; }"));
    picTraduci->hide();
    lblTraduci = new QLabel(picTraduci);
    lblTraduci->setObjectName(QStringLiteral("lblTraduci"));
    lblTraduci->move(6, 4);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // After each pop-up the timer hides it 500 ms later. Because start restarts it, the pop-up
    // stays up while the pointer keeps finding texts.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] {
        picTraduci->hide();
        Timer1->stop();
    });

    // From the list, Tab goes to the entries of the set shown, then to the answer and the set
    // buttons: the keyboard reaches everything without passing through the other sets.
    QWidget* previous = DBGrid1;
    // std::exchange chains each widget after the one before: list, text 0, price 0, text 1, …
    // price 14, then the check box, OK, Annulla, ?, Nuova, Duplica, Elimina.
    for (size_t i = 0; i < size_t(kVariantEntries); ++i)
        for (QWidget* next : {static_cast<QWidget*>(txtOpzione[i]), static_cast<QWidget*>(txtOpzionePrezzo[i])})
            setTabOrder(std::exchange(previous, next), next);
    for (QWidget* next : {static_cast<QWidget*>(chkNoDiff), static_cast<QWidget*>(cmdOK),
                          static_cast<QWidget*>(cmdAnnulla), static_cast<QWidget*>(cmdHelp),
                          static_cast<QWidget*>(cmdNuova), static_cast<QWidget*>(cmdDuplica),
                          static_cast<QWidget*>(cmdElimina)})
        setTabOrder(std::exchange(previous, next), next);

    // The language button exists only with more than one catalogue language. isVisibleTo is used
    // because the window is not shown yet, and the picture follows the button.
    const bool languages = orv::store::catalogState().NumLingue > 1;
    cmdView->setVisible(languages);
    picView->setVisible(cmdView->isVisibleTo(this));
    connect(cmdView, &QToolButton::clicked, this, &frmOpzioni::startPointing);

    wireSets();
}

// The entries of the set shown: text, price change, and the hidden weight and marker of each.
void frmOpzioni::buildEntries(QChar sep)
{
    fraDettaglio = new QGroupBox(QStringLiteral("Dettaglio variante"), this);
    fraDettaglio->setObjectName(QStringLiteral("fraDettaglio"));
    auto* entries = new QGridLayout(fraDettaglio);
    auto* lblDescrizione = new QLabel(QStringLiteral("Descrizione"), fraDettaglio);
    auto* lblPrezzo = new QLabel(QStringLiteral("Variaz. prezzo"), fraDettaglio);
    entries->addWidget(lblDescrizione, 0, 0);
    entries->addWidget(lblPrezzo, 0, 1);
    entries->setColumnStretch(0, 2);
    entries->setColumnStretch(1, 1);
    // The stretch in row 16, under the 15 entry rows, keeps them packed at the top.
    entries->setRowStretch(kVariantEntries + 1, 1);
    // Button ids equal entry indexes 0..14, so idClicked hands the entry straight to setMarker.
    auto* markers = new QButtonGroup(this);
    for (int i = 0; i < kVariantEntries; ++i) {
        auto*& text = txtOpzione[size_t(i)];
        text = new QLineEdit(fraDettaglio);
        text->setObjectName(arrayName("txtOpzione", i));
        text->setMaxLength(kVariantTextLength);
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(u'M') * 12);
        entries->addWidget(text, i + 1, 0);
        // Each entry said by its column and its row.
        accessible::name(text, QStringLiteral("Descrizione %1").arg(i + 1),
                         QStringLiteral("Descrizione della variante %1").arg(i + 1));
        // textEdited fires only on user edits, never on showCurrent's setText.
        connect(text, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (!syncing_ && session_)
                session_->setEntryText(i, t);
        });
        auto*& price = txtOpzionePrezzo[size_t(i)];
        price = new QLineEdit(fraDettaglio);
        price->setObjectName(arrayName("txtOpzionePrezzo", i));
        price->setAlignment(Qt::AlignRight);
        price->setMinimumWidth(price->fontMetrics().horizontalAdvance(u'0') * 9);
        entries->addWidget(price, i + 1, 1);
        accessible::name(price, QStringLiteral("Variazione prezzo %1").arg(i + 1),
                         QStringLiteral("Variazione di prezzo della variante %1").arg(i + 1));
        price->setValidator(new PriceValidator(sep, price));
        connect(price, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (!syncing_ && session_)
                session_->setPriceText(i, t);
        });
        auto*& weight = txtOpzionePeso[size_t(i)];
        weight = new QLineEdit(fraDettaglio);
        weight->setObjectName(arrayName("txtOpzionePeso", i));
        weight->hide();
        // The session may rewrite a weight, for instance to the absolute value of a negative one.
        // The box then shows the session's text so that it matches what will be saved.
        connect(weight, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (syncing_ || !session_)
                return;
            session_->setWeightText(i, t);
            if (session_->fields().peso[size_t(i)] != t)
                txtOpzionePeso[size_t(i)]->setText(session_->fields().peso[size_t(i)]);
        });
        auto*& marker = optSelezionato[size_t(i)];
        marker = new QRadioButton(fraDettaglio);
        marker->setObjectName(arrayName("optSelezionato", i));
        marker->hide();
        markers->addButton(marker, i);
    }
    connect(markers, &QButtonGroup::idClicked, this, [this](int i) {
        if (syncing_ || !session_)
            return;
        session_->setMarker(i);
        // txtSelezionato mirrors the marker's index as text.
        txtSelezionato->setText(QString::number(session_->fields().selezionato));
    });
    txtSelezionato = new QLineEdit(this);
    txtSelezionato->setObjectName(QStringLiteral("txtSelezionato"));
    txtSelezionato->hide();
}

// What the list of sets, its buttons and the answer buttons do.
void frmOpzioni::wireSets()
{
    // Ignores column-only moves (row == previous) and the -1 row of an emptied list.
    connect(DBGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                if (syncing_ || !session_ || row < 0 || row == previous)
                    return;
                if (!session_->selectRow(row)) {
                    // Redrawing puts the list back on the refused set's row; afterRefusal makes
                    // sure it stays there after the click or key ends.
                    showCurrent();  // refused: the set left stays current
                    afterRefusal();
                }
            });
    // Only a rename of the current row reaches the session. Redrawing afterwards restores stored
    // names on any other row and shows the session's cut or refused version of this one.
    connect(DBGrid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (syncing_ || !session_)
            return;
        if (item->row() == session_->currentRow())
            session_->setName(item->text());
        showCurrent();
    });
    // What is typed next names the new set, or renames the copy.
    connect(cmdNuova, &QPushButton::clicked, this, [this] {
        if (session_)
            session_->add() ? editName() : afterRefusal();
    });
    connect(cmdDuplica, &QPushButton::clicked, this, [this] {
        if (session_)
            session_->duplicate() ? editName() : afterRefusal();
    });
    connect(cmdElimina, &QPushButton::clicked, this, &frmOpzioni::cmdElimina_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmOpzioni::cmdOK_Click);
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmOpzioni::cmdAnnulla_Click);
    addHelp(this, cmdHelp, QStringLiteral("pagine\\varianti.htm"));
    connect(txtID, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (session_)
            session_->positionBy(t);
    });
    // changed is wired only when a session exists; without one, showCurrent runs once from the
    // constructor.
    if (session_)
        connect(session_.get(), &VariantEditSession::changed, this, &frmOpzioni::showCurrent);
}

void frmOpzioni::showCurrent()
{
    // Set for the whole redraw: setItem, setCurrentCell and setChecked all fire signals the
    // handlers would otherwise treat as edits.
    syncing_ = true;
    const bool open = session_ && !session_->isFinished();
    const int rows = session_ ? session_->setCount() : 0;
    DBGrid1->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        // Every redraw builds fresh items; setItem deletes the item it replaces.
        auto* item = new QTableWidgetItem(session_->nameAt(r));
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Rows with an ID above the built-in set's are always renamable. A row with that ID or
        // below is renamable only when its name is not "(nessuna)", and a finished session locks
        // every row.
        if (open && (session_->idAt(r) > kBuiltInVariantSet
                     || session_->nameAt(r) != QLatin1String("(nessuna)")))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        DBGrid1->setItem(r, 0, item);
    }
    const int current = session_ ? session_->currentRow() : -1;
    if (current >= 0)
        DBGrid1->setCurrentCell(current, 0);
    else
        DBGrid1->clearSelection();

    const bool editable = open && session_->isEditable();
    // A copy, or default fields without a session, so the loop below runs the same way. Defaults
    // leave text boxes empty and marker 0 checked.
    const VariantSetFields fields = session_ ? session_->fields() : VariantSetFields();
    for (size_t i = 0; i < size_t(kVariantEntries); ++i) {
        txtOpzione[i]->setText(fields.testo[i]);
        txtOpzionePrezzo[i]->setText(fields.prezzo[i]);
        txtOpzionePeso[i]->setText(fields.peso[i]);
        optSelezionato[i]->setChecked(int(i) == fields.selezionato);
        for (QWidget* w : {static_cast<QWidget*>(txtOpzione[i]),
                           static_cast<QWidget*>(txtOpzionePrezzo[i]),
                           static_cast<QWidget*>(txtOpzionePeso[i]),
                           static_cast<QWidget*>(optSelezionato[i])})
            w->setEnabled(editable);
    }
    // Empty when there is no current set, even though fields still carries a marker.
    txtSelezionato->setText(current >= 0 ? QString::number(fields.selezionato) : QString());
    cmdDuplica->setEnabled(editable);
    cmdElimina->setEnabled(editable);
    // Nuova needs only a running session, not an editable current set.
    cmdNuova->setEnabled(open);
    chkNoDiff->setChecked(session_ && session_->noDiff());
    chkNoDiff->setEnabled(open);
    lblID->setText(session_ ? session_->lblID() : QString());
    syncing_ = false;
}

void frmOpzioni::editName()
{
    const int row = session_ ? session_->currentRow() : -1;
    QTableWidgetItem* item = row >= 0 ? DBGrid1->item(row, 0) : nullptr;
    // Does nothing for a missing row or one showCurrent left read-only, such as the built-in set.
    if (!item || !(item->flags() & Qt::ItemIsEditable))
        return;
    DBGrid1->setFocus(Qt::OtherFocusReason);
    // Focus goes to the list first so that the editor opens in a focused view and Tab works from
    // it.
    DBGrid1->editItem(item);
}

void frmOpzioni::afterRefusal()
{
    // Once the key or click that was refused is over: the list would otherwise go on to select
    // the row it was moving to, and take a click into the editor. A refused name is mended where
    // it is typed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!session_ || session_->currentRow() < 0)
                return;
            syncing_ = true;
            DBGrid1->setCurrentCell(session_->currentRow(), 0);
            syncing_ = false;
            // A name that cannot be kept reopens its editor, so the user mends it where it was
            // typed.
            if (!session_->nameFault().isEmpty())
                editName();
        },
        Qt::QueuedConnection);
}

void frmOpzioni::cmdOK_Click()
{
    // Without a catalogue there is nothing to commit: OK simply closes with the answer "OK".
    if (!session_) {
        Tag = QStringLiteral("OK");
        accept();
        return;
    }
    if (!session_->confirm()) {
        afterRefusal();
        return;  // a message was shown, or a save failed: the window stays
    }
    // Read after confirm so that the caller gets the ID current at commit time.
    lblID->setText(session_->lblID());
    Tag = session_->answer();
    accept();
}

void frmOpzioni::cmdAnnulla_Click()
{
    // Cleared before the session rolls back, so the caller reads no answer whatever cancel does.
    Tag.clear();
    if (session_)
        session_->cancel();
    // The base reject, not the override below, which would call back into this method.
    QDialog::reject();
}

void frmOpzioni::cmdElimina_Click()
{
    // The Removal result is not used here; this handler does not redraw the window itself.
    if (session_)
        session_->remove();
}

void frmOpzioni::reject()
{
    // Esc and other rejects go through Annulla, so the transaction is rolled back on every way out
    // except OK.
    cmdAnnulla_Click();
}

void frmOpzioni::closeEvent(QCloseEvent* event)
{
    // Only a close coming from the window system counts as Annulla; closes made by the program are
    // accepted as they are.
    if (event->spontaneous()) {
        // The close box: as Annulla; the window stays loaded, hidden, for the caller to read.
        event->ignore();
        cmdAnnulla_Click();
        return;
    }
    event->accept();
}

// ---- the pointer of the other languages ----

void frmOpzioni::startPointing()
{
    // Works only while the language button is visible, that is with more than one language.
    if (pointing_ || !cmdView->isVisibleTo(this))
        return;
    pointing_ = true;
    setMouseTracking(true);
    // The picture becomes the cursor with its hotspot at the top-left corner. grabMouse and mouse
    // tracking make every move, even over child widgets and without a button held, reach
    // mouseMoveEvent.
    setCursor(QCursor(picView->pixmap(), 0, 0));
    grabMouse();
}

void frmOpzioni::stopPointing()
{
    if (!pointing_)
        return;
    pointing_ = false;
    releaseMouse();
    unsetCursor();
    setMouseTracking(false);
}

void frmOpzioni::mousePressEvent(QMouseEvent* event)
{
    if (pointing_) {
        // The next click drops the picture; a drop does nothing.
        stopPointing();
        event->accept();
        return;
    }
    // A press on the picture starts pointing too; it is tested in dialog coordinates from the
    // press position.
    if (picView->isVisible()
        && QRect(picView->mapTo(this, QPoint(0, 0)), picView->size()).contains(event->position().toPoint())) {
        startPointing();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void frmOpzioni::mouseMoveEvent(QMouseEvent* event)
{
    // Moves go on to the base handler whether or not the pointer is in pointing mode.
    if (pointing_)
        pointAt(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void frmOpzioni::pointAt(const QPoint& pos)
{
    if (!session_)
        return;
    QWidget* viewport = DBGrid1->viewport();
    const QPoint inList = viewport->mapFrom(this, pos);
    // Over a row of the list: the name pop-up opens 50 pixels right of the list's left edge and 2
    // above the row's top. Over the list but below the last row, nothing is shown.
    if (viewport->rect().contains(inList)) {
        const int row = DBGrid1->rowAt(inList.y());
        if (row < 0)
            return;
        const QPoint top = viewport->mapTo(this, QPoint(0, DBGrid1->rowViewportPosition(row)));
        TraduciVariante(session_->idAt(row), DBGrid1->mapTo(this, QPoint(0, 0)).x() + 50,
                        top.y() - 2);
        return;
    }
    // Only the description boxes trigger pop-ups; price boxes and empty space show nothing, and
    // the last pop-up times out.
    for (int k = 0; k < kVariantEntries; ++k) {
        QLineEdit* box = txtOpzione[size_t(k)];
        const QPoint origin = box->mapTo(this, QPoint(0, 0));
        if (QRect(origin, box->size()).contains(pos)) {
            TraduciOpzione(k, origin.x(), origin.y() - 2);
            return;
        }
    }
}

void frmOpzioni::showPopup(const QString& text, int x, int y)
{
    QString shown = text;
    // CR LF becomes LF and one trailing break is dropped, since the last line still ends in CR LF
    // when language 4 is not the last one listed. Three lines arrive as "a\r\nb\r\nc" and show as
    // three lines.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown.endsWith(u'\n'))
        shown.chop(1);
    lblTraduci->setText(shown);
    lblTraduci->adjustSize();
    picTraduci->resize(lblTraduci->width() + 12, lblTraduci->height() + 8);
    // Placed 16 pixels right of and 4 below the given point, so it does not sit under the
    // pointer's hotspot.
    picTraduci->move(x + 16, y + 4);
    picTraduci->show();
    picTraduci->raise();
    Timer1->start();
}

void frmOpzioni::TraduciVariante(qint32 OpzId, int x, int y)
{
    // The session builds the text from the stored rows of any set in the list, not only the
    // current one.
    if (session_)
        showPopup(session_->translateName(OpzId), x, y);
}

void frmOpzioni::TraduciOpzione(int n, int x, int y)
{
    // n is the 0-based entry of the current set.
    if (session_)
        showPopup(session_->translateEntry(n), x, y);
}

}  // namespace orv::editing
