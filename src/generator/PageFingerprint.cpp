#include "generator/PageFingerprint.h"

#include "generator/BuildContext.h"
#include "generator/GeneratorBuild.h"
#include "generator/Make.h"
#include "generator/TagTexts.h"

#include <QDataStream>
#include <QFile>

#include <sys/stat.h>

#include <cstring>

namespace orv::generator {

namespace {

constexpr quint32 kMagic = 0x4f465031;  // "OFP1"

std::uint64_t mum(std::uint64_t x, std::uint64_t y)
{
    const unsigned __int128 r = static_cast<unsigned __int128>(x) * y;
    return std::uint64_t(r) ^ std::uint64_t(r >> 64);
}

std::uint64_t rotl(std::uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

std::uint64_t finish(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Size and modification time (ns) of a file; size -1 when it is missing.
std::pair<qint64, qint64> fileState(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {-1, 0};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString buildIdentity()
{
    return QStringLiteral(ORV_GENERATOR_BUILD);
}

void addTags(Digest& d, const TagTable& tags)
{
    d.add(std::uint64_t(tags.count()));
    for (int i = 0; i <= tags.count(); ++i)
        d.add(tags.openingLine(i)).add(tags.text(i));
}

}  // namespace

// ---- Digest -----------------------------------------------------------------------------------

void Digest::bytes(const void* data, std::size_t size)
{
    // Two lanes of a multiply-fold mix, 16 bytes a step; a lane keeps its state even where a
    // product happens to be zero.
    const auto* p = static_cast<const unsigned char*>(data);
    const auto step = [this](std::uint64_t w0, std::uint64_t w1) {
        a_ = mum(a_ ^ w0 ^ 0xa0761d6478bd642full, w1 ^ 0xe7037ed1a0b428dbull) ^ rotl(a_, 23);
        b_ = mum(b_ ^ w1 ^ 0x8ebc6af09c88c6e3ull, w0 ^ 0x589965cc75374cc3ull) ^ rotl(b_, 41);
    };
    std::uint64_t w[2];
    for (; size >= 16; size -= 16, p += 16) {
        std::memcpy(w, p, 16);
        step(w[0], w[1]);
    }
    if (size > 0) {
        w[0] = w[1] = 0;
        std::memcpy(w, p, size);
        step(w[0], w[1]);
    }
}

Digest& Digest::add(QStringView text)
{
    // The length first, so that texts added one after the other never run together.
    add(std::uint64_t(text.size()));
    bytes(text.data(), std::size_t(text.size()) * sizeof(QChar));
    return *this;
}

Digest& Digest::add(std::uint64_t n)
{
    a_ = mum(a_ ^ n ^ 0x1d8e4e27c47d124full, 0xe7037ed1a0b428dbull) ^ rotl(a_, 23);
    b_ = mum(b_ ^ n ^ 0x2b7e151628aed2a6ull, 0x589965cc75374cc3ull) ^ rotl(b_, 41);
    return *this;
}

Digest& Digest::add(const PageTable& table)
{
    add(std::uint64_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            add(table.value(r, c));
    return *this;
}

Fingerprint Digest::result() const
{
    return {finish(a_), finish(b_ ^ 0x9e3779b97f4a7c15ull)};
}

// ---- PageFingerprints -------------------------------------------------------------------------

PageFingerprints::PageFingerprints(const QString& catalogueFolder)
    : path_(catalogueFolder + QLatin1Char('/') + fileName())
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, count = 0;
    QString build;
    in >> magic >> build >> count;
    if (in.status() != QDataStream::Ok || magic != kMagic || build != buildIdentity())
        return;
    QHash<QString, Entry> entries;
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        Entry e;
        in >> path >> e.page.first.a >> e.page.first.b >> e.page.whole.a >> e.page.whole.b >> e.size
            >> e.modified;
        if (in.status() != QDataStream::Ok)
            return;  // a damaged store counts for nothing
        entries.insert(path, e);
    }
    previous_ = std::move(entries);
}

std::optional<PageFingerprints::Stored> PageFingerprints::current(const QString& path)
{
    if (made_.contains(path))
        return std::nullopt;
    const auto it = previous_.constFind(path);
    if (it == previous_.constEnd())
        return std::nullopt;
    const auto [size, modified] = fileState(path);
    if (size != it->size || modified != it->modified)
        return std::nullopt;  // missing, or changed since
    return it->page;
}

void PageFingerprints::record(const QString& path, const Stored& page)
{
    made_.insert(path, page);
}

bool PageFingerprints::save()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << kMagic << buildIdentity();
        quint32 count = 0;
        QByteArray entries;
        QDataStream list(&entries, QIODevice::WriteOnly);
        list.setVersion(QDataStream::Qt_6_4);
        for (auto it = made_.cbegin(); it != made_.cend(); ++it) {
            const auto [size, modified] = fileState(it.key());
            if (size < 0)
                continue;
            const Stored& p = it.value();
            list << it.key() << p.first.a << p.first.b << p.whole.a << p.whole.b << size << modified;
            ++count;
        }
        out << count;
        bytes += entries;
    }
    if (text::writeBytes(path_, bytes))
        return true;
    QFile::remove(path_);
    return false;
}

// ---- fingerprints of the pages ----------------------------------------------------------------

Fingerprint languageFingerprint(const BuildContext& ctx)
{
    Digest d;
    d.add(buildIdentity());
    const MergeSettings& s = ctx.processor->settings();
    d.add(std::uint64_t(s.affiancati)).add(s.version).add(std::uint64_t(s.soloFileModificati));
    d.add(std::uint64_t(s.encoding ? int(*s.encoding) + 1 : 0));
    for (const PageTable* table : {&ctx.scratch->categoria, &ctx.scratch->articoli}) {
        d.add(std::uint64_t(table->columnCount()));
        for (const QString& c : table->columns())
            d.add(c);
    }
    addTags(d, *ctx.lingua);
    addTags(d, *ctx.personal);
    return d.result();
}

DepartmentFingerprints::DepartmentFingerprints(PageFingerprints* store, const Fingerprint& language,
                                               const QString& modelName, const QString& modelText,
                                               text::Encoding encoding, const QString& menu,
                                               const QString& dropDown)
    : store_(store)
{
    if (!store_)
        return;
    common_ = Digest()
                  .add(language)
                  .add(modelName)
                  .add(modelText)
                  .add(std::uint64_t(encoding))
                  .add(menu)
                  .add(dropDown)
                  .result();
}

bool DepartmentFingerprints::putOff(const QString& path, const ScratchPages& scratch)
{
    Page page;
    page.path = path;
    if (store_) {
        page.first = Digest().add(common_).add(scratch.categoria).add(scratch.articoli).result();
        page.stored = store_->current(path);
        if (page.stored && page.stored->first == page.first)
            page.kept = scratch;
    }
    pages_.push_back(std::move(page));
    return pages_.back().kept.has_value();
}

bool DepartmentFingerprints::current(int k, const ScratchPages& scratch)
{
    if (!store_)
        return false;
    if (!second_)
        second_ = Digest().add(scratch.categoria).add(scratch.articoli).result();
    Page& page = pages_.at(std::size_t(k));
    const Stored made{page.first, Digest().add(page.first).add(*second_).add(page.path).result()};
    store_->record(page.path, made);
    return page.kept && page.stored->whole == made.whole;
}

}  // namespace orv::generator
