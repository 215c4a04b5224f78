#include "ui/MessaggiQt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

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

QMessageBox::StandardButton ask(QWidget* parent, orv::sys::Messaggi::Icon icon, const QString& text,
                                QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton,
                                QMessageBox::StandardButton escapeButton)
{
    QMessageBox box(boxIcon(icon), kTitle, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setEscapeButton(escapeButton);
    const int result = box.exec();
    return static_cast<QMessageBox::StandardButton>(result);
}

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
    QFileDialog dialog(parent_, kTitle + QStringLiteral(" - Scelta della cartella"),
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
