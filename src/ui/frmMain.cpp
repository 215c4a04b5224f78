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
#include "ui/FieldBinder.h"
#include "widgets/AccessibleNames.h"
#include "widgets/FieldRules.h"
#include "widgets/ScreenFit.h"
#include "ui/PictureFrame.h"
#include "widgets/Contrast.h"
#include "ui/SiteSettingsRules.h"
#include "ui/StartUp.h"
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
using store::catalogState;

namespace {

// The X server tells of the window destroyed by another program (a window manager's or a
// script's "destroy"): no close event follows, and the program would go on with no window.
class DestroyedFromOutside : public QAbstractNativeEventFilter {
public:
    explicit DestroyedFromOutside(frmMain& window) : window_(window) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        // The layout of the X protocol's DestroyNotify event.
        struct DestroyNotify {
            quint8 responseType, pad;
            quint16 sequence;
            quint32 event, window;
        };
        constexpr quint8 kDestroyNotify = 17;
        const auto* e = static_cast<const DestroyNotify*>(message);
        if ((e->responseType & 0x7f) == kDestroyNotify && window_.internalWinId()
            && e->window == quint32(window_.internalWinId()))
            QMetaObject::invokeMethod(&window_, [w = &window_] {
                w->endSession(QStringLiteral("finestra chiusa dall'esterno"));
            }, Qt::QueuedConnection);
        return false;
    }

private:
    frmMain& window_;
};

// The tab keys, in the order of the tabs.
enum Tab { kReparti, kArticoli, kSito, kInternet };

const char* const HelpPages[] = {"pagine\\reparti.htm", "pagine\\articoli.htm",
                                 "pagine\\sito.htm", "pagine\\internet.htm"};

// The toolbar's tooltips by command code.
const char* const CommandTips[35] = {
    "Muovi su", "Muovi giù", "Aggiungi articolo prima", "Aggiungi articolo dopo",
    "Elimina articolo", "Copia articolo", "Incolla articolo", "Espandi tutto", "Comprimi tutto",
    "Imposta immagine", "Elimina immagine", "Incolla reparto", "Copia reparto", "Elimina reparto",
    "Aggiungi reparto dopo", "Aggiungi reparto prima", "Muovi giù", "Muovi su",
    "Elimina immagine", "Imposta immagine", "Aggiungi sottoreparto", "Cerca articolo",
    "Elimina immagine", "Imposta immagine", "Elimina pulsante", "Imposta pulsante",
    "Imposta immagine", "Elimina immagine", "Elimina immagine logo", "Imposta immagine logo",
    "Definisci variante 1", "Definisci variante 2", "Imposta immagine logo",
    "Elimina immagine logo", "Definisci variante 3"};

// Short texts on the toolbar buttons, so each reads without its tooltip.
const char* const CommandFaces[35] = {
    "▲", "▼", "+ Prima", "+ Dopo", "Elimina", "Copia", "Incolla", "⊞", "⊟", "Imposta",
    "Elimina", "Incolla", "Copia", "Elimina", "+ Dopo", "+ Prima", "▼", "▲", "Elimina",
    "Imposta", "+ Sottoreparto", "Cerca...", "Elimina", "Imposta", "Elimina", "Imposta",
    "Imposta", "Elimina", "Elimina", "Imposta", "...", "...", "Imposta", "Elimina", "..."};

// What a screen reader says for each command button.
const char* const CommandNames[35] = {
    "Sposta su", "Sposta giù", "Aggiungi articolo prima", "Aggiungi articolo dopo",
    "Elimina articolo", "Copia articolo", "Incolla articolo", "Espandi tutto", "Comprimi tutto",
    "Imposta immagine 1", "Elimina immagine 1", "Incolla reparto", "Copia reparto",
    "Elimina reparto", "Aggiungi reparto dopo", "Aggiungi reparto prima", "Sposta giù",
    "Sposta su", "Elimina immagine del reparto", "Imposta immagine del reparto",
    "Aggiungi sottoreparto", "Cerca articolo", "Elimina immagine 2", "Imposta immagine 2",
    "Elimina pulsante", "Imposta pulsante", "Imposta immagine piccola", "Elimina immagine piccola",
    "Elimina immagine logo", "Imposta immagine logo", "Definisci variante 1",
    "Definisci variante 2", "Imposta logo piccolo", "Elimina logo piccolo", "Definisci variante 3"};

// The keys of the enabling table: buttons, menu items, the parent menu recomputed from its
// children, and the field groups ("maschera ...") that follow the key.
struct EnablingRow {
    const char* key;
    std::initializer_list<int> buttons;
    std::initializer_list<const char*> items;
    const char* parent;
    std::initializer_list<const char*> children;
};

const EnablingRow EnablingTable[] = {
    {"articolo su", {0}, {"mnuSpostaSuArt"}, "mnuSpostaArt", {"mnuSpostaSuArt", "mnuSpostaGiuArt"}},
    {"articolo giu", {1}, {"mnuSpostaGiuArt"}, "mnuSpostaArt", {"mnuSpostaSuArt", "mnuSpostaGiuArt"}},
    {"+ articolo prima", {2}, {"mnuAggiungiPrimaArt"}, "mnuAggiungiArt",
     {"mnuAggiungiPrimaArt", "mnuAggiungiDopoArt"}},
    {"+ articolo dopo", {3}, {"mnuAggiungiDopoArt"}, "mnuAggiungiArt",
     {"mnuAggiungiPrimaArt", "mnuAggiungiDopoArt"}},
    {"- articolo", {4}, {"mnuEliminaArt"}, nullptr, {}},
    {"copia articolo", {5}, {"mnuCopiaArt"}, nullptr, {}},
    {"incolla articolo", {6}, {"mnuIncollaArt"}, nullptr, {}},
    {"espansione", {7, 8}, {}, nullptr, {}},
    {"+ immagine0", {9}, {"mnuImpostaImmagine1"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine1", {23}, {"mnuImpostaImmagine2"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine2", {26}, {"mnuImpostaImmagine3"}, "mnuImpostaImmagine",
     {"mnuImpostaImmagine1", "mnuImpostaImmagine2", "mnuImpostaImmagine3"}},
    {"+ immagine cat0", {19}, {"mnuImpostaImmagineCat"}, nullptr, {}},
    {"+ immagine cat1", {25}, {"mnuImpostaTasto"}, nullptr, {}},
    {"- immagine0", {10}, {"mnuEliminaImmagine1"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"- immagine1", {22}, {"mnuEliminaImmagine2"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"- immagine2", {27}, {"mnuEliminaImmagine3"}, "mnuEliminaImmagine",
     {"mnuEliminaImmagine1", "mnuEliminaImmagine2", "mnuEliminaImmagine3"}},
    {"incolla categoria", {11}, {"mnuIncollaCat"}, nullptr, {}},
    {"copia categoria", {12}, {"mnuCopiaCat"}, nullptr, {}},
    {"- categoria", {13}, {"mnuEliminaCat"}, nullptr, {}},
    {"+ categoria dopo", {14}, {"mnuAggiungiDopoCat"}, nullptr, {}},
    {"+ categoria prima", {15}, {"mnuAggiungiPrimaCat"}, nullptr, {}},
    {"categoria giu", {16}, {"mnuSpostaGiuRep"}, "mnuSpostaRep", {"mnuSpostaGiuRep", "mnuSpostaSuRep"}},
    {"categoria su", {17}, {"mnuSpostaSuRep"}, "mnuSpostaRep", {"mnuSpostaGiuRep", "mnuSpostaSuRep"}},
    {"- immagine cat0", {18}, {"mnuEliminaImmagineCat"}, nullptr, {}},
    {"- immagine cat1", {24}, {"mnuEliminaTasto"}, nullptr, {}},
    {"- immagine neg0", {28}, {"mnuEliminaLogo1R", "mnuEliminaLogo1A"}, nullptr, {}},
    {"- immagine neg1", {33}, {"mnuEliminaLogo2R", "mnuEliminaLogo2A"}, nullptr, {}},
    {"maschera articoli", {30, 31, 34}, {"mnuOpzioni"}, nullptr, {}},
    {"maschera categorie", {}, {}, nullptr, {}},
    {"cartelle FTP", {}, {"mnuCart0", "mnuCart1"}, nullptr, {}},
};

const char* const DepartmentKeys[] = {"+ categoria prima", "+ categoria dopo", "categoria su",
                                      "categoria giu",     "- categoria",      "copia categoria",
                                      "+ articolo prima",  "+ articolo dopo",  "+ immagine cat0",
                                      "+ immagine cat1",   "maschera categorie"};
const char* const ArticleKeys[] = {"articolo su",  "articolo giu", "- articolo",  "copia articolo",
                                   "+ immagine0", "+ immagine1",  "+ immagine2", "maschera articoli"};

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

QString indexed(const char* name, int i)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(i);
}

template <typename W>
W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    return named(new QLineEdit(parent), name);
}

QPlainTextEdit* textEdit(const QString& name, QWidget* parent, int lines = 3)
{
    auto* e = named(new QPlainTextEdit(parent), name);
    e->setTabChangesFocus(true);
    e->setMinimumHeight(e->fontMetrics().lineSpacing() * lines + 10);
    return e;
}

QCheckBox* checkBox(const QString& name, const QString& caption, QWidget* parent)
{
    return named(new QCheckBox(caption, parent), name);
}

QComboBox* comboBox(const QString& name, const QStringList& items, bool editable, QWidget* parent)
{
    auto* c = named(new QComboBox(parent), name);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

QLabel* pictureBox(const QString& name, QWidget* parent, QSize size)
{
    auto* l = named(new QLabel(parent), name);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size);
    return l;
}

// A field the window derives from others: shown grey, read-only and skipped by Tab, so nobody
// types over a value that the next change would overwrite anyway.
void lockDerived(QLineEdit* field)
{
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::ClickFocus);
    QPalette p = field->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    field->setPalette(p);
}

// A label that names its field (its buddy), as the form rows' labels do.
QLabel* labelFor(const QString& text, QWidget* field)
{
    auto* label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    return label;
}

QLineEdit* asLine(QWidget* w) { return qobject_cast<QLineEdit*>(w); }
QPlainTextEdit* asText(QWidget* w) { return qobject_cast<QPlainTextEdit*>(w); }

// What the customer pays for a typed price, as the shop's pages work it out: the department's VAT
// added and the department's and the shop's discounts applied. Empty when the text is no price or
// no department is shown.
QString customerPriceText(const QString& typed)
{
    store::CatalogState& s = catalogState();
    QVariant number;
    if (typed.trimmed().isEmpty() || !FieldBinder::parseNumber(typed, &number) || !s.dataCategorie
        || !s.dataCategorie->hasRecord())
        return {};
    const auto optional = [](const QVariant& v) -> std::optional<double> {
        if (v.isNull() || v.toString().trimmed().isEmpty())
            return std::nullopt;
        return v.toDouble();
    };
    generator::PriceSettings prices;
    prices.simboloValuta1 = s.SimboloValuta1;
    prices.separatoreMigliaia = s.SeparatoreMigliaia;
    prices.separatoreDecimali = s.SeparatoreDecimali;
    prices.formatoPrezzo1 = s.FormatoPrezzo1;
    generator::ArticlePriceInput in;
    in.prezzo = vb::Currency::fromDouble(number.toDouble());
    in.vatFactor = generator::vatFactor(optional(s.dataCategorie->value(QStringLiteral("iva"))));
    in.discountFactor = generator::discountFactor(optional(s.dataCategorie->value(QStringLiteral("sconto"))),
                                                  generator::readRunSettings(s).scontoNegozio);
    in.ivaCompresa = true;
    QString text = QStringLiteral("Prezzo al cliente: ") + generator::articlePrices(in, prices).prezzo;
    if (in.vatFactor > 0)
        text += QStringLiteral(" (IVA ") + vb::str(in.vatFactor * 100.0f).trimmed() + QStringLiteral("% inclusa)");
    return text;
}

struct Blocked {
    bool& flag;
    bool old;
    explicit Blocked(bool& f) : flag(f), old(f) { flag = true; }
    ~Blocked() { flag = old; }
};

} // namespace

// ---- construction ----------------------------------------------------------------------------

frmMain::frmMain(sys::Messaggi& messaggi, QWidget* parent)
    : QMainWindow(parent), messaggi_(messaggi)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Brenvalo"));
    buildMenus();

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
    picCategorie[0] = buildDepartmentTreePane();
    body->addWidget(picCategorie[0], 1);
    auto* right = new QVBoxLayout;
    picCategorie[1] = buildGridPane(indexed("picCategorie", 1), 0, gridCategorie,
                                    QStringLiteral("gridCategorie"), {17, 16, 15, 14, 20, 12, 11, 13});
    picCategorie[2] = buildDepartmentFieldsPane();
    picArticoli[0] = buildGridPane(indexed("picArticoli", 0), 1, gridArticoli,
                                   QStringLiteral("gridArticoli"), {0, 1, 2, 3, 5, 6, 4, 21});
    picArticoli[1] = buildArticleFieldsPane();
    picNegozio = buildCataloguePane();
    picSito = buildSitePane();
    picGenerale = buildInternetPane();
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

    // The start state of the commands: only those without an enabling key are enabled.
    for (int code = 0; code < 35; ++code)
        cmdButton[size_t(code)]->setEnabled(code == 20 || code == 21 || code == 29 || code == 32);
    for (const EnablingRow& row : EnablingTable) {
        for (const char* item : row.items)
            menuItem(QString::fromLatin1(item))->setEnabled(false);
        if (row.parent)
            menuItem(QString::fromLatin1(row.parent))->setEnabled(false);
    }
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
    destroyWatch_ = std::make_unique<DestroyedFromOutside>(*this);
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

QToolButton* frmMain::commandButton(int code, const QString& tooltip, QWidget* parent)
{
    auto* b = named(new QToolButton(parent), indexed("cmdButton", code));
    b->setToolTip(tooltip);
    b->setText(QString::fromUtf8(CommandFaces[code]));
    // Said by what it does, whatever its face shows.
    b->setAccessibleName(QString::fromUtf8(CommandNames[code]));
    b->setAutoRaise(false);
    connect(b, &QToolButton::clicked, this, [this, code] { runCommand(code); });
    cmdButton[size_t(code)] = b;
    return b;
}

QAction* frmMain::addItem(QMenu* menu, const QString& name, const QString& caption, int code)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    items_[name] = a;
    if (code >= 0) {
        itemCodes_[name] = code;
        connect(a, &QAction::triggered, this, [this, code] { runCommand(code); });
    }
    return a;
}

QMenu* frmMain::addSubmenu(QMenu* menu, const QString& name, const QString& caption)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    items_[name] = sub->menuAction();
    return sub;
}

QAction* frmMain::menuItem(const QString& name) const
{
    const auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

void frmMain::buildMenus()
{
    menuBar()->setNativeMenuBar(false);
    buildFileMenu();
    buildEditMenus();
    buildViewAndHelpMenus();
}

void frmMain::buildFileMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, QStringLiteral("mnuNuovo"), QStringLiteral("&Nuovo catalogo..."));
    connect(menuItem(QStringLiteral("mnuNuovo")), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            store::NuovoCatalogo();
    });
    addItem(file, QStringLiteral("mnuCambiaNegozio"), QStringLiteral("&Apri catalogo..."));
    connect(menuItem(QStringLiteral("mnuCambiaNegozio")), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            store::CambiaCatalogo(QStringLiteral("*"));
    });
    addItem(file, QStringLiteral("mnuEsporta"), QStringLiteral("Esp&orta negozio per Brenvalo"));
    connect(menuItem(QStringLiteral("mnuEsporta")), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            store::EsportaCatalogo();
    });
    file->addSeparator();
    addItem(file, QStringLiteral("mnuCartelle"), QStringLiteral("Cambia le cartelle di &lavoro..."));
    connect(menuItem(QStringLiteral("mnuCartelle")), &QAction::triggered, this,
            &frmMain::changeWorkingFolders);
    addItem(file, QStringLiteral("mnuPulisci"), QStringLiteral("&Pulisci le cartelle di lavoro..."));
    connect(menuItem(QStringLiteral("mnuPulisci")), &QAction::triggered, this,
            &frmMain::emptyWorkingFolders);
    addItem(file, QStringLiteral("mnuRimuovi"), QStringLiteral("&Rimuovi immagini inutilizzate..."));
    connect(menuItem(QStringLiteral("mnuRimuovi")), &QAction::triggered, this,
            &frmMain::removeUnusedPictures);
    file->addSeparator();
    addItem(file, QStringLiteral("mnuLingue"), QStringLiteral("Con&figura lingue..."));
    addItem(file, QStringLiteral("mnuReplica"), QStringLiteral("Replica ling&ue..."))->setEnabled(false);
    file->addSeparator();
    addItem(file, QStringLiteral("mnuPersonalTags"), QStringLiteral("Tag personaliz&zati..."));
    file->addSeparator();
    addItem(file, QStringLiteral("mnuTemplate"), QStringLiteral("Scegli il &template..."));
    connect(menuItem(QStringLiteral("mnuTemplate")), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            store::ScegliTemplate();
    });
    addItem(file, QStringLiteral("mnuCostruisci"), QStringLiteral("&Costruisci il catalogo"), 50);
    addItem(file, QStringLiteral("mnuAggiornaSito"), QStringLiteral("Aggiorna il &sito..."), 51);
    file->addSeparator();
    // Both import items are decided by every load (show).
    addItem(file, indexed("mnuImporta", 0), QStringLiteral("&Importa da Ordalis..."));
    connect(menuItem(indexed("mnuImporta", 0)), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            orv::importing::ImportaQX();
    });
    addItem(file, indexed("mnuImporta", 1), QStringLiteral("&Importa da Vastigogest..."))
        ->setVisible(false);
    connect(menuItem(indexed("mnuImporta", 1)), &QAction::triggered, this, [this] {
        if (flushPendingEdits())
            orv::importing::ImportaVastigo();
    });
    file->addSeparator();
    addItem(file, QStringLiteral("mnuEsci"), QStringLiteral("&Esci"));
    connect(menuItem(QStringLiteral("mnuEsci")), &QAction::triggered, this, [this] {
        userQuit_ = true;
        close();
    });
}

// One editing menu per tab; the tab handling shows the selected tab's.
void frmMain::buildEditMenus()
{
    QMenu* rep = menuBar()->addMenu(QStringLiteral("&Modifica"));
    rep->setObjectName(QStringLiteral("mnuReparti"));
    QMenu* sub = addSubmenu(rep, QStringLiteral("mnuSpostaRep"), QStringLiteral("&Sposta"));
    addItem(sub, QStringLiteral("mnuSpostaSuRep"), QStringLiteral("&Su"), 17);
    addItem(sub, QStringLiteral("mnuSpostaGiuRep"), QStringLiteral("&Giu"), 16);
    rep->addSeparator();
    sub = addSubmenu(rep, QStringLiteral("mnuAggiungiCat"), QStringLiteral("&Aggiungi"));
    addItem(sub, QStringLiteral("mnuAggiungiPrimaCat"), QStringLiteral("&Prima"), 15);
    addItem(sub, QStringLiteral("mnuAggiungiDopoCat"), QStringLiteral("&Dopo"), 14);
    addItem(sub, QStringLiteral("mnuAggiungiSottoreparto"), QStringLiteral("&Sottoreparto"), 20);
    rep->addSeparator();
    addItem(rep, QStringLiteral("mnuCopiaCat"), QStringLiteral("&Copia"), 12);
    addItem(rep, QStringLiteral("mnuIncollaCat"), QStringLiteral("&Incolla"), 11);
    rep->addSeparator();
    addItem(rep, QStringLiteral("mnuEliminaCat"), QStringLiteral("&Elimina"), 13);
    rep->addSeparator();
    addItem(rep, QStringLiteral("mnuImpostaImmagineCat"), QStringLiteral("Impos&ta immagine"), 19);
    addItem(rep, QStringLiteral("mnuEliminaImmagineCat"), QStringLiteral("Eli&mina immagine"), 18);
    rep->addSeparator();
    addItem(rep, QStringLiteral("mnuImpostaTasto"), QStringLiteral("Imposta immagine &pulsante"), 25);
    addItem(rep, QStringLiteral("mnuEliminaTasto"), QStringLiteral("Elimina immagine p&ulsante"), 24);
    rep->addSeparator();
    sub = addSubmenu(rep, QStringLiteral("mnuImpostaLogoR"), QStringLiteral("Imposta logo &catalogo"));
    addItem(sub, QStringLiteral("mnuImpostaLogo1R"), QStringLiteral("&normale"), 29);
    addItem(sub, QStringLiteral("mnuImpostaLogo2R"), QStringLiteral("&piccolo"), 32);
    sub = addSubmenu(rep, QStringLiteral("mnuEliminaLogoR"), QStringLiteral("Elimina logo cata&logo"));
    addItem(sub, QStringLiteral("mnuEliminaLogo1R"), QStringLiteral("&normale"), 28);
    addItem(sub, QStringLiteral("mnuEliminaLogo2R"), QStringLiteral("&piccolo"), 33);

    QMenu* art = menuBar()->addMenu(QStringLiteral("&Modifica"));
    art->setObjectName(QStringLiteral("mnuArticoli"));
    sub = addSubmenu(art, QStringLiteral("mnuSpostaArt"), QStringLiteral("&Sposta"));
    addItem(sub, QStringLiteral("mnuSpostaSuArt"), QStringLiteral("&Su"), 0);
    addItem(sub, QStringLiteral("mnuSpostaGiuArt"), QStringLiteral("&Giu"), 1);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuAggiungiArt"), QStringLiteral("&Aggiungi"));
    addItem(sub, QStringLiteral("mnuAggiungiPrimaArt"), QStringLiteral("&Prima"), 2);
    addItem(sub, QStringLiteral("mnuAggiungiDopoArt"), QStringLiteral("&Dopo"), 3);
    art->addSeparator();
    addItem(art, QStringLiteral("mnuCopiaArt"), QStringLiteral("&Copia"), 5);
    addItem(art, QStringLiteral("mnuIncollaArt"), QStringLiteral("&Incolla"), 6);
    art->addSeparator();
    addItem(art, QStringLiteral("mnuRicerca"), QStringLiteral("&Ricerca..."), 21);
    art->addSeparator();
    addItem(art, QStringLiteral("mnuEliminaArt"), QStringLiteral("&Elimina"), 4);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuOpzioni"), QStringLiteral("&Definisci varianti"));
    addItem(sub, QStringLiteral("mnuOpzione1"), QStringLiteral("&1"), 30);
    addItem(sub, QStringLiteral("mnuOpzione2"), QStringLiteral("&2"), 31);
    addItem(sub, QStringLiteral("mnuOpzione3"), QStringLiteral("&3"), 34);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuImpostaImmagine"), QStringLiteral("Impos&ta immagine"));
    addItem(sub, QStringLiteral("mnuImpostaImmagine1"), QStringLiteral("&1"), 9);
    addItem(sub, QStringLiteral("mnuImpostaImmagine2"), QStringLiteral("&2"), 23);
    addItem(sub, QStringLiteral("mnuImpostaImmagine3"), QStringLiteral("&piccola"), 26);
    sub = addSubmenu(art, QStringLiteral("mnuEliminaImmagine"), QStringLiteral("Eli&mina immagine"));
    addItem(sub, QStringLiteral("mnuEliminaImmagine1"), QStringLiteral("&1"), 10);
    addItem(sub, QStringLiteral("mnuEliminaImmagine2"), QStringLiteral("&2"), 22);
    addItem(sub, QStringLiteral("mnuEliminaImmagine3"), QStringLiteral("&piccola"), 27);
    art->addSeparator();
    sub = addSubmenu(art, QStringLiteral("mnuImpostaLogoA"), QStringLiteral("Imposta logo &catalogo"));
    addItem(sub, QStringLiteral("mnuImpostaLogo1A"), QStringLiteral("&normale"), 29);
    addItem(sub, QStringLiteral("mnuImpostaLogo2A"), QStringLiteral("&piccolo"), 32);
    sub = addSubmenu(art, QStringLiteral("mnuEliminaLogoA"), QStringLiteral("Elimina logo cata&logo"));
    addItem(sub, QStringLiteral("mnuEliminaLogo1A"), QStringLiteral("&normale"), 28);
    addItem(sub, QStringLiteral("mnuEliminaLogo2A"), QStringLiteral("&piccolo"), 33);

    QMenu* sito = menuBar()->addMenu(QStringLiteral("&Modifica"));
    sito->setObjectName(QStringLiteral("mnuSito"));
    addItem(sito, QStringLiteral("mnuTestoEmail"), QStringLiteral("Testo e-mail di &conferma..."));
    addItem(sito, QStringLiteral("mnuTestoRisposta"), QStringLiteral("Testo di &risposta al modulo..."));
    addItem(sito, QStringLiteral("mnuVetrina"), QStringLiteral("Impostazioni &vetrina..."));

    QMenu* net = menuBar()->addMenu(QStringLiteral("&Modifica"));
    net->setObjectName(QStringLiteral("mnuInternet"));
    addItem(net, QStringLiteral("mnuCart0"), QStringLiteral("Cartella FTP del &catalogo..."));
    addItem(net, QStringLiteral("mnuCart1"), QStringLiteral("Cartella FTP &script CGI..."));
    for (int i = 0; i < 2; ++i)
        connect(menuItem(QStringLiteral("mnuCart%1").arg(i)), &QAction::triggered, this,
                [this, i] { ScegliCartellaFTP(i); });
    addItem(net, QStringLiteral("mnuAvanzate"), QStringLiteral("&Impostazioni avanzate..."));
    connect(menuItem(QStringLiteral("mnuAvanzate")), &QAction::triggered, this,
            &frmMain::showAdvancedFtpSettings);
    editMenus_ = {rep, art, sito, net};
}

void frmMain::buildViewAndHelpMenus()
{
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Visualizza"));
    view->setObjectName(QStringLiteral("mnuVisualizza"));
    const char* const viewNames[] = {"mnuVisualizzaReparti", "mnuVisualizzaArticoli",
                                     "mnuVisualizzaSito", "mnuVisualizzaInternet"};
    const char* const viewCaptions[] = {"&Reparti", "&Articoli", "&Sito", "&Internet"};
    for (int i = 0; i < 4; ++i) {
        QAction* a = addItem(view, QString::fromLatin1(viewNames[i]), QString::fromLatin1(viewCaptions[i]));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            // Another tab hides the fields of this one, a refused value with them.
            if (i != tabGestione->currentIndex() && !flushPendingEdits()) {
                viewItems_[size_t(i)]->setChecked(false);
                return;
            }
            tabGestione->setCurrentIndex(i);
            AggiornaPannelli();
        });
        viewItems_[size_t(i)] = a;
    }
    view->addSeparator();
    QMenu* sub = addSubmenu(view, QStringLiteral("mnuVisualizzaLingua"), QStringLiteral("&Lingua"));
    for (int k = 1; k <= 4; ++k) {
        QAction* a = addItem(sub, QStringLiteral("mnuLingua%1").arg(k), QStringLiteral("&%1").arg(k));
        a->setCheckable(true);
        a->setVisible(k == 1);
        connect(a, &QAction::triggered, this, [this, k] {
            if (catalogState().LinguaCorrente != k && flushPendingEdits())
                store::CambiaLingua(k);
            showCurrentLanguage(catalogState().LinguaCorrente,
                                catalogState().NomiLingue[size_t(catalogState().LinguaCorrente)]);
        });
        languageItems_[size_t(k)] = a;
    }
    view->addSeparator();
    addItem(view, QStringLiteral("mnuEspandi"), QStringLiteral("&Espandi tutti i reparti"), 7);
    addItem(view, QStringLiteral("mnuComprimi"), QStringLiteral("&Comprimi tutti i reparti"), 8);
    view->addSeparator();
    QAction* swap = addItem(view, QStringLiteral("mnuSwap"), QStringLiteral("Nascondi &dettagli"));
    swap->setShortcut(QKeySequence(Qt::Key_F2));
    swap->setEnabled(false);
    connect(swap, &QAction::triggered, this, &frmMain::SwapGridHeight);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    addItem(help, QStringLiteral("mnuHelpSommario"), QStringLiteral("&Sommario..."));
    connect(menuItem(QStringLiteral("mnuHelpSommario")), &QAction::triggered, this,
            [this] { sys::ApriHelp(messaggi_, QStringLiteral("index.htm")); });
    addItem(help, QStringLiteral("mnuFaq"), QStringLiteral("&Domande frequenti..."));
    connect(menuItem(QStringLiteral("mnuFaq")), &QAction::triggered, this,
            [this] { sys::ApriHelp(messaggi_, QStringLiteral("pagine\\faq.htm")); });
    addItem(help, QStringLiteral("mnuGuidaTemplate"), QStringLiteral("&Guida ai template..."))
        ->setVisible(false);
    connect(menuItem(QStringLiteral("mnuGuidaTemplate")), &QAction::triggered, this, [this] {
        const QString program = sys::programFolder();
        const QString pdf = fs::findPath(program, QStringLiteral("template_catalogo.pdf"));
        sys::ApriDocumento(messaggi_, pdf.isEmpty() ? QStringLiteral("template_catalogo.rtf")
                                         : QStringLiteral("template_catalogo.pdf"),
                           program);
    });
    help->addSeparator();
    addItem(help, QStringLiteral("mnuHelpAbout"), QStringLiteral("&Informazioni su..."));
    connect(menuItem(QStringLiteral("mnuHelpAbout")), &QAction::triggered, this,
            [this] { frmAbout(this).exec(); });
}

void frmMain::buildStrip(QWidget* strip)
{
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    const struct {
        int index;
        const char* text;
        const char* tip;
    } buttons[] = {{7, "Scegli il template", "Scegli il template"},
                   {6, "Costruisci il catalogo", "Costruisci il catalogo"},
                   {5, "Aggiorna il sito", "Aggiorna il sito"}};
    for (const auto& b : buttons) {
        auto* button = named(new QToolButton(strip), indexed("imgButton", b.index));
        button->setText(QString::fromUtf8(b.text));
        button->setToolTip(QString::fromUtf8(b.tip));
        imgButton[size_t(b.index)] = button;
        row->addWidget(button);
    }
    connect(imgButton[7], &QToolButton::clicked, this, [this] {
        if (flushPendingEdits())
            store::ScegliTemplate();
    });
    connect(imgButton[6], &QToolButton::clicked, this, [this] { runCommand(50); });
    connect(imgButton[5], &QToolButton::clicked, this, [this] { runCommand(51); });
    row->addStretch();
}

QWidget* frmMain::buildDepartmentTreePane()
{
    auto* pane = named(new QWidget(this), indexed("picCategorie", 0));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    tvwCategorie = named(new DepartmentTreeWidget(pane), QStringLiteral("tvwCategorie"));
    tvwCategorie->setMinimumWidth(200);
    v->addWidget(tvwCategorie, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(commandButton(7, QString::fromUtf8(CommandTips[7]), pane));
    row->addWidget(commandButton(8, QString::fromUtf8(CommandTips[8]), pane));
    lblTotaleArticoli = named(new QLabel(pane), QStringLiteral("lblTotaleArticoli"));
    // A narrow pane wraps the count rather than cutting it.
    lblTotaleArticoli->setWordWrap(true);
    row->addWidget(lblTotaleArticoli, 1);
    v->addLayout(row);
    return pane;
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
        buttons->addWidget(commandButton(code, QString::fromUtf8(CommandTips[code]), pane), i / 2, i % 2);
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

QWidget* frmMain::buildDepartmentFieldsPane()
{
    auto* pane = named(new QWidget(this), indexed("picCategorie", 2));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    txtCategorie[14] = lineEdit(indexed("txtCategorie", 14), pane);
    form->addRow(QStringLiteral("Titolo:"), txtCategorie[14]);
    txtCategorie[12] = textEdit(indexed("txtCategorie", 12), pane);
    form->addRow(QStringLiteral("Descrizione:"), txtCategorie[12]);
    txtCategorie[10] = textEdit(indexed("txtCategorie", 10), pane, 2);
    form->addRow(QStringLiteral("Note:"), txtCategorie[10]);
    txtCategorie[11] = lineEdit(indexed("txtCategorie", 11), pane);
    txtCategorie[0] = lineEdit(indexed("txtCategorie", 0), pane);
    cboIva = comboBox(QStringLiteral("cboIva"), {"0", "4", "10", "20"}, true, pane);
    // A row each, so that a large font or a narrow window does not push the pictures aside; a
    // number needs no more than a few characters' room.
    const int em = txtCategorie[11]->fontMetrics().horizontalAdvance(u'M');
    for (QWidget* number : {static_cast<QWidget*>(txtCategorie[11]), static_cast<QWidget*>(txtCategorie[0]),
                            static_cast<QWidget*>(cboIva)})
        number->setMaximumWidth(em * 8);
    form->addRow(QStringLiteral("Max articoli / pagina:"), txtCategorie[11]);
    form->addRow(QStringLiteral("Sconto reparto (%):"), txtCategorie[0]);
    form->addRow(QStringLiteral("IVA (%):"), cboIva);
    cboTemplate = comboBox(QStringLiteral("cboTemplate"), {}, false, pane);
    form->addRow(QStringLiteral("Modello della pagina:"), cboTemplate);
    grid->addLayout(form, 0, 0);

    auto* pictures = new QVBoxLayout;
    const char* const captions[] = {"Immagine", "Pulsante"};
    const int setCodes[] = {19, 25};
    const int clearCodes[] = {18, 24};
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), pane),
                          indexed("picSfondoImmCat", i));
        auto* bv = new QVBoxLayout(box);
        imgCategoria[size_t(i)] = pictureBox(indexed("imgCategoria", i), box, QSize(120, 90));
        bv->addWidget(imgCategoria[size_t(i)], 0, Qt::AlignCenter);
        auto* br = new QHBoxLayout;
        br->addWidget(commandButton(setCodes[i], QString::fromUtf8(CommandTips[setCodes[i]]), box));
        br->addWidget(commandButton(clearCodes[i], QString::fromUtf8(CommandTips[clearCodes[i]]), box));
        bv->addLayout(br);
        pictures->addWidget(box);
    }
    pictures->addStretch();
    grid->addLayout(pictures, 0, 1);
    grid->setColumnStretch(0, 1);
    return pane;
}

QWidget* frmMain::buildArticleFieldsPane()
{
    auto* pane = named(new QWidget(this), indexed("picArticoli", 1));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i : {0, 1, 2, 4, 6, 7, 8, 9})
        txtArticoli[size_t(i)] = lineEdit(indexed("txtArticoli", i), pane);
    txtArticoli[3] = textEdit(indexed("txtArticoli", 3), pane);
    txtArticoli[5] = textEdit(indexed("txtArticoli", 5), pane, 2);
    for (int i : {4, 6, 9})
        asLine(txtArticoli[size_t(i)])->setAlignment(Qt::AlignRight);
    // Prices are typed without VAT: the shop adds the department's rate when it shows them so.
    txtArticoli[4]->setToolTip(QStringLiteral("Prezzo dell'articolo senza IVA"));
    txtArticoli[6]->setToolTip(QStringLiteral("Prezzo di offerta senza IVA"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Codice:"), txtArticoli[0]);
    auto* titles = new QHBoxLayout;
    titles->addWidget(txtArticoli[1], 3);
    titles->addWidget(txtArticoli[2], 2);
    form->addRow(QStringLiteral("Titolo e sottotitolo:"), titles);
    form->addRow(QStringLiteral("Descrizione:"), txtArticoli[3]);
    auto* prices = new QHBoxLayout;
    prices->addWidget(txtArticoli[4]);
    chkArticoli[0] = checkBox(indexed("chkArticoli", 0), QStringLiteral("Offerta"), pane);
    prices->addWidget(chkArticoli[0]);
    prices->addWidget(txtArticoli[6]);
    chkArticoli[1] = checkBox(indexed("chkArticoli", 1), QStringLiteral("Novità"), pane);
    prices->addWidget(chkArticoli[1]);
    form->addRow(QStringLiteral("Prezzo (IVA esclusa):"), prices);
    // Prices are kept without VAT: right under the field, what the customer pays for it (a row of
    // its own, so that no font or window size cuts it; across the labels' column too, so that its
    // length does not widen the form).
    auto* customerPrice = new QLabel(pane);
    customerPrice->setObjectName(QStringLiteral("lblPrezzoCliente"));
    customerPrice->setAccessibleName(QStringLiteral("Prezzo al cliente"));
    form->addRow(customerPrice);
    form->addRow(QStringLiteral("Note:"), txtArticoli[5]);
    // The check boxes of the link and of the stock have rows of their own, so that a large font or
    // a narrow window does not push the pictures out of sight.
    form->addRow(QStringLiteral("Link:"), txtArticoli[7]);
    auto* linkKind = new QHBoxLayout;
    chkArticoli[2] = checkBox(indexed("chkArticoli", 2), QStringLiteral("esterno (nuova finestra)"), pane);
    linkKind->addWidget(chkArticoli[2]);
    chkArticoli[3] = checkBox(indexed("chkArticoli", 3), QStringLiteral("PopUp"), pane);
    linkKind->addWidget(chkArticoli[3]);
    linkKind->addStretch();
    form->addRow(QString(), linkKind);
    auto* stock = new QHBoxLayout;
    // Room for a word such as "Disponibile" and for a weight, whatever the font.
    const int em = txtArticoli[8]->fontMetrics().horizontalAdvance(u'M');
    txtArticoli[8]->setMinimumWidth(em * 9);
    txtArticoli[9]->setMinimumWidth(em * 5);
    stock->addWidget(txtArticoli[8], 2);
    stock->addWidget(new QLabel(QStringLiteral("Peso:"), pane));
    stock->addWidget(txtArticoli[9]);
    form->addRow(QStringLiteral("Giacenza:"), stock);
    auto* shown = new QHBoxLayout;
    chkArticoli[4] = checkBox(indexed("chkArticoli", 4), QStringLiteral("In vetrina"), pane);
    shown->addWidget(chkArticoli[4]);
    chkArticoli[5] = checkBox(indexed("chkArticoli", 5), QStringLiteral("Escludi articolo"), pane);
    shown->addWidget(chkArticoli[5]);
    shown->addStretch();
    form->addRow(QString(), shown);
    const int variantCodes[] = {30, 31, 34};
    auto* variants = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        txtVariante[size_t(i)] = lineEdit(indexed("txtVariante", i), pane);
        txtVariante[size_t(i)]->setReadOnly(true);
        variants->addWidget(txtVariante[size_t(i)], 1);
        variants->addWidget(commandButton(variantCodes[i],
                                          QString::fromUtf8(CommandTips[variantCodes[i]]), pane));
    }
    form->addRow(QStringLiteral("Varianti:"), variants);
    grid->addLayout(form, 0, 0);
    // Tab follows the screen: row by row, left to right.
    QWidget* previous = nullptr;
    for (QWidget* next : {txtArticoli[0], txtArticoli[1], txtArticoli[2], txtArticoli[3],
                          txtArticoli[4], static_cast<QWidget*>(chkArticoli[0]), txtArticoli[6],
                          static_cast<QWidget*>(chkArticoli[1]), txtArticoli[5], txtArticoli[7],
                          static_cast<QWidget*>(chkArticoli[2]), static_cast<QWidget*>(chkArticoli[3]),
                          txtArticoli[8], txtArticoli[9], static_cast<QWidget*>(chkArticoli[4]),
                          static_cast<QWidget*>(chkArticoli[5]), static_cast<QWidget*>(txtVariante[0]),
                          static_cast<QWidget*>(cmdButton[30]), static_cast<QWidget*>(txtVariante[1]),
                          static_cast<QWidget*>(cmdButton[31]), static_cast<QWidget*>(txtVariante[2]),
                          static_cast<QWidget*>(cmdButton[34])}) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    }

    auto* pictures = new QVBoxLayout;
    const char* const captions[] = {"Immagine 1", "Immagine 2", "Immagine piccola"};
    const int setCodes[] = {9, 23, 26};
    const int clearCodes[] = {10, 22, 27};
    for (int i = 0; i < 3; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), pane),
                          indexed("picImmagineArticolo", i));
        auto* bv = new QHBoxLayout(box);
        imgArticolo[size_t(i)] = pictureBox(indexed("imgArticolo", i), box, QSize(72, 54));
        bv->addWidget(imgArticolo[size_t(i)]);
        auto* bb = new QVBoxLayout;
        bb->addWidget(commandButton(setCodes[i], QString::fromUtf8(CommandTips[setCodes[i]]), box));
        bb->addWidget(commandButton(clearCodes[i], QString::fromUtf8(CommandTips[clearCodes[i]]), box));
        bv->addLayout(bb);
        pictures->addWidget(box);
    }
    pictures->addStretch();
    grid->addLayout(pictures, 0, 1);
    grid->setColumnStretch(0, 1);
    return pane;
}

QWidget* frmMain::buildCataloguePane()
{
    auto* pane = named(new QWidget(this), QStringLiteral("picNegozio"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);
    // An empty catalogue: its first department is added from here, where the person looks.
    fraPrimoReparto = named(new QWidget(pane), QStringLiteral("fraPrimoReparto"));
    auto* first = new QHBoxLayout(fraPrimoReparto);
    first->setContentsMargins(0, 0, 0, 0);
    auto* firstNote = new QLabel(QStringLiteral("Il catalogo non ha ancora reparti: gli articoli si "
                                                "aggiungono dentro un reparto."),
                                 fraPrimoReparto);
    firstNote->setWordWrap(true);
    cmdPrimoReparto = named(new QToolButton(fraPrimoReparto), QStringLiteral("cmdPrimoReparto"));
    cmdPrimoReparto->setText(QStringLiteral("Aggiungi il primo reparto"));
    cmdPrimoReparto->setToolButtonStyle(Qt::ToolButtonTextOnly);
    first->addWidget(firstNote, 1);
    first->addWidget(cmdPrimoReparto);
    fraPrimoReparto->setVisible(false);
    connect(cmdPrimoReparto, &QToolButton::clicked, this, [this] { runCommand(20); });
    v->addWidget(fraPrimoReparto);

    auto* texts = new QGroupBox(QStringLiteral("Testi"), pane);
    auto* form = new QFormLayout(texts);
    txtTitolo = lineEdit(QStringLiteral("txtTitolo"), texts);
    form->addRow(QStringLiteral("Titolo del catalogo:"), txtTitolo);
    txtEmail = lineEdit(QStringLiteral("txtEmail"), texts);
    form->addRow(QStringLiteral("E-mail principale per contatti:"), txtEmail);
    tabTesti = named(new QTabBar(texts), QStringLiteral("tabTesti"));
    for (const char* t : {"Home page (1)", "Home page (2)", "Condizioni di spedizione",
                          "Diritto di recesso", "Trattamento dati personali", "Testo 1", "Testo 2"})
        tabTesti->addTab(QString::fromUtf8(t));
    tabTesti->setExpanding(false);
    // One mark for the seven page texts, beside their common label.
    auto* textsHead = new QHBoxLayout;
    textsHead->addWidget(labelFor(QStringLiteral("Testi:"), tabTesti));
    textsHead->addWidget(multilingualMarker(texts));
    textsHead->addStretch();
    form->addRow(textsHead);
    form->addRow(tabTesti);
    auto* stack = new QVBoxLayout;
    for (int i = 0; i < 7; ++i) {
        txtTesti[size_t(i)] = textEdit(indexed("txtTesti", i), texts, 6);
        stack->addWidget(txtTesti[size_t(i)]);
    }
    form->addRow(stack);
    connect(tabTesti, &QTabBar::currentChanged, this, [this](int i) { showPageText(i); });
    showPageText(0);
    v->addWidget(texts, 1);

    auto* shop = new QGroupBox(QStringLiteral("Negozio"), pane);
    auto* sh = new QHBoxLayout(shop);
    auto* discount = new QFormLayout;
    txtScontoNegozio = lineEdit(QStringLiteral("txtScontoNegozio"), shop);
    discount->addRow(QStringLiteral("Sconto catalogo:"), txtScontoNegozio);
    sh->addLayout(discount);
    const int setCodes[] = {29, 32};
    const int clearCodes[] = {28, 33};
    const char* const captions[] = {"Logo", "Logo piccolo"};
    for (int i = 0; i < 2; ++i) {
        auto* box = named(new QGroupBox(QString::fromLatin1(captions[i]), shop),
                          indexed("picSfondoImmNeg", i));
        auto* bv = new QGridLayout(box);
        imgNegozio[size_t(i)] = pictureBox(indexed("imgNegozio", i), box, QSize(130, 40));
        bv->addWidget(imgNegozio[size_t(i)], 0, 0, 1, 2);
        lblLogo[size_t(i)] = named(new QLabel(box), indexed("lblLogo", i));
        bv->addWidget(lblLogo[size_t(i)], 1, 0, 1, 2);
        bv->addWidget(commandButton(setCodes[i], QString::fromUtf8(CommandTips[setCodes[i]]), box), 2, 0);
        bv->addWidget(commandButton(clearCodes[i], QString::fromUtf8(CommandTips[clearCodes[i]]), box), 2, 1);
        sh->addWidget(box);
    }
    v->addWidget(shop);
    return pane;
}

QWidget* frmMain::buildSitePane()
{
    auto* pane = named(new QWidget(this), QStringLiteral("picSito"));
    auto* outer = new QVBoxLayout(pane);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QGridLayout;

    auto* mail = new QGroupBox(QStringLiteral("E-mail modulo di contatto"), pane);
    auto* mf = new QFormLayout(mail);
    txtEmailOrdini = lineEdit(QStringLiteral("txtEmailOrdini"), mail);
    mf->addRow(QStringLiteral("Indirizzo:"), txtEmailOrdini);
    orderAddressWarning = named(new QLabel(mail), QStringLiteral("orderAddressWarning"));
    orderAddressWarning->setWordWrap(true);
    orderAddressWarning->setBuddy(txtEmailOrdini);
    QPalette warningColours = orderAddressWarning->palette();
    warningColours.setColor(QPalette::WindowText,
                            contrast::readable(QColor(0xB0, 0x00, 0x20), warningColours.color(QPalette::Window)));
    orderAddressWarning->setPalette(warningColours);
    orderAddressWarning->setVisible(false);
    mf->addRow(orderAddressWarning);
    auto* texts = new QHBoxLayout;
    cmdTestoEmail = named(new QToolButton(mail), QStringLiteral("cmdTestoEmail"));
    cmdTestoEmail->setText(QStringLiteral("E-mail di conferma..."));
    cmdTestoEmail->setToolTip(QStringLiteral("Testo e-mail di conferma"));
    cmdTestoRisposta = named(new QToolButton(mail), QStringLiteral("cmdTestoRisposta"));
    cmdTestoRisposta->setText(QStringLiteral("Testo di risposta..."));
    cmdTestoRisposta->setToolTip(QStringLiteral("Testo di risposta al modulo"));
    texts->addWidget(cmdTestoEmail);
    texts->addWidget(cmdTestoRisposta);
    texts->addStretch();
    mf->addRow(texts);
    txtTestoEmail = textEdit(QStringLiteral("txtTestoEmail"), mail);
    txtTestoEmail->setVisible(false);
    grid->addWidget(mail, 0, 0);

    auto* offers = new QGroupBox(QStringLiteral("Offerte e sconti"), pane);
    auto* of = new QVBoxLayout(offers);
    chkVisSconto = checkBox(QStringLiteral("chkVisSconto"), QStringLiteral("Visualizza sconto"), offers);
    chkVisOfferta = checkBox(QStringLiteral("chkVisOfferta"), QStringLiteral("Visualizza offerta"), offers);
    of->addWidget(chkVisSconto);
    of->addWidget(chkVisOfferta);
    grid->addWidget(offers, 0, 1);

    auto* deps = new QGroupBox(QStringLiteral("Reparti"), pane);
    auto* df = new QFormLayout(deps);
    chkPercRep = checkBox(QStringLiteral("chkPercRep"), QStringLiteral("Visualizza percorso"), deps);
    df->addRow(chkPercRep);
    cboLivelli = comboBox(QStringLiteral("cboLivelli"),
                          {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, false, deps);
    df->addRow(QStringLiteral("Livelli aperti:"), cboLivelli);
    grid->addWidget(deps, 1, 0);

    auto* seo = new QGroupBox(QStringLiteral("Motori di ricerca"), pane);
    auto* sf = new QFormLayout(seo);
    txtKeywords[0] = lineEdit(indexed("txtKeywords", 0), seo);
    txtKeywords[1] = lineEdit(indexed("txtKeywords", 1), seo);
    sf->addRow(QStringLiteral("Keywords:"), txtKeywords[0]);
    sf->addRow(QStringLiteral("Contenuto del sito:"), txtKeywords[1]);
    grid->addWidget(seo, 1, 1);

    auto* list = new QGroupBox(QStringLiteral("Articoli e vetrina"), pane);
    auto* lf = new QFormLayout(list);
    cboAffiancati = comboBox(QStringLiteral("cboAffiancati"), {"1", "2", "3", "4", "5", "6"}, false, list);
    lf->addRow(QStringLiteral("Articoli affiancati:"), cboAffiancati);
    chkElencoFoto = checkBox(QStringLiteral("chkElencoFoto"), QStringLiteral("Foto"), list);
    chkElencoCodice = checkBox(QStringLiteral("chkElencoCodice"), QStringLiteral("Codice"), list);
    chkElencoTitolo = checkBox(QStringLiteral("chkElencoTitolo"), QStringLiteral("Titolo"), list);
    auto* lr = new QHBoxLayout;
    lr->addWidget(chkElencoFoto);
    lr->addWidget(chkElencoCodice);
    lr->addWidget(chkElencoTitolo);
    lf->addRow(QStringLiteral("Elenco:"), lr);
    cmdVetrina = named(new QToolButton(list), QStringLiteral("cmdVetrina"));
    cmdVetrina->setText(QStringLiteral("Impostazioni vetrina..."));
    lf->addRow(cmdVetrina);
    grid->addWidget(list, 2, 0);

    auto* search = new QGroupBox(QStringLiteral("Ricerca"), pane);
    auto* rf = new QFormLayout(search);
    cboRicArt = comboBox(QStringLiteral("cboRicArt"), {"5", "10", "15", "20", "25", "30", "35", "40"},
                         false, search);
    rf->addRow(QStringLiteral("Articoli per pagina:"), cboRicArt);
    optRicerca[0] = named(new QRadioButton(QStringLiteral("Tutti i termini (AND)"), search), indexed("optRicerca", 0));
    optRicerca[1] = named(new QRadioButton(QStringLiteral("Almeno un termine (OR)"), search), indexed("optRicerca", 1));
    rf->addRow(optRicerca[0]);
    rf->addRow(optRicerca[1]);
    txtRicerca = lineEdit(QStringLiteral("txtRicerca"), search);
    txtRicerca->setVisible(false);
    chkRicerca = checkBox(QStringLiteral("chkRicerca"), QStringLiteral("Parole intere"), search);
    rf->addRow(chkRicerca);
    grid->addWidget(search, 2, 1);

    auto* money = new QGroupBox(QStringLiteral("Valuta e prezzi"), pane);
    auto* mg = new QGridLayout(money);
    txtValuta[0] = lineEdit(indexed("txtValuta", 0), money);
    txtValuta[1] = lineEdit(indexed("txtValuta", 1), money);
    chkDecimali[0] = checkBox(indexed("chkDecimali", 0), QStringLiteral("Visualizza decimali"), money);
    chkDecimali[1] = checkBox(indexed("chkDecimali", 1), QStringLiteral("Visualizza decimali"), money);
    chkCambio = checkBox(QStringLiteral("chkCambio"), QStringLiteral("Valuta secondaria:"), money);
    txtCambio = lineEdit(QStringLiteral("txtCambio"), money);
    txtCambio1 = lineEdit(QStringLiteral("txtCambio1"), money);
    cboNotazione = comboBox(QStringLiteral("cboNotazione"),
                            {"Italiana (1.000,00)", "Inglese (1,000.00)"}, false, money);
    chkIvaCompresa = checkBox(QStringLiteral("chkIvaCompresa"), QStringLiteral("Prezzi IVA compresa"), money);
    mg->addWidget(labelFor(QStringLiteral("Valuta principale:"), txtValuta[0]), 0, 0);
    mg->addWidget(txtValuta[0], 0, 1);
    mg->addWidget(chkDecimali[0], 0, 2);
    mg->addWidget(chkCambio, 1, 0);
    mg->addWidget(txtValuta[1], 1, 1);
    mg->addWidget(chkDecimali[1], 1, 2);
    mg->addWidget(labelFor(QStringLiteral("Cambio principale/secondaria:"), txtCambio), 2, 0);
    mg->addWidget(txtCambio, 2, 1);
    mg->addWidget(labelFor(QStringLiteral("Cambio secondaria/principale:"), txtCambio1), 3, 0);
    mg->addWidget(txtCambio1, 3, 1);
    mg->addWidget(labelFor(QStringLiteral("Notazione:"), cboNotazione), 4, 0);
    mg->addWidget(cboNotazione, 4, 1);
    mg->addWidget(chkIvaCompresa, 4, 2);
    grid->addWidget(money, 3, 0, 1, 2);
    // What the built shop would lack, first thing on the tab.
    shopWarning = named(new QLabel(pane), QStringLiteral("shopWarning"));
    shopWarning->setWordWrap(true);
    shopWarning->setPalette(warningColours);
    shopWarning->setVisible(false);
    outer->addWidget(shopWarning);
    outer->addLayout(grid);
    grid->setRowStretch(4, 1);
    return pane;
}

QWidget* frmMain::buildInternetPane()
{
    auto* pane = named(new QWidget(this), QStringLiteral("picGenerale"));
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(0, 0, 0, 0);

    auto* perl = new QGroupBox(QStringLiteral("Parametri interprete Perl (solo server Unix / Linux)"), pane);
    auto* pf = new QFormLayout(perl);
    cboPerl = comboBox(QStringLiteral("cboPerl"), {"/usr/bin/perl", "/usr/local/bin/perl"}, true, perl);
    cboSendmail = comboBox(QStringLiteral("cboSendmail"),
                           {"/usr/sbin/sendmail", "/usr/lib/sendmail"}, true, perl);
    cmdInfoPerl = named(new QToolButton(perl), QStringLiteral("cmdInfoPerl"));
    cmdInfoPerl->setText(QStringLiteral("Informazioni..."));
    // The button beside the path it explains, so the tab keeps to a 1024x768 screen.
    auto* perlRow = new QHBoxLayout;
    perlRow->addWidget(cboPerl, 1);
    perlRow->addWidget(cmdInfoPerl);
    pf->addRow(labelFor(QStringLiteral("Percorso di Perl:"), cboPerl), perlRow);
    pf->addRow(QStringLiteral("Percorso di Sendmail:"), cboSendmail);
    v->addWidget(perl);

    auto* urls = new QGroupBox(QStringLiteral("Indirizzi Internet (URL)"), pane);
    auto* uf = new QFormLayout(urls);
    txtURL = lineEdit(QStringLiteral("txtURL"), urls);
    uf->addRow(QStringLiteral("Indirizzo del sito:"), txtURL);
    txtCartella = lineEdit(QStringLiteral("txtCartella"), urls);
    uf->addRow(QStringLiteral("Cartella del catalogo:"), txtCartella);
    txtURLNegozio = lineEdit(QStringLiteral("txtURLNegozio"), urls);
    lockDerived(txtURLNegozio);
    uf->addRow(QStringLiteral("URL completa del catalogo:"), txtURLNegozio);
    txtCGI = lineEdit(QStringLiteral("txtCGI"), urls);
    txtCGI->setText(QStringLiteral("cgi-bin"));
    uf->addRow(QStringLiteral("Cartella degli script:"), txtCGI);
    txtCGIsearch = lineEdit(QStringLiteral("txtCGIsearch"), urls);
    lockDerived(txtCGIsearch);
    uf->addRow(QStringLiteral("Script di ricerca:"), txtCGIsearch);
    txtCGIOrdine = lineEdit(QStringLiteral("txtCGIOrdine"), urls);
    lockDerived(txtCGIOrdine);
    uf->addRow(QStringLiteral("Script invio richiesta informazioni:"), txtCGIOrdine);
    chkSearchCGI = checkBox(QStringLiteral("chkSearchCGI"), QStringLiteral("Usa CGI"), urls);
    uf->addRow(chkSearchCGI);
    txtSetting[0] = lineEdit(indexed("txtSetting", 0), urls);
    txtSetting[1] = lineEdit(indexed("txtSetting", 1), urls);
    txtSetting[0]->setReadOnly(true);
    txtSetting[1]->setReadOnly(true);
    uf->addRow(QStringLiteral("Cartella locale del sito:"), txtSetting[0]);
    uf->addRow(QStringLiteral("Cartella locale degli script:"), txtSetting[1]);
    v->addWidget(urls);

    auto* ftp = new QGroupBox(QStringLiteral("Parametri FTP"), pane);
    auto* ff = new QGridLayout(ftp);
    txtHost = lineEdit(QStringLiteral("txtHost"), ftp);
    txtUsername = lineEdit(QStringLiteral("txtUsername"), ftp);
    txtPassword = lineEdit(QStringLiteral("txtPassword"), ftp);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtFolderFTP = lineEdit(QStringLiteral("txtFolderFTP"), ftp);
    txtFolderCGI = lineEdit(QStringLiteral("txtFolderCGI"), ftp);
    txtFolderCGI->setText(QStringLiteral("cgi-bin"));
    chkNT = checkBox(QStringLiteral("chkNT"), QStringLiteral("Server Windows NT / 2000"), ftp);
    for (int i = 0; i < 2; ++i) {
        cmdCart[size_t(i)] = named(new QToolButton(ftp), indexed("cmdCart", i));
        cmdCart[size_t(i)]->setText(QStringLiteral("..."));
        cmdCart[size_t(i)]->setToolTip(QStringLiteral("Seleziona la cartella"));
        cmdCart[size_t(i)]->setEnabled(false);
        connect(cmdCart[size_t(i)], &QToolButton::clicked, this, [this, i] { ScegliCartellaFTP(i); });
    }
    ff->addWidget(labelFor(QStringLiteral("Nome Host o indirizzo IP:"), txtHost), 0, 0);
    ff->addWidget(txtHost, 0, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Username:"), txtUsername), 1, 0);
    ff->addWidget(txtUsername, 1, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Password:"), txtPassword), 2, 0);
    ff->addWidget(txtPassword, 2, 1, 1, 2);
    ff->addWidget(labelFor(QStringLiteral("Cartella del catalogo:"), txtFolderFTP), 3, 0);
    ff->addWidget(txtFolderFTP, 3, 1);
    ff->addWidget(cmdCart[0], 3, 2);
    ff->addWidget(labelFor(QStringLiteral("Cartella script CGI:"), txtFolderCGI), 4, 0);
    ff->addWidget(txtFolderCGI, 4, 1);
    ff->addWidget(cmdCart[1], 4, 2);
    ff->addWidget(chkNT, 5, 0, 1, 2);
    cmdAvanzate = named(new QToolButton(ftp), QStringLiteral("cmdAvanzate"));
    cmdAvanzate->setText(QStringLiteral("Avanzate..."));
    ff->addWidget(cmdAvanzate, 5, 2);
    connect(cmdAvanzate, &QToolButton::clicked, this, &frmMain::showAdvancedFtpSettings);
    v->addWidget(ftp);
    v->addStretch();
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
    accessible::name(txtArticoli[1], QStringLiteral("Titolo"), QStringLiteral("Titolo dell'articolo"));
    accessible::name(txtArticoli[2], QStringLiteral("Sottotitolo"), QStringLiteral("Sottotitolo dell'articolo"));
    accessible::name(txtArticoli[4], QStringLiteral("Prezzo"), QStringLiteral("Prezzo dell'articolo senza IVA"));
    accessible::name(txtArticoli[6], QStringLiteral("Prezzo in offerta"),
                     QStringLiteral("Prezzo di offerta senza IVA"));
    accessible::name(txtArticoli[8], QStringLiteral("Giacenza"), QStringLiteral("Disponibilità dell'articolo"));
    accessible::name(txtArticoli[9], QStringLiteral("Peso"), QStringLiteral("Peso dell'articolo"));
    for (int i = 0; i < 3; ++i)
        accessible::name(txtVariante[size_t(i)], QStringLiteral("Variante %1").arg(i + 1),
                         QStringLiteral("Gruppo di varianti %1 dell'articolo").arg(i + 1));
    accessible::name(txtCategorie[14], QStringLiteral("Titolo"), QStringLiteral("Titolo del reparto"));
    accessible::name(txtCategorie[11], QStringLiteral("Max articoli / pagina"),
                     QStringLiteral("Numero massimo di articoli per pagina del reparto"));
    accessible::name(txtCategorie[0], QStringLiteral("Sconto reparto (%)"),
                     QStringLiteral("Sconto in percentuale sugli articoli del reparto"));
    accessible::name(cboIva, QStringLiteral("IVA (%)"), QStringLiteral("Aliquota IVA del reparto"));
    accessible::name(txtValuta[1], QStringLiteral("Valuta secondaria"));
    accessible::name(txtScontoNegozio, QStringLiteral("Sconto catalogo"),
                     QStringLiteral("Sconto in percentuale su tutto il catalogo"));
    accessible::name(tabGestione, QStringLiteral("Schede"));
    accessible::name(tabTesti, QStringLiteral("Testi"));
    for (int i = 0; i < 7; ++i)
        accessible::name(txtTesti[size_t(i)], tabTesti->tabText(i), QStringLiteral("Testo della pagina"));
    accessible::name(picLingua, QStringLiteral("Lingua"), QStringLiteral("Lingua dei testi in modifica"));
    for (int i = 0; i < 2; ++i)
        accessible::name(cmdCart[size_t(i)], QStringLiteral("Seleziona la cartella"),
                         i == 0 ? QStringLiteral("Cartella del catalogo sul server")
                                : QStringLiteral("Cartella degli script sul server"));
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
    using namespace fieldrules;
    install(asLine(txtCategorie[14]), departmentTitle());
    install(asLine(txtCategorie[11]), articlesPerPage());
    install(asLine(txtCategorie[0]), departmentDiscount());
    install(asText(txtCategorie[12]), departmentText());
    install(asText(txtCategorie[10]), departmentText());
    install(cboIva, decimalField());
    noTypedText(cboTemplate);
    install(asLine(txtArticoli[0]), articleCode());
    install(asLine(txtArticoli[1]), articleTitle());
    install(asLine(txtArticoli[2]), articleSubtitle());
    for (int i : {4, 6, 9})
        install(asLine(txtArticoli[size_t(i)]), articleNumber());
    install(asLine(txtArticoli[7]), articleLink());
    install(txtCambio, decimalField());
    install(txtCambio1, decimalField());
    install(txtCartella, siteFolder());
    install(txtURL, siteFolder());
    install(txtValuta[0], siteFolder());
    install(txtValuta[1], siteFolder());
    install(txtScontoNegozio, shopDiscount());
    noTypedText(cboLivelli);
    noTypedText(cboRicArt);
    noTypedText(cboNotazione);
}

void frmMain::bindFields()
{
    using namespace fieldrules;
    for (QLineEdit* f : {txtURL, txtCartella, txtCGI})
        connect(f, &QLineEdit::textChanged, session_, [this] { refreshScriptAddresses(); });
    for (QCheckBox* c : {chkNT, chkSearchCGI})
        connect(c, &QCheckBox::toggled, session_, [this] { refreshScriptAddresses(); });
    for (int i = 0; i < 2; ++i) {
        connect(txtValuta[size_t(i)], &QLineEdit::textChanged, session_, [i](const QString& text) {
            (i == 0 ? catalogState().SimboloValuta1 : catalogState().SimboloValuta2) =
                store::currencySymbol(text);
        });
        connect(optRicerca[size_t(i)], &QRadioButton::toggled, session_, [this, i](bool on) {
            if (!on || txtRicerca->text() == QString::number(i))
                return;
            txtRicerca->setText(QString::number(i));
            settingsFields_->markChanged(txtRicerca);
        });
    }
    connect(txtRicerca, &QLineEdit::textChanged, session_, [this](const QString& text) {
        const int op = text.trimmed().isEmpty() ? 0 : text.trimmed().toInt();
        if (op == 0 || op == 1)
            optRicerca[size_t(op)]->setChecked(true);
    });
    for (QLineEdit* f : {txtHost, txtUsername, txtPassword})
        connect(f, &QLineEdit::textChanged, session_, [this] { updateFtpFolderCommands(); });
    connect(txtPassword, &QLineEdit::textEdited, session_, [this] { passwordPending_ = true; });
    connect(txtPassword, &QLineEdit::editingFinished, session_, [this] { saveFtpPassword(); });
    // The reciprocal box drives the rate while the person types in it, never the other way round.
    connect(txtCambio1, &QLineEdit::textEdited, session_, [this] {
        if (!exchangeReciprocalActive_)
            return;
        double v = 0;
        if (!fieldrules::readNumber(txtCambio1->text(), &v))
            v = 0;
        // A negative rate keeps its sign, for the rate's field to refuse it rather than take 0.
        txtCambio->setText(v < 0 ? QLatin1Char('-') + fieldrules::reciprocalText(-v)
                                 : fieldrules::reciprocalText(v));
        emit txtCambio->textEdited(txtCambio->text());
        settingsFields_->setTypedIn(txtCambio, txtCambio1, QStringLiteral("Cambio secondaria/principale"));
    });
    connect(txtCambio, &QLineEdit::textEdited, session_, [this] {
        double v = 0;
        if (!exchangeReciprocalActive_ && fieldrules::readNumber(txtCambio->text(), &v))
            txtCambio1->setText(fieldrules::reciprocalText(v));
    });

    FieldBinder& d = *departmentFields_;
    d.bind(asLine(txtCategorie[14]), QStringLiteral("titolo"), QStringLiteral("Titolo"));
    d.bind(asText(txtCategorie[12]), QStringLiteral("descrizione"), QStringLiteral("Descrizione"));
    d.bind(asText(txtCategorie[10]), QStringLiteral("note"), QStringLiteral("Note"));
    d.bind(asLine(txtCategorie[11]), QStringLiteral("maxarticoli"), QStringLiteral("Max articoli / pagina"));
    d.bind(asLine(txtCategorie[0]), QStringLiteral("sconto"), QStringLiteral("Sconto reparto (%)"));
    d.bindText(cboIva, QStringLiteral("iva"), QStringLiteral("IVA (%)"));
    d.bindText(cboTemplate, QStringLiteral("template"), QStringLiteral("Modello della pagina"));

    FieldBinder& a = *articleFields_;
    const char* const columns[] = {"codice", "titolo", "sottotitolo", "descrizione", "prezzo",
                                   "note", "offertaprezzo", "link", "giacenza", "peso"};
    const char* const labels[] = {"Codice", "Titolo", "Sottotitolo", "Descrizione", "Prezzo",
                                  "Note", "Prezzo in offerta", "Link", "Giacenza", "Peso"};
    for (int i = 0; i < 10; ++i) {
        if (QLineEdit* e = asLine(txtArticoli[size_t(i)]))
            a.bind(e, QString::fromLatin1(columns[i]), QString::fromLatin1(labels[i]));
        else
            a.bind(asText(txtArticoli[size_t(i)]), QString::fromLatin1(columns[i]),
                   QString::fromLatin1(labels[i]));
    }
    const char* const flags[] = {"offerta", "novita", "linkesterno", "popup", "inelenco", "fuoricatalogo"};
    for (int i = 0; i < 6; ++i)
        a.bind(chkArticoli[size_t(i)], QString::fromLatin1(flags[i]), chkArticoli[size_t(i)]->text());

    FieldBinder& g = *settingsFields_;
    g.setDisableWithoutRecord(false);
    g.bind(txtTitolo, QStringLiteral("titolo"), QStringLiteral("Titolo del catalogo"));
    g.bind(txtEmail, QStringLiteral("email"), QStringLiteral("E-mail principale per contatti"));
    const char* const pageTexts[] = {"home1", "home2", "condizioni", "recesso", "datipers", "testo1", "testo2"};
    for (int i = 0; i < 7; ++i)
        g.bind(txtTesti[size_t(i)], QString::fromLatin1(pageTexts[i]), tabTesti->tabText(i));
    g.bind(txtScontoNegozio, QStringLiteral("sconto"), QStringLiteral("Sconto catalogo"));
    g.bind(lblLogo[0], QStringLiteral("immagine0"));
    g.bind(lblLogo[1], QStringLiteral("immagine1"));
    g.bind(txtEmailOrdini, QStringLiteral("email_ordini"), QStringLiteral("E-mail modulo di contatto"));
    g.bind(txtTestoEmail, QStringLiteral("testo_email"), QStringLiteral("Testo e-mail di conferma"));
    g.bind(chkVisSconto, QStringLiteral("vis_sconto"), chkVisSconto->text());
    g.bind(chkVisOfferta, QStringLiteral("vis_offerta"), chkVisOfferta->text());
    g.bind(chkPercRep, QStringLiteral("vis_percrep"), chkPercRep->text());
    g.bindText(cboLivelli, QStringLiteral("livelliaperti"), QStringLiteral("Livelli aperti"));
    g.bind(txtKeywords[0], QStringLiteral("keywords"), QStringLiteral("Keywords"));
    g.bind(txtKeywords[1], QStringLiteral("content"), QStringLiteral("Contenuto del sito"));
    g.bindText(cboAffiancati, QStringLiteral("affiancati"), QStringLiteral("Articoli affiancati"));
    g.bind(chkElencoFoto, QStringLiteral("elenco_foto"), chkElencoFoto->text());
    g.bind(chkElencoCodice, QStringLiteral("elenco_codice"), chkElencoCodice->text());
    g.bind(chkElencoTitolo, QStringLiteral("elenco_titolo"), chkElencoTitolo->text());
    g.bindText(cboRicArt, QStringLiteral("ricartperpag"), QStringLiteral("Articoli per pagina"));
    g.bind(chkRicerca, QStringLiteral("ricercaparole"), chkRicerca->text());
    g.bind(txtRicerca, QStringLiteral("operatorericerca"), QStringLiteral("Ricerca"));
    g.bind(txtValuta[0], QStringLiteral("valuta1"), QStringLiteral("Valuta principale"));
    g.bind(txtValuta[1], QStringLiteral("valuta2"), QStringLiteral("Valuta secondaria"));
    g.bind(chkDecimali[0], QStringLiteral("decimali1"), QStringLiteral("Visualizza decimali"));
    g.bind(chkDecimali[1], QStringLiteral("decimali2"), QStringLiteral("Visualizza decimali"));
    g.bind(txtCambio, QStringLiteral("cambio"), QStringLiteral("Cambio principale/secondaria"));
    g.bindIndex(cboNotazione, QStringLiteral("notazione"), QStringLiteral("Notazione"));
    g.bind(chkCambio, QStringLiteral("usa_cambio"), chkCambio->text());
    g.bind(chkIvaCompresa, QStringLiteral("ivacompresa"), chkIvaCompresa->text());
    g.bindText(cboPerl, QStringLiteral("perl"), QStringLiteral("Percorso di Perl"));
    g.bindText(cboSendmail, QStringLiteral("sendmail"), QStringLiteral("Percorso di Sendmail"));
    g.bind(txtURL, QStringLiteral("URL"), QStringLiteral("Indirizzo del sito"));
    g.bind(txtCartella, QStringLiteral("cartella"), QStringLiteral("Cartella del catalogo"));
    g.bind(txtCGI, QStringLiteral("cartellaCGI"), QStringLiteral("Cartella degli script"));
    g.bind(txtCGIsearch, QStringLiteral("CGIsearch"), QStringLiteral("Script di ricerca"));
    g.bind(txtCGIOrdine, QStringLiteral("CGIordine"), QStringLiteral("Script invio richiesta informazioni"));
    g.bind(chkSearchCGI, QStringLiteral("searchusesCGI"), chkSearchCGI->text());
    g.bind(txtSetting[0], QStringLiteral("siteonline"), QStringLiteral("Cartella locale del sito"));
    g.bind(txtSetting[1], QStringLiteral("sitescript"), QStringLiteral("Cartella locale degli script"));
    g.bind(txtHost, QStringLiteral("hostname"), QStringLiteral("Nome Host o indirizzo IP"));
    g.bind(txtUsername, QStringLiteral("username"), QStringLiteral("Username"));
    g.bind(txtFolderFTP, QStringLiteral("folderFTP"), QStringLiteral("Cartella FTP del catalogo"));
    g.bind(txtFolderCGI, QStringLiteral("folderCGI"), QStringLiteral("Cartella script CGI"));
    g.bind(chkNT, QStringLiteral("serverNT"), chkNT->text());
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
    for (const char* key : DepartmentKeys)
        AbilitaComando(QString::fromLatin1(key), h);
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

void frmMain::expandTree(bool expand)
{
    if (expand)
        tvwCategorie->expandAll();
    else
        for (auto& [id, item] : nodes_)
            item->setExpanded(false);
    if (root_)
        root_->setExpanded(true);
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
    for (const char* key : ArticleKeys)
        AbilitaComando(QString::fromLatin1(key), s.dataArticoli->hasRecord());
    showArticle();
}

void frmMain::showArticle()
{
    store::CatalogState& s = catalogState();
    const bool h = s.dataArticoli && s.dataArticoli->hasRecord();
    const char* const keys[] = {"- immagine0", "- immagine1", "- immagine2"};
    for (int i = 0; i < 3; ++i)
        showPicture(imgArticolo[size_t(i)],
                    h ? s.dataArticoli->value(QStringLiteral("immagine%1").arg(i)) : QVariant(),
                    QString::fromLatin1(keys[i]));
    AggiornaVarianti();
}

void frmMain::AggiornaVarianti()
{
    for (QLineEdit* box : txtVariante)
        box->clear();
    store::CatalogState& s = catalogState();
    if (!s.dataArticoli || !s.dataArticoli->hasRecord() || !s.dataOpzioni)
        return;
    std::array<qint64, 3> sets{};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        sets[size_t(k)] = s.dataArticoli->value(QStringLiteral("opzione%1").arg(k + 1)).toLongLong(&ok);
        if (!ok)
            sets[size_t(k)] = 0;
    }
    try {
        store::SelectLingua(QStringLiteral("opzioni"), s.LinguaCorrente,
                            QStringLiteral("WHERE ID=? OR ID=? OR ID=?"), {sets[0], sets[1], sets[2]})
            .applyTo(*s.dataOpzioni);
        s.dataOpzioni->refresh();
        for (int k = 0; k < 3; ++k)
            if (s.dataOpzioni->findFirst(QStringLiteral("ID"), sets[size_t(k)]))
                txtVariante[size_t(k)]->setText(s.dataOpzioni->value(QStringLiteral("nome")).toString());
    } catch (const db::Error&) {
    }
}

void frmMain::settingsMoved()
{
    store::CatalogState& s = catalogState();
    if (!s.dataGenerale)
        return;
    const bool h = s.dataGenerale->hasRecord();
    showPicture(imgNegozio[0], h ? s.dataGenerale->value(QStringLiteral("immagine0")) : QVariant(),
                QStringLiteral("- immagine neg0"));
    showPicture(imgNegozio[1], h ? s.dataGenerale->value(QStringLiteral("immagine1")) : QVariant(),
                QStringLiteral("- immagine neg1"));
    if (!h)
        return;
    loadFtpPassword();
    const bool second = chkCambio->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(txtValuta[1]), static_cast<QWidget*>(txtCambio),
                       static_cast<QWidget*>(txtCambio1), static_cast<QWidget*>(chkDecimali[1])})
        w->setEnabled(second);
    txtCambio1->setText(fieldrules::reciprocalText(s.dataGenerale->value(QStringLiteral("cambio")).toDouble()));
    applyServerType(false);
    refreshScriptAddresses();
    updateFtpFolderCommands();
    checkOrderAddress(false);
    checkShopSettings();
    store::derivePriceState(s);
}

void frmMain::settingsEdited(const QStringList& columns)
{
    store::CatalogState& s = catalogState();
    static const QStringList prices = {QStringLiteral("valuta1"), QStringLiteral("valuta2"),
                                       QStringLiteral("cambio"), QStringLiteral("decimali1"),
                                       QStringLiteral("decimali2"), QStringLiteral("notazione")};
    for (const QString& c : columns)
        if (prices.contains(c)) {
            store::derivePriceState(s);
            articleModel_->refresh();
            break;
        }
    if (columns.contains(QStringLiteral("usa_cambio")))
        for (QWidget* w : {static_cast<QWidget*>(txtValuta[1]), static_cast<QWidget*>(txtCambio),
                           static_cast<QWidget*>(txtCambio1), static_cast<QWidget*>(chkDecimali[1])})
            w->setEnabled(chkCambio->isChecked());
    if (columns.contains(QStringLiteral("cambio")) && !exchangeReciprocalActive_)
        txtCambio1->setText(fieldrules::reciprocalText(s.TassoCambio));
    if (columns.contains(QStringLiteral("serverNT")))
        applyServerType(true);
    if (columns.contains(QStringLiteral("URL")) || columns.contains(QStringLiteral("cartella"))
        || columns.contains(QStringLiteral("searchusesCGI")))
        refreshScriptAddresses();
    if (columns.contains(QStringLiteral("hostname")) || columns.contains(QStringLiteral("username")))
        updateFtpFolderCommands();
    if (columns.contains(QStringLiteral("email_ordini")))
        checkOrderAddress(true);
    if (columns.contains(QStringLiteral("titolo")) || columns.contains(QStringLiteral("ivacompresa")))
        checkShopSettings();
}

void frmMain::checkOrderAddress(bool tell)
{
    const QString address = txtEmailOrdini->text();
    const QString fault = settingsrules::orderAddressFault(address);
    const bool empty = address.trimmed().isEmpty();
    orderAddressWarning->setText(fault.isEmpty() ? QString()
                                 : empty ? QStringLiteral("Manca l'indirizzo: il negozio non può ricevere "
                                                          "ordini, lo script degli ordini risponderà con "
                                                          "un errore a ogni ordine.")
                                         : QStringLiteral("Lo script degli ordini rifiuterà questo "
                                                          "indirizzo: ")
                                               + fault + QLatin1Char('.'));
    orderAddressWarning->setVisible(!fault.isEmpty());
    if (!tell || fault.isEmpty())
        return;
    if (empty) {
        messaggi_.warning(QStringLiteral("Attenzione: il campo \"E-mail modulo di contatto\" è vuoto.\n\n"
                                         "Finché non vi sarà indicato l'indirizzo a cui inviarli, il "
                                         "server risponderà con un errore a ogni ordine e nessun ordine "
                                         "arriverà per e-mail."));
        return;
    }
    // Saved as typed: the person may be half-way through mending it.
    messaggi_.warning(QStringLiteral("Attenzione: lo script degli ordini sul server rifiuterà "
                                     "l'indirizzo \"%1\" del campo \"E-mail modulo di contatto\": "
                                     "%2.\n\nL'indirizzo è stato salvato, ma finché non sarà "
                                     "corretto il server risponderà con un errore a ogni ordine e "
                                     "nessun ordine arriverà per e-mail.")
                          .arg(address.trimmed(), fault));
}

// Said on the Sito tab, as the order address is: what the built shop would show wrong.
void frmMain::checkShopSettings()
{
    QStringList faults;
    if (txtTitolo->text().trimmed().isEmpty())
        faults << QStringLiteral("Manca il titolo del catalogo: il negozio costruito non avrà un nome. "
                                 "Scriverlo in \"Titolo del catalogo\" (scheda Reparti, con \"Catalogo\" "
                                 "scelto nell'albero dei reparti).");
    const store::CatalogState& s = catalogState();
    if (chkIvaCompresa->isChecked() && s.dbCatalogo) {
        const int zero =
            s.dbCatalogo->scalar(QStringLiteral("SELECT count(*) FROM categorie WHERE coalesce(iva, 0) = 0"))
                .toInt();
        if (zero > 0)
            faults << (zero == 1 ? QStringLiteral("I prezzi sono mostrati IVA compresa, ma un reparto ha "
                                                  "l'IVA a 0 %: i suoi prezzi saranno mostrati senza IVA. "
                                                  "Impostare \"IVA (%)\" del reparto nella scheda Reparti.")
                                 : QStringLiteral("I prezzi sono mostrati IVA compresa, ma %1 reparti hanno "
                                                  "l'IVA a 0 %: i loro prezzi saranno mostrati senza IVA. "
                                                  "Impostare \"IVA (%)\" dei reparti nella scheda Reparti.")
                                       .arg(zero));
    }
    shopWarning->setText(faults.join(QStringLiteral("\n")));
    shopWarning->setVisible(!faults.isEmpty());
}

void frmMain::applyServerType(bool byPerson)
{
    const bool windows = chkNT->isChecked();
    cboSendmail->setEnabled(!windows);
    cboPerl->setEnabled(!windows);
    chkSearchCGI->setEnabled(windows);
    if (byPerson && catalogState().AvvioCompletato)
        chkSearchCGI->setChecked(!windows);
}

void frmMain::refreshScriptAddresses()
{
    if (txtURL->text().isEmpty()) {
        txtURLNegozio->clear();
        setDerived(txtCGIsearch, QString());
        setDerived(txtCGIOrdine, QString());
        return;
    }
    txtURLNegozio->setText(store::URLSito({txtURL->text(), txtCartella->text(), txtCGI->text()})
                           + QStringLiteral("/index.htm"));
    DefinisciSearch();
}

void frmMain::DefinisciSearch()
{
    settingsrules::ScriptAddresses a;
    try {
        a = settingsrules::DefinisciSearch({txtURL->text(), txtCartella->text(), txtCGI->text()},
                                           chkNT->isChecked(), chkSearchCGI->isChecked());
    } catch (const store::SiteCodeOverflow&) {
        // An address far too long to be a site's has no site code: no script address either.
    }
    setDerived(txtCGIsearch, a.search);
    setDerived(txtCGIOrdine, a.order);
}

void frmMain::setDerived(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    field->setText(text);
    if (settingsFields_)
        settingsFields_->markChanged(field);
}

void frmMain::deriveLocalFolder(int k)
{
    QLineEdit* field = k == 0 ? txtFolderFTP : txtFolderCGI;
    QLineEdit* target = k == 0 ? txtCartella : txtCGI;
    // Only what the person typed, on a target still empty, once the start-up is over.
    if (field->text() != folderTag_[size_t(k)] && target->text().isEmpty() && folderTyped_[size_t(k)]
        && catalogState().AvvioCompletato) {
        target->setText(settingsrules::localFolderFromRemote(field->text(), k == 1, chkNT->isChecked()));
        if (settingsFields_)
            settingsFields_->markChanged(target);
    }
    folderTyped_[size_t(k)] = false;
}

void frmMain::loadFtpPassword()
{
    store::CatalogState& s = catalogState();
    QString password = sys::readFtpPassword(s.CartellaCatalogo);
    // A catalogue of the old program keeps the password in its settings row: it moves to the
    // keyring and leaves the row.
    try {
        if (s.dataGenerale->hasColumn(QStringLiteral("password"))) {
            const QString old = s.dataGenerale->value(QStringLiteral("password")).toString();
            if (!old.isEmpty() && (!password.isEmpty() || sys::saveFtpPassword(s.CartellaCatalogo, old))) {
                if (password.isEmpty())
                    password = old;
                s.dataGenerale->edit();
                s.dataGenerale->setValue(QStringLiteral("password"), QString());
                s.dataGenerale->update();
            }
        }
    } catch (const db::Error&) {
        if (s.dataGenerale->editMode() != db::RecordCursor::EditMode::None)
            s.dataGenerale->cancelUpdate();
    }
    QSignalBlocker block(txtPassword);
    txtPassword->setText(password);
    passwordPending_ = false;
    updateFtpFolderCommands();
}

void frmMain::saveFtpPassword()
{
    if (!passwordPending_)
        return;
    passwordPending_ = false;
    if (!catalogState().dbCatalogo)
        return;
    if (!sys::saveFtpPassword(catalogState().CartellaCatalogo, txtPassword->text()))
        messaggi_.warning(QStringLiteral("Impossibile salvare la password FTP: "
                                         "il portachiavi del sistema e la cartella delle "
                                         "impostazioni non sono scrivibili."));
}

void frmMain::updateFtpFolderCommands()
{
    AbilitaComando(QStringLiteral("cartelle FTP"), !txtHost->text().trimmed().isEmpty()
                                                       && !txtUsername->text().trimmed().isEmpty()
                                                       && !txtPassword->text().trimmed().isEmpty());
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

void frmMain::AbilitaComando(const QString& key, bool enabled)
{
    for (const EnablingRow& row : EnablingTable) {
        if (key != QLatin1String(row.key))
            continue;
        for (int b : row.buttons)
            cmdButton[size_t(b)]->setEnabled(enabled && commandAvailable(b));
        for (const char* item : row.items) {
            const auto code = itemCodes_.find(QString::fromLatin1(item));
            menuItem(QString::fromLatin1(item))
                ->setEnabled(enabled && (code == itemCodes_.end() || commandAvailable(code->second)));
        }
        if (row.parent) {
            bool any = false;
            for (const char* child : row.children)
                any = any || menuItem(QString::fromLatin1(child))->isEnabled();
            menuItem(QString::fromLatin1(row.parent))->setEnabled(any);
        }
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
        return;
    }
}

bool frmMain::commandAvailable(int code) const
{
    return !available_ || available_(code);
}

void frmMain::setCommandAvailability(CommandAvailability available)
{
    available_ = std::move(available);
    // Commands without an enabling key follow only whether they can run at all.
    for (int code : {20, 21, 29, 32})
        cmdButton[size_t(code)]->setEnabled(commandAvailable(code));
    for (const auto& [name, code] : itemCodes_)
        if (code == 20 || code == 21 || code == 29 || code == 32 || code == 50 || code == 51)
            menuItem(name)->setEnabled(commandAvailable(code));
    imgButton[6]->setEnabled(commandAvailable(50));
    imgButton[5]->setEnabled(commandAvailable(51));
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

void frmMain::showPageText(int index)
{
    for (int k = 0; k < 7; ++k) {
        if (!txtTesti[size_t(k)])
            continue;
        txtTesti[size_t(k)]->setVisible(k == index);
    }
}

void frmMain::setDepartmentTree(const store::DepartmentTree& tree)
{
    Blocked block(catalogState().BloccaEventi);
    tvwCategorie->clear();
    nodes_.clear();
    root_ = new QTreeWidgetItem(tvwCategorie, {QStringLiteral("Catalogo")});
    root_->setData(0, Qt::UserRole, QStringLiteral("###"));
    root_->setFlags(root_->flags() & ~Qt::ItemIsDragEnabled);
    std::vector<QTreeWidgetItem*> items;
    items.reserve(size_t(tree.nodes().size()));
    for (const store::DepartmentTree::Node& node : tree.nodes()) {
        QTreeWidgetItem* parent = node.parent >= 0 ? items.at(size_t(node.parent)) : root_;
        auto* item = new QTreeWidgetItem(parent, {node.title});
        item->setData(0, Qt::UserRole, node.id);
        items.push_back(item);
        nodes_[node.id] = item;
    }
    root_->setExpanded(true);
    fraPrimoReparto->setVisible(nodes_.empty());
    AbilitaComando(QStringLiteral("espansione"), tree.espansione());
}

void frmMain::selectNode(const QString& id)
{
    const auto it = nodes_.find(id);
    QTreeWidgetItem* item = it == nodes_.end() ? root_ : it->second;
    if (!item)
        return;
    tvwCategorie->setCurrentItem(item);
    tvwCategorie->scrollToItem(item);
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
    if (QString again; saveThroughReopenedCatalogue(&again)) {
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

bool frmMain::saveThroughReopenedCatalogue(QString* why)
{
    why->clear();
    const QString folder = catalogState().CartellaCatalogo;
    if (folder.isEmpty())
        return false;
    struct Pending {
        QString table;
        int language = 1;
        QVariant id;  // null for the settings row, the table's only one
        std::vector<std::pair<QString, QVariant>> values;
    };
    std::vector<Pending> pending;
    try {
        for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_}) {
            if (!b || !b->isDirty())
                continue;
            Pending p;
            const db::RecordCursor& c = b->cursor();
            p.table = c.table();
            p.language = c.language();
            if (p.table != QLatin1String("generale"))
                p.id = c.value(QStringLiteral("ID"));
            // A refused value was told, as a save tells it: mended, the next close saves it.
            if (!b->pendingValues(&p.values))
                return false;
            if (!p.values.empty() && (p.table == QLatin1String("generale") || p.id.isValid()))
                pending.push_back(std::move(p));
        }
    } catch (const db::Error&) {
        return false;  // the record itself cannot be told any more: nothing to write it to
    }
    if (pending.empty())
        return false;
    // Opened as at an opening: the folder's lock taken again (somebody else may have opened the
    // catalogue while its medium was away), the catalogue checked, then a connection of its own.
    const QString lockFile = QDir(folder).filePath(QString::fromLatin1(store::kCatalogueLockFile));
    if (!sys::OwnerLock::read(lockFile).isThisProcess())
        store::releaseCatalogueLock();
    if (QString held; !store::takeCatalogueLock(folder, &held)) {
        *why = held;
        return false;
    }
    try {
        store::checkCatalogueFolder(folder);
        db::Database fresh;
        fresh.open(store::catalogueDatabasePath(folder), db::OpenMode::Exclusive);
        {
            db::Transaction transaction(fresh);
            for (const Pending& p : pending) {
                db::RecordCursor record(fresh, p.table, p.language);
                if (!p.id.isNull())
                    record.setCondition(QStringLiteral("ID=?"), {p.id});
                record.refresh();
                if (!record.hasRecord())
                    throw db::Error(db::ErrorKind::NoRecord, QStringLiteral("the record is gone"));
                record.edit();
                for (const auto& [column, value] : p.values)
                    record.setValue(column, value);
                record.update();
            }
            transaction.commit();
        }
        fresh.close();
    } catch (const store::CatalogueRefused& e) {
        *why = e.reason();
        return false;
    } catch (const db::Error& e) {
        // The medium still away, the disk still full: the save's own reason stands.
        if (e.kind() == db::ErrorKind::NoRecord)
            *why = QStringLiteral("il record modificato non è più nel catalogo.");
        return false;
    }
    for (FieldBinder* b : {departmentFields_, articleFields_, settingsFields_})
        if (b && b->isDirty())
            b->discard();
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

namespace {

// The record a value kept for the next start belongs to, as the person knows it: an article by
// its code and title, a department by its title and ID; empty for the shop's settings.
QString recordNamed(const orv::db::RecordCursor& c)
{
    if (!c.hasRecord())
        return {};
    const auto text = [&c](const char* column) {
        return c.hasColumn(QLatin1String(column)) ? c.value(QLatin1String(column)).toString().trimmed()
                                                  : QString();
    };
    if (c.hasColumn(QStringLiteral("catID"))) {
        const QString code = text("codice");
        return (code.isEmpty() ? QStringLiteral("Articolo senza codice")
                               : QStringLiteral("Articolo '") + code + u'\'')
               + QStringLiteral(" (") + text("titolo") + QStringLiteral("): ");
    }
    if (c.hasColumn(QStringLiteral("genitore")))
        return QStringLiteral("Reparto '") + text("titolo") + QStringLiteral("' (") + text("ID")
               + QStringLiteral("): ");
    return {};
}

}  // namespace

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

void frmMain::setEnabled(bool enabled) { QMainWindow::setEnabled(enabled); }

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

void frmMain::show()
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
