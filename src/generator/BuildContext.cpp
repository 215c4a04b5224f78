#include "generator/BuildContext.h"

#include "generator/BuildStamp.h"

#include "generator/LanguageJournal.h"
#include "generator/Make.h"
#include "generator/TemplatePool.h"
#include "platform/db/Database.h"
#include "platform/fs/Fs.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <utility>

namespace orv::generator {

// ---- Record -----------------------------------------------------------------------------------

Record::Record(std::shared_ptr<const Columns> columns, QVariantList values)
    : columns_(std::move(columns)), values_(std::move(values))
{
}

std::shared_ptr<const Record::Columns> Record::columnsOf(const QStringList& names)
{
    auto columns = std::make_shared<Columns>();
    for (int i = 0; i < names.size(); ++i) {
        // Under the name as the query gives it and in lower case, so that most lookups need no
        // case conversion; the first column of a name wins.
        for (const QString& key : {names.at(i), names.at(i).toLower()})
            if (!columns->contains(key))
                columns->insert(key, i);
    }
    return columns;
}

bool Record::has(const QString& column) const
{
    return columns_ && (columns_->contains(column) || columns_->contains(column.toLower()));
}

namespace {

// The article rows ask for the same few columns by the same name objects (static texts) row
// after row: the index found for a name object is remembered per thread, keyed by the address
// of its characters. The entry holds a copy of the name and the column map, so neither address
// can be taken by another text or map while it is remembered.
struct ColumnLookup {
    std::shared_ptr<const Record::Columns> columns;
    QString name;
    int index = -1;
};
constexpr std::size_t kLookups = 256;
thread_local std::array<ColumnLookup, kLookups> lookups;

int findColumn(const std::shared_ptr<const Record::Columns>& columns, const QString& column)
{
    const auto key = reinterpret_cast<quintptr>(column.constData())
                     ^ reinterpret_cast<quintptr>(columns.get()) >> 4;
    ColumnLookup& slot = lookups[(key >> 3 ^ key >> 11) % kLookups];
    if (slot.columns == columns && slot.name.constData() == column.constData()
        && slot.name.size() == column.size())
        return slot.index;
    auto it = columns->constFind(column);
    if (it == columns->constEnd())
        it = columns->constFind(column.toLower());
    const int index = it == columns->constEnd() ? -1 : *it;
    // Only names with characters of their own, which the entry's copy keeps alive (a literal's
    // characters could not be told from borrowed ones).
    if (column.data_ptr().isMutable())
        slot = ColumnLookup{columns, column, index};
    return index;
}

}  // namespace

const QVariant* Record::find(const QString& column) const
{
    if (!columns_)
        return nullptr;
    const int index = findColumn(columns_, column);
    if (index < 0 || index >= values_.size())
        return nullptr;
    return &values_.at(index);
}

// The accessors below read the value in place: a copy of a QVariant costs a call through its
// type for every column of every article row.
QVariant Record::value(const QString& column) const
{
    const QVariant* v = find(column);
    return v ? *v : QVariant();
}

bool Record::isNull(const QString& column) const
{
    const QVariant* v = find(column);
    return !v || !v->isValid() || v->isNull();
}

QString Record::text(const QString& column) const
{
    const QVariant* v = find(column);
    if (!v || !v->isValid() || v->isNull())
        return {};
    if (v->typeId() == QMetaType::Double)
        return QString::number(v->toDouble(), 'g', 15);
    return v->toString();
}

bool Record::flag(const QString& column) const
{
    const QVariant* v = find(column);
    return v && db::toBool(*v);
}

double Record::number(const QString& column) const
{
    const QVariant* v = find(column);
    if (!v || !v->isValid() || v->isNull())
        return 0;
    bool ok = false;
    const double d = v->toDouble(&ok);
    return ok ? d : 0;
}

// ---- BuildError -------------------------------------------------------------------------------

BuildError::BuildError(int number, const QString& description, int systemError)
    : std::runtime_error(description.toStdString()), number_(number), description_(description),
      systemError_(systemError)
{
}

BuildError::BuildError(int number, const QString& description, TemplatePlace place, int systemError)
    : std::runtime_error(description.toStdString()), number_(number), description_(description),
      place_(std::move(place)), systemError_(systemError)
{
}

// ---- DepartmentSnapshot -----------------------------------------------------------------------

void DepartmentSnapshot::assign(std::vector<Record> rows)
{
    rows_ = std::move(rows);
    byId_.clear();
    byParent_.clear();
    // The first row of an ID wins, as a find-first would.
    for (int i = int(rows_.size()) - 1; i >= 0; --i)
        byId_.insert(rows_[std::size_t(i)].text(QStringLiteral("ID")).toLower(), i);
    // A row whose genitore names no department is under the root, where the opening shows it.
    const QString root = QStringLiteral("###");
    for (int i = 0; i < int(rows_.size()); ++i) {
        const Record& r = rows_[std::size_t(i)];
        QString parent = r.text(QStringLiteral("genitore")).toLower();
        if (!r.isNull(QStringLiteral("genitore")) && parent != root && !byId_.contains(parent))
            parent = root;
        byParent_[parent].push_back(i);
    }
}

int DepartmentSnapshot::find(const QString& id) const
{
    return byId_.value(id.toLower(), -1);
}

const std::vector<int>& DepartmentSnapshot::children(const QString& id) const
{
    static const std::vector<int> none;
    const auto it = byParent_.constFind(id.toLower());
    return it == byParent_.constEnd() ? none : *it;
}

std::vector<Record> recordsOf(const db::QueryResult& q)
{
    const auto columns = Record::columnsOf(q.columns);
    std::vector<Record> rows;
    rows.reserve(std::size_t(q.rows.size()));
    for (const QVariantList& values : q.rows)
        rows.emplace_back(columns, values);
    return rows;
}

QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
}

// ---- UploadList -------------------------------------------------------------------------------

UploadList::~UploadList()
{
    close();
}

namespace {

QString listKey(const QString& path)
{
    return QDir::cleanPath(path);
}

[[noreturn]] void listNotWritten(int systemError = 0)
{
    throw BuildError(75, QStringLiteral("Errore di accesso al percorso/file"), systemError);
}

// Whether the catalogue folder a list was made in is this one: the same folder reached by
// another path, or one where no catalogue lives any more.
bool listMadeHere(const QString& listed, const QString& folder)
{
    const QFileInfo there(listed);
    if (there.exists() && there.canonicalFilePath() == QFileInfo(folder).canonicalFilePath())
        return true;
    const QString catalogue = fs::findPath(listed, QStringLiteral("catalog.mdb"));
    return catalogue.isEmpty() || !QFileInfo(catalogue).isFile();
}

// The file entries of a list or journal, in their order: only those closed by a "#", as the
// upload reads them; the stamps apart.
QStringList closedEntries(const QByteArray& bytes)
{
    QStringList entries = QString::fromUtf8(bytes).split(QLatin1Char('#'));
    if (!entries.isEmpty())
        entries.removeLast();
    entries.removeIf([](const QString& e) { return e.isEmpty() || BuildStamp::isStamp(e); });
    return entries;
}

} // namespace

QString UploadList::journalPath(const QString& listPath)
{
    const QFileInfo list(listPath);
    return list.path() + QStringLiteral("/.") + list.fileName() + QStringLiteral(".new");
}

void UploadList::start(const QString& listPath, const QString& firstEntry, qint64 dataVersion)
{
    close();
    path_ = listPath;
    previous_.clear();
    listed_.clear();
    others_.clear();
    otherCatalogue_.clear();
    pending_.clear();
    QString first;
    QByteArray before;  // the list as the last run left it
    if (QFile file(listPath); file.open(QIODevice::ReadOnly))
        before = file.readAll();
    QByteArray journal;
    if (QFile file(journalPath(listPath)); file.open(QIODevice::ReadOnly))
        journal = file.readAll();
    // The journal of a run cut short names the files it made after the list before it.
    for (const QByteArray* from : {&before, &journal}) {
        for (const QString& e : closedEntries(*from)) {
            previous_.insert(listKey(e));
            if (first.isEmpty())
                first = listKey(e);
        }
    }
    // The list names its files by their paths at build time; the first is the scratch database
    // of the catalogue folder it was made in.
    const QString scratch = QLatin1Char('/') + QFileInfo(firstEntry).fileName();
    const QString folder = listKey(QFileInfo(firstEntry).path());
    const QString built = first.endsWith(scratch) ? first.chopped(scratch.size()) : QString();
    if (!built.isEmpty() && built != folder) {
        QSet<QString> here;
        for (const QString& e : std::as_const(previous_))
            if (e.startsWith(built + QLatin1Char('/')))
                here.insert(folder + e.mid(built.size()));
        if (listMadeHere(built, folder)) {
            previous_.unite(here);
        } else {
            others_ = here;
            otherCatalogue_ = built;
        }
    }
    finishedBefore_.clear();
    noListBefore_ = !QFileInfo::exists(listPath);
    // The stamp is the list's last entry.
    if (before.endsWith('#')) {
        const qsizetype from = before.lastIndexOf('#', before.size() - 2);
        const std::optional<BuildStamp> stamp =
            from < 0 ? std::nullopt
                     : BuildStamp::parse(QString::fromUtf8(before.mid(from + 1, before.size() - from - 2)));
        if (stamp && stamp->ended)
            finishedBefore_ = before;
    }
    // From here on the run may change the output folders: the list says so before any of it
    // can reach the disk, whatever happens to the run or the medium afterwards.
    BuildStamp stamp = BuildStamp::started(dataVersion);
    QString error;
    if (!fs::replaceFile(listPath, ('#' + firstEntry + '#' + stamp.entry()).toUtf8(), &error, fs::Sync::Yes))
        listNotWritten(fs::lastError());
    stamp.ended = true;
    stamp_ = stamp.entry();
    started_ = true;
    addOpened(firstEntry);
    // The journal of an earlier run cut short gives way to this run's.
    write(std::exchange(pending_, {}));
}

void UploadList::recordInto(LanguageJournal& journal, const UploadList& main)
{
    close();
    journal_ = &journal;
    // Copies of their own: the run's list goes on growing on the build's thread.
    previous_ = QSet<QString>(main.previous_.cbegin(), main.previous_.cend());
    listed_ = QSet<QString>(main.listed_.cbegin(), main.listed_.cend());
    started_ = true;
}

void UploadList::addOpened(const QString& path)
{
    if (!started_)
        listNotWritten();
    listed_.insert(listKey(path));
    if (journal_)
        journal_->upload(path, LanguageJournal::Entry::Opened);
    else
        pending_ += '#' + path.toUtf8();
}

void UploadList::add(const QString& path)
{
    if (journal_) {
        if (!started_)
            listNotWritten();
        listed_.insert(listKey(path));
        journal_->upload(path, LanguageJournal::Entry::Made);
        return;
    }
    addOpened(path);
    write(std::exchange(pending_, {}));
}

void UploadList::write(const QByteArray& bytes)
{
    if (!file_.isOpen()) {
        file_.setFileName(journalPath(path_));
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
            listNotWritten(errno);
    }
    if (file_.write(bytes) != bytes.size())
        listNotWritten(errno);
}

void UploadList::finish()
{
    if (!started_)
        return;
    write(std::exchange(pending_, {}) + '#' + stamp_.toUtf8() + '#');
    const bool written = file_.flush();
    const int error = errno;
    file_.close();
    started_ = false;
    // The whole list takes the place of the one "started" only with its data on the disk.
    if (!written)
        listNotWritten(error);
    if (!fs::replaceDurably(journalPath(path_), path_))
        listNotWritten(fs::lastError());
}

void UploadList::abandon()
{
    close();
}

void UploadList::restorePrevious()
{
    close();
    if (path_.isEmpty())
        return;
    bool restored = false;
    if (!finishedBefore_.isEmpty())
        restored = fs::replaceFile(path_, std::exchange(finishedBefore_, {}), nullptr, fs::Sync::Yes);
    else if (std::exchange(noListBefore_, false))
        restored = QFile::remove(path_);  // the one "started" by this run: as there was none, there is none
    // The journal this run began goes with it; beside a list that still says "started" it stays,
    // as after a run cut short.
    if (restored)
        QFile::remove(journalPath(path_));
}

void UploadList::close()
{
    if (journal_ && started_)
        journal_->upload(QString(), LanguageJournal::Entry::Close);
    if (file_.isOpen())
        file_.close();
    pending_.clear();
    started_ = false;
}

bool UploadList::madeByBuild(const QString& path) const
{
    const QString key = listKey(path);
    return listed_.contains(key) || previous_.contains(key);
}

bool UploadList::madeByOtherCatalogue(const QString& path) const
{
    return others_.contains(listKey(path));
}

// ---- BuildContext -----------------------------------------------------------------------------

BuildContext::BuildContext(store::CatalogState& s, sys::Messaggi& m, BuildPort& p)
    : state(s), messaggi(m), port(p), db(s.dbCatalogo.get())
{
}

void BuildContext::articleDone()
{
    ++lang.articlesDone;
    progressValue += progressStep;
    port.AggiornaProg(lang.number, lang.articlesDone, lang.departmentsDone, progressValue,
                      totalArticles, totalDepartments);
}

void BuildContext::departmentDone()
{
    ++lang.departmentsDone;
    progressValue += progressStep;
    port.AggiornaProg(lang.number, lang.articlesDone, lang.departmentsDone, progressValue,
                      totalArticles, totalDepartments);
}

void BuildContext::shareRunOf(const BuildContext& run)
{
    settings = run.settings;
    offline = run.offline;
    programFolder = run.programFolder;
    templateFolder = run.templateFolder;
    languagesFolder = run.languagesFolder;
    catalogueFolder = run.catalogueFolder;
    siteFolder = run.siteFolder;
    scriptFolder = run.scriptFolder;
    scratchPath = run.scratchPath;
    personal = run.personal;
    prices = run.prices;
    fingerprints = run.fingerprints;
    articleDigests = run.articleDigests;
    searchIndexes = run.searchIndexes;
    threads = run.threads;
    articleThreads = run.articleThreads;
}

void BuildContext::copyFile(const QString& source, const QString& target)
{
    if (!staging) {
        fs::copyFile(source, target);
        return;
    }
    const QString temp = staging->newName(target);
    // As a copy made at once, one that cannot take its place is listed all the same.
    if (fs::copyFile(source, temp))
        staging->keep(target, temp, PlaceFailure::Ignored);
}

void BuildContext::removeFile(const QString& path)
{
    if (staging)
        staging->remove(path);
    else
        QFile::remove(path);
}

QString reportedMessage(const BuildContext& ctx, const MergeResult& r)
{
    if (r.errorFile.isEmpty())
        return r.message;
    const QString file = templateFileOf(ctx, r.errorFile);
    return file == r.errorFile ? r.message
                               : QString(r.message).replace(r.errorFile, QDir::toNativeSeparators(file));
}

bool BuildContext::merge(const QString& inputPath, const QString& outputPath, int expand)
{
    if (!processor)
        throw BuildError(91, QStringLiteral("Variabile oggetto non impostata"));
    // Pool files are merged again and again (kept parsed); anything else once.
    const bool pooled = inputPath.startsWith(poolFolder + QLatin1Char('/'))
                        || inputPath.startsWith(poolScriptFolder + QLatin1Char('/'));
    const MergeResult r = processor->MakeFile(inputPath, outputPath, expand,
                                              pooled ? TemplateProcessor::Reuse::Keep
                                                     : TemplateProcessor::Reuse::Once);
    switch (r.status) {
    case MergeResult::Status::Ok:
        return true;
    case MergeResult::Status::Reported:
        // A pool page that is not there: the template's may be there but unreadable.
        messaggi.warning(pooled && !QFileInfo::exists(inputPath)
                             ? missingPageMessage(*this, QFileInfo(inputPath).fileName())
                                  : reportedMessage(*this, r));
        return false;
    case MergeResult::Status::Silent:
        return false;
    case MergeResult::Status::RuntimeError:
        break;
    }
    throw BuildError(r.errorNumber, r.errorDescription, {r.errorFile, r.errorLine, r.errorCause, outputPath},
                     r.systemError);
}

}  // namespace orv::generator
