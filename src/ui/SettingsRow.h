#pragma once
// The settings dialogs' access to the current settings row (dataGenerale, in the editing language).
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace settingsrow {

// The column's value in the current settings row; null when there is no row or it cannot be read.
QVariant value(const QString& column);
// Writes the columns into the current settings row in one update. False (the row as it was) when
// there is no row or the update fails.
bool write(const std::vector<std::pair<QString, QVariant>>& values);

}  // namespace settingsrow
