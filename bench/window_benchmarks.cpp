// window-benchmarks: times the catalogue window on a 50,000-article catalogue (offscreen): its
// opening with tree, grids and fields, a department chosen in the tree (grids and fields filled)
// and a switch of the editing language. Prints one line per figure, each the median of
// ORV_BENCH_REPEAT runs (5); the department figure is the median over 40 departments.
#include "BenchSupport.h"

#include "platform/db/RecordCursor.h"
#include "platform/sys/Messaggi.h"
#include "store/CatalogState.h"
#include "store/CopiaCartella.h"
#include "store/Ports.h"
#include "ui/DepartmentTreeWidget.h"
#include "ui/frmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTreeWidgetItemIterator>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

[[noreturn]] void die(const QString& why)
{
    orv::bench::die("window-benchmarks", why);
}

// Every question gets the cautious answer; nothing is shown.
class Quiet : public orv::sys::Messaggi {
public:
    void show(Icon, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    bool askYesNo(const QString&, Button, Icon) override { return false; }
    bool askOkCancel(const QString&, Button, Icon) override { return false; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
};

void report(const char* name, double ms)
{
    std::printf("%s: %.1f ms\n", name, ms);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/window");
    // A catalogue in the current format, as the program leaves it after its first opening.
    const auto [home, source] = orv::bench::benchCatalogue("window-benchmarks", dir, false);
    const QString work = dir + QStringLiteral("/work");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    orv::store::CopiaCartella(source, work);
    QFile serverPath(home + QStringLiteral("/serverpath.net"));
    if (!serverPath.open(QIODevice::WriteOnly) || serverPath.write(work.toUtf8() + "\r\n") < 0)
        die(QStringLiteral("serverpath.net cannot be written"));
    serverPath.close();

    const int repeats = orv::bench::repeatCount();
    Quiet quiet;
    orv::store::setMessaggi(&quiet);

    std::unique_ptr<frmMain> window;
    report("window_open_50k",
           orv::bench::timedMedian(
               repeats,
               [&] {
                   if (window)
                       window->close();
                   window = std::make_unique<frmMain>(quiet);
                   orv::store::setMainWindow(window.get());
               },
               [&] {
                   window->showWindow();
                   QApplication::processEvents();
               },
               [] {
                   if (!orv::store::catalogState().dbCatalogo)
                       die(QStringLiteral("the catalogue did not open"));
               }));

    // Departments with articles, spread over the tree, on the articles tab.
    window->tabGestione->setCurrentIndex(1);
    std::vector<QTreeWidgetItem*> departments;
    for (QTreeWidgetItemIterator it(window->tvwCategorie); *it; ++it)
        if ((*it)->parent())
            departments.push_back(*it);
    if (departments.size() < 40)
        die(QStringLiteral("too few departments"));
    const size_t step = departments.size() / 40;
    size_t next = 0;
    QTreeWidgetItem* item = nullptr;
    report("window_select_department_50k",
           orv::bench::timedMedian(
               40, [&] { item = departments[next++ * step]; },
               [&] {
                   window->tvwCategorie->setCurrentItem(item);
                   QApplication::processEvents();
               },
               [&] {
                   const QString id =
                       orv::store::catalogState().dataCategorie->value(QStringLiteral("ID")).toString();
                   if (id != DepartmentTreeWidget::idOf(item))
                       die(QStringLiteral("the department did not follow the tree"));
               }));

    // The two languages in turn.
    int switchNo = 0;
    QAction* language = nullptr;
    report("window_language_switch_50k",
           orv::bench::timedMedian(
               repeats * 2,
               [&] {
                   language = window->findChild<QAction*>(switchNo++ % 2 ? QStringLiteral("mnuLingua1")
                                                                         : QStringLiteral("mnuLingua2"));
               },
               [&] {
                   language->trigger();
                   QApplication::processEvents();
               }));

    window->close();
    window.reset();
    orv::store::setMainWindow(nullptr);
    orv::store::setMessaggi(nullptr);
    return 0;
}
