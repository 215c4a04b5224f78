#include "generator/SearchIndex.h"

#include "generator/Make.h"
#include "generator/PageFingerprint.h"
#include "generator/SearchData.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orv::generator {

namespace {

constexpr char kMagic[] = "bvindice\t2\t";
constexpr qint64 kChunk = 1 << 18;
// Offsets are 32-bit in the line table.
constexpr qint64 kLargestData = 0xFFFFFFFFll;

// Eight bytes from p, as one number (little-endian machines only: the byte at p is the lowest).
inline std::uint64_t load8(const char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The lowest n (< 8) bytes of v.
inline std::uint64_t lowBytes(std::uint64_t v, std::size_t n)
{
    return v & ((std::uint64_t(1) << (8 * n)) - 1);
}

// The high bit of each byte of v that is "#"; a bit above the first may be wrong.
inline std::uint64_t hashMarks(std::uint64_t v)
{
    const std::uint64_t x = v ^ 0x2323232323232323ull;
    return (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
}

static_assert(std::endian::native == std::endian::little);

// A tab and the number in decimals.
void appendField(QByteArray& out, std::uint64_t n)
{
    char digits[21];
    char* p = digits + sizeof digits;
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    *--p = '\t';
    out.append(p, digits + sizeof digits - p);
}

// The words of a part of the data, each with its lines (counted from the part's first), found
// through an open hash table. The buffer the words are read from must hold 16 readable bytes
// after each word's end.
class Words {
public:
    Words() { slots_.assign(1 << 12, 0); }

    // The line k holds the word [p, p + n), n > 0.
    void add(const char* p, std::size_t n, std::uint32_t k)
    {
        // The first 16 bytes as two numbers compare and hash a short word at once.
        const std::uint64_t a = n < 8 ? lowBytes(load8(p), n) : load8(p);
        const std::uint64_t b = n <= 8 ? 0 : n < 16 ? lowBytes(load8(p + 8), n - 8) : load8(p + 8);
        std::uint64_t h = (a ^ (n * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
        h = (h ^ (h >> 32) ^ b) * 0xC4CEB9FE1A85EC53ull;
        for (std::size_t i = 16; i < n; i += 8)
            h = (h ^ (h >> 29) ^ (n - i < 8 ? lowBytes(load8(p + i), n - i) : load8(p + i))) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = std::size_t(h) & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = slots_[i];
            if (s == 0) {
                words_.push_back(Word{a, b, std::uint32_t(n), std::uint32_t(keys_.size()), std::uint32_t(h), 0, kNone, {}});
                keys_.append(p, n);
                slots_[i] = std::uint32_t(words_.size());
                append(words_.back(), k);
                if (words_.size() * 2 > slots_.size())
                    grow();
                return;
            }
            Word& w = words_[s - 1];
            if (w.a == a && w.b == b && w.len == n
                && (n <= 16 || std::memcmp(keys_.data() + w.key + 16, p + 16, n - 16) == 0)) {
                if (w.last != k)
                    append(w, k);
                return;
            }
        }
    }

    std::size_t size() const { return words_.size(); }
    std::uint64_t prefix(std::size_t i) const { return __builtin_bswap64(words_[i].a); }
    std::uint32_t count(std::size_t i) const { return words_[i].count; }
    QByteArrayView key(std::size_t i) const { return {keys_.data() + words_[i].key, qsizetype(words_[i].len)}; }

    // Each line of word i, plus first.
    template <class Put>
    void lines(std::size_t i, std::uint64_t first, Put put) const
    {
        const std::string& list = words_[i].list;
        std::uint64_t line = first - 1;
        for (std::size_t j = 0; j < list.size();) {
            std::uint64_t d = 0;
            unsigned char c;
            do {
                c = static_cast<unsigned char>(list[j++]);
                d = (d << 7) | (c & 0x7F);
            } while (c & 0x80);
            line += d;
            put(line);
        }
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Word {
        std::uint64_t a, b;  // the first 16 bytes, the rest zero
        std::uint32_t len, key, hash, count;
        std::uint32_t last;  // the last line listed, kNone before the first
        std::string list;    // the lines, each as its distance from the one before in base 128
                             // (most significant first, the high bit on all but the last byte);
                             // short lists stay inside the string
    };

    static void append(Word& w, std::uint32_t k)
    {
        std::uint64_t d = std::uint64_t(k) - (w.last == kNone ? std::uint64_t(-1) : w.last);
        char digits[10];
        int n = 0;
        digits[n++] = char(d & 0x7F);
        while (d >>= 7)
            digits[n++] = char(0x80 | (d & 0x7F));
        while (n > 0)
            w.list.push_back(digits[--n]);
        w.last = k;
        ++w.count;
    }

    void grow()
    {
        std::vector<std::uint32_t> bigger(slots_.size() * 2, 0);
        const std::size_t mask = bigger.size() - 1;
        for (std::uint32_t s = 1; s <= words_.size(); ++s) {
            std::size_t i = words_[s - 1].hash & mask;
            while (bigger[i] != 0)
                i = (i + 1) & mask;
            bigger[i] = s;
        }
        slots_.swap(bigger);
    }

    std::vector<Word> words_;
    std::string keys_;
    std::vector<std::uint32_t> slots_;
};

// One data line without its line end, in a buffer with 16 readable bytes after it: false when
// it is not as the build writes it (a line end inside, a quote left open, quotes or tabs in the
// words, words not enclosed in "#").
bool indexLine(const char* p, const char* end, std::uint32_t k, Words& words)
{
    if (p == end)
        return true;
    // A line end inside, or a quoted field that goes on in the next line.
    if (std::memchr(p, '\r', std::size_t(end - p)))
        return false;
    bool open = false;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '"', std::size_t(end - q)))); ++q)
        open = !open;
    if (open)
        return false;
    const char* comma = static_cast<const char*>(memrchr(p, ',', std::size_t(end - p)));
    if (!comma)
        return false;
    const char* w = comma + 1;
    const std::size_t n = std::size_t(end - w);
    if (n == 0)
        return true;
    if (*w != '#' || end[-1] != '#' || std::memchr(w, '"', n) || std::memchr(w, '\t', n))
        return false;
    for (;;) {
        while (w < end && *w == '#')
            ++w;
        if (w == end)
            return true;
        // The words end with a "#": the word's end is found before the field's.
        const char* stop = w;
        for (std::uint64_t m; !(m = hashMarks(load8(stop)));)
            stop += 8;
        stop += std::countr_zero(hashMarks(load8(stop))) / 8;
        words.add(w, std::size_t(stop - w), k);
        w = stop;
    }
}

bool writeAll(QFile& f, const QByteArray& bytes)
{
    return f.write(bytes) == bytes.size();
}

} // namespace

QString searchIndexPath(const QString& dataPath)
{
    QString p = dataPath;
    if (p.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        p.chop(4);
    return p + QStringLiteral(".idx");
}

namespace {

bool isMark(QByteArrayView mark)
{
    return mark.size() == kSearchMarkLength
           && std::all_of(mark.begin(), mark.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::optional<SearchIndexData> searchIndexData(const QString& indexPath)
{
    QFile f(indexPath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = f.readLine(256);
    if (!head.startsWith(kMagic) || !head.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> parts = head.trimmed().split('\t');
    bool ok = false;
    const qint64 size = parts.size() == 7 ? parts[2].toLongLong(&ok) : -1;
    if (!ok || !isMark(parts[3]))
        return std::nullopt;
    return SearchIndexData{size, parts[3]};
}

QByteArray searchDataMark(const QString& dataPath)
{
    QFile f(dataPath);
    return f.open(QIODevice::ReadOnly) ? searchMarkOfHead(f.read(markedSearchHeadSize())) : QByteArray();
}

namespace {

// A part of the data, from a line's start to another's (or the end), read on a thread of its own.
struct Part {
    qint64 from = 0, to = 0;
    Words words;
    std::vector<std::uint32_t> starts;  // of its lines
    std::size_t lines = 0;
    QByteArray mark;  // of the data, from the head line (the first part)
    SearchIndexResult result = SearchIndexResult::Written;
};

// Reads the part from the file at path; the first part begins with the head line.
void readPart(const QString& path, Part& part)
{
    const auto fail = [&part](SearchIndexResult r) { part.result = r; };
    QFile data(path);
    if (!data.open(QIODevice::ReadOnly) || !data.seek(part.from))
        return fail(SearchIndexResult::Failed);
    const qsizetype headSize = markedSearchHeadSize();
    // The data a block at a time, with the start of a line the block cut and 16 zero bytes
    // after what was read, over which the words are looked at eight bytes at a time.
    constexpr std::size_t kPad = 16;
    std::vector<char> buffer;
    std::size_t used = 0;
    qint64 offset = part.from;  // of the buffer's first byte in the data
    qint64 left = part.to - part.from;
    std::uint32_t lines = 0;
    bool headRead = part.from > 0;
    while (offset + qint64(used) < part.to || used > 0) {
        // A small file takes no more than it holds.
        const qint64 want = std::min(kChunk, left);
        if (buffer.size() < used + std::size_t(want) + kPad)
            buffer.resize(used + std::size_t(want) + kPad);
        const qint64 got = want > 0 ? data.read(buffer.data() + used, want) : 0;
        if (got < 0 || (got == 0 && left > 0))
            return fail(SearchIndexResult::Failed);
        left -= got;
        used += std::size_t(got);
        std::memset(buffer.data() + used, 0, kPad);
        const bool atEnd = left == 0;
        const char* begin = buffer.data();
        const char* p = begin;
        const char* end = begin + used;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!nl && !atEnd)
                break;
            const char* next = nl ? nl + 1 : end;
            const char* content = next;
            if (nl)
                content = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
            if (!headRead) {
                // The names, the mark field, the mark and CR LF.
                if (qsizetype(next - p) != headSize)
                    return fail(SearchIndexResult::NotIndexable);
                part.mark = searchMarkOfHead(QByteArrayView(p, next - p));
                if (part.mark.isEmpty())
                    return fail(SearchIndexResult::NotIndexable);
                headRead = true;
            } else {
                part.starts.push_back(std::uint32_t(offset + (p - begin)));
                if (!indexLine(p, content, lines, part.words))
                    return fail(SearchIndexResult::NotIndexable);
                ++lines;
            }
            p = next;
        }
        const std::size_t done = std::size_t(p - begin);
        offset += qint64(done);
        std::memmove(buffer.data(), buffer.data() + done, used - done);
        used -= done;
        if (atEnd && used == 0)
            break;
    }
    if (!headRead)
        fail(SearchIndexResult::NotIndexable);
}

// Where the part after from begins: after the first line end at or past from; size when none.
qint64 lineAfter(QFile& data, qint64 from, qint64 size)
{
    if (!data.seek(from))
        return -1;
    while (from < size) {
        const QByteArray block = data.read(1 << 16);
        if (block.isEmpty())
            return -1;
        const qsizetype nl = block.indexOf('\n');
        if (nl >= 0)
            return from + nl + 1;
        from += block.size();
    }
    return size;
}

// The words of every part in the order of their bytes, a word of several parts once, its lines
// in order; the vocabulary and lists of the index.
void writeWords(const std::vector<std::unique_ptr<Part>>& parts, std::uint32_t lines, QByteArray& vocabulary,
                QByteArray& lists)
{
    struct Key {
        std::uint64_t prefix;
        std::uint32_t part, word;
    };
    std::size_t total = 0;
    for (const auto& p : parts)
        total += p->words.size();
    std::vector<Key> order;
    order.reserve(total);
    for (std::uint32_t k = 0; k < parts.size(); ++k)
        for (std::uint32_t i = 0; i < parts[k]->words.size(); ++i)
            order.push_back(Key{parts[k]->words.prefix(i), k, i});
    const auto keyOf = [&parts](const Key& x) { return parts[x.part]->words.key(x.word); };
    std::sort(order.begin(), order.end(), [&keyOf](const Key& x, const Key& y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        const int c = keyOf(x).compare(keyOf(y));
        return c != 0 ? c < 0 : x.part < y.part;
    });
    std::vector<std::uint64_t> firstLine(parts.size(), 0);
    for (std::size_t k = 1; k < parts.size(); ++k)
        firstLine[k] = firstLine[k - 1] + parts[k - 1]->lines;

    // Each word with the parts after the first that hold it too, and the sizes to come.
    struct Group {
        std::size_t from, to;
        std::uint64_t count;
    };
    std::vector<Group> groups;
    groups.reserve(order.size());
    const std::size_t bitmap = (std::size_t(lines) + 7) / 8;
    std::size_t listBytes = 0, keyBytes = 0;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t e = i + 1;
        std::uint64_t count = parts[order[i].part]->words.count(order[i].word);
        while (e < order.size() && order[e].prefix == order[i].prefix && keyOf(order[e]) == keyOf(order[i])) {
            count += parts[order[e].part]->words.count(order[e].word);
            ++e;
        }
        groups.push_back(Group{i, e, count});
        // A word of many lines as a bit per line, the others as their numbers.
        listBytes += bitmap <= 4 * count ? bitmap : 4 * count;
        keyBytes += std::size_t(keyOf(order[i]).size());
        i = e;
    }
    lists.reserve(qsizetype(listBytes));
    vocabulary.reserve(qsizetype(keyBytes + 40 * groups.size()));
    for (const Group& g : groups) {
        const std::size_t i = g.from, e = g.to;
        const std::uint64_t count = g.count;
        const qsizetype start = lists.size();
        const bool bits = bitmap <= 4 * count;
        lists.resize(start + qsizetype(bits ? bitmap : 4 * count));
        auto* out = reinterpret_cast<unsigned char*>(lists.data() + start);
        if (bits)
            std::memset(out, 0, bitmap);
        for (std::size_t j = i; j < e; ++j) {
            parts[order[j].part]->words.lines(order[j].word, firstLine[order[j].part], [&out, bits](std::uint64_t line) {
                if (bits) {
                    out[line / 8] |= static_cast<unsigned char>(1u << (line % 8));
                } else {
                    out[0] = static_cast<unsigned char>(line >> 24);
                    out[1] = static_cast<unsigned char>(line >> 16);
                    out[2] = static_cast<unsigned char>(line >> 8);
                    out[3] = static_cast<unsigned char>(line);
                    out += 4;
                }
            });
        }
        const QByteArrayView key = keyOf(order[i]);
        vocabulary.append(key.data(), key.size());
        appendField(vocabulary, count);
        appendField(vocabulary, std::uint64_t(start));
        appendField(vocabulary, std::uint64_t(lists.size() - start));
        vocabulary.append(bits ? "\tb\n" : "\tn\n", 3);
    }
}

} // namespace

SearchIndexResult writeSearchIndex(QFile& data, const QString& out, int threads)
{
    const qint64 size = data.size();
    if (size < 0 || size > kLargestData)
        return SearchIndexResult::NotIndexable;
    // Parts of at least 4 MB each, read side by side.
    const qint64 count = std::clamp<qint64>(size / (4 << 20), 1, std::max(threads, 1));
    std::vector<std::unique_ptr<Part>> parts;
    qint64 from = 0;
    for (qint64 k = 1; k <= count; ++k) {
        const qint64 to = k == count ? size : lineAfter(data, std::max(from, size * k / count), size);
        if (to < 0)
            return SearchIndexResult::Failed;
        if (to <= from)
            continue;
        parts.push_back(std::make_unique<Part>());
        parts.back()->from = from;
        parts.back()->to = to;
        from = to;
    }
    if (parts.empty())
        return SearchIndexResult::NotIndexable;
    {
        std::vector<std::thread> readers;
        for (std::size_t k = 1; k < parts.size(); ++k)
            readers.emplace_back([&data, &parts, k] { readPart(data.fileName(), *parts[k]); });
        readPart(data.fileName(), *parts[0]);
        for (std::thread& t : readers)
            t.join();
    }
    std::size_t lines = 0;
    for (const auto& p : parts) {
        if (p->result != SearchIndexResult::Written)
            return p->result;
        p->lines = p->starts.size();
        lines += p->lines;
    }
    if (lines > kLargestData)
        return SearchIndexResult::NotIndexable;
    const QByteArray mark = parts.front()->mark;

    QByteArray table(qsizetype(4 * (lines + 1)), Qt::Uninitialized);
    char* at = table.data();
    for (const auto& p : parts) {
        for (const std::uint32_t s : p->starts) {
            const std::uint32_t o = __builtin_bswap32(s);
            std::memcpy(at, &o, 4);
            at += 4;
        }
        std::vector<std::uint32_t>().swap(p->starts);
    }
    const std::uint32_t end = __builtin_bswap32(std::uint32_t(size));
    std::memcpy(at, &end, 4);
    QByteArray vocabulary, lists;
    writeWords(parts, std::uint32_t(lines), vocabulary, lists);
    parts.clear();

    QFile f(out);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return SearchIndexResult::Failed;
    const QByteArray first = QByteArray(kMagic) + QByteArray::number(size) + '\t' + mark + '\t'
                             + QByteArray::number(qulonglong(lines)) + '\t'
                             + QByteArray::number(vocabulary.size()) + '\t'
                             + QByteArray::number(lists.size()) + '\n';
    const bool ok = writeAll(f, first) && writeAll(f, vocabulary) && writeAll(f, lists) && writeAll(f, table)
                    && f.flush();
    f.close();
    if (!ok) {
        QFile::remove(out);
        return SearchIndexResult::Failed;
    }
    return SearchIndexResult::Written;
}

namespace {

// The index beside one data file: kept when it and the data are as the last build left them,
// else written anew; false when none is there afterwards.
bool makeIndex(const QString& dataPath, int threads, PageFingerprints* fingerprints)
{
    const QString indexPath = searchIndexPath(dataPath);
    QFile data(dataPath);
    if (data.open(QIODevice::ReadOnly)) {
        const auto recorded = [&] {
            if (fingerprints) {
                fingerprints->recordFile(dataPath);
                fingerprints->recordFile(indexPath);
            }
            return true;
        };
        const auto kept = fingerprints && fingerprints->fileCurrent(dataPath) && fingerprints->fileCurrent(indexPath)
                              ? searchIndexData(indexPath)
                              : std::nullopt;
        if (kept && kept->size == data.size() && kept->mark == searchDataMark(dataPath))
            return recorded();
        const QString temp = indexPath + QLatin1String(kNewFileSuffix);
        if (writeSearchIndex(data, temp, threads) == SearchIndexResult::Written
            && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(indexPath).constData()) == 0)
            return recorded();
        QFile::remove(temp);
    }
    // An index of other data must not stay beside this one.
    QFile::remove(indexPath);
    return false;
}

} // namespace

void SearchIndexes::add(const QString& dataPath)
{
    std::lock_guard lock(mutex_);
    if (!paths_.contains(dataPath))
        paths_ << dataPath;
}

QStringList SearchIndexes::make(int threads, PageFingerprints* fingerprints)
{
    QStringList paths;
    {
        std::lock_guard lock(mutex_);
        paths = std::exchange(paths_, {});
    }
    paths.sort();
    const int each = std::max(1, threads / int(std::max<qsizetype>(paths.size(), 1)));
    std::vector<char> made(std::size_t(paths.size()), 0);
    std::vector<std::thread> others;
    for (qsizetype i = 1; i < paths.size(); ++i)
        others.emplace_back([&paths, &made, i, each, fingerprints] {
            made[std::size_t(i)] = makeIndex(paths[i], each, fingerprints);
        });
    if (!paths.isEmpty())
        made[0] = makeIndex(paths[0], each, fingerprints);
    for (std::thread& t : others)
        t.join();
    QStringList indexes;
    for (qsizetype i = 0; i < paths.size(); ++i)
        if (made[std::size_t(i)])
            indexes << searchIndexPath(paths[i]);
    return indexes;
}

} // namespace orv::generator
