/*
 * Builds the texts of the search data (CSV lines for the CGI search, line groups for the ASP one,
 * and the JavaScript of the offline search) and writes the search data file through
 * SearchDataFile. As bytes are written, SearchDataFile compares them with the existing file: while
 * they match it only counts them in equal_, and at the first difference diverge copies that equal
 * prefix from the old file into a hidden ".part" file, where writing goes on. close either deletes
 * the temporary file when nothing changed, or stamps the head mark (a digest of the data after the
 * head line) and puts the file in place, directly or through staging_. Calls go open, then any mix
 * of write, writeMarkedHead, copyFromOld and rewind, then close or discard.
 */
#include "generator/SearchData.h"

#include "generator/BuildContext.h"
#include "generator/JavaSearch.h"
#include "generator/Make.h"
#include "generator/PageText.h"
#include "generator/PageValues.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

namespace orv::generator {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString lines(std::initializer_list<const char*> list)
{
    QString out;
    for (const char* l : list) {
        // Every string gets its own CR LF, the last one included.
        out += QString::fromUtf8(l);
        out += kCrLf;
    }
    return out;
}

} // namespace

QString searchPictureTag(const QString& address, const QString& width, const QString& height)
{
    // An empty width drops both size attributes, whatever height holds.
    if (width.isEmpty())
        return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + address + QStringLiteral("|>"));
    return MettiVirgolette(QStringLiteral("<img border=|0| src=|") + address
                           + QStringLiteral("| width=|") + width + QStringLiteral("| height=|")
                           + height + QStringLiteral("|>"));
}

QString csvPictureField(const QString& tag)
{
    // An empty tag stays empty and unquoted. Otherwise inner quotes are doubled and the whole is
    // wrapped: a"b becomes "a""b".
    if (tag.isEmpty()) return QString();
    QString t = tag;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

QString cgiSearchHeader()
{
    // The last column, ricerca, takes the words field that cgiSearchLine writes last.
    return QStringLiteral("pagina,codice,titolo,sottotitolo,immagine,ricerca");
}

namespace {

QByteArray markedHeadStart()
{
    // The mark and CR LF follow this start, as markedSearchHeadSize counts them.
    return cgiSearchHeader().toLatin1() + kSearchMarkField;
}

} // namespace

qsizetype markedSearchHeadSize()
{
    return markedHeadStart().size() + kSearchMarkLength + 2;
}

QByteArray searchMarkOfHead(QByteArrayView bytes)
{
    const QByteArray start = markedHeadStart();
    const qsizetype size = start.size() + kSearchMarkLength + 2;
    // The head must begin with this same start and have CR LF right after the mark. Anything else
    // gives an empty mark.
    if (bytes.size() < size || !bytes.startsWith(start) || bytes.sliced(size - 2, 2) != "\r\n")
        return {};
    const QByteArrayView mark = bytes.sliced(start.size(), kSearchMarkLength);
    // Only lowercase hex digits are accepted, as setMark writes them. Any other character empties
    // the result, so writeMarkedHead falls back to zeros.
    const bool hex = std::all_of(mark.begin(), mark.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return hex ? mark.toByteArray() : QByteArray();
}

QString cgiSearchLine(const SearchValues& v)
{
    // Page and picture are quoted like the texts when they need it; the words never do. One
    // buffer for the line: one for every article.
    const QString fields[] = {CampoCSV(v.page, false), CampoCSV(v.codice, false), CampoCSV(v.titolo, false),
                              CampoCSV(v.sottotitolo, false), csvPictureField(CampoCSV(v.picture, true))};
    // The exact size: each field plus its comma, then the words plus CR LF.
    qsizetype size = v.words.size() + 2;
    for (const QString& f : fields)
        size += f.size() + 1;
    QString line;
    line.reserve(size);
    for (const QString& f : fields) {
        line += f;
        line += u',';
    }
    line += v.words;
    line += kCrLf;
    return line;
}

QString aspSearchLines(const SearchValues& v)
{
    // Six lines per article. The words go between "#" marks only when there are words; otherwise
    // their line is empty.
    return CampoCSV(v.page, true) + kCrLf + CampoCSV(v.codice, true) + kCrLf
           + CampoCSV(v.titolo, true) + kCrLf + CampoCSV(v.sottotitolo, true) + kCrLf
           + CampoCSV(v.picture, true) + kCrLf
           + (v.words.isEmpty() ? QString() : u'#' + v.words + u'#') + kCrLf;
}

QString offlineResultsEntry(const QString& block, const SearchValues& v, bool pictureAsCsv)
{
    QString e = block;
    // Placeholders are replaced with letter case ignored; the page and the picture are made
    // relative links.
    e = ReplaceNoCase(e, QStringLiteral("<<3-ric_pagina>>"), LinkRelativo(v.page));
    e = ReplaceNoCase(e, QStringLiteral("<<3-ric_codice>>"), v.codice);
    e = ReplaceNoCase(e, QStringLiteral("<<3-ric_titolo>>"), v.titolo);
    e = ReplaceNoCase(e, QStringLiteral("<<3-ric_sottotitolo>>"), v.sottotitolo);
    e = ReplaceNoCase(e, QStringLiteral("<<3-ric_foto>>"),
                      LinkRelativo(pictureAsCsv ? csvPictureField(v.picture) : v.picture));
    return e;
}

QString offlineSearchRecord(qint32 k, const QString& entry, const QString& words)
{
    const QString n = QString::number(k);
    // E.g. k 3 with words "rosso blu" writes searchitem[3] with the entry and
    // searchwords[3]="#rosso blu#".
    return QStringLiteral("searchitem[") + n + QStringLiteral("]=\"") + CreaRigheJava(entry, false)
           + QStringLiteral("\";\r\nsearchwords[") + n + QStringLiteral("]=\"")
           + (words.isEmpty() ? QString() : u'#' + words + u'#') + QStringLiteral("\";\r\n");
}

QString offlineSearchHead(bool anyWord)
{
    return lines({
        "<!--",
        "searchresults=\"\";",
        "document.writeln('<form name=\"bvRicerca2\" method=\"POST\" action=\"javascript:SearchForItems();\">');",
        anyWord ? "document.writeln('<input type=\"hidden\" name=\"method\" value=\"any\">');"
                : "document.writeln('<input type=\"hidden\" name=\"method\" value=\"all\">');",
        "document.writeln('<input type=\"hidden\" name=\"search\" value=\"\">');",
        "document.writeln('</form>');",
        "function SearchForItems() {",
        "searchresults = \"\";",
        "artFound = 0;",
        "ucod=document.bvRicerca2.search.value;",
        "searchall=false;",
        "if (document.bvRicerca2.method.value == \"all\") {",
        "    searchall=true;",
        "}",
        "termini = new Array();",
        "termini=ucod.split(\" \");",
        "maxterm=termini.length;",
        "for (i=0; i<maxterm; i++) {",
        "    if (termini[i].substring(0,4) == \",#.*\") {",
        "        termini[i]=termini[i].substring(4, termini[i].length);",
        "    }",
        "}",
        "searchitem = new Array();",
        "searchwords = new Array();",
    });
}

QString offlineSearchTail(const QString& articoliTrovati, const QString& before,
                          const QString& after)
{
    // With method "all", a record is listed only when every term is in its words; with "any", one
    // term is enough.
    QString first = lines({
        "for (t=0; t < searchwords.length; t++) {",
        "    if (searchall == true) {",
        "        vis = true;",
        "        for (i=0; i<maxterm; i++) {",
        "            if (searchwords[t].indexOf(termini[i]) == -1) {",
        "                vis = false;",
        "            }",
        "        }",
        "    } else {",
        "        vis = false;",
        "        for (i=0; i<maxterm; i++) {",
        "            if (searchwords[t].indexOf(termini[i]) > -1) {",
        "                vis = true;",
        "            }",
        "        }",
        "    }",
        "    if (vis == true) {",
        "        searchresults = searchresults + searchitem[t] + \"\\n\";",
        "        artFound = artFound + 1;",
        "    }",
        "}",
    });
    // The language text stands inside a string literal.
    first += QStringLiteral("searchresults = searchresults + \"<FONT FACE=Arial SIZE=2>")
             + escapeJavaScript(articoliTrovati)
             + QStringLiteral(": \" + artFound + \"</FONT>\";\r\n");
    first += QStringLiteral("pagina = \"\";\r\n");

    const QString last = lines({
        "bver = navigator.appName;",
        "if (bver.indexOf(\"icrosoft\") > 0) {",
        "    self.location=\"paginanonesistente.htm\";",
        "}",
        "document.write(pagina);",
        "}",
        "//-->",
    });
    // Five texts, each followed by the line end of its write.
    return first + kCrLf + CreaRigheJava(before, true) + kCrLf
           + QStringLiteral("pagina = pagina + searchresults;") + kCrLf + CreaRigheJava(after, true)
           + kCrLf + last;
}

// ---- SearchDataFile ---------------------------------------------------------------------------

namespace {

// Reads and copies go in blocks of 1 MiB.
constexpr qint64 kChunk = 1 << 20;

BuildError accessError()
{
    // Every file failure of SearchDataFile is thrown as this one BuildError.
    return BuildError(75, QStringLiteral("Errore di accesso al percorso/file"));
}

// A digest of a file's bytes from offset from on, to tell one content from another (no defence
// against a forger): four lanes of 8-byte words, each multiplied and rotated, then mixed.
// nullopt when the file cannot be read.
std::optional<quint64> contentDigest(const QString& path, qint64 from)
{
    constexpr quint64 k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
    const auto round = [](quint64 h, quint64 w) { return std::rotl(h + w * k2, 31) * k1; };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return std::nullopt;
    quint64 lane[4] = {k1 + k2, k2, 0, 0 - k1};
    quint64 total = 0;
    QByteArray block(kChunk, Qt::Uninitialized);
    qint64 used = 0;
    for (bool end = false; !end;) {
        // Each read lands after the bytes left over from the previous pass.
        const qint64 got = f.read(block.data() + used, kChunk - used);
        if (got < 0)
            return std::nullopt;
        // A read of 0 ends the loop, but this last pass still runs its rounds.
        end = got == 0;
        used += got;
        // Whole rounds of 32 bytes; the rest waits for the next read or the end.
        const qint64 whole = used / 32 * 32;
        for (qint64 i = 0; i < whole; i += 32)
            for (int l = 0; l < 4; ++l)
                lane[l] = round(lane[l], qFromLittleEndian<quint64>(block.constData() + i + 8 * l));
        total += quint64(whole);
        // The leftover is moved to the front: e.g. 70 bytes used gives 64 hashed and 6 kept.
        std::memmove(block.data(), block.constData() + whole, std::size_t(used - whole));
        used -= whole;
    }
    quint64 h = std::rotl(lane[0], 1) + std::rotl(lane[1], 7) + std::rotl(lane[2], 12) + std::rotl(lane[3], 18);
    // The last bytes, fewer than 32, with the length.
    total += quint64(used);
    for (qint64 i = 0; i < used; i += 8) {
        char word[8] = {};
        // The last word is padded with zero bytes: 6 bytes left make one word with 2 zeros.
        std::memcpy(word, block.constData() + i, std::size_t(std::min<qint64>(8, used - i)));
        h = round(h, qFromLittleEndian<quint64>(word));
    }
    // The length is mixed in so that a file and the same file with trailing zero bytes differ,
    // despite the padding.
    h ^= total * k1;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

SearchDataFile::~SearchDataFile()
{
    discard();
}

void SearchDataFile::open(const QString& path, text::Encoding encoding, const QString& compareWith)
{
    // Any earlier temporary file is removed and the state is reset, so one object can write
    // several files in turn.
    discard();
    inPlace_ = false;
    encoding_ = encoding;
    target_ = path;
    equal_ = 0;
    differs_ = false;
    markAt_ = -1;
    // compareWith names another file to compare against; the result still goes to path.
    oldPath_ = compareWith.isEmpty() ? path : compareWith;
    old_.setFileName(oldPath_);
    old_.open(QIODevice::ReadOnly);  // none there: the data differs, written at the end
    const QFileInfo info(path);
    // Made at once, empty, so a folder that cannot take the file stops the build here.
    file_.setFileName(info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part"));
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw accessError();
    open_ = true;
}

void SearchDataFile::write(const QString& text)
{
    if (!open_)
        throw BuildError(52, QStringLiteral("Nome o numero di file non valido"));
    pending_ += text;
    // Text is encoded in batches once at least 64K characters are pending.
    if (pending_.size() >= 64 * 1024) flush();
}

void SearchDataFile::writeMarkedHead()
{
    // The old file's mark, when its head line is this one: equal data stays equal.
    QByteArray mark = old_.isOpen() ? searchMarkOfHead(old_.peek(markedSearchHeadSize())) : QByteArray();
    if (mark.isEmpty())
        mark.fill('0', kSearchMarkLength);
    const QByteArray field = markedHeadStart();
    // position flushes first, so markAt_ is the exact byte offset of the mark in the output.
    markAt_ = position() + field.size();
    write(QString::fromLatin1(field + mark) + QStringLiteral("\r\n"));
}

// The mark of what follows the head line, written into the finished temporary file.
bool SearchDataFile::setMark()
{
    // With no marked head there is nothing to stamp, which counts as success.
    if (markAt_ < 0)
        return true;
    // The buffer is flushed so that contentDigest, which reads from disk, sees every byte.
    if (!file_.flush())
        return false;
    const auto digest = contentDigest(file_.fileName(), markAt_ + kSearchMarkLength + 2);
    if (!digest)
        return false;
    // The digest is written as lowercase hex padded with zeros to kSearchMarkLength, the form
    // searchMarkOfHead accepts.
    const QByteArray mark = QByteArray::number(*digest, 16).rightJustified(kSearchMarkLength, '0');
    const qint64 end = file_.pos();
    // The mark overwrites its placeholder, and the position goes back to the end for the flush
    // that follows.
    return file_.seek(markAt_) && file_.write(mark) == mark.size() && file_.seek(end);
}

// From here on the data is written: the temporary file gets the part equal to the old file first,
// copied from it.
void SearchDataFile::diverge()
{
    differs_ = true;
    if (old_.isOpen()) {
        // The old file is read from its start, whatever part of it the comparison had already
        // consumed.
        if (!old_.seek(0)) throw accessError();
        for (qint64 left = equal_; left > 0;) {
            const QByteArray part = old_.read(std::min(left, kChunk));
            if (part.isEmpty() || file_.write(part) != part.size()) throw accessError();
            left -= part.size();
        }
        // Closing old_ ends the comparison for good: every later put goes straight to file_.
        old_.close();
    }
}

void SearchDataFile::flush()
{
    if (pending_.isEmpty()) return;
    // Characters the encoding cannot hold are written as HTML references.
    const QByteArray bytes =
        text::encode(pending_, encoding_, text::Unmappable::HtmlReference).bytes;
    pending_.clear();
    put(bytes);
}

qint64 SearchDataFile::position()
{
    flush();
    // The bytes so far: either those in the temporary file or those counted as equal.
    return differs_ ? file_.pos() : equal_;
}

bool SearchDataFile::copyFromOld(qint64 from, qint64 size)
{
    if (!open_) return false;
    flush();
    // Where the data is still equal to that file, the same bytes are simply passed over.
    if (!differs_ && old_.isOpen() && old_.pos() == from && size >= 0 && from + size <= old_.size()) {
        if (!old_.seek(from + size)) throw accessError();
        equal_ += size;
        return true;
    }
    // Otherwise the old file is opened again, since old_ may be closed after diverge, and put
    // compares or writes the bytes.
    QFile source(oldPath_);
    if (!source.open(QIODevice::ReadOnly) || from < 0 || size < 0 || !source.seek(from)) return false;
    const QByteArray bytes = source.read(size);
    // A short read fails and writes nothing.
    if (bytes.size() != size) return false;
    put(bytes);
    return true;
}

void SearchDataFile::rewind(qint64 to)
{
    flush();
    if (!differs_) {
        // Everything before is equal to the old file: the comparison goes on from there.
        equal_ = std::min(equal_, to);
        if (old_.isOpen() && !old_.seek(equal_)) throw accessError();
        return;
    }
    // After divergence the temporary file is cut back to `to` and writing resumes there.
    if (!file_.flush() || !file_.resize(to) || !file_.seek(to)) throw accessError();
}

void SearchDataFile::put(const QByteArray& bytes)
{
    if (!differs_) {
        // A mismatch, or no old file at all, makes put diverge and then write these bytes after
        // the copied prefix.
        if (old_.isOpen() && old_.read(bytes.size()) == bytes) {
            equal_ += bytes.size();
            return;
        }
        diverge();
    }
    if (file_.write(bytes) != bytes.size()) throw accessError();
}

bool SearchDataFile::close()
{
    inPlace_ = false;
    if (!open_) return false;
    open_ = false;
    bool ok = true;
    try {
        flush();
        // Equal so far, and the old file holds no more: nothing to write.
        if (!differs_ && old_.isOpen() && old_.atEnd()) {
            old_.close();
            file_.close();
            QFile::remove(file_.fileName());
            // Equal to a compareWith file other than the target: the target is removed, through
            // staging_ when there is one.
            if (old_.fileName() != target_) {
                if (staging_)
                    staging_->remove(target_);
                else
                    QFile::remove(target_);
            }
            inPlace_ = old_.fileName() == target_;
            // False means nothing was written; inPlace_ is true only when the file compared was
            // the target itself.
            return false;
        }
        // Equal so far, but the old file is longer or missing: diverge, so the whole content is
        // written.
        if (!differs_) diverge();
    } catch (const BuildError&) {
        // A failure in flush or diverge makes ok false, so the temporary file is removed below.
        ok = false;
    }
    pending_.clear();
    old_.close();
    // The mark is stamped only on the complete file, before the last flush.
    ok = ok && setMark() && file_.flush();
    file_.close();
    if (ok && staging_) {
        // staging_ takes over the temporary file together with placeFailure_, and close reports
        // success.
        staging_->keep(target_, file_.fileName(), placeFailure_);
        inPlace_ = true;
        return true;
    }
    // rename replaces the target. If it fails, or an earlier step did, the temporary file is
    // removed and close gives false.
    if (!ok
        || std::rename(QFile::encodeName(file_.fileName()).constData(),
                       QFile::encodeName(target_).constData())
               != 0) {
        QFile::remove(file_.fileName());
        return false;
    }
    inPlace_ = true;
    return true;
}

void SearchDataFile::discard()
{
    pending_.clear();
    old_.close();
    // The temporary file is removed only while it is still open; after close it has already been
    // renamed, handed over or removed.
    if (file_.isOpen()) {
        file_.close();
        QFile::remove(file_.fileName());
    }
    open_ = false;
}

} // namespace orv::generator
