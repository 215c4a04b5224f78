/*
 * Builds a dialog's OK, Annulla and optional "?" buttons, each parented to the dialog and added to
 * a layout. addHelp routes both the "?" click and F1 to one lambda that opens helpPage.
 * addButtonColumn stacks the buttons in a vertical layout with a stretch below them.
 */
#include "widgets/DialogButtons.h"

#include "platform/sys/SystemServices.h"
#include "store/Ports.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

#include <functional>

namespace {

// F1 that reaches the dialog (no field took it) opens the help page.
class HelpKey : public QObject {
public:
    HelpKey(std::function<void()> help, QObject* parent) : QObject(parent), help_(std::move(help)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses sent to the dialog itself count; returning true stops F1 there, other
        // events pass on.
        if (watched == parent() && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
            help_();
            return true;
        }
        return false;
    }

private:
    std::function<void()> help_;
};

}  // namespace

void addHelp(QWidget* dialog, QPushButton* button, const QString& helpPage)
{
    const auto help = [helpPage] { orv::sys::ApriHelp(orv::store::messaggi(), helpPage); };
    // A name set earlier is kept; otherwise a screen reader says "Guida" rather than "?".
    if (button->accessibleName().isEmpty())
        button->setAccessibleName(QStringLiteral("Guida"));
    QObject::connect(button, &QPushButton::clicked, dialog, help);
    // The filter is parented to the dialog, so it goes with it.
    dialog->installEventFilter(new HelpKey(help, dialog));
}

DialogButtons addDialogButtons(QWidget* dialog, QBoxLayout* layout, const QString& helpPage,
                               const QString& okCaption)
{
    DialogButtons b;
    auto make = [&](const QString& caption, const char* name) {
        auto* button = new QPushButton(caption, dialog);
        button->setObjectName(QString::fromLatin1(name));
        layout->addWidget(button);
        return button;
    };
    b.ok = make(okCaption, "cmdOK");
    b.ok->setDefault(true);
    b.cancel = make(QStringLiteral("Annulla"), "cmdAnnulla");
    // With an empty helpPage, b.help stays null.
    if (!helpPage.isEmpty()) {
        b.help = make(QStringLiteral("?"), "cmdHelp");
        addHelp(dialog, b.help, helpPage);
    }
    return b;
}

DialogButtons addButtonColumn(QWidget* dialog, QBoxLayout* row, const QString& helpPage,
                              const QString& okCaption)
{
    auto* column = new QVBoxLayout;
    const DialogButtons b = addDialogButtons(dialog, column, helpPage, okCaption);
    // The stretch below keeps the buttons at the column's top.
    column->addStretch();
    row->addLayout(column);
    return b;
}
