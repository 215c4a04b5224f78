/*
 * Computes and stores the fingerprints that let a rebuild skip department pages whose inputs are
 * unchanged. Digest folds numbers, texts, catalogue values and tables into two 64-bit lanes,
 * putting a length or kind before each item. PageFingerprints loads the last build's store in its
 * constructor and answers from it. The run's threads record what they make under a mutex, and save
 * writes that back. Per department, DepartmentFingerprints::putOff digests a sub-page's
 * first-merge inputs and keeps its tables when they match. current then adds the second-merge
 * inputs and the path to decide whether the page is skipped, and it records the page either way.
 */
#include "generator/PageFingerprint.h"

#include "generator/BuildContext.h"
#include "generator/GeneratorBuild.h"
#include "generator/Make.h"
#include "generator/PriceTexts.h"
#include "generator/TagTexts.h"

#include <QDataStream>
#include <QFile>

#include <sys/stat.h>

#include <cstring>
#include <tuple>

namespace orv::generator {

namespace {

constexpr quint32 kMagic = 0x4f465034;  // "OFP4"

// Multiplies to 128 bits and folds the high half into the low one, so the high bits of the product
// are not lost.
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
    // A failed stat, or anything but a regular file at that path, counts as missing.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {-1, 0};
    // The time is in nanoseconds, so a rewrite within the same second still shows as a change
    // where the file system keeps them.
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString buildIdentity()
{
    // This string heads the store and starts every language fingerprint, so a store from another
    // build is ignored.
    return QStringLiteral(ORV_GENERATOR_BUILD);
}

void addTags(Digest& d, const TagTable& tags)
{
    // The count comes first, so tag tables of different sizes whose texts happen to run together
    // still digest apart.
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
    // The two lanes take the words crosswise, with different constants and rotations, so they do
    // not move in step.
    const auto step = [this](std::uint64_t w0, std::uint64_t w1) {
        a_ = mum(a_ ^ w0 ^ 0xa0761d6478bd642full, w1 ^ 0xe7037ed1a0b428dbull) ^ rotl(a_, 23);
        b_ = mum(b_ ^ w1 ^ 0x8ebc6af09c88c6e3ull, w0 ^ 0x589965cc75374cc3ull) ^ rotl(b_, 41);
    };
    std::uint64_t w[2];
    for (; size >= 16; size -= 16, p += 16) {
        std::memcpy(w, p, 16);
        step(w[0], w[1]);
    }
    // A tail of 1 to 15 bytes is zero-padded into one more step: 20 bytes make one full step, then
    // 4 bytes with 12 zeros. The length that add puts first keeps "ab" apart from "ab" followed by
    // a zero byte.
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
    // The UTF-16 units are digested as they lie in memory, two bytes each, so "abc" is 6 bytes in
    // one padded step.
    bytes(text.data(), std::size_t(text.size()) * sizeof(QChar));
    return *this;
}

Digest& Digest::add(QByteArrayView bytes)
{
    add(std::uint64_t(bytes.size()));
    this->bytes(bytes.constData(), std::size_t(bytes.size()));
    return *this;
}

Digest& Digest::addValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return add(std::uint64_t(0));
    // A leading number gives each value its kind: Null is 0, the text "5" is 1 and the number 5 is
    // 2. The four integer types share kind 2 and go through toLongLong.
    switch (value.typeId()) {
    case QMetaType::QString:
        return add(std::uint64_t(1)).add(QStringView(value.toString()));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return add(std::uint64_t(2)).add(std::uint64_t(value.toLongLong()));
    // The raw bits are digested, so 0.0 and -0.0 digest apart.
    case QMetaType::Double: {
        const double d = value.toDouble();
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return add(std::uint64_t(3)).add(bits);
    }
    case QMetaType::Bool:
        return add(std::uint64_t(4)).add(std::uint64_t(value.toBool()));
    case QMetaType::QByteArray:
        return add(std::uint64_t(5)).add(QByteArrayView(value.toByteArray()));
    default:
        return add(std::uint64_t(6) + std::uint64_t(value.typeId())).add(QStringView(value.toString()));
    }
}

Digest& Digest::addValues(const QVariantList& values)
{
    // The count comes first, so the list [a, b] differs from [a] followed by [b] (2,a,b against
    // 1,a,1,b).
    add(std::uint64_t(values.size()));
    for (const QVariant& v : values)
        addValue(v);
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
    // Only the row count leads here; languageFingerprint digests the columns once per language.
    add(std::uint64_t(table.rowCount()));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            add(table.value(r, c));
    return *this;
}

Fingerprint Digest::result() const
{
    // The second lane is offset before finishing, so the two halves differ even when both lanes
    // end equal.
    return {finish(a_), finish(b_ ^ 0x9e3779b97f4a7c15ull)};
}

// ---- PageFingerprints -------------------------------------------------------------------------

PageFingerprints::PageFingerprints(const QString& catalogueFolder)
    : path_(catalogueFolder + QLatin1Char('/') + fileName())
{
    // Every early return leaves all the previous maps empty, so nothing counts as current.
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
    QHash<QString, Stored> entries;
    // Pages, departments, files, the optional articles and the closing magic come in the same
    // order that save writes them.
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        Stored e;
        in >> path >> e.first.a >> e.first.b >> e.whole.a >> e.whole.b >> e.size >> e.modified;
        if (in.status() != QDataStream::Ok)
            return;  // a damaged store counts for nothing
        entries.insert(path, e);
    }
    // These loops stop on a read error instead of returning, and the closing check below then
    // throws away everything read.
    QHash<QString, Department> departments;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString path;
        Department d;
        in >> path >> d.pageInputs.a >> d.pageInputs.b >> d.articles.a >> d.articles.b >> d.pages >> d.searchFrom >> d.searchSize >> d.pricesFrom >> d.pricesSize >> d.homeList
            >> d.shopWindowItems;
        departments.insert(path, d);
    }
    QHash<QString, std::pair<qint64, qint64>> files;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString path;
        std::pair<qint64, qint64> state;
        in >> path >> state.first >> state.second;
        files.insert(path, state);
    }
    std::optional<Articles> articles;
    bool hasArticles = false;
    in >> hasArticles;
    if (hasArticles) {
        Articles a;
        in >> a.dataNumber >> a.dataDrawn >> a.onSite >> a.standIns >> count;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            QString id;
            DepartmentArticles d;
            in >> id >> d.digest.a >> d.digest.b >> d.count;
            a.departments.insert(id, d);
        }
        articles = std::move(a);
    }
    // The closing magic proves the whole store was read. Only then are the four sections taken
    // over together, so a store is used whole or not at all.
    quint32 end = 0;
    in >> end;
    if (in.status() != QDataStream::Ok || end != kMagic)
        return;
    previousArticles_ = std::move(articles);
    previous_ = std::move(entries);
    previousDepartments_ = std::move(departments);
    previousFiles_ = std::move(files);
}

std::optional<PageFingerprints::Stored> PageFingerprints::current(const QString& path)
{
    {
        // A page already made at this path in this run, from a second department with the same
        // page name, must be made again.
        std::lock_guard lock(mutex_);
        if (made_.contains(path))
            return std::nullopt;
    }
    // previous_ is only written in the constructor, so it is read without the lock.
    const auto it = previous_.constFind(path);
    if (it == previous_.constEnd())
        return std::nullopt;
    const auto [size, modified] = fileState(path);
    // A missing file gives size -1, which no saved entry has, because save drops pages with a
    // negative size.
    if (size != it->size || modified != it->modified)
        return std::nullopt;  // missing, or changed since
    return *it;
}

void PageFingerprints::record(const QString& path, const Stored& page)
{
    std::lock_guard lock(mutex_);
    made_.insert(path, page);
}

std::optional<PageFingerprints::Department> PageFingerprints::department(const QString& path) const
{
    {
        std::lock_guard lock(mutex_);
        // The stored entry is hidden by a page of this run at the department's first-page path, or
        // by a department already recorded there.
        if (made_.contains(path) || madeDepartments_.contains(path))
            return std::nullopt;
    }
    const auto it = previousDepartments_.constFind(path);
    if (it == previousDepartments_.constEnd())
        return std::nullopt;
    return *it;
}

const PageFingerprints::Department* PageFingerprints::previousDepartment(const QString& path) const
{
    // No lock is taken: previousDepartments_ is only written in the constructor, so the returned
    // pointer holds as long as this object.
    const auto it = previousDepartments_.constFind(path);
    return it == previousDepartments_.constEnd() ? nullptr : &*it;
}

void PageFingerprints::record(const QString& path, const Department& department)
{
    std::lock_guard lock(mutex_);
    madeDepartments_.insert(path, department);
}

bool PageFingerprints::fileCurrent(const QString& path) const
{
    const auto it = previousFiles_.constFind(path);
    // Both the size and the nanosecond time must match. A missing file's {-1, 0} never matches,
    // because save stores only files it found.
    return it != previousFiles_.constEnd() && fileState(path) == *it;
}

void PageFingerprints::recordFile(const QString& path)
{
    std::lock_guard lock(mutex_);
    madeFiles_.insert(path);
}

void PageFingerprints::recordArticles(Articles articles)
{
    std::lock_guard lock(mutex_);
    // A later call replaces the earlier articles; only the last is saved.
    madeArticles_ = std::move(articles);
}

bool PageFingerprints::save()
{
    std::lock_guard lock(mutex_);
    // A page found current keeps the size and time it was found with: should it change before
    // the next build, that build makes it again. The others only when still there, as they are now.
    QList<std::pair<QString, Stored>> pages;
    for (auto it = made_.cbegin(); it != made_.cend(); ++it) {
        Stored e = it.value();
        // Size -1 marks a page made in this run, and its file is looked at now. A page found
        // current keeps the state it was found with.
        if (e.size < 0)
            std::tie(e.size, e.modified) = fileState(it.key());
        // A page whose file is gone is left out, so the next build makes it again.
        if (e.size >= 0)
            pages.append({it.key(), e});
    }
    QList<std::pair<QString, std::pair<qint64, qint64>>> files;
    for (const QString& path : madeFiles_) {
        const auto state = fileState(path);
        if (state.first >= 0)
            files.append({path, state});
    }
    // The whole store is built in memory and then handed to text::writeBytes in one call.
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        // The layout and stream version must match the constructor's reading exactly, field for
        // field.
        out << kMagic << buildIdentity() << quint32(pages.size());
        for (const auto& [path, e] : pages)
            out << path << e.first.a << e.first.b << e.whole.a << e.whole.b << e.size << e.modified;
        out << quint32(madeDepartments_.size());
        for (auto it = madeDepartments_.cbegin(); it != madeDepartments_.cend(); ++it) {
            const Department& d = it.value();
            out << it.key() << d.pageInputs.a << d.pageInputs.b << d.articles.a << d.articles.b << d.pages
                << d.searchFrom << d.searchSize << d.pricesFrom << d.pricesSize << d.homeList
                << d.shopWindowItems;
        }
        out << quint32(files.size());
        for (const auto& [path, state] : files)
            out << path << state.first << state.second;
        // This flag lets a store without articles read back as none.
        out << madeArticles_.has_value();
        if (madeArticles_) {
            const Articles& a = *madeArticles_;
            out << a.dataNumber << a.dataDrawn << a.onSite << a.standIns << quint32(a.departments.size());
            for (auto it = a.departments.cbegin(); it != a.departments.cend(); ++it)
                out << it.key() << it->digest.a << it->digest.b << it->count;
        }
        out << kMagic;
    }
    if (text::writeBytes(path_, bytes))
        return true;
    // Removing the old store means the next build finds none and makes every page.
    QFile::remove(path_);
    return false;
}

// ---- settings ---------------------------------------------------------------------------------

void addSettings(Digest& d, const RunSettings& s)
{
    // A field added to the settings must be digested here too.
    static_assert(sizeof(void*) != 8 || sizeof(RunSettings) == 680, "digest every setting of the run");
    // Each flag and integer setting becomes one number, and each text is preceded by its length.
    // The two double settings go through addValue as kind 3 with their raw bits.
    d.add(std::uint64_t(s.personalTags)).add(std::uint64_t(s.colonneVetrina)).add(std::uint64_t(s.vetSize));
    d.add(s.vetAlign).add(s.vetAlignStyle).add(std::uint64_t(s.vetOpzioni));
    d.addValue(double(s.scontoNegozio)).add(std::uint64_t(s.ivaCompresa));
    d.add(std::uint64_t(s.livelliAperti)).add(std::uint64_t(s.percRep)).addValue(double(s.ivaSpese));
    d.add(std::uint64_t(s.windowsServer)).add(std::uint64_t(s.aspSearch));
    // The order of this list is part of the digest, so reordering it changes every fingerprint.
    for (const bool b : {s.elencoFoto, s.elencoCodice, s.elencoTitolo, s.visOfferta, s.visSconto,
                         s.usaCambio, s.nodiff, s.ricercaParole})
        d.add(std::uint64_t(b));
    d.add(std::uint64_t(s.affiancati));
    for (const QString* t : {&s.ricArtPerPag, &s.cgiSearch, &s.cgiOrdine, &s.email, &s.username,
                             &s.emailOrdini, &s.perl, &s.folderCGI, &s.sendmail, &s.operatoreRicerca,
                             &s.logo0, &s.logo1, &s.firmaEmail, &s.site.url, &s.site.cartella,
                             &s.site.cartellaCGI, &s.urlSito})
        d.add(*t);
    // QVariant settings keep their kind, so an unset value and 0 digest apart.
    for (const QVariant* v : {&s.minimo, &s.imgX0, &s.imgY0, &s.imgX1, &s.imgY1})
        d.addValue(*v);
}

void addSettings(Digest& d, const PriceSettings& s)
{
    // On 64-bit builds this stops compiling when the struct's size changes, so a new field gets
    // noticed.
    static_assert(sizeof(void*) != 8 || sizeof(PriceSettings) == 160, "digest every price setting");
    d.add(s.simboloValuta1).add(s.simboloValuta2).addValue(s.tassoCambio);
    d.add(s.separatoreMigliaia).add(s.separatoreDecimali).add(s.formatoPrezzo1).add(s.formatoPrezzo2);
    d.add(std::uint64_t(s.usaCambio));
}

// ---- fingerprints of the pages ----------------------------------------------------------------

Fingerprint languageFingerprint(const BuildContext& ctx)
{
    Digest d;
    // Starting from the build means any other build of the program changes every page.
    d.add(buildIdentity());
    const MergeSettings& s = ctx.processor->settings();
    d.add(std::uint64_t(s.affiancati)).add(s.version).add(std::uint64_t(s.soloFileModificati));
    // No encoding gives 0 and encoding e gives e + 1, so the first encoding differs from none.
    d.add(std::uint64_t(s.encoding ? int(*s.encoding) + 1 : 0));
    // The scratch tables' column counts and names are digested here, because
    // Digest::add(PageTable) covers only rows and cells.
    for (const PageTable* table : {&ctx.scratch->categoria, &ctx.scratch->articoli}) {
        d.add(std::uint64_t(table->columnCount()));
        for (const QString& c : table->columns())
            d.add(c);
    }
    addTags(d, *ctx.lingua);
    addTags(d, *ctx.personal);
    return d.result();
}

DepartmentFingerprints::DepartmentFingerprints(PageFingerprints* store, const Fingerprint& model,
                                               const Fingerprint& menus)
    : store_(store)
{
    // Without a store, common_ stays zero and is never used.
    if (store_)
        common_ = common(model, menus);
}

Fingerprint DepartmentFingerprints::common(const Fingerprint& model, const Fingerprint& menus)
{
    return Digest().add(model).add(menus).result();
}

Fingerprint modelFingerprint(const Fingerprint& language, const QString& modelName, const QString& modelText,
                             text::Encoding encoding)
{
    return Digest().add(language).add(modelName).add(modelText).add(std::uint64_t(encoding)).result();
}

bool DepartmentFingerprints::putOff(const QString& path, const ScratchPages& scratch)
{
    Page page;
    page.path = path;
    if (store_) {
        // The first-merge inputs are language, model and menus through common_, then both scratch
        // tables as they stand before the first merge.
        page.first = Digest().add(common_).add(scratch.categoria).add(scratch.articoli).result();
        page.stored = store_->current(path);
        // A copy of the tables is kept only when the stored first digest matches. The page may
        // still prove changed in current, and mergeFirst then runs over the copy.
        if (page.stored && page.stored->first == page.first)
            page.kept = scratch;
    }
    // Pages are pushed in call order, so k in current and wasPutOff is a sub-page's place in that
    // order.
    pages_.push_back(std::move(page));
    return pages_.back().kept.has_value();
}

bool DepartmentFingerprints::current(int k, const ScratchPages& scratch)
{
    if (!store_)
        return false;
    // The second-merge tables are digested once, on the first call. Later calls for this
    // department reuse that digest and ignore their scratch.
    if (!second_)
        second_ = Digest().add(scratch.categoria).add(scratch.articoli).result();
    Page& page = pages_.at(std::size_t(k));
    // whole combines first, the shared second digest and the path, so two sub-pages with equal
    // tables still differ.
    Stored made{page.first, Digest().add(page.first).add(*second_).add(page.path).result()};
    // kept implies stored, because putOff keeps the tables only after a stored entry matched.
    const bool kept = page.kept && page.stored->whole == made.whole;
    if (kept) {
        // A skipped page carries its found state, so save does not stat its file again.
        made.size = page.stored->size;
        made.modified = page.stored->modified;
    }
    // Every page is recorded, made or skipped. A made page keeps size -1, and save reads its new
    // file state.
    store_->record(page.path, made);
    return kept;
}

}  // namespace orv::generator
