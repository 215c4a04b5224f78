#include "ui/frmMain.h"

#include "images/WorkPictures.h"
#include "images/frmPulisciImmagini.h"
#include "import/ImportCommands.h"
#include "editing/Pictures.h"
#include "generator/MakePages.h"
#include "generator/PriceTexts.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/RecordCursor.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/OwnerLock.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/Secrets.h"
#include "platform/sys/Settings.h"
#include "platform/sys/SystemServices.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Vb.h"
#include "store/CatalogState.h"
#include "store/CatalogueCheck.h"
#include "store/CatalogueLock.h"
#include "store/ChooseCatalog.h"
#include "store/CopiaCartella.h"
#include "store/DepartmentTree.h"
#include "store/Languages.h"
#include "store/MainSession.h"
#include "store/NewCatalog.h"
#include "store/SiteAddress.h"
#include "store/TemplateChoice.h"
#include "ui/CursorTableModel.h"
#include "upload/frmBrowse.h"
#include "upload/frmFirewall.h"
#include "upload/frmFolderFTP.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/DestroyWatch.h"
#include "ui/ExitCodes.h"
#include "ui/FieldBinder.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FieldRules.h"
#include "widgets/ScreenFit.h"
#include "ui/PictureFrame.h"
#include "ui/PaneParts.h"
#include "ui/ReopenedCatalogue.h"
#include "widgets/Contrast.h"
#include "ui/SiteSettingsRules.h"
#include "ui/TextDialog.h"
#include "ui/UnsavedValues.h"
#include "ui/WindowPlacement.h"
#include "ui/frmAbout.h"
#include "ui/frmEmail.h"
#include "ui/frmInfoPerl.h"
#include "ui/frmLingue.h"
#include "ui/frmReplica.h"
#include "ui/frmTags.h"
#include "ui/frmTemplate.h"
#include "ui/frmTestoRisposta.h"
#include "ui/frmVetrina.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPlatformSurfaceEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

using namespace orv;
using namespace paneparts;
using store::catalogState;

namespace {

// The tab keys, in the order of the tabs.
enum Tab { kReparti, kArticoli, kSito, kInternet };

const char* const HelpPages[] = {"pagine\\reparti.htm", "pagine\\articoli.htm",
                                 "pagine\\sito.htm", "pagine\\internet.htm"};

// A grid with its buttons: whole while the screen has the room for it beside a few rows of the
// fields and the rest of the window, scrolling only where it has not.
class GridScroll : public screenfit::FittingScroll {
public:
    using FittingScroll::FittingScroll;
    QSize minimumSizeHint() const override
    {
        QSize least = FittingScroll::minimumSizeHint();
        if (!widget())
            return least;
        // The fields' scroll keeps six lines; the menu, the strip and the tabs about 140 pixels.
        const int room = screenfit::availableArea(this).height() - 140 - fontMetrics().height() * 6;
        least.setHeight(qMax(least.height(), qMin(widget()->minimumSizeHint().height(), room)));
        return least;
    }
};

} // namespace

// ---- construction ----------------------------------------------------------------------------

frmMain::frmMain(sys::Messaggi& messaggi, QWidget* parent)
    : QMainWindow(parent), MainMenus(messaggi), SiteSettingsPane(messaggi), messaggi_(messaggi)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brenvalo"));
    buildMenus(menuBar());

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 0, 6, 6);

    picSfondo = named(new QWidget(central), indexed("picSfondo", 0));
    buildStrip(picSfondo);
    outer->addWidget(picSfondo);

    auto* tabsRow = new QHBoxLayout;
    tabGestione = named(new QTabBar(central), QStringLiteral("tabGestione"));
    const char* const tabs[][2] = {{"Reparti", "Gestione reparti"},
                                   {"Articoli", "Gestione articoli"},
                                   {"Sito", "Impostazioni generali del sito"},
                                   {"Internet", "Impostazioni Internet"}};
    for (int i = 0; i < 4; ++i) {
        tabGestione->addTab(QString::fromUtf8(tabs[i][0]));
        tabGestione->setTabToolTip(i, QString::fromUtf8(tabs[i][1]));
    }
    tabsRow->addWidget(tabGestione);
    tabsRow->addStretch();
    tabsRow->addWidget(new QLabel(QStringLiteral("Lingua:"), central));
    picLingua = named(new QToolButton(central), QStringLiteral("picLingua"));
    picLingua->setPopupMode(QToolButton::InstantPopup);
    picLingua->setToolButtonStyle(Qt::ToolButtonTextOnly);
    picLingua->setMinimumWidth(140);
    picLingua->setToolTip(QStringLiteral("Lingua dei testi in modifica"));
    picLingua->setMenu(new QMenu(picLingua));
    picLingua->menu()->setObjectName(QStringLiteral("picMenuLingua"));
    connect(picLingua->menu(), &QMenu::aboutToShow, this, &frmMain::fillLanguageList);
    // The name of the editing language, shown on the selector itself.
    lblLingua = named(new QLabel(central), QStringLiteral("lblLingua"));
    lblLingua->setVisible(false);
    tabsRow->addWidget(picLingua);
    outer->addLayout(tabsRow);

    auto* body = new QHBoxLayout;
    picCategorie[0] = buildDepartmentTreePane(this);
    body->addWidget(picCategorie[0], 1);
    auto* right = new QVBoxLayout;
    picCategorie[1] = buildGridPane(indexed("picCategorie", 1), 0, gridCategorie,
                                    QStringLiteral("gridCategorie"), {17, 16, 15, 14, 20, 12, 11, 13});
    picCategorie[2] = buildDepartmentFieldsPane(this);
    picArticoli[0] = buildGridPane(indexed("picArticoli", 0), 1, gridArticoli,
                                   QStringLiteral("gridArticoli"), {0, 1, 2, 3, 5, 6, 4, 21});
    picArticoli[1] = buildArticleFieldsPane(this);
    picNegozio = buildCataloguePane(this);
    picSito = buildSitePane(this);
    picGenerale = buildInternetPane(this);
    markMultilingualFields();
    for (QWidget* pane : {picCategorie[1], picCategorie[2], picArticoli[0], picArticoli[1],
                          picNegozio, picSito, picGenerale}) {
        const bool grid = pane == picCategorie[1] || pane == picArticoli[0];
        // The fields, and the grids with their buttons, scroll where the screen is short of room
        // (a small screen, a large font): the buttons keep the height their text needs.
        right->addWidget(grid ? new GridScroll(pane, central) : screenfit::scrolling(pane, central), grid ? 2 : 3);
    }
    body->addLayout(right, 3);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    connect(tabGestione, &QTabBar::currentChanged, this, [this] { AggiornaPannelli(); });
    // A click on the current node shows its panes; moves come through currentItemChanged, and a
    // node that is not current after the click is one whose move was refused.
    connect(tvwCategorie, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item == tvwCategorie->currentItem())
            treeNodeClicked(item);
    });
    connect(tvwCategorie, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) {
                if (item && !catalogState().BloccaEventi)
                    treeNodeClicked(item);
            });
    connect(tvwCategorie, &DepartmentTreeWidget::departmentDropped, this,
            &frmMain::reparentDepartment);
    tvwCategorie->setDragAllowed([this] {
        return tabGestione->currentIndex() == kReparti && picCategorie[1]->isVisible();
    });

    disableKeyedCommands();
    const auto emailText = [this] {
        openSettingsDialog([this] { frmEmail(txtTestoEmail, this).exec(); });
    };
    const auto replyText = [this] {
        openSettingsDialog([this] { frmTestoRisposta(this).exec(); });
    };
    const auto shopWindow = [this] { openSettingsDialog([this] { frmVetrina(this).exec(); }); };
    connect(cmdTestoEmail, &QToolButton::clicked, this, emailText);
    connect(menuItem(QStringLiteral("mnuTestoEmail")), &QAction::triggered, this, emailText);
    connect(cmdTestoRisposta, &QToolButton::clicked, this, replyText);
    connect(menuItem(QStringLiteral("mnuTestoRisposta")), &QAction::triggered, this, replyText);
    connect(cmdVetrina, &QToolButton::clicked, this, shopWindow);
    connect(menuItem(QStringLiteral("mnuVetrina")), &QAction::triggered, this, shopWindow);
    connect(cmdInfoPerl, &QToolButton::clicked, this, [this] { frmInfoPerl(this).exec(); });
    connect(menuItem(QStringLiteral("mnuLingue")), &QAction::triggered, this,
            [this] { openSettingsDialog([this] { frmLingue(this).exec(); }); });
    connect(menuItem(QStringLiteral("mnuPersonalTags")), &QAction::triggered, this,
            [this] { openSettingsDialog([this] { frmTags(this).exec(); }); });
    connect(menuItem(QStringLiteral("mnuReplica")), &QAction::triggered, this,
            [this] { openSettingsDialog([this] { frmReplica(this).exec(); }); });
    installFieldRules();
    nameFields();
    screenfit::keepWindowsOnScreen(qApp);
    accessible::nameWindowsFromLabels(qApp);
    qApp->installEventFilter(this);
    destroyWatch_ = std::make_unique<DestroyWatch>(
        *this, [this] { endSession(QStringLiteral("finestra chiusa dall'esterno")); });
    qApp->installNativeEventFilter(destroyWatch_.get());
    AggiornaPannelli();
    // Room for the widest pane's Italian labels; the hidden panes do not count.
    setMinimumSize(QSize(900, 640).expandedTo(minimumSizeHint()));
    resize(1100, 760);
}

frmMain::~frmMain()
{
    qApp->removeEventFilter(this);
    qApp->removeNativeEventFilter(destroyWatch_.get());
    if (store::languageView() == this)
        store::setLanguageView(nullptr);
    delete session_;
}

// A grid pane: the department's title over the grid, the command buttons beside it.
QWidget* frmMain::buildGridPane(const QString& name, int label, QTableView*& grid,
                                const QString& gridName, std::initializer_list<int> codes)
{
    auto* pane = named(new QWidget(this), name);
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    QLabel*& title = lblTitoloReparto[size_t(label)];
    title = named(new QLabel(pane), indexed("lblTitoloReparto", label));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    v->addWidget(title);
    auto* row = new QHBoxLayout;
    grid = named(new QTableView(pane), gridName);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab goes on to the buttons and fields; the arrow keys move within the grid.
    grid->setTabKeyNavigation(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    row->addWidget(grid, 1);
    auto* buttons = new QGridLayout;
    int i = 0;
    for (int code : codes) {
        buttons->addWidget(commandButton(code, pane), i / 2, i % 2);
        ++i;
    }
    // The buttons stay together at the top, also beside a grid over the whole pane.
    auto* side = new QVBoxLayout;
    side->addLayout(buttons);
    side->addStretch();
    row->addLayout(side);
    v->addLayout(row);
    return pane;
}

// The names a screen reader says: from the labels, and where a label stands for several fields
// (or none), given here.
void frmMain::nameFields()
{
    accessible::name(tvwCategorie, QStringLiteral("Reparti del catalogo"));
    accessible::name(gridCategorie, QStringLiteral("Sottoreparti"),
                     QStringLiteral("Sottoreparti del reparto scelto"));
    accessible::name(gridArticoli, QStringLiteral("Articoli"), QStringLiteral("Articoli del reparto scelto"));
    accessible::name(tabGestione, QStringLiteral("Schede"));
    accessible::name(picLingua, QStringLiteral("Lingua"), QStringLiteral("Lingua dei testi in modifica"));
    nameDepartmentFields();
    nameArticleFields();
    nameSiteFields();
    accessible::nameFromLabels(this);
}

// The texts kept once per language get the globe beside them; the field and its mark share a row
// in the field's place, so the panes' layouts need not know about it.
void frmMain::markMultilingualFields()
{
    QWidget* const fields[] = {txtCategorie[14], txtCategorie[12], txtCategorie[10],
                               txtArticoli[1],   txtArticoli[2],   txtArticoli[3],
                               txtArticoli[5],   txtArticoli[8],   txtTitolo,
                               txtKeywords[0],   txtKeywords[1]};
    for (QWidget* field : fields) {
        QWidget* parent = field->parentWidget();
        auto* row = new QWidget(parent);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(3);
        delete parent->layout()->replaceWidget(field, row);
        h->addWidget(field, 1);
        h->addWidget(multilingualMarker(row), 0,
                     qobject_cast<QPlainTextEdit*>(field) ? Qt::AlignTop : Qt::AlignVCenter);
    }
}

// ---- binding ---------------------------------------------------------------------------------

void frmMain::cursorsBound()
{
    // The bindings of the previous catalogue went with its cursors.
    delete session_;
    session_ = new QObject(this);
    store::CatalogState& s = catalogState();

    departmentFields_ = new FieldBinder(*s.dataCategorie, messaggi_, session_);
    articleFields_ = new FieldBinder(*s.dataArticoli, messaggi_, session_);
    settingsFields_ = new FieldBinder(*s.dataGenerale, messaggi_, session_);
    bindFields();

    siblingModel_ = new CursorTableModel(*s.dataFratelli, messaggi_,
                                         {{QStringLiteral("titolo"), QStringLiteral("titolo"), true, {}, {}}},
                                         session_);
    gridCategorie->setModel(siblingModel_);
    const auto priceFormat = [](const QVariant& v) {
        if (v.isNull())
            return QString();
        const QString fmt = catalogState().FormatoPrezzo1 == QLatin1String("0.00")
                                ? QStringLiteral("###,###,###,###.00")
                                : QStringLiteral("###,###,###,###");
        return QLocale(QLocale::Italian).toString(v.toDouble(), 'f', fmt.endsWith(QLatin1String("00")) ? 2 : 0);
    };
    articleModel_ = new CursorTableModel(
        *s.dataArticoli, messaggi_,
        {{QStringLiteral("codice"), QStringLiteral("codice"), true, {}, {}},
         {QStringLiteral("titolo"), QStringLiteral("titolo"), true, {}, {}},
         {QStringLiteral("sottotitolo"), QStringLiteral("sottotitolo"), true, {}, {}},
         {QStringLiteral("prezzo"), QStringLiteral("prezzo"), true, priceFormat, fieldrules::articleNumber()}},
        session_);
    gridArticoli->setModel(articleModel_);
    for (auto [model, view] : {std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}}) {
        connect(model, &CursorTableModel::currentRowChanged, view, [view, model](int row) {
            QSignalBlocker block(view->selectionModel());
            view->setCurrentIndex(model->index(row, 0));
        });
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, model,
                [this, model, view](const QModelIndex& current) {
                    if (!current.isValid() || current.row() == model->currentRow())
                        return;
                    // Leaving a record: what was typed elsewhere is saved first, or we stay, and
                    // the view is told, so it highlights the row the fields show.
                    if (!flushPendingEdits() || !model->moveTo(current.row()))
                        view->setCurrentIndex(model->index(model->currentRow(), current.column()));
                });
    }

    connect(s.dataCategorie.get(), &db::RecordCursor::repositioned, session_, [this] { departmentMoved(); });
    connect(s.dataFratelli.get(), &db::RecordCursor::repositioned, session_, [this] { siblingMoved(); });
    connect(s.dataArticoli.get(), &db::RecordCursor::repositioned, session_, [this] { articleMoved(); });
    connect(s.dataGenerale.get(), &db::RecordCursor::repositioned, session_, [this] { settingsMoved(); });
    connect(settingsFields_, &FieldBinder::saved, session_,
            [this](const QStringList& columns) { settingsEdited(columns); });
    connect(departmentFields_, &FieldBinder::saved, session_, [this](const QStringList& columns) {
        // A title saved here reaches the tree and the grid at once.
        if (!columns.contains(QStringLiteral("titolo")) || !catalogState().dataCategorie->hasRecord())
            return;
        const QString id = catalogState().dataCategorie->value(QStringLiteral("ID")).toString();
        if (auto it = nodes_.find(id); it != nodes_.end())
            it->second->setText(0, asLine(txtCategorie[14])->text());
        siblingModel_->refresh();
        lblTitoloReparto[0]->setText(asLine(txtCategorie[14])->text());
        lblTitoloReparto[1]->setText(asLine(txtCategorie[14])->text());
    });
    connect(articleFields_, &FieldBinder::saved, session_, [this] { articleModel_->refresh(); });
    // A save that goes through again ends what a failed one held: a later failure holds anew.
    closeHeld_ = false;
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        connect(b, &FieldBinder::saved, session_, [this] { closeHeld_ = false; });
    for (CursorTableModel* m : {siblingModel_, articleModel_})
        connect(m, &CursorTableModel::rowSaved, session_, [this] { closeHeld_ = false; });
    // A cell saved in a grid shows in the fields of the same record (unless the person is typing
    // there: that is saved on its own).
    connect(articleModel_, &CursorTableModel::rowSaved, session_, [this] {
        if (!articleFields_->isDirty())
            articleFields_->load();
    });
}

// The typing rules belong to the fields, once for the window's life; they filter and mend keys
// and cut on leave before the field's own handling, so their order against the binders is free.
void frmMain::installFieldRules()
{
    installDepartmentRules();
    installArticleRules();
    installSiteRules();
}

void frmMain::bindFields()
{
    bindDepartments(*departmentFields_);
    bindArticles(*articleFields_);
    bindSettings(*settingsFields_, session_);
    {
        // The customer's price follows the typed price, the article and department shown, the
        // department's VAT and discount, the shop's discount and its currency.
        auto* label = findChild<QLabel*>(QStringLiteral("lblPrezzoCliente"));
        const auto refresh = [this, label] {
            if (label)
                label->setText(customerPriceText(asLine(txtArticoli[4])->text()));
        };
        store::CatalogState& s = catalogState();
        for (db::RecordCursor* c : {s.dataCategorie.get(), s.dataArticoli.get(), s.dataGenerale.get()})
            connect(c, &db::RecordCursor::repositioned, session_, refresh);
        for (QLineEdit* f : {asLine(txtArticoli[4]), asLine(txtCategorie[0]), txtScontoNegozio, txtValuta[0]})
            connect(f, &QLineEdit::textChanged, session_, refresh);
        connect(cboIva, &QComboBox::currentTextChanged, session_, refresh);
        refresh();
    }
}

// ---- the cursors' handlers -------------------------------------------------------------------

void frmMain::showDepartment()
{
    store::CatalogState& s = catalogState();
    const bool h = s.dataCategorie && s.dataCategorie->hasRecord();
    showPicture(imgCategoria[0], h ? s.dataCategorie->value(QStringLiteral("immagine0")) : QVariant(),
                QStringLiteral("- immagine cat0"));
    showPicture(imgCategoria[1], h ? s.dataCategorie->value(QStringLiteral("immagine1")) : QVariant(),
                QStringLiteral("- immagine cat1"));
    const QString title = h ? s.dataCategorie->value(QStringLiteral("titolo")).toString() : QString();
    lblTitoloReparto[0]->setText(title);
    lblTitoloReparto[1]->setText(title);
}

void frmMain::departmentMoved()
{
    store::CatalogState& s = catalogState();
    if (s.BloccaEventi || !s.dataCategorie)
        return;
    showDepartment();
    const bool h = s.dataCategorie->hasRecord();
    const QString id = h ? s.dataCategorie->value(QStringLiteral("ID")).toString() : QStringLiteral("###");
    const QVariant genitore = h ? s.dataCategorie->value(QStringLiteral("genitore")) : QVariant(QStringLiteral("#"));
    try {
        store::SelectLingua(QStringLiteral("articoli"), s.LinguaCorrente,
                            QStringLiteral("WHERE catID=? ORDER BY ordinamento"), {id})
            .applyTo(*s.dataArticoli);
        s.dataArticoli->refresh();
        s.ArticoliReparto = id == QLatin1String("###") ? -1 : s.dataArticoli->recordCount();
        store::AggiornaContatore();
        if (!s.SpostaDaFratelli) {
            Blocked block(s.BloccaEventi);
            store::SelectLingua(QStringLiteral("categorie"), s.LinguaCorrente,
                                QStringLiteral("WHERE genitore=? ORDER BY livello, ordinamento"),
                                {genitore.isNull() ? QVariant(QStringLiteral("#")) : genitore})
                .applyTo(*s.dataFratelli);
            s.dataFratelli->refresh();
            if (h)
                s.dataFratelli->findFirst(QStringLiteral("ID"), id);
        }
    } catch (const db::Error& e) {
        messaggi_.warning(QStringLiteral("Si è verificato un errore:\n") + db::describe(e));
    }
    enableDepartmentCommands(h);
    Blocked block(s.BloccaEventi);
    selectNode(id);
}

void frmMain::showCurrent()
{
    store::CatalogState& s = catalogState();
    if (!s.dataCategorie)
        return;
    showDepartment();
    showArticle();
    const bool h = s.dataCategorie->hasRecord();
    {
        Blocked block(s.BloccaEventi);
        selectNode(h ? s.dataCategorie->value(QStringLiteral("ID")).toString() : QStringLiteral("###"));
    }
    AggiornaPannelli();
}

void frmMain::showArticlesTab()
{
    tabGestione->setCurrentIndex(kArticoli);
    showCurrent();
}

void frmMain::siblingMoved()
{
    store::CatalogState& s = catalogState();
    if (!s.dataFratelli)
        return;
    if (s.dataFratelli->hasRecord()) {
        const QVariant id = s.dataFratelli->value(QStringLiteral("ID"));
        if (id.isNull())
            return;
        if (!s.BloccaEventi) {
            Blocked block(s.SpostaDaFratelli);
            s.dataCategorie->findFirst(QStringLiteral("ID"), id);
        }
    }
    // Titles edited through the siblings reach the tree.
    try {
        auto rows = s.dataFratelli->clone();
        for (bool more = rows->moveFirst(); more; more = rows->moveNext()) {
            const QString id = rows->value(QStringLiteral("ID")).toString();
            const QVariant title = rows->value(QStringLiteral("titolo"));
            if (auto it = nodes_.find(id); it != nodes_.end() && !title.isNull())
                it->second->setText(0, title.toString());
        }
    } catch (const db::Error&) {
    }
}

void frmMain::articleMoved()
{
    store::CatalogState& s = catalogState();
    if (s.BloccaEventi || !s.dataArticoli)
        return;
    enableArticleCommands(s.dataArticoli->hasRecord());
    showArticle();
}

void frmMain::showPicture(QLabel* target, const QVariant& file, const QString& clearKey)
{
    const QString name = file.isNull() ? QString() : file.toString().trimmed();
    AbilitaComando(clearKey, !name.isEmpty());
    target->clear();
    target->setToolTip(name);
    if (name.isEmpty())
        return;
    const QString path = editing::percorsoImmagine(name);
    const QSize frame = target->contentsRect().size();
    // Drawn with the screen's own pixels: sharp at 200 % scaling too.
    const QPixmap picture = pictureFileForFrame(path, frame, target->devicePixelRatioF());
    if (path.isEmpty() || picture.isNull()) {
        target->setPixmap(missingPictureMark(frame));
        const QString kind = path.isEmpty() ? QString() : fs::specialFileKind(path);
        target->setToolTip(name + (kind.isEmpty() || kind == QLatin1String("un collegamento simbolico")
                                       ? QStringLiteral(" (immagine mancante)")
                                       : QStringLiteral(" (non è un'immagine: è %1)").arg(kind)));
        return;
    }
    target->setPixmap(picture);
}

// ---- panes, tree, enabling -------------------------------------------------------------------

// The fields that follow a command key.
void frmMain::enableFieldGroup(const QString& key, bool enabled)
{
    if (key == QLatin1String("maschera articoli")) {
        for (QWidget* w : txtArticoli)
            w->setEnabled(enabled);
        for (QCheckBox* c : chkArticoli)
            c->setEnabled(enabled);
        gridArticoli->setEnabled(enabled);
    } else if (key == QLatin1String("maschera categorie")) {
        for (int i : {0, 10, 11, 12, 14})
            txtCategorie[size_t(i)]->setEnabled(enabled);
        cboTemplate->setEnabled(enabled);
        cboIva->setEnabled(enabled);
        gridCategorie->setEnabled(enabled);
    } else if (key == QLatin1String("cartelle FTP")) {
        cmdCart[0]->setEnabled(enabled);
        cmdCart[1]->setEnabled(enabled);
    }
}

void frmMain::AggiornaPannelli()
{
    const int tab = tabGestione->currentIndex();
    const bool root = !tvwCategorie->currentItem() || tvwCategorie->currentItem() == root_;
    const bool d = !root;
    auto set = [](QWidget* pane, bool shown) {
        pane->setVisible(shown);
        pane->setEnabled(shown);
    };
    set(picCategorie[0], tab == kReparti || tab == kArticoli);
    set(picCategorie[1], tab == kReparti && d);
    set(picCategorie[2], tab == kReparti && d && !tallGrids_);
    set(picArticoli[0], tab == kArticoli && d);
    set(picArticoli[1], tab == kArticoli && d && !tallGrids_);
    menuItem(QStringLiteral("mnuSwap"))->setEnabled((tab == kReparti || tab == kArticoli) && d);
    set(picNegozio, (tab == kReparti || tab == kArticoli) && root);
    set(picSito, tab == kSito);
    // A department's VAT may have changed on the other tabs.
    if (tab == kSito && shopWarning)
        checkShopSettings();
    set(picGenerale, tab == kInternet);
    for (int i = 0; i < 4; ++i) {
        // The menu bar gives Alt+M to the first menu that carries the mnemonic, hidden or not.
        editMenus_[size_t(i)]->setTitle(i == tab ? QStringLiteral("&Modifica") : QStringLiteral("Modifica"));
        editMenus_[size_t(i)]->menuAction()->setVisible(i == tab);
        viewItems_[size_t(i)]->setChecked(i == tab);
    }
    menuItem(QStringLiteral("mnuEspandi"))->setEnabled(tab == kReparti || tab == kArticoli);
    menuItem(QStringLiteral("mnuComprimi"))->setEnabled(tab == kReparti || tab == kArticoli);
    if (tab == kReparti || tab == kArticoli)
        for (const char* item : {"mnuImpostaLogoR", "mnuEliminaLogoR", "mnuImpostaLogoA", "mnuEliminaLogoA"})
            menuItem(QString::fromLatin1(item))->setEnabled(root);
}

// The tall layout gives the grids the whole height; the detail fields are hidden and disabled,
// so they cannot take the focus. Both tabs change together.
void frmMain::SwapGridHeight()
{
    const int tab = tabGestione->currentIndex();
    // Hidden, a field would keep a refused value out of sight.
    if ((tab != kReparti && tab != kArticoli) || (!tallGrids_ && !flushPendingEdits()))
        return;
    tallGrids_ = !tallGrids_;
    menuItem(QStringLiteral("mnuSwap"))
        ->setText(tallGrids_ ? QStringLiteral("Mostra &dettagli") : QStringLiteral("Nascondi &dettagli"));
    AggiornaPannelli();
}

void frmMain::setDepartmentTree(const store::DepartmentTree& tree)
{
    showDepartmentTree(tree);
    fraPrimoReparto->setVisible(nodes_.empty());
}

void frmMain::treeNodeClicked(QTreeWidgetItem* item)
{
    store::CatalogState& s = catalogState();
    if (!s.dataCategorie || !item)
        return;
    const QString id = DepartmentTreeWidget::idOf(item);
    const QString current = s.dataCategorie->hasRecord()
                                ? s.dataCategorie->value(QStringLiteral("ID")).toString()
                                : QStringLiteral("###");
    if (id.compare(current, Qt::CaseInsensitive) == 0) {
        AggiornaPannelli();
        return;
    }
    if (!flushPendingEdits()) {
        Blocked block(s.BloccaEventi);
        selectNode(current);
        return;
    }
    if (id == QLatin1String("###")) {
        Blocked block(s.BloccaEventi);
        s.dataCategorie->moveFirst();
        s.dataCategorie->movePrevious();
        s.BloccaEventi = false;
        departmentMoved();
    } else {
        s.dataCategorie->findFirst(QStringLiteral("ID"), id);
    }
    AggiornaPannelli();
}

void frmMain::reparentDepartment(const QString& source, const QString& target)
{
    if (!flushPendingEdits())
        return;
    if (reparent_)
        reparent_(source, target);
}

void frmMain::selectTreeRoot()
{
    Blocked block(catalogState().BloccaEventi);
    if (root_)
        tvwCategorie->setCurrentItem(root_);
}

// ---- commands --------------------------------------------------------------------------------

void frmMain::runCommand(int code)
{
    if (!commands_)
        return;
    // Aggiungi (Prima, Dopo, Sottoreparto): what is typed next goes into the new record, never
    // into the field or grid row of another one.
    const bool addsArticle = code == 2 || code == 3;
    const bool addsDepartment = code == 14 || code == 15 || code == 20;
    const auto currentId = [addsArticle]() -> QVariant {
        const auto& cursor = addsArticle ? catalogState().dataArticoli : catalogState().dataCategorie;
        return cursor && cursor->hasRecord() ? cursor->value(QStringLiteral("ID")) : QVariant();
    };
    const QVariant before = currentId();
    commands_(code);
    if ((addsArticle || addsDepartment) && currentId().isValid() && currentId() != before)
        focusFirstField(addsArticle);
}

void frmMain::focusFirstField(bool article)
{
    QWidget* fields = article ? picArticoli[1] : picCategorie[2];
    QTableView* grid = article ? gridArticoli : gridCategorie;
    if (fields->isVisible()) {
        QWidget* first = article ? txtArticoli[0] : txtCategorie[14];
        first->setFocus(Qt::OtherFocusReason);
        asLine(first)->selectAll();
    } else if (grid->isVisible() && grid->model()) {
        // Details hidden: the new record's row, its first cell.
        grid->setFocus(Qt::OtherFocusReason);
        grid->setCurrentIndex(grid->model()->index(grid->currentIndex().row(), 0));
    }
}

void frmMain::openSettingsDialog(const std::function<void()>& show)
{
    if (catalogState().dbCatalogo && flushPendingEdits())
        show();
}

bool frmMain::showTab(int index)
{
    // Another tab hides the fields of this one, a refused value with them.
    if (index != tabGestione->currentIndex() && !flushPendingEdits())
        return false;
    tabGestione->setCurrentIndex(index);
    AggiornaPannelli();
    return true;
}

void frmMain::quitFromMenu()
{
    userQuit_ = true;
    close();
}

void frmMain::refreshArticleGrid()
{
    if (articleModel_)
        articleModel_->refresh();
}

bool frmMain::flushPendingEdits()
{
    saveFtpPassword();
    // A cell being typed in goes first: the focus is there, and it is the newest value.
    if ((siblingModel_ && !siblingModel_->commitEditor(*gridCategorie))
        || (articleModel_ && !articleModel_->commitEditor(*gridArticoli)))
        return false;
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        if (b && !b->flush())
            return false;
    return true;
}

bool frmMain::flushBeforeClose()
{
    const std::array<FieldBinder*, 3> binders{departmentFields_, articleFields_, settingsFields_};
    const std::array<std::pair<CursorTableModel*, QTableView*>, 2> grids{
        std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}};
    // While saving here, a failure to save is kept, not told: it is told once below, with what
    // it would cost.
    QString failure;
    const auto holdSaveFailures = [&](bool hold) {
        for (FieldBinder* b : binders) {
            if (b && !hold && failure.isEmpty())
                failure = b->saveFailure();
            if (b)
                b->holdSaveFailure(hold);
        }
        for (auto [model, grid] : grids) {
            if (model && !hold && failure.isEmpty())
                failure = model->saveFailure();
            if (model)
                model->holdSaveFailure(hold);
        }
    };
    holdSaveFailures(true);
    const bool saved = flushPendingEdits();
    holdSaveFailures(false);
    if (saved)
        return true;
    // A refused value was told; mended or taken back, it lets the window close.
    if (failure.isEmpty())
        return false;
    // The connection may be the one lost with a medium that is back by now (a stick put back):
    // only a new one reaches the catalogue. What is still left goes on as before.
    if (QString again; saveThroughReopenedCatalogue({departmentFields_, articleFields_, settingsFields_}, &again)) {
        holdSaveFailures(true);
        const bool rest = flushPendingEdits();
        holdSaveFailures(false);
        if (rest || unsavedValues().isEmpty())
            return true;
    } else if (!again.isEmpty()) {
        failure = again;
    }
    const QStringList lost = unsavedValues();
    if (!closeHeld_) {
        closeHeld_ = true;
        messaggi_.warning(
            QStringLiteral("Non è stato possibile salvare queste modifiche:\n\n%1\n\nMotivo: %2\n\n"
                           "La finestra resta aperta. Rimediato il problema (ricollegando il "
                           "supporto del catalogo o liberando spazio sul disco), alla prossima "
                           "chiusura le modifiche verranno salvate; altrimenti la finestra si "
                           "chiuderà e le modifiche andranno perse.")
                .arg(lost.join(u'\n'), failure));
        return false;
    }
    // Named again at the next start, as what a session's end could not save.
    QStringList kept;
    for (const QString& line : lost)
        kept << QStringLiteral("%1 (%2)").arg(line, failure.simplified());
    const bool listed = keepUnsavedValues(catalogState().CartellaCatalogo,
                                          QStringLiteral("la chiusura della finestra"), kept);
    messaggi_.warning(QStringLiteral("Brenvalo si chiude senza salvare queste modifiche, che vanno "
                                     "perse:\n\n%1\n\nMotivo: %2%3")
                          .arg(lost.join(u'\n'), failure,
                               listed ? QStringLiteral("\n\nL'elenco verrà mostrato di nuovo al prossimo avvio.")
                                      : QString()));
    dropUnsaved();
    return true;
}

// What the open grid cells and the fields hold that is not saved, as "Column: value" lines.
QStringList frmMain::unsavedValues() const
{
    QStringList lost;
    for (auto [model, grid] : {std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}})
        if (model && !model->editorValue(*grid).isEmpty())
            lost << model->editorValue(*grid);
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        if (b)
            lost << b->unsavedValues();
    return lost;
}

void frmMain::dropUnsaved()
{
    for (auto [model, grid] : {std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}})
        if (model)
            model->dropEditor(*grid);
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        if (b)
            b->discard();
    store::CatalogState& s = catalogState();
    for (auto* cursor : {s.dataCategorie.get(), s.dataFratelli.get(), s.dataArticoli.get(),
                         s.dataGenerale.get(), s.dataOpzioni.get()})
        if (cursor && cursor->editMode() != db::RecordCursor::EditMode::None)
            cursor->cancelUpdate();
}

QStringList frmMain::typedValues() const
{
    QStringList typed;
    for (auto [model, grid] : {std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}})
        if (model && !model->editorValue(*grid).isEmpty())
            typed << recordNamed(model->cursor()) + model->editorValue(*grid);
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        if (b) {
            const QString owner = recordNamed(b->cursor());
            // A long text is kept whole enough to be typed again from what is named.
            for (const QString& line : b->unsavedValues(kTypedLongest))
                typed << owner + line;
        }
    return typed;
}

QStringList frmMain::saveUnattended()
{
    const std::array<FieldBinder*, 3> binders{departmentFields_, articleFields_, settingsFields_};
    const std::array<std::pair<CursorTableModel*, QTableView*>, 2> grids{
        std::pair{siblingModel_, gridCategorie}, std::pair{articleModel_, gridArticoli}};
    const auto hold = [&](bool on) {
        for (FieldBinder* b : binders)
            if (b) {
                b->holdRefusals(on);
                b->holdSaveFailure(on);
            }
        for (auto [model, grid] : grids)
            if (model) {
                model->holdRefusals(on);
                model->holdSaveFailure(on);
            }
    };
    hold(true);
    QStringList notSaved;
    // Each round drops what was refused and saves the rest again; a refused cell can hold up
    // the fields of its record, so it may take a round per refused value.
    for (int round = 0; round < 32; ++round) {
        if (flushPendingEdits())
            break;
        QStringList refused;
        for (auto [model, grid] : grids) {
            if (!model)
                continue;
            const QString owner = recordNamed(model->cursor());
            const QString cell = model->dropRefused();
            if (!cell.isEmpty()) {
                model->dropEditor(*grid);
                refused << owner + cell;
            }
        }
        for (FieldBinder* b : binders)
            if (b) {
                const QString owner = recordNamed(b->cursor());
                for (const QString& line : b->dropRefused())
                    refused << owner + line;
            }
        if (!refused.isEmpty()) {
            notSaved << refused;
            continue;
        }
        // Nothing refused: the catalogue cannot be written, and what is left is lost.
        QString failure;
        for (FieldBinder* b : binders)
            if (b && failure.isEmpty())
                failure = b->saveFailure();
        for (auto [model, grid] : grids)
            if (model && failure.isEmpty())
                failure = model->saveFailure();
        const QStringList lost = unsavedValues();
        const QString why = failure.isEmpty() ? QStringLiteral("non salvato") : failure.simplified();
        for (const QString& line : std::as_const(lost))
            notSaved << QStringLiteral("%1 (%2)").arg(line, why);
        break;
    }
    hold(false);
    dropUnsaved();
    return notSaved;
}

void frmMain::endSession(const QString& cause)
{
    if (quitting_)
        return;
    // A dialog, a message or a long run (its progress window) is on the way: each is cancelled
    // as by its Annulla, and the close comes once the code that opened it has gone on.
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* popup = QApplication::activePopupWidget();
    if (modal || popup || QThread::currentThread()->loopLevel() > 1) {
        if (popup)
            popup->close();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            for (const QString& line : typedInDialog(*dialog))
                if (!typedInDialogs_.contains(line))
                    typedInDialogs_ << line;
            dialog->reject();
        }
        else if (modal)
            modal->close();
        QTimer::singleShot(20, this, [this, cause] { endSession(cause); });
        return;
    }
    const QStringList notSaved = std::exchange(typedInDialogs_, {}) + saveUnattended();
    if (!notSaved.isEmpty())
        keepUnsavedValues(catalogState().CartellaCatalogo, cause, notSaved);
    unloadForClose();
    close();
    QCoreApplication::exit(ExitNormal);
}

void frmMain::checkpoint()
{
    if (quitting_ || !catalogState().dbCatalogo || QApplication::activeModalWidget()
        || QApplication::activePopupWidget() || QThread::currentThread()->loopLevel() > 1)
        return;
    const std::array<FieldBinder*, 3> binders{departmentFields_, articleFields_, settingsFields_};
    const std::array<CursorTableModel*, 2> grids{siblingModel_, articleModel_};
    const auto hold = [&](bool on) {
        for (FieldBinder* b : binders)
            if (b) {
                b->holdRefusals(on);
                b->holdSaveFailure(on);
            }
        for (CursorTableModel* model : grids)
            if (model) {
                model->holdRefusals(on);
                model->holdSaveFailure(on);
            }
    };
    hold(true);
    flushPendingEdits();
    hold(false);
}

void frmMain::ScegliCartellaFTP(int which)
{
    store::CatalogState& s = catalogState();
    if (!s.dbCatalogo || !flushPendingEdits())
        return;
    s.CartellaFTPScelta.clear();
    {
        frmFolderFTP browser(s.CartellaCatalogo, this);
        browser.txt[0]->setText(txtHost->text());
        browser.txt[1]->setText(txtUsername->text());
        browser.txt[2]->setText(txtPassword->text());
        browser.setWindowTitle(which == 0 ? QStringLiteral("Brenvalo - Selezione cartella del negozio")
                                          : QStringLiteral("Brenvalo - Selezione cartella script CGI"));
        browser.exec();
    }
    if (s.CartellaFTPScelta.isEmpty())
        return;
    QLineEdit* field = which == 0 ? txtFolderFTP : txtFolderCGI;
    field->setText(s.CartellaFTPScelta.mid(1));
    if (settingsFields_) {
        settingsFields_->markChanged(field);
        settingsFields_->flush();
    }
}

// cmdAvanzate, mnuAvanzate: the connection settings of the catalogue folder's firewall.net.
void frmMain::showAdvancedFtpSettings()
{
    frmFirewall(catalogState().CartellaCatalogo, this).exec();
}

void frmMain::changeWorkingFolders()
{
    store::CatalogState& s = catalogState();
    if (!s.dbCatalogo || !flushPendingEdits())
        return;
    frmBrowse dialog(this);
    dialog.txtCart[0]->setText(s.CartellaSito);
    dialog.txtCart[1]->setText(s.CartellaScript);
    connect(&dialog, &frmBrowse::settingChanged, this, [this, &s](int i, const QString& value) {
        // Chosen here by the owner: the build does not ask about it.
        generator::acceptOutputFolder(s.CartellaCatalogo, value);
        QLineEdit* field = txtSetting[size_t(i)];
        field->setText(value);
        if (settingsFields_)
            settingsFields_->markChanged(field);
    });
    dialog.exec();
    if (settingsFields_)
        settingsFields_->flush();
}

void frmMain::emptyWorkingFolders()
{
    store::CatalogState& s = catalogState();
    if (!s.dbCatalogo)
        return;
    if (!messaggi_.askYesNo(QStringLiteral("Le seguenti cartelle saranno svuotate:\n\n%1\n%2\n\n"
                                           "ATTENZIONE: Tutti i file presenti in queste cartelle "
                                           "verranno cancellati.\n"
                                           "Si desidera procedere con la cancellazione?")
                                .arg(s.CartellaSito, s.CartellaScript),
                            sys::Messaggi::Button::No))
        return;
    for (const QString& folder : {s.CartellaSito, s.CartellaScript}) {
        const QString refusal = store::motivoRifiutoSvuota(folder);
        if (!refusal.isEmpty()) {
            messaggi_.warning(refusal);
            continue;
        }
        if (messaggi_.askOkCancel(QStringLiteral("Saranno cancellati i file presenti in ") + folder,
                                  sys::Messaggi::Button::Cancel, sys::Messaggi::Icon::Information))
            store::SvuotaCartella(folder);
    }
}

void frmMain::removeUnusedPictures()
{
    store::CatalogState& s = catalogState();
    if (!s.dbCatalogo || !flushPendingEdits())
        return;
    const QString work = QDir::toNativeSeparators(s.CartellaCatalogo + QStringLiteral("/work"));
    if (!messaggi_.askYesNo(
            QStringLiteral("Nella cartella delle immagini interne (") + work
                + QStringLiteral(")\nsaranno cercate tutte le immagini non più associate al "
                                 "catalogo.\nSarà quindi possibile selezionarle per rimuoverle.\n\n"
                                 "Affinché le immagini non siano più caricate sul sito sarà "
                                 "necessario\ninoltre pulire le cartelle di lavoro e ricostruire "
                                 "il sito.\n\nQuesta operazione può richiedere diversi minuti.\n"
                                 "Si desidera procedere con la ricerca?"),
            sys::Messaggi::Button::No))
        return;
    frmPulisciImmagini window(this);
    window.exec();
}

// ---- MainWindowPort --------------------------------------------------------------------------

bool frmMain::loadCatalogue()
{
    return store::MainSession().load() != 0;
}

void frmMain::setCaption(const QString& caption) { setWindowTitle(caption); }

void frmMain::enableWindow(bool enabled) { QMainWindow::setEnabled(enabled); }

void frmMain::unload()
{
    // Bindings first: the cursors they read go with the catalogue.
    delete session_;
    departmentFields_ = articleFields_ = settingsFields_ = nullptr;
    siblingModel_ = articleModel_ = nullptr;
    store::MainSession().unload();
    tvwCategorie->clear();
    nodes_.clear();
    root_ = nullptr;
    cboTemplate->clear();
    loaded_ = false;
}

void frmMain::showWindow()
{
    QMainWindow::setEnabled(true);
    // The template guide is offered only when one of its two files is there.
    const QString program = sys::programFolder();
    menuItem(QStringLiteral("mnuGuidaTemplate"))
        ->setVisible(!fs::findPath(program, QStringLiteral("template_catalogo.rtf")).isEmpty()
                     || !fs::findPath(program, QStringLiteral("template_catalogo.pdf")).isEmpty());
    // The imports are offered when there is something to import with: an installed edition of
    // the invoicing program, the external importer.
    menuItem(indexed("mnuImporta", 0))->setEnabled(orv::importing::invoicingProgramNamed());
    menuItem(indexed("mnuImporta", 1))->setVisible(!orv::importing::externalImporter().isEmpty());
    if (!placed_)
        placeOnScreen();
    else
        // Shown again for another catalogue: it stays where it is, even where the desktop had not
        // yet told the first show's frame (placing it then would move it by the guessed title bar).
        framePending_ = false;
    QMainWindow::show();
    keepFrameOnScreen();
    store::setLanguageView(this);
    if (!loadCatalogue()) {
        // No catalogue: the window goes and the program ends.
        quitting_ = true;
        QMainWindow::hide();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(ExitNoCatalogue); },
                                  Qt::QueuedConnection);
        return;
    }
    loaded_ = true;
    // A catalogue whose open was abandoned leaves nothing to work on: say so and offer the way out.
    const bool open = catalogState().dbCatalogo != nullptr;
    centralWidget()->setEnabled(open);
    for (const char* item : {"mnuCostruisci", "mnuAggiornaSito", "mnuTemplate", "mnuEsporta", "mnuPulisci"})
        menuItem(QString::fromLatin1(item))->setEnabled(open);
    if (!open)
        setCopyEnabled(false);
    endStartUpWhenActive();
}

void frmMain::catalogueOpened()
{
    AggiornaPannelli();
}

void frmMain::setArticleCounter(const QString& caption) { lblTotaleArticoli->setText(caption); }

// Filling the list is no choice of the person's: the department's stored model must not change.
void frmMain::clearPageModels()
{
    QSignalBlocker quiet(cboTemplate);
    cboTemplate->clear();
}

void frmMain::addPageModel(const QString& model)
{
    QSignalBlocker quiet(cboTemplate);
    cboTemplate->addItem(model);
    const store::CatalogState& s = catalogState();
    if (s.dataCategorie && s.dataCategorie->hasRecord())
        cboTemplate->setCurrentIndex(
            cboTemplate->findText(s.dataCategorie->value(QStringLiteral("template")).toString()));
}

QString frmMain::chooseTemplate(const QString& current)
{
    frmTemplate chooser(this);
    chooser.setCurrent(current);
    chooser.exec();
    return chooser.answer();
}

void frmMain::showCompactionNotice()
{
    if (!compactionNotice_) {
        auto* notice = new QLabel(QStringLiteral("Compattazione del database di Brenvalo in corso..."),
                                  nullptr, Qt::Dialog | Qt::FramelessWindowHint);
        notice->setMargin(24);
        compactionNotice_ = notice;
    }
    compactionNotice_->show();
    compactionNotice_->repaint();
    QApplication::processEvents();
}

void frmMain::hideCompactionNotice()
{
    if (compactionNotice_) {
        compactionNotice_->deleteLater();
        compactionNotice_ = nullptr;
    }
}

// ---- LanguageView ----------------------------------------------------------------------------

void frmMain::setLanguageItem(int k, const QString& caption, bool visible)
{
    if (k < 1 || k > 4)
        return;
    languageItems_[size_t(k)]->setText(caption);
    languageItems_[size_t(k)]->setVisible(visible);
    fillLanguageList();
}

// One item per catalogue language, the editing one checked; filled again at every opening, so
// a change of the languages shows at once.
void frmMain::fillLanguageList()
{
    QMenu* menu = picLingua->menu();
    menu->clear();
    const store::CatalogState& s = catalogState();
    const int count = std::clamp<int>(s.NumLingue, 1, 4);
    for (int i = 1; i <= count; ++i) {
        QAction* a = menu->addAction(s.NomiLingue[size_t(i)].isEmpty() ? QString::number(i)
                                                                        : s.NomiLingue[size_t(i)]);
        a->setObjectName(indexed("picLinguaItem", i - 1));
        a->setCheckable(true);
        a->setChecked(i == std::max<int>(1, s.LinguaCorrente));
        connect(a, &QAction::triggered, languageItems_[size_t(i)], &QAction::trigger);
    }
}

void frmMain::ShowMenuLingua()
{
    QMenu* list = picLingua->menu();
    if (!list->isVisible())
        list->popup(picLingua->mapToGlobal(QPoint(0, picLingua->height())));
}

void frmMain::HideMenuLingua()
{
    picLingua->menu()->hide();
}

void frmMain::setCopyEnabled(bool enabled)
{
    menuItem(QStringLiteral("mnuReplica"))->setEnabled(enabled);
}

void frmMain::showCurrentLanguage(int language, const QString& name)
{
    picLingua->setText(name.isEmpty() ? QString::number(language) : name);
    lblLingua->setText(picLingua->text());
    for (int k = 1; k <= 4; ++k)
        languageItems_[size_t(k)]->setChecked(k == language);
    for (QAction* a : picLingua->menu()->actions())
        a->setChecked(a->objectName() == indexed("picLinguaItem", language - 1));
}

// ---- window events ---------------------------------------------------------------------------

// Centred in the screen's free area, as large as it was made (resize in the constructor) but
// never larger than that area leaves once the frame is counted; a screen smaller than the panes'
// minimum squeezes them rather than putting the window's edges off the screen. The frame is
// guessed until the desktop has drawn it; then the window is placed once more with the real one.
void frmMain::placeOnScreen()
{
    placed_ = true;
    openingSize_ = size();
    QScreen* screen = this->screen();
    if (!screen)
        return;
    const QMargins frame =
        placement::expectedFrame(windowHandle() ? windowHandle()->frameMargins() : QMargins());
    const QRect client = placement::openingGeometry(screen->availableGeometry(), frame, openingSize_);
    setMinimumSize(minimumSize().boundedTo(client.size()));
    setGeometry(client);
    framePending_ = true;
}

void frmMain::keepFrameOnScreen()
{
    QWindow* window = windowHandle();
    if (!framePending_ || !window || !isVisible() || window->frameMargins().isNull())
        return;
    framePending_ = false;
    // Made as large as the screen by the person meanwhile: left so.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect client =
        placement::openingGeometry(screen->availableGeometry(), window->frameMargins(), openingSize_);
    if (client == geometry())
        return;
    setMinimumSize(minimumSize().boundedTo(client.size()));
    setGeometry(client);
}

void frmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    keepFrameOnScreen();
}

bool frmMain::mayLeaveRecordFor(QObject* watched, const QMouseEvent& press)
{
    // The window's own press comes before the focus moves, so a field that refuses its value is
    // still the one with the focus and says so once; a press sent to the view itself is checked
    // there.
    QWidget* target = nullptr;
    QPoint at = press.position().toPoint();
    if (watched == windowHandle()) {
        target = childAt(at);
        if (target)
            at = target->mapFrom(this, at);
    } else {
        target = qobject_cast<QWidget*>(watched);
    }
    if (!target || !target->isEnabled())
        return true;
    // Another tab shows other fields: the value typed here would be left behind unsaved.
    bool leaves = target == tabGestione && tabGestione->tabAt(at) >= 0
                  && tabGestione->tabAt(at) != tabGestione->currentIndex();
    if (target == tvwCategorie->viewport()) {
        QTreeWidgetItem* item = tvwCategorie->itemAt(at);
        leaves = item && item != tvwCategorie->currentItem()
                 && tvwCategorie->visualItemRect(item).contains(at);
    }
    for (auto [grid, model] :
         {std::pair{gridCategorie, siblingModel_}, std::pair{gridArticoli, articleModel_}}) {
        if (!model || grid->model() != model)
            continue;
        int row = -1;
        if (target == grid->viewport())
            row = grid->indexAt(at).row();
        else if (target == grid->verticalHeader()->viewport())
            row = grid->verticalHeader()->logicalIndexAt(at);
        leaves = leaves || (row >= 0 && row != model->currentRow());
    }
    return !leaves || flushPendingEdits();
}

void frmMain::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        endStartUpWhenActive();
    QMainWindow::changeEvent(event);
}

// The first activation after the catalogue opened ends the start-up. The window may already be
// active when its load ends (a reload from its own menu, a question asked during the load), and
// then no activation follows: the end of the load counts as one.
void frmMain::endStartUpWhenActive()
{
    store::CatalogState& s = catalogState();
    if (loaded_ && s.dbCatalogo && isActiveWindow() && !s.AvvioCompletato) {
        s.AvvioCompletato = true;
        emit startUpFinished();
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The window destroyed from outside (not closed: no close event comes) leaves nothing to
    // work in; once its surface is really gone, not made anew, the program ends as at a close.
    if (event->type() == QEvent::PlatformSurface && watched == windowHandle() && !quitting_
        && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
               == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        QMetaObject::invokeMethod(this, [this] {
            if (!windowHandle() || !windowHandle()->handle())
                endSession(QStringLiteral("finestra chiusa dall'esterno"));
        }, Qt::QueuedConnection);
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        && (watched == windowHandle() || watched == tabGestione || watched == tvwCategorie->viewport()
            || watched == gridCategorie->viewport() || watched == gridArticoli->viewport()
            || watched == gridCategorie->verticalHeader()->viewport()
            || watched == gridArticoli->verticalHeader()->viewport())
        && !mayLeaveRecordFor(watched, *static_cast<QMouseEvent*>(event)))
        return true;
    if (event->type() == QEvent::Wheel && watched == tabGestione && !flushPendingEdits())
        return true;
    for (int k = 0; k < 2; ++k) {
        if (watched != (k == 0 ? txtFolderFTP : txtFolderCGI))
            continue;
        if (event->type() == QEvent::FocusIn) {
            folderTag_[size_t(k)] = static_cast<QLineEdit*>(watched)->text();
        } else if (event->type() == QEvent::FocusOut) {
            deriveLocalFolder(k);
        } else if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            const QChar c = text.isEmpty() ? QChar() : text.at(0);
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                || c == u'_' || c == u'/' || c == u'\\')
                folderTyped_[size_t(k)] = true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == txtValuta[0] || watched == txtValuta[1])
        && static_cast<QKeyEvent*>(event)->text().contains(QChar(0x20AC)))
        messaggi_.information(QStringLiteral(
            "Attenzione: il carattere \"\u20AC\" non è supportato da tutti i browser e dalle e-mail,\n"
            "e potrebbe quindi creare problemi.\n\n"
            "Si consiglia di utilizzare invece la notazione estesa \"Euro\" o l'abbreviazione "
            "ufficiale \"EUR\"."));
    if (watched == txtCambio1 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        exchangeReciprocalActive_ = event->type() == QEvent::FocusIn;
        // Another window taking the focus (the refusal's own box, say) is no leaving of the field.
        if (!exchangeReciprocalActive_
            && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            settingsFields_ && settingsFields_->flushOnLeave();
    }
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != this)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int tab = tabGestione->currentIndex();
    if (key->key() == Qt::Key_F1) {
        sys::ApriHelp(messaggi_, QString::fromLatin1(HelpPages[tab]));
        return true;
    }
    if ((key->modifiers() & Qt::ControlModifier)
        && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        if (!tvwCategorie->currentItem() || tvwCategorie->currentItem() == root_)
            return false;
        QTableView* grid = tab == kReparti ? gridCategorie : tab == kArticoli ? gridArticoli : nullptr;
        if (grid && grid->model()) {
            const int row = grid->currentIndex().row() + (key->key() == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < grid->model()->rowCount())
                grid->setCurrentIndex(grid->model()->index(row, 0));
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    if (quitting_) {
        event->accept();
        return;
    }
    if (!flushBeforeClose()) {
        event->ignore();
        return;
    }
    if (event->spontaneous() || userQuit_)
        catalogState().CompattaAllUscita = true;
    unloadForClose();
    event->accept();
}

void frmMain::unloadForClose()
{
    quitting_ = true;
    delete session_;
    departmentFields_ = articleFields_ = settingsFields_ = nullptr;
    siblingModel_ = articleModel_ = nullptr;
    store::MainSession().unload();
}
