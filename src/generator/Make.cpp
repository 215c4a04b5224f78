#include "generator/Make.h"

#include "generator/ReplaceFromStart.h"
#include "generator/TagScan.h"
#include "generator/TagTexts.h"
#include "platform/fs/Fs.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringView>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace orv::generator {

namespace {

// Stands for a value slot inside a template while it is parsed: the mark and two characters
// holding the slot number. A mark already in the template becomes a slot of its own.
constexpr char16_t kMark = 0xFDD0;
constexpr char16_t kSlotBase = 0xE000;

// A merged text may not grow beyond this many characters (the "text out of space" of a page
// with too many articles), and a value may hold tags of its own group only this deep.
constexpr qsizetype kMaxText = kMaxPageText;
constexpr int kMaxNesting = 8;
constexpr int kMaxNestedTags = 100000;

const QString kSentinel = QStringLiteral("###ERROR###");
const QString kClose = QStringLiteral(">>");
const QString kCounter = QStringLiteral("/COUNTER/");
const QString kAnchor = QStringLiteral("<a name=<<2-/COUNTER/>>></a>");
const QString kStartMarker = QStringLiteral("<BV_START>");
const QString kEndMarker = QStringLiteral("<BV_END>");

QString opener(int group)
{
    return QStringLiteral("<<") + QChar(u'0' + group) + u'-';
}

QString fileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

bool isSecretColumn(QStringView name)
{
    return name.compare(u"password", Qt::CaseInsensitive) == 0;
}

// Letter case ignored for ASCII letters only, as the upper-cased search of the markers.
qsizetype indexOfAscii(const QString& text, const QString& what, qsizetype from)
{
    const qsizetype n = text.size(), m = what.size();
    auto up = [](char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; };
    const QChar first = what.at(0);  // never a letter here ('<')
    for (qsizetype i = text.indexOf(first, from); i >= 0 && i + m <= n; i = text.indexOf(first, i + 1)) {
        qsizetype k = 1;
        while (k < m && up(text.at(i + k).unicode()) == up(what.at(k).unicode())) ++k;
        if (k == m) return i;
    }
    return -1;
}

struct Form {
    QStringView text;
    QStringView becomes;
    Qt::CaseSensitivity cs;
};
const std::array<Form, 12> kForms = {{
    {u"&lt;&lt;", u"<<", Qt::CaseSensitive},
    {u"<&lt;", u"<<", Qt::CaseSensitive},
    {u"&lt;<", u"<<", Qt::CaseSensitive},
    {u"&gt;&gt;", u">>", Qt::CaseSensitive},
    {u">&gt;", u">>", Qt::CaseSensitive},
    {u"&gt;>", u">>", Qt::CaseSensitive},
    {u"%3C%3C", u"<<", Qt::CaseInsensitive},
    {u"<%3C", u"<<", Qt::CaseInsensitive},
    {u"%3C<", u"<<", Qt::CaseInsensitive},
    {u"%3E%3E", u">>", Qt::CaseInsensitive},
    {u">%3E", u">>", Qt::CaseInsensitive},
    {u"%3E>", u">>", Qt::CaseInsensitive},
}};

struct Slot {
    enum Kind { Column, Counter, MarkChar };
    int group = 0;
    Kind kind = Column;
    int column = -1;
};

// A run of literal text of the parsed template (slot < 0), or a value slot.
struct Piece {
    qsizetype pos = 0;
    qsizetype len = 0;
    int slot = -1;
};
// Pieces over one text, which they share instead of copying it.
struct Pieces {
    QString source;
    std::vector<Piece> list;
    qsizetype literalSize = 0;
};

QString slotRef(int slot)
{
    QString r(3, Qt::Uninitialized);
    r[0] = QChar(kMark);
    r[1] = QChar(char16_t(kSlotBase + (slot & 0xFFF)));
    r[2] = QChar(char16_t(kSlotBase + ((slot >> 12) & 0xFFF)));
    return r;
}

// The pieces of t from begin to end.
Pieces toPieces(const QString& t, qsizetype begin, qsizetype end)
{
    Pieces ps;
    ps.source = t;
    qsizetype pos = begin;
    auto literal = [&](qsizetype to) {
        if (to > pos) {
            ps.list.push_back({pos, to - pos, -1});
            ps.literalSize += to - pos;
        }
    };
    for (;;) {
        const qsizetype p = t.indexOf(QChar(kMark), pos);
        if (p < 0 || p >= end) break;
        literal(p);
        const int slot = (t.at(p + 1).unicode() - kSlotBase) | ((t.at(p + 2).unicode() - kSlotBase) << 12);
        ps.list.push_back({p, 3, slot});
        pos = p + 3;
    }
    literal(end);
    return ps;
}

struct Failure {
    int number = 0;
    QString description;
    void set(int n, const QString& d)
    {
        if (number == 0) {
            number = n;
            description = d;
        }
    }
    explicit operator bool() const { return number != 0; }
};

void tooDeep(Failure& f, int group, QStringView name)
{
    f.set(kErrNestingTooDeep, QStringLiteral("Troppi livelli di tag annidati: ") + opener(group)
                                  + name.toString() + kClose);
}

// Not nesting: a text whose tags, all told, are more than a merge replaces.
void tooMany(Failure& f, int group, QStringView name)
{
    f.set(kErrNestingTooDeep, QStringLiteral("Troppi tag da sostituire (più di %1 nella stessa pagina), "
                                             "fino a ")
                                  .arg(QLocale(QLocale::Italian, QLocale::Italy).toString(kMaxNestedTags))
                                  + opener(group) + name.toString() + kClose);
}

void tooLong(Failure& f)
{
    f.set(kErrTextTooLong, QStringLiteral("Spazio stringa esaurito"));
}

// The length of the longest name a tag can have to be known (columns, language and personal
// tags, the counter): a longer name is left as written without being looked up, so a run of
// openers before one far ">>" costs no copy of the long name per opener.
qsizetype longestName(const ScratchPages& db, const TagTable& lingua, const TagTable& personal)
{
    qsizetype n = kCounter.size();
    for (const PageTable* t : {&db.categoria, &db.articoli})
        for (const QString& c : t->columns()) n = std::max(n, c.size());
    for (const TagTable* t : {&lingua, &personal})
        for (int i = 1; i <= t->count(); ++i) n = std::max(n, t->openingLine(i).size());
    return n;
}

// The first ">>" at or after from; close holds the one found last, which is also the first after
// any later opener that stands before it while the text between is unchanged.
qsizetype closeAfter(QStringView text, qsizetype from, qsizetype& close)
{
    if (close < from) close = text.indexOf(kClose, from);
    return close;
}

// The groups whose openers text holds, one bit per group digit.
unsigned groupsIn(QStringView t)
{
    unsigned bits = 0;
    for (qsizetype p = indexOfOpener(t, 0); p >= 0; p = indexOfOpener(t, p + 1)) {
        if (p + 3 < t.size() && t[p + 3] == u'-' && t[p + 2] >= u'1' && t[p + 2] <= u'5')
            bits |= 1u << (t[p + 2].unicode() - u'0');
    }
    return bits;
}

// What a pass puts in place of a tag it found.
struct TagValue {
    enum Kind {
        Keep,  // the tag stays as written
        Text,  // a language or personal text: scanned again from its second character with the
               // text after it, as if it had always stood there
        Unit,  // a catalogue value (or a slot standing for one): merged on its own already, so
               // the pass goes on after it and nothing is made of it and the text around it
    };
    Kind kind = Keep;
    QString text;
};

// A text rewritten from front to back: what lies before the scan is done (the head, at the
// front of the buffer), the rest (the tail) sits at the back of the same buffer, a gap between.
// Replacing a tag then costs the length of its value, not that of all the text after it, and
// the characters the scan passes are moved once at most.
class GapText {
public:
    explicit GapText(QString& text) : buf_(std::move(text)), tail_(0) {}

    qsizetype size() const { return head_ + buf_.size() - tail_; }
    qsizetype head() const { return head_; }
    // The text from the head on.
    QStringView rest() const { return QStringView(buf_).mid(tail_); }

    // The next n characters of the rest become head.
    void advance(qsizetype n)
    {
        if (head_ != tail_ && n > 0) {
            char16_t* d = data();
            std::memmove(d + head_, d + tail_, size_t(n) * sizeof(char16_t));
        }
        head_ += n;
        tail_ += n;
    }
    // The next n characters of the rest are dropped.
    void drop(qsizetype n) { tail_ += n; }
    // v joins the head (the scan goes on after it).
    void append(QStringView v)
    {
        room(v.size());
        std::memcpy(data() + head_, v.data(), size_t(v.size()) * sizeof(char16_t));
        head_ += v.size();
    }
    // v goes before the rest (the scan goes through it).
    void prepend(QStringView v)
    {
        room(v.size());
        tail_ -= v.size();
        std::memcpy(data() + tail_, v.data(), size_t(v.size()) * sizeof(char16_t));
    }
    // The whole text, back in text.
    void finish(QString& text)
    {
        if (head_ != tail_) {
            advance(buf_.size() - tail_);
            buf_.truncate(head_);
        }
        text = std::move(buf_);
    }

private:
    char16_t* data() { return reinterpret_cast<char16_t*>(buf_.data()); }
    // A gap of at least n characters; a buffer grown doubles, so growing costs little overall.
    void room(qsizetype n)
    {
        if (tail_ - head_ >= n) return;
        const qsizetype restSize = buf_.size() - tail_;
        const qsizetype capacity = std::max<qsizetype>(2 * buf_.size(), size() + n + 64);
        QString grown(capacity, Qt::Uninitialized);
        char16_t* g = reinterpret_cast<char16_t*>(grown.data());
        const char16_t* b = reinterpret_cast<const char16_t*>(buf_.constData());
        std::memcpy(g, b, size_t(head_) * sizeof(char16_t));
        std::memcpy(g + capacity - restSize, b + tail_, size_t(restSize) * sizeof(char16_t));
        buf_ = std::move(grown);
        tail_ = capacity - restSize;
    }

    QString buf_;
    qsizetype head_ = 0;
    qsizetype tail_ = 0;
};

// One substitution pass of group over text from position from, as the Part tells it: after a
// value the opener is searched again from the value's second character (from where the value
// stood when it is empty). inValue: the text is itself a value, where an opener without ">>"
// is text and not a failure. Texts put in may hold tags of the group, to a limited depth.
// A name longer than longest is no known tag and stays as written.
// Positions are those of the text as it stands after the replacements so far, as if each were
// made in place; the text itself is put together once, in a GapText.
template <class Resolve>
bool tagPass(QString& text, qsizetype from, int group, bool inValue, Resolve& resolve, Failure& f,
             int& budget, qsizetype longest)
{
    qsizetype p = indexOfOpener(text, group, from);
    if (p < 0) return true;
    GapText g(text);
    // The first opener at or after at (at no earlier than the head).
    const auto next = [&](qsizetype at) {
        const qsizetype r = indexOfOpener(g.rest(), group, at - g.head());
        return r < 0 ? r : r + g.head();
    };
    const auto done = [&](bool result) {
        g.finish(text);
        return result;
    };
    std::vector<qsizetype> regions;  // ends of the texts put in that hold the position, innermost last
    qsizetype close = -1;
    while (p >= 0) {
        while (!regions.empty() && regions.back() <= p) regions.pop_back();
        if (close < p + 4) {
            const qsizetype r = g.rest().indexOf(kClose, p + 4 - g.head());
            close = r < 0 ? r : r + g.head();
        }
        const qsizetype e = close;
        if (e < 0) {
            if (inValue) return done(true);
            f.set(kErrInvalidCall, QStringLiteral("Chiamata di routine o argomento non validi: tag ")
                                       + opener(group) + QStringLiteral(" senza >>"));
            return done(false);
        }
        const QStringView name = g.rest().mid(p + 4 - g.head(), e - p - 4);
        TagValue v = name.size() > longest ? TagValue{} : resolve(group, name);
        if (f) return done(false);
        if (v.kind == TagValue::Keep) {
            p = next(p + 1);
            continue;
        }
        const qsizetype end = e + 2, delta = v.text.size() - (end - p);
        // A text that ends inside the tag now ends where the tag began.
        for (qsizetype& r : regions) r = r >= end ? r + delta : p;
        while (!regions.empty() && regions.back() <= p) regions.pop_back();
        if (v.kind == TagValue::Text && !v.text.isEmpty()) {
            if (int(regions.size()) >= kMaxNesting) {
                tooDeep(f, group, name);
                return done(false);
            }
            if (--budget < 0) {
                tooMany(f, group, name);
                return done(false);
            }
        }
        g.advance(p - g.head());
        g.drop(end - p);
        close = -1;
        if (g.size() + v.text.size() > kMaxText) {
            tooLong(f);
            return done(false);
        }
        if (v.kind == TagValue::Unit) {
            g.append(v.text);
            p = next(p + v.text.size());
        } else if (v.text.isEmpty()) {
            p = next(p);
        } else {
            g.prepend(v.text);
            g.advance(1);
            regions.push_back(p + v.text.size());
            p = next(p + 1);
        }
    }
    return done(true);
}

std::optional<QString> lookup(const TagTable& table, int group, QStringView name)
{
    const QString* v = table.find(opener(group) + name.toString() + kClose);
    return v ? std::optional<QString>(*v) : std::nullopt;
}

// One escaped form replaced as a search from the start would replace it.
void replaceForm(QString& t, QStringView form, QStringView becomes, Qt::CaseSensitivity cs)
{
    replaceFromStart(
        t, form.size(), becomes,
        [&](QStringView text, qsizetype from) { return text.indexOf(form, from, cs); },
        [&](QStringView v) { return v.compare(form, cs) == 0; });
}

} // namespace

QString RipristinaTag(const QString& text)
{
    if (!hasEscapedBrackets(text)) return text;
    QString t = text;
    for (const Form& f : kForms) replaceForm(t, f.text, f.becomes, f.cs);
    return t;
}

QString MettiSuffisso(const QString& fileName, const QString& suffix)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || suffix.isEmpty()) return fileName;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

bool writeMergedText(const QString& path, const QString& text, text::Encoding encoding, bool page,
                     bool onlyChanged, bool* written, QString* error, FileStaging* staging,
                     LineEnds lineEnds, int* systemError)
{
    // UTF-8 as text::encode writes it, without its scan for lone surrogates (what it would
    // report is not needed here).
    QByteArray bytes = encoding == text::Encoding::Utf8
                           ? text.toUtf8()
                           : text::encode(text, encoding,
                                          page ? text::Unmappable::HtmlReference
                                               : text::Unmappable::QuestionMark)
                                 .bytes;
    return writeMergedBytes(path, std::move(bytes), onlyChanged, written, error, staging, lineEnds,
                            systemError);
}

bool writeMergedBytes(const QString& path, QByteArray bytes, bool onlyChanged, bool* written,
                      QString* error, FileStaging* staging, LineEnds lineEnds, int* systemError)
{
    const auto failed = [&](int e) {
        e = fs::creationError(e, path);
        if (error) *error = fs::failureReason(e);
        if (systemError) *systemError = e;
    };
    const QByteArray end = lineEnds == LineEnds::Lf ? QByteArray("\n") : QByteArray("\r\n");
    if (written) *written = false;
    const qsizetype size = bytes.size();
    if (onlyChanged && size > 0) {
        // The old text equals the new one when it is the new text followed by line ends only:
        // only a file of such a size is read.
        const auto same = [&](const QString& name) -> std::optional<bool> {
            QFile old(name);
            if (!old.open(QIODevice::ReadOnly))
                return std::nullopt;
            const qint64 oldSize = old.size();
            if (oldSize < size || (oldSize - size) % end.size() != 0)
                return false;
            QByteArray o = old.readAll();
            while (o.endsWith(end) && o.size() > size) o.chop(end.size());
            return o == bytes;
        };
        if (readOutput(staging, path, same).value_or(false))
            return true;
    }
    bytes += end;
    // The new file takes the old one's place by a rename (a read-only one too), so a failure or a
    // crash never leaves a half-written file where a good one was.
    const QString temporary = staging ? staging->newName(path) : path + QLatin1String(kNewFileSuffix);
    QFile out(temporary);
    const bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && out.write(bytes) == bytes.size() && out.flush();
    if (!ok) failed(errno != 0 ? errno : EIO);
    out.close();
    if (ok && staging) {
        staging->keep(path, temporary, PlaceFailure::Merged);
        if (written) *written = true;
        return true;
    }
    if (!ok || std::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path).constData()) != 0) {
        if (ok) failed(errno);
        QFile::remove(temporary);
        return false;
    }
    if (written) *written = true;
    return true;
}

QString generatorTag(const QString& version)
{
    return QStringLiteral("<meta name=\"generator\" content=\"Brenvalo ") + version
           + QStringLiteral("\">");
}

// ---- the parsed template ------------------------------------------------------------------------

struct TemplateProcessor::Compiled {
    QString source;           // the text parsed
    text::Encoding encoding = text::Encoding::Utf8;
    std::vector<int> groups;  // the whole-file passes in their order: 1, 4, [5], [3]
    std::vector<Slot> slotTable;
    Failure failure;          // a fault of the whole-file passes
    Pieces whole;
    int markerFault = 0;      // 0: one start marker before one end marker; else 1..5
    Pieces head, item, tail;
    Failure itemFailure;      // a fault of the article pass, raised only when there are rows
    mutable qsizetype sizeHint = 0;  // the last merged size, to reserve the next one at once
    bool utf16 = false;       // the file was written in UTF-16, which is read as no text
    bool binary = false;      // the file holds NUL bytes: no text at all
    QStringList unknown;      // tags of the text itself that name nothing known, in order
};

namespace {

class Parser {
public:
    Parser(const ScratchPages& db, const TagTable& lingua, const TagTable& personal,
           std::vector<Slot>& slotTable)
        : db_(db), lingua_(lingua), personal_(personal), slotTable_(slotTable),
          longest_(longestName(db, lingua, personal))
    {
    }

    int slot(int group, Slot::Kind kind, int column)
    {
        const int key = (group << 24) ^ (int(kind) << 22) ^ column;
        const auto it = known_.constFind(key);
        if (it != known_.constEnd()) return *it;
        slotTable_.push_back({group, kind, column});
        const int n = int(slotTable_.size()) - 1;
        known_.insert(key, n);
        return n;
    }

    // A literal that may hold the mark character.
    void appendLiteral(QString& out, const QString& v)
    {
        if (!v.contains(QChar(kMark))) {
            out += v;
            return;
        }
        for (QChar c : v) {
            if (c == QChar(kMark)) out += slotRef(slot(0, Slot::MarkChar, 0));
            else out += c;
        }
    }

    // The texts of groups 4 and 5 are known while the template is parsed.
    std::optional<QString> staticValue(int group, QStringView name)
    {
        if (group == 5 && personal_.isEmpty()) return std::nullopt;
        return lookup(group == 4 ? lingua_ : personal_, group, name);
    }

    // The whole-file passes over the template text, one after the other, each repairing the
    // escaped brackets first. A page value becomes a slot, which no later pass looks into and
    // nothing joins; a language or personal text goes in as template text. The block markers
    // are found in what the passes leave.
    bool scanTemplate(QString t, const std::vector<int>& groups, QString& out, Failure& f)
    {
        // Most texts hold few openers and no escaped bracket: a pass or a repair that cannot
        // change the text is not run. Only a text put in can bring what was not there.
        bool spliced = false;
        auto resolve = [this, &spliced](int g, QStringView name) {
            TagValue v = templateValue(g, name);
            spliced = spliced || v.kind == TagValue::Text;
            return v;
        };
        bool escapes = hasEscapedBrackets(t);
        unsigned present = groupsIn(t);
        for (int g : groups) {
            if (escapes) {
                t = RipristinaTag(t);
                escapes = hasEscapedBrackets(t);  // a form that a later form made
                present = groupsIn(t);
            }
            if (!(present & (1u << g))) continue;
            spliced = false;
            if (!tagPass(t, 0, g, false, resolve, f, budget_, longest_)) return false;
            if (spliced) {
                escapes = escapes || hasEscapedBrackets(t);
                present = groupsIn(t);
            }
        }
        const qsizetype n = t.size();
        for (qsizetype i = indexOfOpenerOrMarker(t, 0); i >= 0 && i < n; i = indexOfOpenerOrMarker(t, i + 1)) {
            if (isMarker(t, i, kStartMarker)) {
                if (starts_++ == 0) start_ = i;
            } else if (isMarker(t, i, kEndMarker)) {
                if (ends_++ == 0) end_ = i;
            }
        }
        out = std::move(t);
        return true;
    }

    int markerFault() const
    {
        if (starts_ == 0) return 1;
        if (starts_ > 1) return 2;
        if (ends_ == 0) return 3;
        if (ends_ > 1) return 4;
        if (end_ < start_) return 5;
        return 0;
    }
    qsizetype markerStart() const { return start_; }
    qsizetype markerEnd() const { return end_; }

private:
    bool isMarker(QStringView t, qsizetype i, const QString& marker)
    {
        if (i + marker.size() > t.size()) return false;
        for (qsizetype k = 1; k < marker.size(); ++k) {
            char16_t c = t[i + k].unicode();
            if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
            if (c != marker.at(k).unicode()) return false;
        }
        return true;
    }

    TagValue templateValue(int g, QStringView name)
    {
        if (name.contains(QChar(kMark))) return {};  // a page value is never part of a tag name
        if (name == kCounter) return {TagValue::Text, QStringLiteral("0")};
        if (g == 4 || g == 5) {
            const std::optional<QString> v = staticValue(g, name);
            if (!v) return {};
            QString text;
            appendLiteral(text, *v);
            return {TagValue::Text, text};
        }
        const int col = db_.categoria.columnIndex(name.toString());
        if (col < 0) {
            if (isSecretColumn(name)) return {TagValue::Unit, QString()};  // never published
            return {};
        }
        return {TagValue::Unit, slotRef(slot(g, Slot::Column, col))};
    }

public:
    // The article pass over the article block: article columns and the running number become
    // slots, filled for every row.
    bool articlePass(QString& t, Failure& f)
    {
        const QString op = opener(2);
        qsizetype p = indexOfOpener(t, 2, 0);
        if (p < 0) return true;
        QString out;
        out.reserve(t.size());
        qsizetype pos = 0;
        qsizetype close = -1;
        while (p >= 0) {
            const qsizetype e = closeAfter(t, p + 4, close);
            if (e < 0) {
                f.set(kErrInvalidCall, QStringLiteral("Chiamata di routine o argomento non validi: tag ")
                                           + op + QStringLiteral(" senza >>"));
                return false;
            }
            out.append(QStringView(t).mid(pos, p - pos));
            const QStringView name = QStringView(t).mid(p + 4, e - p - 4);
            pos = e + 2;
            const int col = name.size() > longest_ || name.contains(QChar(kMark))
                                ? -1
                                : db_.articoli.columnIndex(name.toString());
            if (name == kCounter) {
                out += slotRef(slot(2, Slot::Counter, 0));
            } else if (col >= 0) {
                out += slotRef(slot(2, Slot::Column, col));
            } else {
                out += op;
                pos = p + 4;
            }
            p = indexOfOpener(t, 2, pos);
        }
        out.append(QStringView(t).mid(pos));
        t = std::move(out);
        return true;
    }

private:
    const ScratchPages& db_;
    const TagTable& lingua_;
    const TagTable& personal_;
    std::vector<Slot>& slotTable_;
    QHash<int, int> known_;
    int budget_ = kMaxNestedTags;
    int starts_ = 0, ends_ = 0;
    qsizetype start_ = -1, end_ = -1;
    qsizetype longest_ = 0;
};

QString markerMessage(int fault, const QString& input)
{
    switch (fault) {
    case 1:
        return QStringLiteral("Il file '") + input + QStringLiteral("' non contiene il tag ")
               + kStartMarker;
    case 2:
        return QStringLiteral("Il file '") + input + QStringLiteral("' contiene più di un tag ")
               + kStartMarker;
    case 3:
        return QStringLiteral("Il file '") + input + QStringLiteral("' non contiene il tag ")
               + kEndMarker;
    case 4:
        return QStringLiteral("Il file '") + input + QStringLiteral("' contiene più di un tag ")
               + kEndMarker;
    default:
        return QStringLiteral("Nel file '") + input + QStringLiteral("' il tag ") + kEndMarker
               + QStringLiteral(" precede il tag ") + kStartMarker;
    }
}


// Text saved in UTF-16 comes out of the reading as Windows-1252 with its byte-order mark, or with
// a NUL beside every ASCII character: no template of ours holds either. NULs here and there are
// no UTF-16 (a binary file, random bytes).
bool looksUtf16(const QString& t)
{
    if (t.startsWith(u"\u00FF\u00FE") || t.startsWith(u"\u00FE\u00FF"))
        return true;
    const qsizetype n = std::min<qsizetype>(t.size(), 4096) & ~qsizetype(1);
    if (n < 4)
        return false;
    qsizetype even = 0, odd = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        even += t[i].isNull();
        odd += t[i + 1].isNull();
    }
    return std::max(even, odd) * 10 >= (n / 2) * 9;
}

// The line (from 1) that position pos of t stands on; lines end at CR LF, LF or CR.
int lineAt(QStringView t, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < t.size(); ++i) {
        if (t[i] == u'\n' || (t[i] == u'\r' && (i + 1 >= t.size() || t[i + 1] != u'\n')))
            ++line;
    }
    return line;
}

// The line of the opener a pass found without its ">>": the first one after the text's last
// ">>". 0 when the text itself holds none (it came with a language or personal text).
int unclosedLine(const QString& source)
{
    const qsizetype last = source.lastIndexOf(kClose);
    const qsizetype p = indexOfOpener(source, last < 0 ? 0 : last + kClose.size());
    return p < 0 ? 0 : lineAt(source, p);
}

// The tags written in source (groups 1, 2, 4 and 5) whose names no pass knows, each once: the
// merge leaves them as written. An opener with no ">>" or with another opener before its ">>"
// is no tag.
QStringList unknownTagsOf(const QString& source, const ScratchPages& db, const TagTable& lingua,
                          const TagTable& personal)
{
    QStringList unknown;
    QSet<QString> seen;
    const qsizetype longest = longestName(db, lingua, personal);
    qsizetype close = -1;
    for (qsizetype p = indexOfOpener(source, 0); p >= 0; p = indexOfOpener(source, p + 2)) {
        const int group = source[p + 2].unicode() - u'0';
        if (group == 3 || group < 1 || group > 5)
            continue;
        const qsizetype e = closeAfter(source, p + 4, close);
        if (e < 0)
            break;
        const QStringView name = QStringView(source).mid(p + 4, e - p - 4);
        if (name.size() > longest + 32 || name.contains(u"<<") || name.contains(u'\n')
            || name.contains(u'\r'))
            continue;
        bool known = name == kCounter;
        if (!known && group == 1)
            known = isSecretColumn(name) || db.categoria.columnIndex(name.toString()) >= 0;
        else if (!known && group == 2)
            known = db.articoli.columnIndex(name.toString()) >= 0;
        else if (!known)
            known = lookup(group == 4 ? lingua : personal, group, name).has_value();
        const QString tag = source.mid(p, e + kClose.size() - p);
        if (!known && !seen.contains(tag)) {
            seen.insert(tag);
            unknown << tag;
        }
    }
    return unknown;
}

} // namespace

std::shared_ptr<const TemplateProcessor::Compiled>
TemplateProcessor::compile(const QString& source, const QString& inputName,
                           text::Encoding encoding, bool file) const
{
    auto c = std::make_shared<Compiled>();
    c->source = source;
    c->encoding = encoding;
    if (file && looksUtf16(source)) {
        c->utf16 = true;
        c->failure.set(kErrInvalidCall, QStringLiteral("Codifica UTF-16"));
        return c;
    }
    if (file && source.contains(QChar(0))) {
        c->binary = true;
        c->failure.set(kErrInvalidCall, QStringLiteral("Byte nulli"));
        return c;
    }
    c->unknown = unknownTagsOf(source, db_, lingua_, personal_);
    QString t = source;

    const QString tag = generatorTag(settings_.version);
    if (!t.contains(tag)
        && (inputName.endsWith(QStringLiteral(".htm"), Qt::CaseInsensitive)
            || inputName.endsWith(QStringLiteral(".html"), Qt::CaseInsensitive))) {
        const qsizetype title = indexOfAscii(t, QStringLiteral("<TITLE>"), 0);
        if (title >= 0) t.insert(title, tag + QStringLiteral("\r\n"));
    }

    Parser parser(db_, lingua_, personal_, c->slotTable);
    if (t.contains(QChar(kMark))) {
        QString protectedText;
        parser.appendLiteral(protectedText, t);
        t = std::move(protectedText);
    }

    c->groups = {1, 4};
    if (!personal_.isEmpty()) c->groups.push_back(5);
    if (fileNameOf(inputName) == QStringLiteral("results.htm")) c->groups.push_back(3);
    QString merged;
    if (!parser.scanTemplate(std::move(t), c->groups, merged, c->failure)) return c;
    t = std::move(merged);
    c->whole = toPieces(t, 0, t.size());

    c->markerFault = parser.markerFault();
    if (c->markerFault) return c;
    const qsizetype s1 = parser.markerStart(), e1 = parser.markerEnd();

    c->head = toPieces(t, 0, s1);
    c->tail = toPieces(t, e1 + kEndMarker.size(), t.size());
    QString item = kAnchor + t.mid(s1 + kStartMarker.size(), e1 - s1 - kStartMarker.size());
    item = RipristinaTag(item);
    if (parser.articlePass(item, c->itemFailure)) c->item = toPieces(item, 0, item.size());
    return c;
}

// ---- filling in the values ----------------------------------------------------------------------

struct TemplateProcessor::Render {
    const TemplateProcessor& tp;
    const Compiled& c;
    int articleRow = -1;
    int counter = 0;
    std::vector<std::optional<QString>> pageValues;  // slot values after the whole-file passes
    std::vector<int8_t> itemPlain;  // per slot: -1 unknown, 1 the article pass leaves it alone
    Failure failure;
    int budget = kMaxNestedTags;
    int depth = 0;  // catalogue values being merged inside one another
    qsizetype longest;

    Render(const TemplateProcessor& p, const Compiled& compiled)
        : tp(p), c(compiled), pageValues(compiled.slotTable.size()),
          itemPlain(compiled.slotTable.size(), -1),
          longest(longestName(p.db_, p.lingua_, p.personal_))
    {
    }

    QString pageValue(int col)
    {
        if (tp.db_.categoria.rowCount() == 0) {
            failure.set(kErrNoCurrentRecord, QStringLiteral("Nessun record corrente."));
            return QString();
        }
        if (isSecretColumn(tp.db_.categoria.columns().at(col))) return QString();
        return tp.db_.categoria.value(0, col);
    }

    // What a tag met inside a value stands for in the pass of group g: a language or personal
    // text goes in as text; a catalogue value goes in merged on its own (the tags of its group
    // from its second character on), to a limited depth.
    TagValue resolve(int g, QStringView name)
    {
        if (name == kCounter) return {TagValue::Text, QString::number(g == 2 ? counter : 0)};
        if (g == 4 || g == 5) {
            if (g == 5 && tp.personal_.isEmpty()) return {};
            const std::optional<QString> v = lookup(g == 4 ? tp.lingua_ : tp.personal_, g, name);
            return v ? TagValue{TagValue::Text, *v} : TagValue{};
        }
        QString v;
        if (g == 2) {
            const int col = tp.db_.articoli.columnIndex(name.toString());
            if (col < 0) return {};
            v = tp.db_.articoli.value(articleRow, col);
        } else {
            if (isSecretColumn(name)) return {TagValue::Unit, QString()};
            const int col = tp.db_.categoria.columnIndex(name.toString());
            if (col < 0) return {};
            v = pageValue(col);
        }
        if (v.size() > 1 && indexOfOpener(v, g, 1) >= 0) {
            if (depth >= kMaxNesting) {
                tooDeep(failure, g, name);
                return {};
            }
            if (--budget < 0) {
                tooMany(failure, g, name);
                return {};
            }
            ++depth;
            const bool ok = expand(v, 1, g);
            --depth;
            if (!ok) return {};
        }
        return {TagValue::Unit, v};
    }

    bool expand(QString& v, qsizetype from, int g)
    {
        auto r = [this](int group, QStringView name) { return resolve(group, name); };
        return tagPass(v, from, g, true, r, failure, budget, longest) && !failure;
    }

    // The value of a page slot as the whole-file passes leave it: its own group scanned again
    // from its second character, then the later passes.
    bool pageSlot(int slotIndex, QString& v)
    {
        std::optional<QString>& cached = pageValues[size_t(slotIndex)];
        if (cached) {
            v = *cached;
            return true;
        }
        const Slot& s = c.slotTable[size_t(slotIndex)];
        v = pageValue(s.column);
        if (failure) return false;
        if (!tp.isPlainPageValue(s.column, v)) {
            if (!expand(v, 1, s.group)) return false;
            bool later = false;
            for (int g : c.groups) {
                if (later) {
                    v = RipristinaTag(v);
                    if (!expand(v, 0, g)) return false;
                }
                later = later || g == s.group;
            }
        }
        cached = v;
        return true;
    }

    bool value(int slotIndex, bool inItem, QString& v)
    {
        const Slot& s = c.slotTable[size_t(slotIndex)];
        switch (s.kind) {
        case Slot::MarkChar:
            v = QString(QChar(kMark));
            return true;
        case Slot::Counter:
            v = QString::number(counter);
            return true;
        case Slot::Column:
            break;
        }
        if (s.group == 2) {
            v = tp.db_.articoli.value(articleRow, s.column);
            return indexOfOpener(v, 2, 1) < 0 || expand(v, 1, 2);
        }
        if (!pageSlot(slotIndex, v)) return false;
        if (inItem) {
            // A page value in the article block goes through the article pass too.
            int8_t& plain = itemPlain[size_t(slotIndex)];
            if (plain < 0) plain = mayHoldTags(v) ? 0 : 1;
            if (!plain) {
                v = RipristinaTag(v);
                return expand(v, 0, 2);
            }
        }
        return true;
    }

    bool render(const Pieces& ps, bool inItem, QString& out)
    {
        QString v;
        const QStringView source(ps.source);
        for (const Piece& p : ps.list) {
            if (p.slot < 0) {
                out += source.mid(p.pos, p.len);
            } else {
                if (!value(p.slot, inItem, v)) return false;
                out += v;
            }
            if (out.size() > kMaxText) {
                tooLong(failure);
                return false;
            }
        }
        return true;
    }
};

namespace {
MergeResult runtimeError(const Failure& f)
{
    MergeResult r;
    r.status = MergeResult::Status::RuntimeError;
    r.errorNumber = f.number;
    r.errorDescription = f.description;
    return r;
}

// A failure that the template's own text causes, with its file, line and cause.
MergeResult templateFault(const Failure& f, const QString& inputName, int line, const QString& cause)
{
    MergeResult r = runtimeError(f);
    r.errorFile = inputName;
    r.errorLine = line;
    r.errorCause = cause;
    return r;
}

// sourceSize in characters: as many bytes for the markup that makes a template large.
QString tooLargeCause(qsizetype sourceSize)
{
    return QStringLiteral("la pagina supererebbe la dimensione massima di %1 MB (il file del "
                          "template è di %2 MB)")
        .arg(kMaxText / (1024 * 1024))
        .arg(double(sourceSize) / (1024.0 * 1024.0), 0, 'f', 1);
}

// What the template's text did wrong, for a failure of its own passes.
MergeResult compileFault(const Failure& f, const QString& source, bool utf16, bool binary,
                         const QString& inputName)
{
    if (utf16)
        return templateFault(f, inputName, 0,
                             QStringLiteral("il file è scritto in codifica UTF-16, che il programma "
                                            "non legge: salvarlo in codifica UTF-8 o Windows-1252"));
    if (binary)
        return templateFault(f, inputName, 0,
                             QStringLiteral("il file contiene byte nulli, che un file di testo non "
                                            "contiene: non è una pagina HTML (forse è un file binario "
                                            "o danneggiato)"));
    switch (f.number) {
    case kErrInvalidCall:
        return templateFault(f, inputName, unclosedLine(source),
                             QStringLiteral("un tag (\"<<\" seguito da numero e \"-\") non è chiuso da \">>\""));
    case kErrTextTooLong:
        if (source.size() <= kMaxText)
            return runtimeError(f);  // the texts put in made it so
        return templateFault(f, inputName, 0, tooLargeCause(source.size()));
    default:
        return templateFault(f, inputName, 0, f.description);
    }
}
} // namespace

MergeResult TemplateProcessor::run(const Compiled& c, const QString& inputName, int expand) const
{
    MergeResult r;
    if (c.failure) return compileFault(c.failure, c.source, c.utf16, c.binary, inputName);
    Render render(*this, c);
    // A page too large is the template's fault when its own text is beyond what a page may hold;
    // otherwise the values (the articles, their list) made it so.
    const auto renderFault = [&] {
        return render.failure.number == kErrTextTooLong && c.source.size() > kMaxText
                   ? templateFault(render.failure, inputName, 0, tooLargeCause(c.source.size()))
                   : runtimeError(render.failure);
    };

    if (expand == 0 || c.markerFault != 0) {
        QString whole;
        whole.reserve(std::max(c.sizeHint, c.whole.literalSize + 1024));
        if (!render.render(c.whole, false, whole)) return renderFault();
        if (whole == kSentinel) {
            r.status = MergeResult::Status::Silent;
            return r;
        }
        if (expand == 0) {
            c.sizeHint = whole.size() + whole.size() / 8;
            r.text = std::move(whole);
            return r;
        }
        r.status = MergeResult::Status::Reported;
        r.message = markerMessage(c.markerFault, inputName);
        r.errorFile = inputName;
        return r;
    }

    QString out;
    out.reserve(std::max(c.sizeHint, c.head.literalSize + c.tail.literalSize + 1024));
    if (!render.render(c.head, false, out)) return renderFault();

    const int rows = db_.articoli.rowCount();
    if (rows > 0 && c.itemFailure) return compileFault(c.itemFailure, c.source, false, false, inputName);
    const int columns = settings_.affiancati;
    const int width = columns > 1 ? 100 / columns : 100;
    if (columns > 1) out += QStringLiteral("<table border=0>");
    bool rowClosed = false;
    for (int n = 1; n <= rows; ++n) {
        render.articleRow = n - 1;
        render.counter = n;
        const int m = (n - 1) % std::max(columns, 1);
        if (columns > 1) {
            out += QStringLiteral("<td valign=top width=%1%>")
                       .arg(m == columns - 1 ? 100 - width * (columns - 1) : width)
                       .prepend(m == 0 ? QStringLiteral("<tr>") : QString())
                   + QStringLiteral("<table border=0 width=100%><tr><td valign=top>");
        }
        const qsizetype itemStart = out.size();
        if (!render.render(c.item, true, out)) return runtimeError(render.failure);
        if (QStringView(out).mid(itemStart) == kSentinel) {
            r.status = MergeResult::Status::Silent;
            return r;
        }
        if (columns > 1) {
            rowClosed = m == columns - 1;
            out += rowClosed ? QStringLiteral("</td></tr></table></td></tr>")
                             : QStringLiteral("</td></tr></table></td>");
        }
    }
    if (columns > 1) out += rowClosed ? QStringLiteral("</table>") : QStringLiteral("</tr></table>");
    if (!render.render(c.tail, false, out)) return renderFault();
    c.sizeHint = out.size() + out.size() / 8;
    r.text = std::move(out);
    return r;
}

// ---- the processor --------------------------------------------------------------------------------

TemplateProcessor::TemplateProcessor(const ScratchPages& db, const TagTable& lingua,
                                     const TagTable& personal, MergeSettings settings)
    : db_(db), lingua_(lingua), personal_(personal), settings_(std::move(settings))
{
}

TemplateProcessor::~TemplateProcessor() = default;

void TemplateProcessor::clearCache()
{
    cache_.clear();
    textCache_.clear();
    pageHints_.clear();
}

bool TemplateProcessor::isPlainPageValue(int column, const QString& value) const
{
    if (pageHints_.size() <= size_t(column)) pageHints_.resize(size_t(column) + 1);
    ValueHint& h = pageHints_[size_t(column)];
    // The hint holds the text, so a text sharing its data is the same text.
    if (h.text.isSharedWith(value) && h.text.constData() == value.constData()
        && h.text.size() == value.size())
        return h.plain;
    h.text = value;
    h.plain = !mayHoldTags(value);
    return h.plain;
}

void TemplateProcessor::noteUnknownTags(const Compiled& c, const QString& inputName)
{
    for (const QString& tag : c.unknown)
        if (!unknownTags_.contains(tag))
            unknownTags_.insert(tag, inputName);
}

MergeResult TemplateProcessor::merge(const QString& text, const QString& inputName, int expand,
                                     Reuse reuse)
{
    if (reuse == Reuse::Once) {
        const auto c = compile(text, inputName, text::Encoding::Utf8);
        return run(*c, inputName, expand);
    }
    std::shared_ptr<const Compiled> c = textCache_.value(inputName);
    if (!c || c->source != text) {
        c = compile(text, inputName, text::Encoding::Utf8, true);
        textCache_.insert(inputName, c);
        // A kept text is a template; a text merged once is a page merged before, values and all.
        noteUnknownTags(*c, inputName);
    }
    return run(*c, inputName, expand);
}

MergeResult TemplateProcessor::MakeFile(const QString& inputPath, const QString& outputPath,
                                        int expand, Reuse reuse)
{
    std::shared_ptr<const Compiled> c;
    if (reuse == Reuse::Keep) c = cache_.value(inputPath);
    if (!c) {
        const auto file = text::readTextFile(inputPath);
        if (!file) {
            MergeResult r;
            r.status = MergeResult::Status::Reported;
            r.message = QStringLiteral("Il file ") + fileNameOf(inputPath)
                        + QStringLiteral(" non è presente nel template selezionato.\r"
                                         "Selezionare un altro template per il sito o un altro "
                                         "modello per i reparti.");
            return r;
        }
        c = compile(file->text, inputPath, file->encoding, true);
        if (reuse == Reuse::Keep) cache_.insert(inputPath, c);
        noteUnknownTags(*c, inputPath);
    }

    MergeResult r = run(*c, inputPath, expand);
    if (!r.ok()) return r;

    const QString outName = fileNameOf(outputPath);
    const qsizetype dot = outName.lastIndexOf(u'.');
    const bool page = dot >= 0 && outName.mid(dot + 1).startsWith(QStringLiteral("htm"), Qt::CaseInsensitive);
    // A server script is written with LF only, whatever lines the values put in it end with:
    // "#!/usr/bin/perl\r" runs nowhere, and the script is sent as built.
    const bool script = outName.endsWith(QLatin1String(".pl"), Qt::CaseInsensitive);
    QString scriptText;
    if (script) {
        scriptText = r.text;
        scriptText.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    }
    QString error;
    int systemError = 0;
    bool written = false;
    if (!writeMergedText(outputPath, script ? scriptText : r.text,
                         settings_.encoding.value_or(c->encoding), page, settings_.soloFileModificati,
                         &written, &error, settings_.staging, script ? LineEnds::Lf : LineEnds::CrLf,
                         &systemError)) {
        Failure f;
        f.set(kErrFileAccess, QStringLiteral("Errore di accesso al percorso/file: ") + outputPath
                                  + (error.isEmpty() ? QString() : QStringLiteral(" (") + error + u')'));
        MergeResult failure = runtimeError(f);
        failure.systemError = systemError;
        return failure;
    }
    r.written = written;
    return r;
}

} // namespace orv::generator
