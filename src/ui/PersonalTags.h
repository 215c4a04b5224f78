#pragma once
// The personal tags file personal.tag of the program folder, as the tag editor writes it: each tag
// line "<<5-name>>" followed by the lines of its text, CR LF line ends. The program folder belongs
// to the user; the file is readable by its owner alone (the shipped copy is only seed data).
#include <QString>

#include <utility>
#include <vector>

namespace personaltags {

struct Tag {
    QString name;
    QString text;
};

// A name the editor accepts: lower-case letters, digits, "_" and "-", at least one.
bool isValidName(const QString& name);
// What a typed or pasted name becomes: lower case, every other character left out.
QString cleanName(const QString& name);

// The file's content (tags with an empty name are left out; a text's line ends become CR LF).
QByteArray fileContent(const std::vector<Tag>& tags);

// Replaces personal.tag of folder with the tags: the whole new file is written as personal.new
// first and then takes the place of personal.tag in one step, the previous file kept as
// personal.bak. False, with a description in error, when the new file could not be written or
// put in place; personal.tag is then as it was.
bool write(const QString& folder, const std::vector<Tag>& tags, QString* error);

}  // namespace personaltags
