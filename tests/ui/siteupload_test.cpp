// A person's whole way to a published shop, through the catalogue window only: the server typed on
// the Internet tab, its port in the advanced settings, the build, the upload to a real FTP server
// on 127.0.0.1, and a second upload that finds nothing to send.
#include "support/FirstStart.h"
#include "support/FtpServers.h"

#include "upload/frmAvviso.h"
#include "upload/frmFirewall.h"
#include "upload/frmImpostaFTP.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QDirIterator>
#include <QTimer>

#include <algorithm>
#include <functional>

using orv::store::catalogState;

namespace {

// Relative path -> content of every file under folder.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return files;
}

// Relative path -> modification time, to see what a run wrote.
QMap<QString, QDateTime> times(const QString& folder)
{
    QMap<QString, QDateTime> result;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        result.insert(QDir(folder).relativeFilePath(path), QFileInfo(path).lastModified());
    }
    return result;
}

// Answers the windows a command opens, as a person would, until the command returns: the
// notices get "Sì" (the changed catalogue's its default, "Costruisci e aggiorna"), the options and the advanced settings their OK (after fill), the build and
// upload windows are left to finish and close on their own.
class Person : public QObject {
public:
    std::function<void(QWidget*)> fill;
    QString templateWanted; // chosen in the template chooser
    QStringList seen;
    bool buildWasDefault = false; // in the last notice of a changed catalogue

    Person()
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { look(); });
    }
    void run(const std::function<void()>& command)
    {
        timer_.start();
        command();
        timer_.stop();
    }

private:
    void look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_)
            return;
        last_ = modal;
        seen << modal->objectName();
        if (auto* reminder = qobject_cast<frmAvviso*>(modal)) {
            if (reminder->cmdCostruisci) {
                buildWasDefault = reminder->cmdCostruisci->isDefault();
                reminder->cmdCostruisci->click();
            } else {
                reminder->cmdSi->click();
            }
        } else if (modal->objectName() == "frmTemplate") {
            auto* list = modal->findChild<QListWidget*>("lstTemplate");
            const auto found = list->findItems(templateWanted, Qt::MatchExactly);
            if (!found.isEmpty())
                list->setCurrentItem(found.first());
            modal->findChild<QAbstractButton*>("cmdOK")->click();
        } else if (modal->objectName() == "frmImpostaFTP" || modal->objectName() == "frmFirewall") {
            if (fill)
                fill(modal);
            if (auto* ok = modal->findChild<QAbstractButton*>("cmdOK"))
                ok->click();
        }
    }
    QTimer timer_;
    QPointer<QWidget> last_;
};

// The account typed on the Internet tab as a person does, the server's port in the advanced
// settings.
void typeAccount(frmMain& w, const PyFtpServer& server, Person& person)
{
    w.tabGestione->setCurrentIndex(3);
    FirstStart::type(w.txtHost, "127.0.0.1");
    FirstStart::type(w.txtUsername, PyFtpServer::kUser);
    FirstStart::type(w.txtPassword, PyFtpServer::kPassword);
    FirstStart::type(w.txtFolderFTP, "shop");
    FirstStart::type(w.txtFolderCGI, "cgi-bin");
    w.txtHost->setFocus();
    person.fill = [&](QWidget* dialog) {
        if (auto* port = dialog->findChild<QLineEdit*>("txtFTPport"))
            FirstStart::type(port, QString::number(server.port()));
    };
    person.run([&] { w.menuItem("mnuAvanzate")->trigger(); });
    person.fill = nullptr;
}

} // namespace

class SiteUploadTest : public QObject {
    Q_OBJECT
private slots:
    void buildAndUploadFromTheWindow()
    {
        FirstStart app;
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        frmMain& w = *app.window;

        Person person;
        typeAccount(w, server, person);
        QCOMPARE(person.seen, QStringList{"frmFirewall"});
        app.messaggi.no();  // no look at the built shop
        person.run([&] { w.imgButton[6]->click(); });
        const QString site = catalogState().CartellaSito;
        QVERIFY2(QFile::exists(site + "/index.htm"), qPrintable(site));

        app.messaggi.no();  // no look at the published shop
        person.run([&] { w.imgButton[5]->click(); });
        QVERIFY2(person.seen.contains("frmFTP"), qPrintable(person.seen.join(",")));
        QVERIFY(app.messaggi.texts().last().startsWith("Aggiornamento del catalogo terminato."));
        QCOMPARE(app.messaggi.pendingAnswers(), 0);
        QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(site)));
        QVERIFY(!tree(root.path() + "/cgi-bin").isEmpty());
        // The scripts arrive byte for byte as built.
        QCOMPARE(tree(root.path() + "/cgi-bin"), tree(catalogState().CartellaScript));
        // The password went to the server and nowhere into the catalogue's settings.
        QCOMPARE(app.stored("SELECT password FROM generale").toString(), QString());

        // Nothing changed: the second upload sends nothing.
        const auto before = times(root.path());
        QTest::qWait(1100);  // a file sent again would get a later time
        person.seen.clear();
        app.messaggi.no();
        person.run([&] { w.imgButton[5]->click(); });
        QVERIFY(person.seen.contains("frmFTP"));
        QCOMPARE(app.messaggi.pendingAnswers(), 0);
        QCOMPARE(times(root.path()), before);
    }

    // An article changed in the window after the build: the update says so before it sends
    // anything and builds first by default; right after a build it goes straight on.
    void changedAfterItsBuildFromTheWindow()
    {
        FirstStart app;
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        frmMain& w = *app.window;
        Person person;
        typeAccount(w, server, person);
        app.messaggi.no();
        person.run([&] { w.imgButton[6]->click(); });
        person.seen.clear();
        app.messaggi.no();
        person.run([&] { w.imgButton[5]->click(); });
        QVERIFY2(person.seen.contains("frmFTP") && !person.seen.contains("frmAvviso"),
                 qPrintable(person.seen.join(",")));
        QVERIFY(app.messaggi.texts().last().startsWith("Aggiornamento del catalogo terminato."));
        const QString shop = root.path() + "/shop";
        const auto showsNewTitle = [&] {
            const auto files = tree(shop);
            return std::any_of(files.cbegin(), files.cend(),
                               [](const QByteArray& b) { return b.contains("Maglione blu"); });
        };
        QVERIFY(!showsNewTitle());

        w.tabGestione->setCurrentIndex(1);
        app.clickDepartmentWithArticles();
        FirstStart::type(app.line("txtArticoli(1)"), "Maglione blu");
        // Moving to the root saves what was typed.
        app.click(w.tvwCategorie->topLevelItem(0));
        QCOMPARE(app.stored("SELECT COUNT(*) FROM articoli WHERE titolo = 'Maglione blu'").toInt(), 1);
        person.seen.clear();
        app.messaggi.clear();
        app.messaggi.no().no(); // no look at the built shop, nor at the published one
        person.run([&] { w.imgButton[5]->click(); });
        QVERIFY2(person.seen.value(0) == "frmAvviso" && person.seen.contains("frmFTP"),
                 qPrintable(person.seen.join(",")));
        QVERIFY(person.buildWasDefault);
        QCOMPARE(app.messaggi.pendingAnswers(), 0);
        QVERIFY(app.messaggi.texts().last().startsWith("Aggiornamento del catalogo terminato."));
        QVERIFY(showsNewTitle());
        QCOMPARE(tree(shop), withoutAspScripts(tree(catalogState().CartellaSito)));
    }

    // Another template chosen, built and uploaded from the window: the server then holds the site
    // as built, also where the new template's files have the old ones' times (copies keep them)
    // and another size.
    void anotherTemplateThenUpload()
    {
        FirstStart app;
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("shop") && QDir(root.path()).mkpath("cgi-bin"));
        PyFtpServer server;
        QVERIFY(server.start(root.path()));
        frmMain& w = *app.window;
        Person person;
        typeAccount(w, server, person);

        const QString templates = orv::sys::programFolder() + "/template/";
        const QString first = catalogState().CartellaTemplate.section('\\', -1);
        const QString other = first == "Brezza" ? "Bottega" : "Brezza";
        int sameTimeOtherSize = 0;
        for (const QString& name : QDir(templates + other).entryList(QDir::Files)) {
            const QFileInfo before(templates + first + "/" + name);
            QFile file(templates + other + "/" + name);
            if (!before.exists() || !file.open(QIODevice::ReadWrite))
                continue;
            QVERIFY(file.setFileTime(before.lastModified(), QFileDevice::FileModificationTime));
            sameTimeOtherSize += before.size() != file.size();
        }
        QVERIFY(sameTimeOtherSize > 0);

        app.messaggi.no();
        person.run([&] { w.imgButton[6]->click(); });
        app.messaggi.no();
        person.run([&] { w.imgButton[5]->click(); });
        const QString site = catalogState().CartellaSito;
        QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(site)));

        person.templateWanted = other;
        person.run([&] { w.imgButton[7]->click(); });
        QCOMPARE(catalogState().CartellaTemplate.section('\\', -1), other);
        app.messaggi.no();
        person.run([&] { w.imgButton[6]->click(); });
        app.messaggi.no();
        person.seen.clear();
        person.run([&] { w.imgButton[5]->click(); });
        QVERIFY2(person.seen.contains("frmFTP"), qPrintable(person.seen.join(",")));
        QCOMPARE(app.messaggi.pendingAnswers(), 0);
        QCOMPARE(tree(root.path() + "/shop"), withoutAspScripts(tree(site)));
        // The pictures on the server are the new template's, also those of the same size and
        // time as the old ones' (the icons of both are the same size).
        const auto shop = tree(root.path() + "/shop");
        int pictures = 0;
        for (const QString& name : QDir(templates + other).entryList({"*.png", "*.gif", "*.jpg"}, QDir::Files)) {
            if (!shop.contains(name))
                continue;
            ++pictures;
            QVERIFY2(shop.value(name) == tree(templates + other).value(name), qPrintable(name));
        }
        QVERIFY(pictures > 0);
        QVERIFY(shop.contains("favicon.png"));
    }
};

QTEST_MAIN(SiteUploadTest)
#include "siteupload_test.moc"
