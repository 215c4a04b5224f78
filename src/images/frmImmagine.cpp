#include "images/frmImmagine.h"

#include "images/PictureReading.h"
#include "images/PictureRules.h"
#include "images/UnusedPictures.h"
#include "images/WorkPictures.h"
#include "platform/fs/Fs.h"
#include "platform/sys/Messaggi.h"
#include "platform/sys/Settings.h"
#include "platform/sys/SystemServices.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "widgets/AccessibleNames.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace orv;

namespace {

const QString kSection = QStringLiteral("LoadImage");

// Fitting on, maximum width, maximum height. The large pictures keep the keys earlier versions
// wrote, so a saved choice keeps its meaning; the small ones have keys of their own.
struct FitKeys {
    QString fit, width, height;
};

FitKeys fitKeys(images::PictureSize size)
{
    if (size == images::PictureSize::Small)
        return {QStringLiteral("SmallMaxSize"), QStringLiteral("SmallMaxWidth"),
                QStringLiteral("SmallMaxHeight")};
    return {QStringLiteral("MaxSize"), QStringLiteral("MaxWidth"), QStringLiteral("MaxHeight")};
}

const QString kParent = QStringLiteral("..");

QLabel* caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

QListWidget* fileList(const QString& name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    return list;
}

// Every picture the chooser can read, whatever the case of its extension; a PNG is stored as a
// JPEG, as a reduced picture is.
const QString kReadable = QStringLiteral("*.jpg;*.jpeg;*.gif;*.bmp;*.png");

void fill(QListWidget* list, const QStringList& names)
{
    list->clear();
    list->addItems(names);
}

}  // namespace

frmImmagine::frmImmagine(QWidget* parent, images::PictureSize size) : QDialog(parent), size_(size)
{
    setObjectName(QStringLiteral("frmImmagine"));
    setWindowTitle(QStringLiteral("Brenvalo - Scelta immagine"));
    setModal(true);
    work_ = images::workFolder(store::catalogState().CartellaCatalogo);
    buildWindow();
    loadSettings();
}

void frmImmagine::buildWindow()
{
    // The pages and the preview scroll where the screen is short of room; the buttons stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmImmagineBody"));
    tabSelezione = new QTabBar(body);
    tabSelezione->setObjectName(QStringLiteral("tabSelezione"));
    tabSelezione->addTab(QStringLiteral("Immagine esterna"));
    tabSelezione->addTab(QStringLiteral("Immagine interna"));
    tabSelezione->setTabData(0, QStringLiteral("esterna"));
    tabSelezione->setTabData(1, QStringLiteral("interna"));

    // External page.
    auto* ext = new QWidget(body);
    ext->setObjectName(QStringLiteral("picSelezione_0"));
    Unita = new QComboBox(ext);
    Unita->setObjectName(QStringLiteral("Unita"));
    for (const QFileInfo& drive : QDir::drives())
        Unita->addItem(drive.absoluteFilePath());
    Cartella = fileList(QStringLiteral("Cartella"), ext);
    lblPercorso = new QLabel(ext);
    lblPercorso->setObjectName(QStringLiteral("lblPercorso"));
    lblPercorso->setWordWrap(true);
    File = fileList(QStringLiteral("File"), ext);
    cmdDesktop = new QPushButton(QStringLiteral("Desktop"), ext);
    cmdDesktop->setObjectName(QStringLiteral("cmdDesktop"));
    chkAdatta = new QCheckBox(size_ == images::PictureSize::Small
                                  ? QStringLiteral("Adatta dimensioni immagine piccola")
                                  : QStringLiteral("Adatta dimensioni immagine"),
                              ext);
    chkAdatta->setObjectName(QStringLiteral("chkAdatta"));
    auto* extLayout = new QGridLayout(ext);
    extLayout->addWidget(caption(QStringLiteral("Unità:"), ext), 0, 0);
    extLayout->addWidget(Unita, 1, 0);
    extLayout->addWidget(caption(QStringLiteral("Cartella:"), ext), 2, 0);
    extLayout->addWidget(lblPercorso, 3, 0);
    extLayout->addWidget(Cartella, 4, 0);
    extLayout->addWidget(cmdDesktop, 5, 0);
    extLayout->addWidget(caption(QStringLiteral("File (.jpg, .jpeg, .gif, .bmp, .png):"), ext), 0, 1);
    extLayout->addWidget(File, 1, 1, 4, 1);
    // A name typed (or pasted) here is picked as a click on the list picks it.
    txtNomeFile = new QLineEdit(ext);
    txtNomeFile->setObjectName(QStringLiteral("txtNomeFile"));
    txtNomeFile->setPlaceholderText(QStringLiteral("Nome del file, poi Invio"));
    auto* typedRow = new QHBoxLayout;
    auto* typedLabel = caption(QStringLiteral("&Nome file:"), ext);
    typedLabel->setBuddy(txtNomeFile);
    typedRow->addWidget(typedLabel);
    typedRow->addWidget(txtNomeFile, 1);
    extLayout->addLayout(typedRow, 5, 1);
    txtNomeFile->installEventFilter(this);
    extLayout->addWidget(chkAdatta, 6, 0, 1, 2);
    const std::array<QString, 2> maxCaptions{QStringLiteral("Max lunghezza (pixel):"),
                                             QStringLiteral("Max altezza (pixel):")};
    for (int i = 0; i < 2; ++i) {
        auto& box = txtMax[size_t(i)];
        box = new QLineEdit(QString::number(images::defaultMaximum(size_)), ext);
        box->setObjectName(QStringLiteral("txtMax_%1").arg(i));
        box->setEnabled(false);
        box->setMaxLength(9);
        // Only digits are typed; whatever else reaches the box is judged when it is left.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
        extLayout->addWidget(caption(maxCaptions[size_t(i)], ext), 7 + i, 0);
        extLayout->addWidget(box, 7 + i, 1);
        connect(box, &QLineEdit::editingFinished, this, [this, i] { leaveMax(i); });
    }

    // Internal page.
    auto* in = new QWidget(body);
    in->setObjectName(QStringLiteral("picSelezione_1"));
    Sito = fileList(QStringLiteral("Sito"), in);
    auto* inLayout = new QVBoxLayout(in);
    inLayout->addWidget(caption(QStringLiteral("File (.bmp, .jpg, .gif):"), in));
    inLayout->addWidget(Sito);
    accessible::name(Unita, QStringLiteral("Unità"));
    accessible::name(Cartella, QStringLiteral("Cartella"), QStringLiteral("Cartelle della cartella aperta"));
    accessible::name(File, QStringLiteral("File"), QStringLiteral("Immagini della cartella aperta"));
    accessible::name(Sito, QStringLiteral("File del catalogo"), QStringLiteral("Immagini già nel catalogo"));
    accessible::name(tabSelezione, QStringLiteral("Origine dell'immagine"));
    picSelezione = {ext, in};

    // Preview, seen from both pages.
    picImmagine = new QFrame(body);
    picImmagine->setObjectName(QStringLiteral("picImmagine"));
    picImmagine->setFixedSize(kFrame, kFrame);
    picImmagine->setAutoFillBackground(true);
    QPalette white = picImmagine->palette();
    white.setColor(QPalette::Window, Qt::white);
    picImmagine->setPalette(white);
    picSalva = new QWidget(picImmagine);
    picSalva->setObjectName(QStringLiteral("picSalva"));
    picSalva->hide();
    imgImmagine = new QLabel(picSalva);
    imgImmagine->setObjectName(QStringLiteral("imgImmagine"));
    imgImmagine->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblImmagine = new QLabel(this);
    lblImmagine->setObjectName(QStringLiteral("lblImmagine"));
    lblImmagine->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* left = new QVBoxLayout;
    left->addWidget(tabSelezione);
    left->addWidget(ext);
    left->addWidget(in);
    auto* top = new QHBoxLayout(body);
    top->setContentsMargins(0, 0, 0, 0);
    top->addLayout(left, 1);
    top->addWidget(picImmagine, 0, Qt::AlignTop);
    auto* selected = new QHBoxLayout;
    selected->addWidget(caption(QStringLiteral("File selezionato:"), this));
    selected->addWidget(lblImmagine, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const DialogButtons b = addDialogButtons(this, buttons, QStringLiteral("pagine\\immagine.htm"));
    cmdOK = b.ok;
    cmdAnnulla = b.cancel;
    cmdHelp = b.help;
    auto* all = new QVBoxLayout(this);
    all->addWidget(screenfit::scrolling(body, this), 1);
    all->addLayout(selected);
    all->addLayout(buttons);
    showPage(0);
    // At least what its contents would like, which the scrolling part bounds by the screen.
    resize(sizeHint().expandedTo(QSize(640, 420)));
    wireWindow();
}

// What the lists, the folder buttons and the fit option do.
void frmImmagine::wireWindow()
{
    connect(tabSelezione, &QTabBar::currentChanged, this, &frmImmagine::showPage);
    connect(Unita, &QComboBox::activated, this, [this](int i) { setFolder(Unita->itemText(i)); });
    connect(Cartella, &QListWidget::itemActivated, this, &frmImmagine::enterFolder);
    // Return in the folder list opens the folder and stops there: it is not the dialog's OK.
    Cartella->installEventFilter(this);
    connect(cmdDesktop, &QPushButton::clicked, this, [this] {
        const QString desktop = sys::CartellaSpeciale(sys::kDesktopFolder);
        if (!desktop.isEmpty())
            setFolder(desktop);
    });
    // The preview follows the file the person picks, with the mouse or the keyboard; a click on
    // the file already picked picks it again (after the other page's list picked another).
    connect(File, &QListWidget::itemSelectionChanged, this,
            [this] { clickExternal(File->selectedItems().value(0)); });
    connect(File, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (picturePath_ != QDir(folder_).filePath(item->text()))
            clickExternal(item);
    });
    connect(File, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        clickExternal(item);
        accept();
    });
    connect(Sito, &QListWidget::itemSelectionChanged, this,
            [this] { clickInternal(Sito->selectedItems().value(0)); });
    connect(Sito, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (picturePath_ != QDir(work_).filePath(item->text()))
            clickInternal(item);
    });
    connect(Sito, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        clickInternal(item);
        accept();
    });
    connect(chkAdatta, &QCheckBox::toggled, this, &frmImmagine::fitChanged);
    connect(cmdOK, &QPushButton::clicked, this, &frmImmagine::accept);
    connect(cmdAnnulla, &QPushButton::clicked, this, &frmImmagine::reject);
}

void frmImmagine::loadSettings()
{
    fill(Sito, images::pictureCandidates(work_));
    const sys::SettingsStore settings;
    QString start = settings.value(kSection, QStringLiteral("Path"));
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        if (!QFileInfo(start).isDir())
            start = QDir::homePath();
    }
    setFolder(start);
    // Fitting is on until the person turns it off: a phone's photo whole is far too heavy for a
    // shop's page. The small pictures keep a choice of their own.
    const FitKeys keys = fitKeys(size_);
    chkAdatta->setChecked(settings.value(kSection, keys.fit, QStringLiteral("1")).trimmed()
                          == QStringLiteral("1"));
    const std::array<QString, 2> maxima{keys.width, keys.height};
    for (size_t i = 0; i < 2; ++i) {
        lastValid_[i] = QString::number(
            images::storedMaximum(settings.value(kSection, maxima[i]), images::defaultMaximum(size_)));
        txtMax[i]->setText(lastValid_[i]);
        txtMax[i]->setEnabled(chkAdatta->isChecked());
    }
}

void frmImmagine::saveSettings()
{
    sys::SettingsStore settings;
    settings.setValue(kSection, QStringLiteral("Path"), folder_);
    const FitKeys keys = fitKeys(size_);
    settings.setValue(kSection, keys.fit, chkAdatta->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(kSection, keys.width, QString::number(images::typedMaximum(txtMax[0]->text())));
    settings.setValue(kSection, keys.height, QString::number(images::typedMaximum(txtMax[1]->text())));
}

void frmImmagine::setFolder(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    for (int i = 0; i < Unita->count(); ++i)
        if (folder_.startsWith(Unita->itemText(i)))
            Unita->setCurrentIndex(i);
    QStringList folders;
    if (!QDir(folder_).isRoot())
        folders << kParent;
    folders << fs::names(folder_, fs::Filter::Folders);
    fill(Cartella, folders);
    fill(File, fs::names(folder_, fs::Filter::Files, kReadable));
    lblPercorso->setText(folder_);
}

void frmImmagine::enterFolder(QListWidgetItem* item)
{
    if (!item)
        return;
    setFolder(item->text() == kParent ? QFileInfo(folder_).path()
                                      : QDir(folder_).filePath(item->text()));
}

void frmImmagine::showPage(int index)
{
    if (tabSelezione->currentIndex() != index)
        tabSelezione->setCurrentIndex(index);
    picSelezione[0]->setVisible(index == 0);
    picSelezione[1]->setVisible(index == 1);
}

void frmImmagine::setParametri(const QString& name)
{
    showPage(1);
    selectedName_ = name;
    picturePath_.clear();
    // A stored name is read only as a file of work, never as a path elsewhere.
    if (!work_.isEmpty() && fs::isPlainFileName(name)) {
        const QString found = fs::findPath(work_, name);
        picturePath_ = found.isEmpty() ? QDir(work_).filePath(name) : found;
    }
    lblImmagine->setText(name);
    kind_ = !picturePath_.isEmpty() && preview() != Nothing ? Internal : Nothing;
    // The stored picture was not picked here: OK with it unreadable changes nothing.
    unreadable_.clear();
}

void frmImmagine::clickExternal(QListWidgetItem* item)
{
    if (!item)
        return;
    selectedName_ = item->text();
    picturePath_ = QDir(folder_).filePath(selectedName_);
    lblImmagine->setText(QDir::toNativeSeparators(picturePath_));
    kind_ = preview();
}

void frmImmagine::clickInternal(QListWidgetItem* item)
{
    if (!item)
        return;
    selectedName_ = item->text();
    picturePath_ = QDir(work_).filePath(selectedName_);
    lblImmagine->setText(selectedName_);
    kind_ = preview() != Nothing ? Internal : Nothing;
}

void frmImmagine::fitChanged()
{
    for (QLineEdit* box : txtMax)
        box->setEnabled(chkAdatta->isChecked());
    if (!picturePath_.isEmpty())
        kind_ = preview();
}

void frmImmagine::leaveMax(int index)
{
    QLineEdit* box = txtMax[size_t(index)];
    const int v = images::typedMaximum(box->text());
    if (!images::validMaximum(v)) {
        box->setText(lastValid_[size_t(index)]);
        store::messaggi().warning(QStringLiteral("Specificare un numero compreso fra %1 e %2")
                                      .arg(images::kMinMaximum)
                                      .arg(images::kMaxMaximum));
        return;
    }
    if (!picturePath_.isEmpty())
        kind_ = preview();
    lastValid_[size_t(index)] = box->text();
}

bool frmImmagine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtNomeFile && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // A typed picture is picked and Enter goes on to OK; a typed folder is opened instead.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !pickTyped())
            return true;
    }
    if (watched == Cartella && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            enterFolder(Cartella->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool frmImmagine::pickTyped()
{
    const QString typed = txtNomeFile->text().trimmed();
    if (typed.isEmpty())
        return !picturePath_.isEmpty();
    const QFileInfo info(QDir(folder_).filePath(QDir::fromNativeSeparators(typed)));
    if (info.isDir()) {
        setFolder(info.absoluteFilePath());
        txtNomeFile->clear();
        return false;
    }
    if (QDir::cleanPath(info.absolutePath()) != folder_)
        setFolder(info.absolutePath());
    const QList<QListWidgetItem*> listed = File->findItems(info.fileName(), Qt::MatchFixedString);
    if (!listed.isEmpty() && listed.first()->text() == info.fileName()) {
        File->setCurrentItem(listed.first());
        clickExternal(listed.first());
    } else {
        selectedName_ = info.fileName();
        picturePath_ = info.absoluteFilePath();
        lblImmagine->setText(QDir::toNativeSeparators(picturePath_));
        kind_ = preview();
    }
    return true;
}

// What the person is told of a file that gave no picture.
QString frmImmagine::whyUnreadable(int error) const
{
    const QFileInfo info(picturePath_);
    if (!info.exists())
        return QStringLiteral("il file non esiste più");
    if (info.size() == 0)
        return QStringLiteral("il file è vuoto (0 byte)");
    if (error == QImageReader::FileNotFoundError || error == QImageReader::DeviceError)
        return QStringLiteral("il file non può essere letto");
    if (error == QImageReader::UnsupportedFormatError)
        return QStringLiteral("il contenuto del file non è un'immagine JPEG, GIF, BMP o PNG");
    // The size the header claims, read afresh: the failed reader has spent its device.
    const QSize size = QImageReader(picturePath_).size();
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return QStringLiteral("l'immagine è troppo grande per essere aperta (%1 x %2 pixel)")
            .arg(size.width())
            .arg(size.height());
    return QStringLiteral("il file è incompleto o danneggiato");
}

frmImmagine::Kind frmImmagine::preview()
{
    picSalva->hide();
    loaded_ = QImage();
    shown_ = QImage();
    unreadable_.clear();
    // Only a regular file is opened: a FIFO would keep the window waiting for ever.
    if (const QFileInfo info(picturePath_); info.exists() && !info.isFile()) {
        unreadable_ = info.isDir() ? QStringLiteral("è una cartella, non un file")
                                   : QStringLiteral("non è un file ma una pipe o un dispositivo");
        return Nothing;
    }
    QImageReader reader(picturePath_);
    const QByteArray format = reader.format();  // read before the picture: after it, nothing is left to tell
    const bool outside = tabSelezione->currentIndex() == 0;
    // The size it shows at, turned as its EXIF data asks; a size known from the header lets a
    // large photo be decoded only as large as it is needed.
    const QSize full = images::uprightSize(reader);
    const auto fitted = [&](QSize whole) {
        images::FittedSize f{whole.width(), whole.height(), false};
        if (chkAdatta->isChecked() && outside)
            f = images::fitSize(whole.width(), whole.height(), images::typedMaximum(txtMax[0]->text()),
                                images::typedMaximum(txtMax[1]->text()));
        // A PNG from outside is written as a JPEG, the pictures' one format in the catalogue.
        if (outside && format == "png")
            f.reduced = true;
        return f;
    };
    images::FittedSize size = full.isValid() ? fitted(full) : images::FittedSize{};
    // A picture copied as it is needs decoding only for the preview.
    const QSize bound = !full.isValid() ? QSize()
                        : size.reduced  ? QSize(size.width, size.height)
                                        : QSize(kFrame, kFrame);
    QImage picture = images::readUpright(reader, bound);
    if (picture.isNull() || picture.width() < 1 || picture.height() < 1) {
        unreadable_ = whyUnreadable(reader.error());
        return Nothing;
    }
    if (format == "jpeg") {
        QByteArray bytes;
        QString why;
        if (!fs::readRegularFile(picturePath_, qint64(256) * 1024 * 1024, &bytes, &why, fs::Links::Follow)) {
            unreadable_ = QStringLiteral("il file non può essere letto");
            return Nothing;
        }
        if (!images::jpegComplete(bytes)) {
            unreadable_ = QStringLiteral("il file JPEG è incompleto (tagliato prima della fine): "
                                         "l'immagine mostrerebbe una parte grigia");
            return Nothing;
        }
    }
    if (!full.isValid()) {
        size = fitted(picture.size());
    } else if (size.reduced && (picture.width() < size.width || picture.height() < size.height)) {
        // Decoded smaller than the maximum to stay in memory: stored at the size decoded.
        const images::FittedSize within =
            images::fitSize(picture.width(), picture.height(), size.width, size.height);
        size.width = within.width;
        size.height = within.height;
    }
    loaded_ = picture;
    shown_ = size.reduced ? images::reducedPicture(picture, size.width, size.height) : picture;
    shownSize_ = QSize(size.width, size.height);
    // The frame shows the whole picture, made smaller where it is larger than the frame.
    QSize view = shownSize_;
    if (view.width() > kFrame || view.height() > kFrame)
        view.scale(kFrame, kFrame, Qt::KeepAspectRatio);
    picSalva->setGeometry(images::centreOffset(kFrame, view.width()),
                          images::centreOffset(kFrame, view.height()), view.width(), view.height());
    imgImmagine->setGeometry(0, 0, view.width(), view.height());
    imgImmagine->setPixmap(QPixmap::fromImage(
        view == shownSize_ ? shown_ : shown_.scaled(view, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    picSalva->show();
    return size.reduced ? Reduced : External;
}

QSize frmImmagine::shownSize() const
{
    return shownSize_;
}

void frmImmagine::accept()
{
    images::StoredPicture stored;
    switch (kind_) {
    case Nothing:
        if (!unreadable_.isEmpty()) {
            // A picked file that gave no picture: keeping the old one without a word would look
            // like success.
            store::messaggi().warning(
                QStringLiteral("Impossibile usare l'immagine \"%1\": %2.\n"
                               "Scegliere un'altra immagine oppure Annulla.")
                    .arg(QDir::toNativeSeparators(picturePath_), unreadable_));
            return;
        }
        answer_.clear();
        hide();
        QDialog::accept();
        return;
    case External:
        // A JPEG named ".jpeg" keeps its bytes under the catalogue's ".jpg".
        stored = images::storeCopy(picturePath_, work_,
                                   selectedName_.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive)
                                       ? selectedName_.chopped(5) + QStringLiteral(".jpg")
                                       : selectedName_);
        break;
    case Reduced:
        stored = images::storeReduced(shown_, work_, selectedName_);
        break;
    case Internal:
        stored.name = selectedName_;
        break;
    }
    if (stored.name.isEmpty()) {
        // Nothing was written under a new name: the person may try another picture or cancel.
        store::messaggi().warning(
            (kind_ == Reduced ? QStringLiteral("Impossibile scrivere l'immagine ridotta nella "
                                               "cartella delle immagini del catalogo (%1):\n%2")
                              : QStringLiteral("Impossibile copiare l'immagine nella cartella "
                                               "delle immagini del catalogo (%1):\n%2"))
                .arg(QDir::toNativeSeparators(work_), stored.error));
        return;
    }
    selectedName_ = stored.name;
    saveSettings();
    answer_ = stored.name;
    QDialog::accept();
}

void frmImmagine::reject()
{
    answer_.clear();
    QDialog::reject();
}
