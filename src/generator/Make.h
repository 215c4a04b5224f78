#pragma once
// Template processor: merges a file of the site template with the page row, the article rows and
// the tag texts. Tags are "<<N-name>>": 1 page value, 2 article value (inside the article block,
// once per row), 3 search-result value (results.htm only), 4 language text, 5 personal tag;
// "/COUNTER/" is the running number in every group. The article block lies between <BV_START>
// and <BV_END>.
//
// The passes run in the order 1, 4, 5, 3 over the whole text, then 2 over the article block once
// per article, each repairing escaped brackets first; a pass searches its opener again from the
// second character of a value it put in (a page value may hold a language tag, not the other way
// round). A language or personal text goes in as template text. A catalogue value (a page or
// article column) is merged on its own: the tags of its group from its second character on, then
// the later passes over it as a whole; it never joins the text around it into a tag, an escaped
// bracket or a block marker, and an opener in it without its ">>" is text. Values nest to a small
// depth only and a merged text has a size limit, so no value can make a merge run away.
//
// Each template is parsed once into literal pieces and value slots and kept while the processor
// lives (one language of a build), so merging it for every page only fills in the values.
#include "generator/ScratchPages.h"
#include "platform/text/Text.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orv::generator {

class TagTable;

// Escaped tag brackets turned back into "<<" and ">>" ("&lt;&lt;", "<&lt;", "%3C%3C", ...).
QString RipristinaTag(const QString& text);
// fileName with suffix put before its last "."; a name without "." comes back unchanged.
QString MettiSuffisso(const QString& fileName, const QString& suffix);

// The most characters a merged text (a page) may have.
inline constexpr qsizetype kMaxPageText = qsizetype(32) * 1024 * 1024;

// What writeMergedText adds to the name of the file it writes before it takes the file's place.
inline constexpr char kNewFileSuffix[] = ".orvanta-new";

// How the build ends when a file kept for its turn cannot take its place: as when it is written
// at once.
enum class PlaceFailure : quint8 {
    Ignored,  // a copied file, listed all the same; the search data
    Page,     // a department page: the report names it
    Merged,   // a merged file: the report names it with the system's reason
    Served,   // the served copy of the results page: the report names no file
};

// Where a language built beside an earlier one keeps the files it makes until the earlier ones
// are done: each new file waits under a name of its own beside its target and takes the
// target's place later, so that a cancel leaves what a build of one language after the other
// leaves. Safe on any thread.
class FileStaging {
public:
    virtual ~FileStaging() = default;
    // The file to compare with or read back for target: the newest one waiting for it, or target.
    virtual QString current(const QString& target) = 0;
    // A free name beside target for a new file of it.
    virtual QString newName(const QString& target) = 0;
    // temp, a file beside target (most often named by newName), holds target's new content: it
    // takes target's place at this point of the language, failure telling how a failure to do so
    // is reported.
    virtual void keep(const QString& target, const QString& temp, PlaceFailure failure) = 0;
    // target is removed at this point of the language.
    virtual void remove(const QString& target) = 0;
    // read(current(target)); a waiting file may take target's place between the two (the build's
    // thread plays the language back meanwhile), so what finds nothing there reads target anew.
    template <class Read>
    auto readCurrent(const QString& target, Read read)
    {
        const QString name = current(target);
        auto result = read(name);
        if (!result) {
            const QString now = current(target);
            if (now != name)
                result = read(now);
        }
        return result;
    }
};

// read(target), or through staging when a language's files wait there.
template <class Read>
auto readOutput(FileStaging* staging, const QString& target, Read read)
{
    return staging ? staging->readCurrent(target, read) : read(target);
}

// The line end a merged file is written with after its text (LF for server scripts).
enum class LineEnds { CrLf, Lf };

// Writes a merged text followed by a line end in encoding; a character the encoding lacks becomes
// an HTML reference in a page, "?" elsewhere. With onlyChanged a file that already holds the text
// (line ends after it not counted) is left untouched, so it keeps its time; an empty text is
// always written. written tells whether the file was written. False with error on failure.
// staging, when given, keeps the new file instead of putting it in place. systemError receives
// the system's error number of a failure.
bool writeMergedText(const QString& path, const QString& text, text::Encoding encoding, bool page,
                     bool onlyChanged, bool* written = nullptr, QString* error = nullptr,
                     FileStaging* staging = nullptr, LineEnds lineEnds = LineEnds::CrLf,
                     int* systemError = nullptr);

// writeMergedText for a text already encoded (bytes, without the line end).
bool writeMergedBytes(const QString& path, QByteArray bytes, bool onlyChanged, bool* written = nullptr,
                      QString* error = nullptr, FileStaging* staging = nullptr,
                      LineEnds lineEnds = LineEnds::CrLf, int* systemError = nullptr);

// The meta tag put before <TITLE> of merged pages.
QString generatorTag(const QString& version);

struct MergeSettings {
    int affiancati = 1;               // articles side by side; 1 or less: one under the other
    bool soloFileModificati = true;   // leave an output whose content would not change untouched
    QString version = QStringLiteral("2.0.2");  // the program's major.minor.revision
    // Encoding of written files; unset: the encoding the template file was read in.
    std::optional<text::Encoding> encoding;
    // Where the written files wait for their turn; null: they take their place at once.
    FileStaging* staging = nullptr;
};

struct MergeResult {
    enum class Status {
        Ok,
        Reported,      // failure to tell the person: message (exclamation icon)
        Silent,        // failed merge without a message (the error sentinel)
        RuntimeError,  // goes to the build's error report: errorNumber and errorDescription
    };
    Status status = Status::Ok;
    QString text;     // the merged text (Ok, from merge())
    std::optional<QByteArray> utf8;  // or that text already in UTF-8, when made so directly
    QString message;
    int errorNumber = 0;
    QString errorDescription;
    // A RuntimeError that lies in the template file itself: the file merged (as given), the line
    // of the fault (0 when not known) and the cause in words. Empty for a fault of the data.
    QString errorFile;
    int errorLine = 0;
    QString errorCause;
    int systemError = 0;   // RuntimeError: the system's error number of an output not written
    bool written = false;  // MakeFile: the output file was (re)written

    bool ok() const { return status == Status::Ok; }
};

// Run-time error numbers a merge can end with.
enum MergeError {
    kErrInvalidCall = 5,      // a tag opener without a closing ">>"
    kErrTextTooLong = 14,     // a merged text beyond the size limit
    kErrNestingTooDeep = 28,  // values holding tags of their own group too deeply
    kErrFileAccess = 75,      // output that cannot be written
    kErrNoCurrentRecord = 3021,  // a page value asked for while the page table holds no row
};

class TemplateProcessor {
public:
    // db, lingua and personal are read at every merge and must outlive the processor. Kept
    // templates hold what was known when they were parsed (the column sets, the language and
    // personal texts), so those must not change meanwhile: one processor per language of a build.
    // An empty personal table skips group 5.
    TemplateProcessor(const ScratchPages& db, const TagTable& lingua, const TagTable& personal,
                      MergeSettings settings = {});
    ~TemplateProcessor();
    TemplateProcessor(const TemplateProcessor&) = delete;
    TemplateProcessor& operator=(const TemplateProcessor&) = delete;

    MergeSettings& settings() { return settings_; }

    enum class Reuse {
        Keep,  // a template merged again and again: parsed once and kept
        Once,  // a file merged once (the second merge of a page): not kept
    };
    // Merges inputPath into outputPath. expand 0 merges the whole file once; any other value also
    // repeats the article block once per article row. On success written tells whether the file
    // was written or already up to date.
    MergeResult MakeFile(const QString& inputPath, const QString& outputPath, int expand,
                         Reuse reuse = Reuse::Keep);

    // The merge of a text in memory. inputName (a path or a file name) decides the generator tag
    // (".htm"/".html" names) and group 3 (the file name "results.htm") and names the file in
    // messages. With Keep the parsed text is kept under inputName and used again while the same
    // text comes with that name (a page model merged for every page).
    MergeResult merge(const QString& text, const QString& inputName, int expand,
                      Reuse reuse = Reuse::Once);

    // Forgets the kept templates.
    void clearCache();

    // The tags of the templates merged so far (MakeFile, and merge with Keep) that name nothing
    // known, each with the first file that holds it: they stay in the pages as written.
    const QMap<QString, QString>& unknownTags() const { return unknownTags_; }

private:
    struct Compiled;
    struct Render;
    // file: the text is a file of the template as read (not a page merged before, values and
    // all, where a value may hold any character).
    std::shared_ptr<const Compiled> compile(const QString& text, const QString& inputName,
                                            text::Encoding encoding, bool file = false) const;
    MergeResult run(const Compiled& c, const QString& inputName, int expand) const;

    // Whether the passes leave a page value as it is; the answer for the last value of each
    // column is kept, as the same text comes back on page after page.
    bool isPlainPageValue(int column, const QString& value) const;

    void noteUnknownTags(const Compiled& c, const QString& inputName);

    const ScratchPages& db_;
    const TagTable& lingua_;
    const TagTable& personal_;
    MergeSettings settings_;
    QHash<QString, std::shared_ptr<const Compiled>> cache_;      // MakeFile: by input path
    QHash<QString, std::shared_ptr<const Compiled>> textCache_;  // merge: by input name
    struct ValueHint {
        QString text;
        bool plain = false;
    };
    mutable std::vector<ValueHint> pageHints_;
    QMap<QString, QString> unknownTags_;
};

} // namespace orv::generator
