/*
 * Computes one digest per department of its in-catalogue articles, from the column names, every
 * value of every row and the row count, so that a change to any of them changes that department's
 * digest. The constructor lists the departments, then either adopts a known set of digests that
 * covers them all or starts one maker thread per extra reader connection. Makers claim departments
 * through the shared next_ counter and store each result in its slot under mutex_. get waits for a
 * department or reads it itself, all gives the whole set once every slot is done without error,
 * and the destructor stops and joins the makers.
 */
#include "generator/ArticleDigests.h"

#include "generator/BuildContext.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace orv::generator {

namespace {

// The articles of a department with every column.
class Source {
public:
    // Prepared once with every column; the column names go into names_, so each digest starts from
    // them and an added or renamed column changes every department's digest.
    explicit Source(db::Database& db) : stmt_(db, departmentArticlesQuery(QStringLiteral("*")))
    {
        for (int i = 0; i < stmt_.columnCount(); ++i)
            names_.add(stmt_.columnName(i));
    }

    ArticleDigests::Digested read(const QString& id)
    {
        Digest d = names_;
        int count = 0;
        stmt_.bind({id});
        const int n = stmt_.columnCount();
        while (stmt_.next()) {
            ++count;
            for (int i = 0; i < n; ++i)
                add(d, stmt_.raw(i));
        }
        stmt_.reset();
        // The statement is reset so that the next department can bind it again; the row count
        // closes the digest and is returned beside it.
        return {d.add(std::uint64_t(count)).result(), count};
    }

private:
    static void add(Digest& d, const db::Statement::Raw& v)
    {
        // The kind goes in first, so an integer 0, a NULL and an empty text give different
        // digests.
        d.add(std::uint64_t(v.kind));
        switch (v.kind) {
        case db::Statement::Raw::Kind::Integer:
            d.add(std::uint64_t(v.integer));
            break;
        case db::Statement::Raw::Kind::Real: {
            std::uint64_t bits = 0;
            // The real's exact bit pattern is digested, so 0.0 and -0.0 differ.
            std::memcpy(&bits, &v.real, sizeof bits);
            d.add(bits);
            break;
        }
        case db::Statement::Raw::Kind::Text:
        case db::Statement::Raw::Kind::Blob:
            d.add(v.bytes);
            break;
        case db::Statement::Raw::Kind::Null:
            break;
        }
    }

    db::Statement stmt_;
    Digest names_;
};

}  // namespace

QString departmentArticlesQuery(const QString& columns)
{
    return QStringLiteral("SELECT ") + columns
           + QStringLiteral(" FROM articoli WHERE COALESCE(fuoricatalogo, 0) = 0 AND catID = ?"
                            " ORDER BY ordinamento, articoli.rowid");
}

ArticleDigests::ArticleDigests(db::Database& db, int threads, const QHash<QString, Digested>* known)
{
    // The department IDs as the languages' rows give them, so that each is bound alike.
    const db::QueryResult q =
        db.query(QStringLiteral("SELECT ID FROM categorie ORDER BY livello, ordinamento, categorie.rowid"));
    const auto columns = Record::columnsOf(q.columns);
    for (const QVariantList& row : q.rows) {
        const QString id = Record(columns, row).text(QStringLiteral("ID"));
        // A repeated ID keeps its first position and one slot.
        if (position_.contains(id))
            continue;
        position_.insert(id, int(ids_.size()));
        ids_.push_back(id);
    }
    slots_.resize(ids_.size());
    if (ids_.empty())
        return;
    // Adopted only when every department is known; a single new one means all are read again, and
    // known entries for departments that are gone are dropped.
    if (known && std::all_of(ids_.cbegin(), ids_.cend(), [known](const QString& id) { return known->contains(id); })) {
        for (std::size_t k = 0; k < ids_.size(); ++k) {
            slots_[k].value = known->value(ids_[k]);
            slots_[k].done = true;
        }
        return;
    }
    // One reader per thread asked for; a failure stops the opening, and with no readers there are
    // no makers, so get reads each department itself.
    for (int t = 0; t < threads; ++t) {
        auto reader = std::make_unique<db::Database>();
        try {
            reader->openReaderBeside(db);
        } catch (const std::exception&) {
            break;  // a transaction is open: each is read when asked for
        }
        readers_.push_back(std::move(reader));
    }
    for (const auto& reader : readers_)
        makers_.emplace_back([this, r = reader.get()] { make(*r); });
}

ArticleDigests::~ArticleDigests()
{
    // Each maker finishes the department in hand, then sees stop_ and leaves its loop.
    stop_ = true;
    for (std::thread& t : makers_)
        t.join();
}

void ArticleDigests::make(db::Database& reader)
{
    std::optional<Source> source;
    // Each pass takes the next unclaimed index from next_, until the list ends or stop_ is set.
    for (int k = next_++; k < int(ids_.size()) && !stop_; k = next_++) {
        Slot slot;
        try {
            // The statement is prepared inside the try, so a failure to prepare it is stored in
            // the slot of the department being made.
            if (!source)
                source.emplace(reader);
            slot.value = source->read(ids_[std::size_t(k)]);
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.done = true;
        {
            std::lock_guard lock(mutex_);
            slots_[std::size_t(k)] = std::move(slot);
        }
        // Wakes every waiting get; each one checks its own slot.
        ready_.notify_all();
    }
}

std::optional<QHash<QString, ArticleDigests::Digested>> ArticleDigests::all()
{
    std::lock_guard lock(mutex_);
    QHash<QString, Digested> made;
    for (std::size_t k = 0; k < ids_.size(); ++k) {
        // Does not wait: a department still being made, or one that failed, gives nullopt.
        if (!slots_[k].done || slots_[k].error)
            return std::nullopt;
        made.insert(ids_[k], slots_[k].value);
    }
    return made;
}

ArticleDigests::Digested ArticleDigests::get(const QString& id, db::Database& db)
{
    const auto it = position_.constFind(id);
    // A department missing from the list is read with the caller's connection and is not kept.
    if (it == position_.constEnd())
        return Source(db).read(id);
    Slot& slot = slots_[std::size_t(*it)];
    std::unique_lock lock(mutex_);
    if (!makers_.empty()) {
        // The makers take every department in order.
        ready_.wait(lock, [&] { return slot.done; });
    } else if (!slot.done) {
        // Read once, for every language.
        try {
            // Done under mutex_, and an error is kept like a value, so a failed department is not
            // read again and rethrows at each get.
            slot.value = Source(db).read(id);
        } catch (...) {
            slot.error = std::current_exception();
        }
        slot.done = true;
    }
    if (slot.error)
        std::rethrow_exception(slot.error);
    return slot.value;
}

}  // namespace orv::generator
