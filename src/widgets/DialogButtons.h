#pragma once
// The button column of the settings dialogs: "OK" (default), "Annulla" and, when a help page is
// given, "?", each with its objectName; the help page opens from "?" and from F1.
#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

struct DialogButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* help = nullptr;
};

// The help page of dialog opens from button and from an F1 that reaches the dialog.
void addHelp(QWidget* dialog, QPushButton* button, const QString& helpPage);

// Adds the buttons to layout, parented to dialog; okCaption names the first button ("OK").
DialogButtons addDialogButtons(QWidget* dialog, QBoxLayout* layout, const QString& helpPage,
                               const QString& okCaption = QStringLiteral("OK"));
// The buttons as a column at the end of row, kept together at its top.
DialogButtons addButtonColumn(QWidget* dialog, QBoxLayout* row, const QString& helpPage,
                              const QString& okCaption = QStringLiteral("OK"));
