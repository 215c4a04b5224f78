#include "ui/frmTemplate.h"

#include "images/WorkPictures.h"
#include "platform/fs/Fs.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"
#include "platform/text/Text.h"
#include "store/Ports.h"
#include "store/TemplateChoice.h"
#include "ui/UnsavedValues.h"
#include "widgets/DialogButtons.h"
#include "widgets/ScreenFit.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace orv;

namespace {

QString templateFolder() { return sys::programFolder() + QStringLiteral("/template"); }

// The longest template name the catalogue's settings row keeps.
constexpr int kNameLength = 50;
// A template's note is a few lines; a larger file is no note.
constexpr qint64 kMaxNote = qint64(1) * 1024 * 1024;

} // namespace

frmTemplate::frmTemplate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTemplate"));
    setWindowTitle(QStringLiteral("Brenvalo - Scelta del template"));
    auto* row = new QHBoxLayout(this);
    // The list, the preview and the notes scroll where the screen is short of room; the buttons
    // stay in sight.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("frmTemplateBody"));
    auto* frame = new QGroupBox(QStringLiteral("Template"), body);
    auto* v = new QVBoxLayout(frame);
    v->addWidget(new QLabel(QStringLiteral("Template disponibili:"), frame));
    lstTemplate = new QListWidget(frame);
    lstTemplate->setObjectName(QStringLiteral("lstTemplate"));
    v->addWidget(lstTemplate, 1);
    // A template chosen and not confirmed when the session ends is named at the next start.
    markAsChoice(lstTemplate);
    v->addWidget(new QLabel(QStringLiteral("Anteprima:"), frame));
    picTemplate = new QScrollArea(frame);
    picTemplate->setObjectName(QStringLiteral("picTemplate"));
    picTemplate->setMinimumSize(320, 200);
    picTemplate->setAlignment(Qt::AlignCenter);
    imgTemplate = new QLabel;
    imgTemplate->setObjectName(QStringLiteral("imgTemplate"));
    picTemplate->setWidget(imgTemplate);
    v->addWidget(picTemplate, 2);
    v->addWidget(new QLabel(QStringLiteral("Note:"), frame));
    txtNote = new QPlainTextEdit(frame);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setReadOnly(true);
    txtNote->setMaximumHeight(txtNote->fontMetrics().lineSpacing() * 4 + 12);
    v->addWidget(txtNote);
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(frame);
    row->addWidget(screenfit::scrolling(body, this), 1);

    const DialogButtons b = addButtonColumn(this, row, QStringLiteral("pagine\\template.htm"));
    cmdOK = b.ok;
    cmdAnnulla = b.cancel;
    cmdHelp = b.help;

    for (const QString& name : fs::names(templateFolder(), fs::Filter::Folders))
        if (store::hasPageModels(QStringLiteral("template\\") + name))
            lstTemplate->addItem(name);

    connect(lstTemplate, &QListWidget::currentRowChanged, this, [this] { showSelected(); });
    connect(lstTemplate, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    connect(cmdAnnulla, &QPushButton::clicked, this, [this] { reject(); });
    // At least what its contents would like, which the scrolling part bounds by the screen.
    resize(sizeHint().expandedTo(QSize(620, 560)));
}

void frmTemplate::setCurrent(const QString& name)
{
    const QList<QListWidgetItem*> found = lstTemplate->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    lstTemplate->setCurrentItem(found.isEmpty() ? nullptr : found.first());
    if (found.isEmpty())
        showSelected();
}

void frmTemplate::showSelected()
{
    imgTemplate->clear();
    imgTemplate->hide();
    txtNote->clear();
    const QListWidgetItem* item = lstTemplate->currentItem();
    if (!item || !fs::isPlainFileName(item->text()))
        return;
    const QString folder = templateFolder() + u'/' + item->text();
    const QString preview = fs::findPath(folder, QStringLiteral("bvxo_preview.jpg"));
    // A preview or note that is no regular file (a FIFO, a link to a device) is never waited on:
    // the note area tells what it is instead.
    QStringList unread;
    QString why;
    const QPixmap picture = QPixmap::fromImage(images::shownPicture(preview, &why));
    if (!picture.isNull()) {
        imgTemplate->setPixmap(picture);
        imgTemplate->resize(picture.size());
        imgTemplate->show();
    } else if (!preview.isEmpty()) {
        unread << why;
    }
    const QString note = fs::findPath(folder, QStringLiteral("bvxo_note.txt"));
    if (!note.isEmpty()) {
        if (const auto text = fs::readRegularText(note, &why, kMaxNote, fs::Links::Follow))
            txtNote->setPlainText(text->text);
        else
            unread << why;
    }
    if (!unread.isEmpty())
        txtNote->setPlainText(unread.join(u'\n'));
}

void frmTemplate::accept()
{
    if (const QListWidgetItem* item = lstTemplate->currentItem()) {
        // The catalogue keeps at most 50 characters of the name: a longer one would name a
        // folder that does not exist, and the build would find no page model.
        if (item->text().size() > kNameLength) {
            store::messaggi().warning(
                QStringLiteral("Il nome della cartella del template \"%1\" supera i %2 caratteri "
                               "e non può essere usato.\nRinominare la cartella con un nome più corto e "
                               "scegliere di nuovo il template.")
                    .arg(item->text())
                    .arg(kNameLength));
            return;
        }
        answer_ = item->text();
    }
    QDialog::accept();
}

void frmTemplate::reject()
{
    answer_.clear();
    QDialog::reject();
}

