#include "ui/MessaggiQt.h"

#include "widgets/ScreenFit.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace {

const QString kTitle = QStringLiteral("Brenvalo");

QMessageBox::Icon boxIcon(orv::sys::Messaggi::Icon icon)
{
    using Icon = orv::sys::Messaggi::Icon;
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A message box sizes itself to its whole text (and fixes that size), whatever the screen: a long
// text on a small screen, a high scaling or a large font would put its buttons below the screen's
// edge. Such a text is shown in a scroll area as tall as the screen has room for; the box's own
// label stays (hidden) with the text, as the box reads it.
class FittingMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    bool event(QEvent* e) override
    {
        const bool done = QMessageBox::event(e);
        // The box sizes itself again as it shows and at every layout request.
        if (e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest)
            fitText();
        // Made shorter once placed for its first size: its frame is put back inside the screen,
        // again once the desktop has framed it.
        if (scroll_ && !placing_) {
            const QWindow* handle = windowHandle();
            const bool framed = handle && !handle->frameMargins().isNull();
            if (e->type() == QEvent::LayoutRequest || (framed && !framed_)) {
                framed_ = framed;
                placing_ = true;
                keepInside();
                placing_ = false;
            }
        }
        return done;
    }

private:
    void fitText()
    {
        if (!isVisible())  // as the box: its size is known once it shows
            return;
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        const QRect area = screenfit::availableArea(this);
        if (!label || !grid || area.isEmpty())
            return;
        // The desktop's frame, a generous guess until it has drawn one.
        const int room = area.height() - frame().top() - frame().bottom();
        if (height() <= room)
            return;
        const int over = height() - room;
        if (!scroll_) {
            grid->activate();
            const int width = label->width();
            const int labelHeight = label->height();
            text_ = new QLabel(label->text());
            text_->setObjectName(QStringLiteral("lblTestoLungo"));
            text_->setTextFormat(label->textFormat());
            text_->setTextInteractionFlags(label->textInteractionFlags());
            text_->setWordWrap(true);
            text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            scroll_ = new QScrollArea(this);
            scroll_->setObjectName(QStringLiteral("lblTestoLungo_scroll"));
            scroll_->setFrameShape(QFrame::NoFrame);
            scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll_->setWidgetResizable(true);
            scroll_->setWidget(text_);
            // The focus starts on the default button; Tab reaches the text, whose keys scroll it
            // while Enter and Esc still answer.
            scroll_->setFocusPolicy(Qt::StrongFocus);
            scroll_->setFixedWidth(width + scroll_->verticalScrollBar()->sizeHint().width());
            scroll_->setFixedHeight(qMax(fontMetrics().lineSpacing() * 3, labelHeight - over));
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
            label->hide();
            grid->addWidget(scroll_, row, column, rows, columns);
            scroll_->show();  // a child added to a box already shown stays hidden until told
            return;  // the box sizes itself again on the layout request this makes
        }
        scroll_->setFixedHeight(qMax(fontMetrics().lineSpacing() * 3, scroll_->height() - over));
    }

    QMargins frame() const
    {
        const QWindow* handle = windowHandle();
        return handle && !handle->frameMargins().isNull() ? handle->frameMargins() : QMargins(6, 32, 6, 6);
    }

    void keepInside()
    {
        const QRect area = screenfit::availableArea(this);
        if (!isVisible() || area.isEmpty())
            return;
        QRect placed = QRect(geometry().topLeft(), size()).marginsAdded(frame());
        if (placed.bottom() > area.bottom())
            placed.moveBottom(area.bottom());
        if (placed.top() < area.top())
            placed.moveTop(area.top());
        if (placed.topLeft() != frameGeometry().topLeft())
            move(placed.topLeft());
    }

    QScrollArea* scroll_ = nullptr;
    bool placing_ = false;
    bool framed_ = false;
    QLabel* text_ = nullptr;
};

QMessageBox::StandardButton ask(QWidget* parent, orv::sys::Messaggi::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton,
                                QMessageBox::StandardButton escapeButton)
{
    FittingMessageBox box(boxIcon(icon), kTitle, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    const int result = box.exec();
    return static_cast<QMessageBox::StandardButton>(result);
}

// The folder chooser: a name typed that is no folder yet, in a folder that is there, is made and
// chosen, as the dialog's own new-folder button would make it (the dialog alone refuses it).
class FolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1) {
            const QString path = QDir::cleanPath(chosen.constFirst());
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink() && !info.fileName().isEmpty()
                && QFileInfo(info.absolutePath()).isDir() && !QDir().mkdir(path)) {
                ask(this, orv::sys::Messaggi::Icon::Warning,
                    QStringLiteral("Impossibile creare la cartella '") + QDir::toNativeSeparators(path)
                        + QStringLiteral("'.\nControllare il nome e che la cartella '")
                        + QDir::toNativeSeparators(info.absolutePath())
                        + QStringLiteral("' si possa scrivere."),
                    QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
                return;
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

MessaggiQt::MessaggiQt(QWidget* parent) : parent_(parent) {}

void MessaggiQt::setParent(QWidget* parent)
{
    parent_ = parent;
}

void MessaggiQt::show(Icon icon, const QString& text)
{
    ask(parent_, icon, text, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessaggiQt::askYesNo(const QString& text, Button defaultButton, Icon icon)
{
    const auto def = defaultButton == Button::Yes ? QMessageBox::Yes : QMessageBox::No;
    return ask(parent_, icon, text, QMessageBox::Yes | QMessageBox::No, def, QMessageBox::No)
           == QMessageBox::Yes;
}

bool MessaggiQt::askOkCancel(const QString& text, Button defaultButton, Icon icon)
{
    const auto def = defaultButton == Button::Cancel ? QMessageBox::Cancel : QMessageBox::Ok;
    return ask(parent_, icon, text, QMessageBox::Ok | QMessageBox::Cancel, def,
               QMessageBox::Cancel)
           == QMessageBox::Ok;
}

// A short title and the whole instruction inside the window (a title bar cuts a long text), opening
// in the person's home folder when there is no folder to start from.
QString MessaggiQt::chooseFolder(const QString& prompt, const QString& initialFolder)
{
    FolderDialog dialog(parent_, kTitle + QStringLiteral(" - Scelta della cartella"),
                       initialFolder.isEmpty() || !QFileInfo(initialFolder).isDir() ? QDir::homePath()
                                                                                     : initialFolder);
    dialog.setObjectName(QStringLiteral("chooseFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Scegli"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annulla"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Cartella:"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Cerca in:"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* instruction = new QLabel(prompt, &dialog);
        instruction->setObjectName(QStringLiteral("lblIstruzione"));
        instruction->setWordWrap(true);
        QFont bold = instruction->font();
        bold.setBold(true);
        instruction->setFont(bold);
        grid->addWidget(instruction, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog.setAccessibleDescription(prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
