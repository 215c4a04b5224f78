#pragma once
// The layout shared by the two text editors of the contact form: an explanation, a framed
// multi-line field marked as a per-language text, and OK / Annulla.
#include "widgets/DialogButtons.h"

class QDialog;
class QLabel;
class QPlainTextEdit;
class QString;
class QWidget;

struct TextDialogParts {
    QPlainTextEdit* text = nullptr;
    DialogButtons buttons;
};

TextDialogParts buildTextDialog(QDialog* dialog, const QString& explanation, const QString& frame,
                                const QString& fieldLabel, const QString& fieldName);

// The small globe (imgMultilingua) that stands beside a text kept once per language.
QLabel* multilingualMarker(QWidget* parent);
