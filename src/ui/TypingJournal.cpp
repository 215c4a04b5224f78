/*
 * Keeps, in a file of this process, the values typed and not yet saved, so that an abrupt end does
 * not lose them silently. An event filter on the whole application arms a single-shot timer on
 * each input event. writeNow then gathers lines from the window callback and from the visible
 * dialogs. It skips the write when they match written_, removes the file when they are empty, and
 * otherwise writes a header (lock text, then the catalogue folder) plus the lines through a
 * temporary file and a rename. At the next start, collectTypingJournals reads the files of this
 * computer's ended processes and passes their lines to keepUnsavedValues.
 */
#include "ui/TypingJournal.h"

#include "platform/sys/OwnerLock.h"
#include "platform/sys/ProgramFolder.h"
#include "store/CatalogState.h"
#include "ui/UnsavedValues.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The leading dot makes the files hidden on Unix, which is why collectTypingJournals lists with
// QDir::Hidden.
constexpr char kPrefix[] = ".digitazione-";
// Quiet this long after the last key before writing, but never more than kLongest after the
// first one not written: a steady typist is kept too.
constexpr int kQuiet = 250;
// Example with keys every 100 ms: the first key at 0 arms 250 ms. Each later key moves the timer
// on, up to the key at 900, which sets 1150. The key at 1000 finds elapsed not below kLongest, so
// the write still happens at 1150.
constexpr qint64 kLongest = 1000;

// The folder's entry made or gone survives a power cut too.
void syncFolder(const QString& folder)
{
    // A folder that cannot be opened is simply not synced.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Written beside, on disk, then under its name: the file is always a whole one.
bool writeWhole(const QString& path, const QByteArray& text)
{
    // The temporary file is the journal's name plus .tmp, which is the pair collectTypingJournals
    // looks for.
    const QByteArray temp = QFile::encodeName(path + QStringLiteral(".tmp"));
    // Mode 0600: only the owner can read the typed values.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        // An interrupted write is retried. A zero or failed write stops the loop, so done stays
        // short and the file counts as not whole.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    // EINVAL from fdatasync means the file does not support syncing; the data is then accepted
    // unsynced.
    const bool whole = done == text.size() && (::fdatasync(fd) == 0 || errno == EINVAL);
    ::close(fd);
    // The rename replaces the old journal in one step, so a reader sees either the old file or the
    // new one. On any failure the temporary file is removed.
    if (!whole || ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

// read becomes false only when the window callback throws. The caller then ignores the dialog
// lines as well.
QStringList typedNow(const std::function<QStringList()>& window, bool* read)
{
    QStringList lines;
    *read = true;
    try {
        if (window)
            lines = window();
    } catch (...) {
        // The record could not be read (a medium gone): the file stays as it was.
        *read = false;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible())
            lines << typedInDialog(*dialog, kTypedLongest);
    return lines;
}

} // namespace

TypingJournal::TypingJournal(std::function<QStringList()> window, QObject* parent)
    : QObject(parent), window_(std::move(window))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &TypingJournal::writeNow);
    // Installed on the application, so it sees the events of every widget of the program.
    qApp->installEventFilter(this);
}

TypingJournal::~TypingJournal()
{
    qApp->removeEventFilter(this);
    // The file is removed only when one was written, and the folder is synced so its removal is
    // kept.
    if (!written_.isEmpty() && QFile::remove(path()))
        syncFolder(orv::sys::programFolder());
}

QString TypingJournal::path()
{
    // Characters other than letters, digits, '-' and '.' become '_', so the host stays one plain
    // file name: "pc one/a" gives "pc_one_a". The process id makes the file one per process.
    QString host = orv::sys::LockHolder::current().host;
    for (QChar& c : host)
        if (!c.isLetterOrNumber() && c != u'-' && c != u'.')
            c = u'_';
    return QDir(orv::sys::programFolder())
        .filePath(QString::fromLatin1(kPrefix) + host + u'-' + QString::number(::getpid()));
}

void TypingJournal::writeNow()
{
    timer_.stop();
    // Invalidated, so the next change opens a fresh kLongest window.
    waiting_.invalidate();
    bool read = false;
    const QStringList lines = typedNow(window_, &read);
    // When the window's record could not be read, the file keeps what it held.
    if (!read)
        return;
    QByteArray body;
    for (const QString& line : lines)
        body += line.simplified().toUtf8() + '\n';
    // An unchanged body is not rewritten; this also covers an empty body with no file.
    if (body == written_)
        return;
    const QString file = path();
    if (body.isEmpty()) {
        // The file counts as gone when the removal works or when it was already absent. Otherwise
        // written_ is kept, so the removal is tried again at the next change.
        if (QFile::remove(file) || !QFile::exists(file)) {
            written_.clear();
            syncFolder(orv::sys::programFolder());
        }
        return;
    }
    orv::sys::LockHolder me = orv::sys::LockHolder::current();
    me.since = QDateTime::currentDateTime();
    me.key = QStringLiteral("digitazione");
    // The layout is lock text, a catalogo= line, a blank line, then the body. The reader splits at
    // the first blank line, so the header must not contain one.
    const QByteArray text = me.toText() + "catalogo=" + orv::store::catalogState().CartellaCatalogo.toUtf8()
                            + "\n\n" + body;
    // Only the first write makes the file's entry in the folder, so only that write syncs the
    // folder.
    const bool first = written_.isEmpty();
    if (!writeWhole(file, text))
        return;  // tried again at the next change
    written_ = body;
    if (first)
        syncFolder(orv::sys::programFolder());
}

bool TypingJournal::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // What a dialog's choices hold as it opens, to tell them changed later.
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow())
            noteShownValues(*dialog);
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Drop:
        // waiting_ starts at the first change not yet written and runs until writeNow invalidates
        // it.
        if (!waiting_.isValid())
            waiting_.start();
        if (!timer_.isActive() || waiting_.elapsed() < kLongest)
            timer_.start(kQuiet);
        break;
    default:
        break;
    }
    // Events are only watched, never consumed.
    return QObject::eventFilter(watched, event);
}

void collectTypingJournals()
{
    const QDir folder(orv::sys::programFolder());
    const QStringList names = folder.entryList({QString::fromLatin1(kPrefix) + u'*'},
                                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        // A .tmp whose journal is also listed is read together with that journal when the
        // journal's own name comes up.
        if (name.endsWith(QLatin1String(".tmp")) && names.contains(name.chopped(4)))
            continue;  // taken with its file
        const QString file = folder.filePath(name);
        // A lone .tmp stands for its journal name without the suffix.
        const QString base = name.endsWith(QLatin1String(".tmp")) ? file.chopped(4) : file;
        // A kill between the write beside and the rename leaves the newest values beside, whole
        // when it ends a line.
        QByteArray text;
        for (const QString& path : {base + QStringLiteral(".tmp"), base}) {
            QFile in(path);
            if (!in.open(QIODevice::ReadOnly))
                continue;
            text = in.readAll();
            // The newer .tmp is used only when it ends a line and holds the blank line. Otherwise
            // the journal itself is read and used as it is.
            if (text.endsWith('\n') && text.contains("\n\n"))
                break;
        }
        const int split = text.indexOf("\n\n");
        // With no blank line the whole text is the header and the body is empty.
        const QByteArray header = text.left(split < 0 ? text.size() : split);
        const orv::sys::LockHolder holder = orv::sys::LockHolder::fromText(header);
        // A process still typing, or one of another computer: its own start tells it.
        if (!holder.isValid() || !holder.onThisComputer() || holder.alive())
            continue;
        QString catalogue;
        for (const QByteArray& line : header.split('\n'))
            if (line.startsWith("catalogo="))
                catalogue = QString::fromUtf8(line.mid(9));
        QStringList lines;
        // Body lines start after the two newlines; blank lines are dropped and each remaining line
        // gets the note that it may not be saved.
        for (const QByteArray& line : text.mid(split < 0 ? text.size() : split + 2).split('\n'))
            if (!line.trimmed().isEmpty())
                lines << QString::fromUtf8(line) + QStringLiteral(" (in digitazione, forse non salvato)");
        // When the values cannot be kept, both files stay and are collected again at a later
        // start. A journal with no lines is simply removed.
        if (!lines.isEmpty()
            && !keepUnsavedValues(catalogue,
                                  QStringLiteral("chiuso di colpo mentre si digitava: fine della sessione "
                                                 "grafica, arresto forzato o mancanza di corrente"),
                                  lines, holder.since.toLocalTime()))
            continue;  // told at a later start
        QFile::remove(base + QStringLiteral(".tmp"));
        QFile::remove(base);
    }
}
