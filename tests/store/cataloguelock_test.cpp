#include "platform/db/Database.h"
#include "platform/sys/OwnerLock.h"
#include "store/CatalogueLock.h"
#include "store/MainSession.h"
#include "store/OpenCatalog.h"

#include "support/StoreFixture.h"
#include "support/TestFiles.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::store;

namespace {

const QString kMoreCatalogue = QStringLiteral("\nSi desidera aprire un altro catalogo?");

QString lockOf(const QString& folder)
{
    return QDir(folder).filePath(kCatalogueLockFile);
}

orv::sys::LockHolder holderOf(const QString& folder)
{
    return orv::sys::OwnerLock::read(lockOf(folder));
}

// Another process of this program on this computer holding the catalogue: a child that opens it
// as the program does and keeps it until told to end, or is killed.
class OtherWindow {
public:
    // program: what the other process is when it is no window (a command), as it declares it.
    explicit OtherWindow(const QString& folder, const QString& program = {})
    {
        if (::pipe(ready_) != 0 || ::pipe(end_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!program.isEmpty())
                setCatalogueHolder(program);
            catalogState().CartellaCatalogo = folder;
            const char opened = ApriCatalogo() == 1 ? '1' : '0';
            [[maybe_unused]] ssize_t n = ::write(ready_[1], &opened, 1);
            char c = 0;
            n = ::read(end_[0], &c, 1);
            closeCatalogue();
            releaseCatalogueLock();
            ::_exit(0);
        }
        char opened = 0;
        holding = ::read(ready_[0], &opened, 1) == 1 && opened == '1';
    }
    ~OtherWindow() { end(false); }
    // Closes the catalogue as at a close, or ends at once as a crash does.
    void end(bool crash)
    {
        if (pid_ <= 0)
            return;
        if (crash)
            ::kill(pid_, SIGKILL);
        else
            [[maybe_unused]] ssize_t n = ::write(end_[1], "x", 1);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    qint64 pid() const { return pid_; }
    bool holding = false;

private:
    pid_t pid_ = -1;
    int ready_[2] = {-1, -1};
    int end_[2] = {-1, -1};
};

} // namespace

class CatalogueLockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;
    QString folder;

    void close()
    {
        MainSession().unload();
    }

private slots:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        folder = f->makeCatalogue("negozio");
        // A template of its own, so the opening asks nothing about it.
        testfiles::writeFile(QDir(f->home()).filePath("template/T1/modello1.htm"), "<html></html>");
        catalogue_folder::sql(StoreFixture::mdb(folder), "UPDATE generale SET template='T1'");
        catalogState().CartellaCatalogo = folder;
    }
    void cleanup()
    {
        closeCatalogue();
        releaseCatalogueLock();
        f.reset();
    }

    // The open catalogue's folder holds a lock file naming this process; the close removes it.
    void theOpenCatalogueNamesItsHolder()
    {
        QCOMPARE(ApriCatalogo(), 1);
        const orv::sys::LockHolder holder = holderOf(folder);
        QVERIFY(holder.isValid());
        QCOMPARE(holder.pid, qint64(::getpid()));
        QCOMPARE(holder.host, QSysInfo::machineHostName());
        QCOMPARE(holder.user, orv::sys::LockHolder::current().user);
        QVERIFY(holder.isThisProcess());
        close();
        QVERIFY(!QFile::exists(lockOf(folder)));
        QVERIFY(f->ui.shown().isEmpty());
    }

    // A second process of this computer is refused while the first has the catalogue open,
    // naming the other window; once the first closes, or dies leaving its lock file behind,
    // the catalogue opens without a question.
    void aSecondWindowOnThisComputer_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("the first closes") << false;
        QTest::newRow("the first crashes") << true;
    }
    void aSecondWindowOnThisComputer()
    {
        QFETCH(bool, crash);
        OtherWindow other(folder);
        QVERIFY(other.holding);
        f->ui.no();
        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.shown().size(), 1);
        const QString told = f->ui.last().text;
        QVERIFY2(told.startsWith(QStringLiteral("Il catalogo \"%1\" è già aperto in un'altra finestra di "
                                                "Brenvalo (processo %2, dal ")
                                     .arg(folder).arg(other.pid()))
                     && told.endsWith(kMoreCatalogue),
                 qPrintable(told));
        QVERIFY(!catalogState().dbCatalogo);
        QCOMPARE(holderOf(folder).pid, other.pid());

        other.end(crash);
        QCOMPARE(QFile::exists(lockOf(folder)), crash);
        f->ui.clear();
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(ApriCatalogo(), 1);
        QVERIFY2(f->ui.shown().isEmpty(), qPrintable(f->ui.texts().join("\n--\n")));
        QCOMPARE(holderOf(folder).pid, qint64(::getpid()));
        close();
        QVERIFY(!QFile::exists(lockOf(folder)));
    }

    // A command run without a window (the headless build) holding the catalogue is named as
    // what it is, never as another window; once it ends the catalogue opens.
    void aCommandWithoutAWindowIsNamed()
    {
        const QString build = QStringLiteral("la costruzione del sito senza finestra (build-catalogue)");
        OtherWindow other(folder, build);
        QVERIFY(other.holding);
        QCOMPARE(holderOf(folder).program, build);
        f->ui.no();
        QCOMPARE(ApriCatalogo(), 0);
        QCOMPARE(f->ui.shown().size(), 1);
        const QString told = f->ui.last().text;
        QVERIFY2(told.startsWith(QStringLiteral("Il catalogo \"%1\" è in uso da un altro programma: %2 "
                                                "(processo %3, dal ")
                                     .arg(folder, build).arg(other.pid()))
                     && told.contains("Attendere che finisca") && !told.contains("finestra di")
                     && told.endsWith(kMoreCatalogue),
                 qPrintable(told));
        other.end(false);
        f->ui.clear();
        catalogState().CartellaCatalogo = folder;
        QCOMPARE(ApriCatalogo(), 1);
        QVERIFY2(f->ui.shown().isEmpty(), qPrintable(f->ui.texts().join("\n--\n")));
        // The window's own lock names no program.
        QCOMPARE(holderOf(folder).program, QString());
        close();
    }

    // A lock file written on another computer: the person is asked, No the default; No leaves
    // the catalogue and the file untouched, Yes takes the lock over.
    void anotherComputersLockIsAskedAbout_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }
    void anotherComputersLockIsAskedAbout()
    {
        QFETCH(bool, open);
        const QByteArray theirs = "utente=mario\ncomputer=cassa-2\nmacchina=0123456789abcdef\n"
                                  "processo=4242\navvio=777\ndal=2026-12-14T09:30:00Z\n"
                                  "chiave=5eed\n";
        testfiles::writeFile(lockOf(folder), theirs);
        const QByteArray before = testfiles::readFile(StoreFixture::mdb(folder));
        if (open)
            f->ui.yes();
        else
            f->ui.no().no();
        QCOMPARE(ApriCatalogo(), open ? 1 : 0);
        const ScriptedMessaggi::Shown& asked = f->ui.shown().first();
        QCOMPARE(asked.kind, ScriptedMessaggi::Kind::YesNo);
        QCOMPARE(asked.defaultButton, orv::sys::Messaggi::Button::No);
        const QString since = QDateTime(QDate(2026, 12, 14), QTime(9, 30), Qt::UTC)
                                  .toLocalTime()
                                  .toString("dd/MM/yyyy 'alle' HH:mm");
        QVERIFY2(asked.text.startsWith(QStringLiteral("Il catalogo \"%1\" risulta aperto dall'utente mario "
                                                      "sul computer cassa-2 dal %2.")
                                           .arg(folder, since))
                     && asked.text.endsWith("Aprire comunque il catalogo?"),
                 qPrintable(asked.text));
        if (!open) {
            QCOMPARE(f->ui.shown().size(), 2);
            QCOMPARE(f->ui.last().text, QStringLiteral("Il catalogo \"%1\" è aperto dall'utente mario sul "
                                                       "computer cassa-2 dal %2.")
                                                .arg(folder, since)
                                            + kMoreCatalogue);
            QCOMPARE(testfiles::readFile(lockOf(folder)), theirs);
            QVERIFY(!catalogState().dbCatalogo);
            QCOMPARE(testfiles::readFile(StoreFixture::mdb(folder)), before);
            return;
        }
        QCOMPARE(f->ui.shown().size(), 1);
        QCOMPARE(holderOf(folder).pid, qint64(::getpid()));
        close();
        QVERIFY(!QFile::exists(lockOf(folder)));
    }
};

QTEST_MAIN(CatalogueLockTest)
#include "cataloguelock_test.moc"
