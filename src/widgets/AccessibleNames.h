#pragma once
// The names a screen reader says for the fields of a window: a field is named by the label that
// stands for it (its buddy, the label of its form row, or the label just before it in a row or a
// grid), so what is read out is what is seen.
#include <QString>

class QApplication;
class QWidget;

namespace accessible {

// A label's text as it is said: without the mnemonic '&', the trailing colon and line breaks.
QString spoken(const QString& labelText);

// Names every field under root that has no name yet from its label.
void nameFromLabels(QWidget* root);

// Every window of the application names its fields from their labels before it shows.
void nameWindowsFromLabels(QApplication* app);

// Names a field; a description says more where the name alone is short.
void name(QWidget* field, const QString& name, const QString& description = {});

} // namespace accessible
