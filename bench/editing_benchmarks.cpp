// editing-benchmarks: times the editing operations on a 50,000-article catalogue, headless, as
// the dispatcher runs them with every question answered Yes: the delete of a department with
// 5,000 articles, the paste of a department copied with 1,000 articles, and the drop of a
// department onto another parent. Each figure includes the refresh of the cursors and the tree.
// Prints one line per figure, each the median of ORV_BENCH_REPEAT runs (5) on fresh copies.
#include "BenchSupport.h"

#include "editing/Departments.h"
#include "editing/EditingState.h"
#include "editing/EseguiComando.h"
#include "platform/db/Database.h"
#include "platform/sys/Messaggi.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"
#include "store/OpenCatalog.h"
#include "store/Ports.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

using orv::store::catalogState;

[[noreturn]] void die(const QString& why)
{
    orv::bench::die("editing-benchmarks", why);
}

// Every question is answered Yes; any other message ends the benchmark.
class AlwaysYes : public orv::sys::Messaggi {
public:
    void show(Icon, const QString& text) override { die(QStringLiteral("message: ") + text); }
    bool askYesNo(const QString&, Button, Icon) override { return true; }
    bool askOkCancel(const QString&, Button, Icon) override { return true; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

orv::db::Database& db()
{
    return *catalogState().dbCatalogo;
}

QString text(const QString& sql, const QVariantList& params = {})
{
    return db().scalar(sql, params).toString();
}

// A department without sub-departments at the deepest level, and a top-level one that is not
// its ancestor.
QString leafDepartment()
{
    return text(QStringLiteral("SELECT ID FROM categorie c WHERE NOT EXISTS (SELECT 1 FROM "
                               "categorie s WHERE s.genitore = c.ID) ORDER BY livello DESC, "
                               "ordinamento LIMIT 1"));
}

QString lastTopLevel()
{
    return text(QStringLiteral("SELECT ID FROM categorie WHERE genitore='###' "
                               "ORDER BY ordinamento DESC LIMIT 1"));
}

// Gives the department the first count articles of the catalogue and no others (a bench set-up,
// not timed).
void gather(const QString& department, int count)
{
    db().exec(QStringLiteral("UPDATE articoli SET catID='###' WHERE catID=?"), {department});
    db().exec(QStringLiteral("UPDATE articoli SET catID=? WHERE rowid IN (SELECT rowid FROM "
                             "articoli ORDER BY rowid LIMIT ?)"),
              {department, count});
}

void report(const char* name, double ms)
{
    std::printf("%s: %.0f ms\n", name, ms);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/editing");
    const auto [home, source] = orv::bench::benchCatalogue("editing-benchmarks", dir, false);

    const int repeats = orv::bench::repeatCount();
    AlwaysYes yes;
    orv::store::setMessaggi(&yes);
    const QString work = dir + QStringLiteral("/work");
    auto fresh = [&] {
        orv::store::closeCatalogue();
        QDir(work).removeRecursively();
        QDir().mkpath(work);
        orv::store::CopiaCartella(source, work);
        catalogState().CartellaCatalogo = work;
        if (orv::store::ApriCatalogo() != 1)
            die(QStringLiteral("the catalogue did not open"));
    };
    QString department;

    report("delete_department_5000_articles",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   fresh();
                   department = leafDepartment();
                   gather(department, 5000);
                   orv::editing::mostraSelezione({department, std::nullopt}, true);
               },
               [] { orv::editing::EseguiComando(13); },
               [&] {
                   if (!text(QStringLiteral("SELECT ID FROM categorie WHERE ID=?"), {department})
                            .isEmpty()
                       || db().scalar(QStringLiteral("SELECT COUNT(*) FROM articoli")).toInt()
                              != 45000)
                       die(QStringLiteral("the department was not deleted"));
               }));

    QString target;
    report("paste_department_1000_articles",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   fresh();
                   department = leafDepartment();
                   gather(department, 1000);
                   orv::editing::mostraSelezione({department, std::nullopt}, true);
                   orv::editing::EseguiComando(12);  // copied with its articles
                   target = lastTopLevel();
                   orv::editing::mostraSelezione({target, std::nullopt}, true);
               },
               [] { orv::editing::EseguiComando(11); },
               [&] {
                   const QString pasted = orv::editing::currentDepartment();
                   if (pasted == target || pasted.isEmpty()
                       || db().scalar(QStringLiteral("SELECT COUNT(*) FROM articoli WHERE catID=?"),
                                      {pasted})
                                  .toInt()
                              != 1000)
                       die(QStringLiteral("the department was not pasted"));
               }));

    report("move_department_to_another_parent",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   fresh();
                   department = leafDepartment();
                   target = lastTopLevel();
                   orv::editing::mostraSelezione({department, std::nullopt}, true);
               },
               [&] {
                   if (!orv::editing::TrascinaReparto(department, target))
                       die(QStringLiteral("the drop was refused"));
               },
               [&] {
                   if (text(QStringLiteral("SELECT genitore FROM categorie WHERE ID=?"),
                            {department})
                       != target)
                       die(QStringLiteral("the department was not moved"));
               }));

    orv::store::closeCatalogue();
    QDir(work).removeRecursively();
    orv::store::setMessaggi(nullptr);
    return 0;
}
