#pragma once
// The button column of the settings dialogs: "OK" (default), "Annulla" and, when help is given,
// "?", each with its objectName.
#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};

// Adds the buttons to layout, parented to dialog; okCaption names the first button ("OK").
DialogButtons addDialogButtons(QWidget* dialog, QBoxLayout* layout, bool withHelp,
                               const QString& okCaption = QStringLiteral("OK"));
