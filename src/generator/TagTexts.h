#pragma once
// Texts of the template tags of group 4 (the language module of the language being built) and
// group 5 (the personal tags of the program folder's personal.tag).
#include "platform/text/Text.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace orv::generator {

// A loaded module or personal-tag file: entries numbered from 1 in file order, each with its
// opening line ("<<4-name>>" or "<<5-name>>", trimmed) and its text; element 0 gathers the lines
// before the first opening line and is never looked up.
class TagTable {
public:
    TagTable() { clear(); }

    // Back to one empty element 0 and no entries.
    void clear();
    // Opens the next entry; openingLine is the trimmed line. Returns its ordinal.
    int openEntry(const QString& openingLine);
    // Adds a line to the current entry (element 0 before the first entry): it takes the place of
    // an empty text, otherwise it is appended after CR LF.
    void addLine(const QString& line);
    // The text of the current entry, for in-place fixes after addLine.
    QString& currentText() { return texts_.last(); }

    int count() const { return int(lines_.size()) - 1; }
    bool isEmpty() const { return count() == 0; }
    // The tag index: for every entry its ordinal in three digits and its opening line
    // ("001<<5-firma>>002<<5-orari>>").
    QString index() const;
    const QString& openingLine(int ordinal) const { return lines_.at(ordinal); }
    // The opening line without its first four and last two characters.
    QString name(int ordinal) const;
    const QString& text(int ordinal) const { return texts_.at(ordinal); }

    // The text of the first entry whose opening line is exactly tag (letter case counts), or
    // nullptr. Every entry is reachable, also beyond the 999th.
    const QString* find(const QString& tag) const;

private:
    QStringList lines_;  // opening lines, element 0 empty
    QStringList texts_;
    QHash<QString, int> first_;
};

// True when the line, without the blanks around it, begins with opener ("<<4-") and ends with ">>".
bool isOpeningLine(const QString& line, const QString& opener);
using orv::text::trimBlanks;

// Group 4: the text of "<<4-" name ">>" in the loaded module, or that tag itself when the module
// has no such entry. name may also be the whole tag.
QString TraduciTag(const TagTable& lingua, const QString& name);
// Group 5: the text of "<<5-" name ">>", or that tag itself when no personal tags are loaded or
// none has that name.
QString TraduciTagPersonale(const TagTable& personal, const QString& name);

// Reads personal.tag of the program folder into personal, replacing what it held. A missing or
// unreadable file leaves no personal tags loaded. Lines end at CR LF, LF or CR.
void CaricaPersonalTags(TagTable& personal, const QString& programFolder);

} // namespace orv::generator
