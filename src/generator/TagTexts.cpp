/*
 * Keeps tag entries as two parallel lists, opening lines and their texts, with a blank entry at
 * index 0 so that ordinals start at 1. first_ maps each opening line to its first ordinal, so a
 * repeated tag resolves to its first entry. CaricaPersonalTags fills a table from personal.tag,
 * and TraduciTag and TraduciTagPersonale look a name up, falling back to the bare tag.
 */
#include "generator/TagTexts.h"

#include "platform/fs/Fs.h"
#include "platform/text/Text.h"

namespace orv::generator {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kClose = QStringLiteral(">>");

// "<<4-" name ">>" unless name already is such a tag.
QString wholeTag(const QString& opener, const QString& name)
{
    // The size check keeps the opener and the closing ">>" from sharing characters.
    if (name.startsWith(opener) && name.endsWith(kClose) && name.size() >= opener.size() + 2)
        return name;
    return opener + name + kClose;
}
} // namespace

void TagTable::clear()
{
    // Lines added before any opening line go to this placeholder entry.
    lines_ = QStringList{QString()};
    texts_ = QStringList{QString()};
    first_.clear();
}

int TagTable::openEntry(const QString& openingLine)
{
    lines_.append(openingLine);
    texts_.append(QString());
    const int ordinal = count();
    // A later duplicate is still stored but is never found.
    if (!first_.contains(openingLine)) first_.insert(openingLine, ordinal);
    return ordinal;
}

void TagTable::addLine(const QString& line)
{
    QString& t = texts_.last();
    if (t.isEmpty()) {
        t = line;
    } else {
        t += kCrLf;
        t += line;
    }
}

QString TagTable::index() const
{
    QString out;
    for (int i = 1; i < lines_.size(); ++i)
        out += QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + lines_.at(i);
    return out;
}

QString TagTable::name(int ordinal) const
{
    const QString& l = lines_.at(ordinal);
    // Strips the four-character opener and ">>": "<<4-Casa>>" gives "Casa".
    return l.size() >= 6 ? l.mid(4, l.size() - 6) : QString();
}

const QString* TagTable::find(const QString& tag) const
{
    const auto it = first_.constFind(tag);
    return it == first_.constEnd() ? nullptr : &texts_.at(*it);
}

bool isOpeningLine(const QString& line, const QString& opener)
{
    const QString t = trimBlanks(line);
    // "<<4->>" is the shortest; "<<4->" does not end with ">>" of its own.
    return t.size() >= opener.size() + 2 && t.startsWith(opener) && t.endsWith(kClose);
}

QString TraduciTag(const TagTable& lingua, const QString& name)
{
    const QString tag = wholeTag(QStringLiteral("<<4-"), name);
    const QString* text = lingua.find(tag);
    return text ? *text : tag;
}

QString TraduciTagPersonale(const TagTable& personal, const QString& name)
{
    const QString tag = wholeTag(QStringLiteral("<<5-"), name);
    if (personal.isEmpty()) return tag;
    const QString* text = personal.find(tag);
    return text ? *text : tag;
}

void CaricaPersonalTags(TagTable& personal, const QString& programFolder)
{
    personal.clear();
    const QString path = fs::findPath(programFolder, QStringLiteral("personal.tag"));
    if (path.isEmpty()) return;
    const auto file = fs::readRegularText(path);
    // A missing or unreadable file leaves the table cleared.
    if (!file) return;
    const QString opener = QStringLiteral("<<5-");
    for (const QString& line : text::splitLines(file->text)) {
        // Opening lines are stored trimmed so that they match wholeTag's form; other lines are
        // kept as written.
        if (isOpeningLine(line, opener)) personal.openEntry(trimBlanks(line));
        else personal.addLine(line);
    }
}

} // namespace orv::generator
