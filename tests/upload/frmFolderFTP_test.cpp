// The remote folder browser: opened from the catalogue window's buttons and menu with the
// catalogue's account, it lists and enters the server's folders and answers the chosen one
// relative to the login folder; refusals, failures, a dead server and Annulla.
#include "support/FirstStart.h"
#include "support/FtpServers.h"
#include "support/SocksServers.h"
#include "support/TlsFtpServers.h"
#include "upload/ServerTrust.h"
#include "upload/frmFirewall.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"
#include "upload/frmFolderFTP.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <memory>

using orv::store::catalogState;

namespace {

// Collects the names in the order the browser lists them, so the expected lists in the tests also
// check that order.
QStringList entries(const frmFolderFTP& b)
{
    QStringList names;
    for (int i = 0; i < b.lstData->count(); ++i)
        names << b.lstData->item(i)->text();
    return names;
}

// Returns the first item whose text matches the name exactly, or null; the click helpers check for
// null with QVERIFY2.
QListWidgetItem* entry(frmFolderFTP& b, const QString& name)
{
    const auto found = b.lstData->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// A failed QVERIFY2 here only returns from this helper; the calling driver goes on with its next
// step.
void doubleClick(frmFolderFTP& b, const QString& name)
{
    QListWidgetItem* item = entry(b, name);
    QVERIFY2(item, qPrintable(name));
    // A double click on a view counts on the item under the press.
    QTest::mouseClick(b.lstData->viewport(), Qt::LeftButton, {}, b.lstData->visualItemRect(item).center());
    // The double click is sent to the same point as the click before it, the centre of the item's
    // rectangle in the viewport.
    QTest::mouseDClick(b.lstData->viewport(), Qt::LeftButton, {}, b.lstData->visualItemRect(item).center());
}

// A single click on a folder only highlights it; the tests expect it to update the selected-folder
// field without entering the folder.
void click(frmFolderFTP& b, const QString& name)
{
    QListWidgetItem* item = entry(b, name);
    QVERIFY2(item, qPrintable(name));
    QTest::mouseClick(b.lstData->viewport(), Qt::LeftButton, {}, b.lstData->visualItemRect(item).center());
}

// Runs drive on the browser once the catalogue window has opened it modally and it has listed
// the login folder.
void whenBrowsing(const std::function<void(frmFolderFTP&)>& drive)
{
    // The zero-delay timer lets the lambda run inside the event loop of the modal exec that the
    // caller's click starts. whenBrowsing must therefore be called before the click that opens the
    // browser.
    QTimer::singleShot(0, [drive] {
        frmFolderFTP* b = nullptr;
        (void)QTest::qWaitFor([&] {
            // The loop looks for the active modal widget every few milliseconds, for at most 5 s.
            b = qobject_cast<frmFolderFTP*>(QApplication::activeModalWidget());
            return b != nullptr;
        }, 5000);
        if (!b) {
            // qFail records the failure; return leaves the lambda, and the test function carries
            // on past the click.
            QTest::qFail("the browser did not open", __FILE__, __LINE__);
            return;
        }
        // However slow the server is to list; the limit only ends one that never does.
        (void)QTest::qWaitFor([&] { return b->lstData->count() > 0 || !b->isVisible(); }, 120000);
        // drive runs only once the first entries are listed, or once the browser has closed
        // itself.
        drive(*b);
        // A failed check leaves the browser open: it must not hold the test.
        if (b->isVisible())
            QTest::mouseClick(b->cmdQuit, Qt::LeftButton);
    });
}

// A browser on the catalogue, its advanced settings pointing at a local port and its account
// filled in, not yet shown; null when the settings could not be written.
std::unique_ptr<frmFolderFTP> browserOn(quint16 port)
{
    // Only FPRT is written, so every other advanced setting keeps its default; on a write failure
    // the caller's QVERIFY fails on the null pointer.
    QString error;
    if (!orv::upload::writeKeyValueFile(catalogState().CartellaCatalogo + "/firewall.net",
                                        {{"FPRT:", QString::number(port)}}, &error))
        return nullptr;
    // txt[0] to txt[2] are the host, user and password fields, which the later checks on echo mode
    // and host text rely on.
    auto b = std::make_unique<frmFolderFTP>(catalogState().CartellaCatalogo);
    b->txt[0]->setText("127.0.0.1");
    b->txt[1]->setText("mario");
    b->txt[2]->setText("s3greta");
    return b;
}

// Members are built in declaration order and destroyed in reverse, so the server stops before its
// root directory is removed.
struct ServerAndCatalogue {
    FirstStart app;
    QTemporaryDir root;
    PyFtpServer server;

    bool start()
    {
        // These folders give the listings the tests expect: altro, cgi-bin and shop at the top,
        // gone and sub inside shop.
        for (const char* folder : {"shop/sub", "shop/gone", "cgi-bin", "altro"})
            QDir(root.path()).mkpath(QLatin1String(folder));
        // Opening the file for writing creates it empty, and the temporary QFile closes it. It is
        // a file at the root, so it never shows among the listed folders.
        QFile(root.filePath("index.htm")).open(QIODevice::WriteOnly);
        QString error;
        // The && stops at the first failure, so firewall.net is written only when the server has
        // started; MODE 1 and the server's port are the settings the browser connects with.
        return server.start(root.path())
            && orv::upload::writeKeyValueFile(catalogState().CartellaCatalogo + "/firewall.net",
                                              {{"MODE:", "1"}, {"FPRT:", QString::number(server.port())}},
                                              &error);
    }
    // Types the account into the catalogue window's FTP tab (index 3); the defaults are the local
    // server's password and the loopback host.
    void account(const QString& password = QLatin1String(PyFtpServer::kPassword),
                 const QString& host = QStringLiteral("127.0.0.1"))
    {
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        FirstStart::type(w.txtHost, host);
        FirstStart::type(w.txtUsername, PyFtpServer::kUser);
        FirstStart::type(w.txtPassword, password);
        w.txtHost->setFocus();
    }
};

} // namespace

// Each test builds its own application state through FirstStart, so no catalogue, settings or
// messages carry over from one test to the next.
class FrmFolderFTPTest : public QObject {
    Q_OBJECT
private slots:
    void relativePath_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answer");
        // With no login folder the path is answered unchanged.
        QTest::newRow("no login folder") << "" << "x" << "x";
        QTest::newRow("root") << "/" << "/shop" << "shop";
        QTest::newRow("root itself") << "/" << "/" << "";
        QTest::newRow("login folder itself") << "/home/user" << "/home/user" << "";
        QTest::newRow("below") << "/home/user" << "/home/user/shop" << "shop";
        QTest::newRow("deeper") << "/home/user" << "/home/user/a/b" << "a/b";
        // A path outside the login folder is answered as given, absolute.
        QTest::newRow("outside") << "/home/user" << "/var/shop" << "/var/shop";
        // A shared prefix of characters is not enough: /home/ab is not a parent of /home/abc, so
        // the path comes back whole.
        QTest::newRow("longer name") << "/home/ab" << "/home/abc/x" << "/home/abc/x";
        QTest::newRow("longer name, no rest") << "/home/ab" << "/home/abc" << "/home/abc";
        QTest::newRow("above") << "/home/user" << "/home" << "/home";
        QTest::newRow("nothing chosen") << "/home/user" << "" << "";
    }
    void relativePath()
    {
        QFETCH(QString, login);
        QFETCH(QString, path);
        // QTEST compares the answer with the row's "answer" column.
        QTEST(orv::upload::PercorsoRelativo(login, path), "answer");
    }

    // The commands follow the account fields: all three filled, or none of the four controls.
    void commandsNeedTheWholeAccount()
    {
        FirstStart app;
        frmMain& w = *app.window;
        // The two menu actions are found by object name; a renamed action gives a null pointer
        // here.
        QAction* menu[] = {w.findChild<QAction*>("mnuCart0"), w.findChild<QAction*>("mnuCart1")};
        const auto enabled = [&] {
            return QList<bool>{w.cmdCart[0]->isEnabled(), w.cmdCart[1]->isEnabled(), menu[0]->isEnabled(),
                               menu[1]->isEnabled()};
        };
        const QList<bool> none{false, false, false, false}, all{true, true, true, true};
        QCOMPARE(enabled(), none);
        w.tabGestione->setCurrentIndex(3);
        FirstStart::type(w.txtHost, "ftp.esempio.it");
        FirstStart::type(w.txtUsername, "mario");
        QCOMPARE(enabled(), none);
        // A password made only of blanks counts as missing and keeps all four controls disabled.
        FirstStart::type(w.txtPassword, "  ");
        QCOMPARE(enabled(), none);
        FirstStart::type(w.txtPassword, "s3greta");
        QCOMPARE(enabled(), all);
        // Emptying any one of the three fields disables all four again.
        FirstStart::type(w.txtUsername, "");
        QCOMPARE(enabled(), none);
    }

    // Through the window's button: login folder listed, a folder entered, a sub-folder chosen,
    // its path relative to the login folder stored in the settings.
    void listsEntersAndStoresTheChosenFolder()
    {
        ServerAndCatalogue s;
        QVERIFY(s.start());
        s.account();
        frmMain& w = *s.app.window;
        QVERIFY(w.cmdCart[0]->isEnabled());
        QString caption, log;
        QStringList top, inShop;
        // Queued before the click at the end, so that it drives the browser the click opens.
        whenBrowsing([&](frmFolderFTP& b) {
            caption = b.windowTitle();
            top = entries(b);
            // The local server's login folder is "/", so the paths shown are absolute from the
            // server's root.
            QCOMPARE(b.txtPath->text(), "/");
            QCOMPARE(b.loginFolder(), "/");
            QCOMPARE(b.txt[0]->text(), "127.0.0.1");
            QCOMPARE(b.txt[2]->echoMode(), QLineEdit::Password);
            doubleClick(b, "shop");
            QCOMPARE(b.txtPath->text(), "/shop");
            QCOMPARE(b.txtSelFolder->text(), "/shop");
            inShop = entries(b);
            // Up is enabled once the browser is in a folder below the login folder.
            QVERIFY(b.cmdUP->isEnabled());
            // The wait picture is hidden again once the listing of /shop has arrived.
            QVERIFY(!b.picWait->isVisible());
            click(b, "sub");
            QCOMPARE(b.txtSelFolder->text(), "/shop/sub");
            // adjustSize gives the screenshot the dialog's preferred size.
            b.adjustSize();
            b.grab().save(QDir::temp().filePath("frmFolderFTP.png"));
            log = b.txtLog->toPlainText();
            QTest::mouseClick(b.cmdOK, Qt::LeftButton);
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QCOMPARE(caption, "Brenvalo - Selezione cartella del negozio");
        // Only folders are listed, in name order; the root's index.htm is left out.
        QCOMPARE(top, (QStringList{"altro", "cgi-bin", "shop"}));
        QCOMPARE(inShop, (QStringList{"gone", "sub"}));
        QVERIFY(log.contains("PASS (hidden)"));
        QVERIFY(!log.contains(QLatin1String(PyFtpServer::kPassword)));
        // The answer is ">" followed by the path relative to the login folder; OK on the login
        // folder gives ">" alone, and Annulla leaves it empty.
        QCOMPARE(catalogState().CartellaFTPScelta, ">shop/sub");
        QCOMPARE(w.txtFolderFTP->text(), "shop/sub");
        // The chosen folder is also saved in the catalogue database's generale table.
        QCOMPARE(s.app.stored("SELECT folderFTP FROM generale").toString(), "shop/sub");
        QVERIFY(s.app.messaggi.texts().isEmpty());

        // The CGI folder from the menu, going up again; OK on the login folder answers ">".
        whenBrowsing([&](frmFolderFTP& b) {
            caption = b.windowTitle();
            doubleClick(b, "cgi-bin");
            QCOMPARE(b.txtPath->text(), "/cgi-bin");
            QTest::mouseClick(b.cmdUP, Qt::LeftButton);
            QCOMPARE(b.txtPath->text(), "/");
            QCOMPARE(entries(b), (QStringList{"altro", "cgi-bin", "shop"}));
            // Going up does not change the selection: it stays /cgi-bin until another folder is
            // clicked.
            QCOMPARE(b.txtSelFolder->text(), "/cgi-bin");
            click(b, "altro");
            QTest::mouseClick(b.cmdOK, Qt::LeftButton);
        });
        // The CGI folder's menu entry opens the same browser with its own caption, and the answer
        // goes to the CGI field.
        w.findChild<QAction*>("mnuCart1")->trigger();
        QCOMPARE(caption, "Brenvalo - Selezione cartella script CGI");
        QCOMPARE(w.txtFolderCGI->text(), "altro");
        QCOMPARE(s.app.stored("SELECT folderCGI FROM generale").toString(), "altro");
    }

    void keysChooseTheFolderStored_data()
    {
        QTest::addColumn<QString>("entered"); // double-clicked first; empty: none
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("shown"); // after the click, then after each key
        QTest::addColumn<QString>("stored");
        // Traced: the click on altro shows /altro; End moves to the last entry, shop; Up to
        // cgi-bin; Home to the first entry, altro; Down to cgi-bin, which Enter stores.
        QTest::newRow("login folder") << "" << "altro"
            << QList<int>{Qt::Key_End, Qt::Key_Up, Qt::Key_Home, Qt::Key_Down}
            << QStringList{"/altro", "/shop", "/cgi-bin", "/altro", "/cgi-bin"} << "cgi-bin";
        // Inside shop the list is gone, sub; the click highlights gone, and PageDown moves to the
        // last entry, sub.
        QTest::newRow("folder entered") << "shop" << "gone" << QList<int>{Qt::Key_PageDown}
            << QStringList{"/shop/gone", "/shop/sub"} << "shop/sub";
    }

    // The arrows, Home, End and the page keys move the highlight, and the folder highlighted is
    // the one "Cartella selezionata" shows and Enter (OK) stores, whatever was clicked before.
    void keysChooseTheFolderStored()
    {
        QFETCH(QString, entered);
        QFETCH(QString, clicked);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, shown);
        QFETCH(QString, stored);
        ServerAndCatalogue s;
        QVERIFY(s.start());
        s.account();
        frmMain& w = *s.app.window;
        QStringList seen, highlighted;
        whenBrowsing([&](frmFolderFTP& b) {
            if (!entered.isEmpty())
                doubleClick(b, entered);
            click(b, clicked);
            seen << b.txtSelFolder->text();
            for (int key : keys) {
                // The keys go to the list itself, which has keyboard focus after the click.
                QTest::keyClick(b.lstData, Qt::Key(key));
                seen << b.txtSelFolder->text();
                highlighted << b.lstData->currentItem()->text();
            }
            // Return in the list acts as OK and closes the browser with the highlighted folder.
            QTest::keyClick(b.lstData, Qt::Key_Return);
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QCOMPARE(seen, shown);
        // seen has one entry more than highlighted (the one after the click), so each highlighted
        // name is matched with the path shown one step later.
        for (qsizetype i = 0; i < highlighted.size(); ++i)
            QVERIFY(shown.at(i + 1).endsWith(QLatin1Char('/') + highlighted.at(i)));
        QCOMPARE(catalogState().CartellaFTPScelta, QLatin1Char('>') + stored);
        QCOMPARE(w.txtFolderFTP->text(), stored);
        QCOMPARE(s.app.stored("SELECT folderFTP FROM generale").toString(), stored);
        QVERIFY(s.app.messaggi.texts().isEmpty());
    }

    // OK before anything was clicked chooses the login folder itself: the field is emptied. The
    // host is taken as the upload takes it (blanks, scheme and final "/" forgiven).
    void okAtOnceChoosesTheLoginFolder()
    {
        ServerAndCatalogue s;
        QVERIFY(s.start());
        // The host is typed with blanks, a scheme and a final slash, which the browser must drop
        // to reach 127.0.0.1.
        s.account(QLatin1String(PyFtpServer::kPassword), " ftp://127.0.0.1/ ");
        frmMain& w = *s.app.window;
        // An earlier value, so the test shows that choosing the login folder empties the field.
        FirstStart::type(w.txtFolderFTP, "vecchia");
        whenBrowsing([](frmFolderFTP& b) { QTest::mouseClick(b.cmdOK, Qt::LeftButton); });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QCOMPARE(catalogState().CartellaFTPScelta, ">");
        QCOMPARE(w.txtFolderFTP->text(), "");
        // coalesce makes a NULL and an empty column read the same.
        QCOMPARE(s.app.stored("SELECT coalesce(folderFTP, '') FROM generale").toString(), "");
    }

    // A folder the server refuses: "Accesso negato", back to the last good folder, listed again.
    void refusedFolderReturnsToTheLastGoodOne()
    {
        ServerAndCatalogue s;
        QVERIFY(s.start());
        s.account();
        frmMain& w = *s.app.window;
        // The field's value before browsing, to show that Annulla leaves it as it was.
        const QString folder = w.txtFolderFTP->text();
        QStringList after;
        QString path, selected;
        bool upEnabled = false;
        whenBrowsing([&](frmFolderFTP& b) {
            doubleClick(b, "shop");
            // Gone between the listing and the double click.
            QVERIFY(QDir(s.root.filePath("shop/gone")).removeRecursively());
            // The server refuses to enter the removed folder; the browser returns to /shop and
            // lists it again, so only sub is left.
            doubleClick(b, "gone");
            path = b.txtPath->text();
            selected = b.txtSelFolder->text();
            after = entries(b);
            upEnabled = b.cmdUP->isEnabled();
            // After the refusal the browser still enters folders.
            doubleClick(b, "sub");
            QCOMPARE(b.txtPath->text(), "/shop/sub");
            QTest::mouseClick(b.cmdQuit, Qt::LeftButton);
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        // The refusal is reported once, as "Accesso negato".
        QCOMPARE(s.app.messaggi.texts(), QStringList{"Accesso negato"});
        QCOMPARE(path, "/shop");
        QCOMPARE(selected, "/shop");
        QCOMPARE(after, QStringList{"sub"});
        QVERIFY(upEnabled);
        // Annulla answers nothing.
        QCOMPARE(catalogState().CartellaFTPScelta, "");
        QCOMPARE(w.txtFolderFTP->text(), folder);
    }

    void browsesThroughSocks4_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }

    // Through a SOCKS 4 firewall the login folder is listed; a firewall that refuses closes the
    // browser saying so.
    void browsesThroughSocks4()
    {
        QFETCH(bool, granted);
        ServerAndCatalogue s;
        QVERIFY(s.start());
        // The firewall records each request it gets, which the check after the click reads.
        Socks4StandIn firewall;
        if (!granted)
            firewall.answer = QByteArray("\0\x5b\0\0\0\0\0\0", 8);
        QString error;
        // TYPE, HOST and PORT send the connection through the firewall, while FPRT is still the
        // FTP server's port behind it; the refusal text below names that port.
        QVERIFY(orv::upload::writeKeyValueFile(
            catalogState().CartellaCatalogo + "/firewall.net",
            {{"MODE:", "1"}, {"TYPE:", "1"}, {"HOST:", "127.0.0.1"}, {"PORT:", QString::number(firewall.port())},
             {"FPRT:", QString::number(s.server.port())}},
            &error));
        s.account();
        frmMain& w = *s.app.window;
        QStringList listed;
        // When the firewall refuses, the browser closes by itself with a message, so no driver is
        // queued.
        if (granted)
            whenBrowsing([&](frmFolderFTP& b) {
                listed = entries(b);
                QTest::mouseClick(b.cmdQuit, Qt::LeftButton);
            });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        // The firewall must have been asked in both rows, so the connection went through it and
        // not straight to the server.
        QVERIFY(!firewall.requests.isEmpty());
        if (granted) {
            QCOMPARE(listed, (QStringList{"altro", "cgi-bin", "shop"}));
            QVERIFY(s.app.messaggi.texts().isEmpty());
        } else {
            QCOMPARE(s.app.messaggi.texts(),
                     QStringList{"Impossibile comunicare con l'host specificato:\r\nricontrollare il nome "
                                 "dell'host e riprovare\r\n(oppure modificare le "
                                 "impostazioni FTP avanzate).\r\n\r\nIl firewall ha rifiutato la connessione "
                                 "con 127.0.0.1 (porta " + QString::number(s.server.port()) + ")"});
            QCOMPARE(catalogState().CartellaFTPScelta, "");
        }
    }

    void wrongPasswordClosesWithTheFailureText()
    {
        ServerAndCatalogue s;
        QVERIFY(s.start());
        s.account("sbagliata");
        frmMain& w = *s.app.window;
        FirstStart::type(w.txtFolderFTP, "shop");
        bool opened = false;
        // The browser closes by itself after the failed login, so this timer only notes whether it
        // opened modally at all.
        QTimer::singleShot(0, [&] {
            (void)QTest::qWaitFor([&] { return QApplication::activeModalWidget() != nullptr; }, 5000);
            opened = qobject_cast<frmFolderFTP*>(QApplication::activeModalWidget()) != nullptr;
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QVERIFY(opened);
        // Exactly one message, a warning, is shown for the wrong password.
        QCOMPARE(s.app.messaggi.shown().size(), 1);
        QCOMPARE(s.app.messaggi.last().icon, orv::sys::Messaggi::Icon::Warning);
        QVERIFY2(s.app.messaggi.last().text.startsWith(
                     "Accesso al server non riuscito:\r\nricontrollare lo username e la password e riprovare."),
                 qPrintable(s.app.messaggi.last().text));
        QCOMPARE(catalogState().CartellaFTPScelta, "");
        // The field keeps the value typed before the browser was opened.
        QCOMPARE(w.txtFolderFTP->text(), "shop");
    }

    // A server that accepts the connection and never answers: after the time-out, the failure
    // text with the reason, and the browser is gone.
    void deadServerEndsAfterTheTimeout()
    {
        FirstStart app;
        // The listening socket takes connections but never sends a greeting, so the browser can
        // only end through its time-out.
        QTcpServer dead;
        QVERIFY(dead.listen(QHostAddress::LocalHost, 0));
        const auto browser = browserOn(dead.serverPort());
        QVERIFY(browser);
        frmFolderFTP& b = *browser;
        // The control time-out is cut to 1.5 s, well within the 10 s that the check below waits.
        b.Ftp1->controlTimeoutMs = 1500;
        b.show();
        QTRY_VERIFY_WITH_TIMEOUT(!b.isVisible(), 10000);
        // A failed browse ends the dialog as Rejected, and no folder is answered.
        QCOMPARE(b.result(), int(QDialog::Rejected));
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY(app.messaggi.last().text.startsWith("Impossibile comunicare con l'host specificato:"));
        QVERIFY(app.messaggi.last().text.contains("non ha risposto"));
        QCOMPARE(catalogState().CartellaFTPScelta, "");
    }

    // Each failure is told as what happened: a server that turns away before any login is no
    // wrong password, a connection lost while listing is no wrong host name.
    void failuresToldAsWhatHappened_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("detail");
        // In this row the server greets with a 530 before any USER, so the text must say that the
        // account was never sent.
        QTest::newRow("530 greeting") << QByteArray("greeting") << QByteArray("530 Non sei il benvenuto")
                                      << "Impossibile collegarsi al server:"
                                      << "utente e password non sono stati inviati): 530 Non sei il benvenuto";
        // Only this row fails on the password itself.
        QTest::newRow("wrong password") << QByteArray("PASS") << QByteArray("530 Login incorrect")
                                        << "Accesso al server non riuscito:" << "530 Login incorrect";
        QTest::newRow("listing cut") << QByteArray("LIST") << QByteArray("close")
                                     << "Errore nella comunicazione con il server:"
                                     << "La connessione con il server si è interrotta";
    }
    void failuresToldAsWhatHappened()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, reply);
        QFETCH(QString, head);
        QFETCH(QString, detail);
        FirstStart app;
        FakeFtpServer server;
        // The greeting row replaces the server's greeting; the other rows set the reply to one
        // command.
        if (verb == "greeting")
            server.greeting = reply;
        else
            server.replies[verb] = reply;
        const auto browser = browserOn(server.port());
        QVERIFY(browser);
        frmFolderFTP& b = *browser;
        b.show();
        QTRY_VERIFY_WITH_TIMEOUT(!b.isVisible(), 60000);
        QCOMPARE(app.messaggi.shown().size(), 1);
        const QString text = app.messaggi.last().text;
        QVERIFY2(text.startsWith(head) && text.contains(detail), qPrintable(text));
        // Only the PASS row may mention the account, and only the greeting row may blame the host
        // name.
        if (verb != "PASS")
            QVERIFY2(!text.contains("password e riprovare") && !text.contains("Username e Password"), qPrintable(text));
        if (verb == "LIST" || verb == "PASS")
            QVERIFY2(!text.contains("nome dell'host"), qPrintable(text));
    }

    void longListingsShownInPart_data()
    {
        // One file and one link come with the folders; the file is never listed, the link is.
        QTest::addColumn<int>("folders");  // folders in the listing, besides a file and a link
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("note"); // empty: no note
        const int max = frmFolderFTP::kMaxCartelle;
        // Traced: 3 folders plus the link make 4 entries.
        QTest::newRow("a few") << 3 << 4 << "";
        // kMaxCartelle - 1 folders plus the link make exactly kMaxCartelle entries, so no note is
        // shown yet.
        QTest::newRow("up to the bound") << max - 1 << max << "";
        // 30000 folders plus the link make 30.001 entries, which the note counts with a dot
        // between the thousands.
        QTest::newRow("past the bound") << 30000 << max
            << "Elenco parziale: la cartella contiene 30.001 cartelle, sono mostrate solo le prime 5.000.";
    }
    // A server listing more folders than a person can browse: the first ones shown with one shared
    // icon (no icon made per folder), the rest counted and the list said to be partial.
    void longListingsShownInPart()
    {
        QFETCH(int, folders);
        QFETCH(int, shown);
        QFETCH(QString, note);
        FirstStart app;
        FakeFtpServer server;
        // The listing lines are in Unix long form: a leading "-" marks a file, "l" a link and "d"
        // a folder.
        QByteArray listing = "-rw-r--r-- 1 u g 5 Jan 1 10:00 a.htm\r\n"
                             "lrwxrwxrwx 1 u g 5 Jan 1 10:00 www -> public_html\r\n";
        for (int i = 0; i < folders; ++i)
            listing += "drwxr-xr-x 2 u g 4096 Jan 1 10:00 cartella" + QByteArray::number(i) + "\r\n";
        server.listing = listing;
        QString error;
        QVERIFY(orv::upload::writeKeyValueFile(catalogState().CartellaCatalogo + "/firewall.net",
                                               {{"FPRT:", QString::number(server.port())}}, &error));
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        FirstStart::type(w.txtHost, "127.0.0.1");
        FirstStart::type(w.txtUsername, "mario");
        FirstStart::type(w.txtPassword, "s3greta");
        int count = 0;
        QSet<qint64> icons;
        QString shownNote;
        QStringList ends;
        whenBrowsing([&](frmFolderFTP& b) {
            // whenBrowsing starts at the first entry; this waits until the wait picture is hidden,
            // that is until the whole listing has been handled.
            QVERIFY(QTest::qWaitFor([&] { return !b.picWait->isVisible(); }, 120000));
            count = b.lstData->count();
            for (int i = 0; i < count; ++i)
                icons.insert(b.lstData->item(i)->icon().cacheKey());
            ends << b.lstData->item(0)->text() << b.lstData->item(count - 1)->text();
            shownNote = b.lblParziale->isVisible() ? b.lblParziale->text() : QString();
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QCOMPARE(count, shown);
        QCOMPARE(icons.size(), 2);  // folders and links
        // The link comes first and the folders follow in the server's order. With 4 shown, the
        // entries are www, cartella0, cartella1 and cartella2, and 2 is 4 - 2.
        QCOMPARE(ends.first(), "www");
        QCOMPARE(ends.last(), QStringLiteral("cartella%1").arg(shown - 2));
        QCOMPARE(shownNote, note);
        QVERIFY(app.messaggi.texts().isEmpty());
    }

    // Annulla while the server is still listing: the listing is aborted, the server told, the
    // browser closed without an answer.
    void annullaDuringAListing()
    {
        FirstStart app;
        FakeFtpServer server;
        // The server gets LIST and never answers it, so the browser is still waiting when Annulla
        // is clicked.
        server.replies["LIST"] = "silent";
        const auto browser = browserOn(server.port());
        QVERIFY(browser);
        frmFolderFTP& b = *browser;
        // The person clicks while the browser waits for the listing.
        bool waiting = false, upEnabled = true, clicked = false;
        QTimer poll;
        poll.setInterval(20);
        // Every 20 ms: once the server has received LIST, it clicks Annulla exactly once and
        // records the wait picture and the Up button at that moment.
        connect(&poll, &QTimer::timeout, [&] {
            if (clicked || !server.commands.contains("LIST"))
                return;
            clicked = true;
            waiting = b.picWait->isVisible();
            upEnabled = b.cmdUP->isEnabled();
            QTest::mouseClick(b.cmdQuit, Qt::LeftButton);
        });
        poll.start();
        b.show();
        QTRY_VERIFY_WITH_TIMEOUT(clicked && !b.isVisible(), 10000);
        QVERIFY(waiting);
        QVERIFY(!upEnabled);
        // QUIT can arrive after the browser has closed, so the test waits for it; ABOR must have
        // been sent as well.
        QTRY_VERIFY_WITH_TIMEOUT(server.commands.contains("QUIT"), 5000);
        QVERIFY(server.commands.contains("ABOR"));
        // The login folder learnt before the listing is still known after the abort.
        QCOMPARE(b.loginFolder(), "/home/shop");
        QVERIFY(app.messaggi.texts().isEmpty());
        QCOMPARE(catalogState().CartellaFTPScelta, "");
    }

    // A server whose certificate no authority vouches for: the owner is shown it once with its
    // fingerprint and accepts it; it is remembered for the server, and another certificate under
    // the same name is refused before the login, and told.
    void acceptsTheServerCertificateOnce()
    {
        // The test is skipped where no TLS server can be started, with the reason given.
        if (const QString why = TlsFtpServer::unavailable(TlsFtpServer::Vsftpd); !why.isEmpty())
            QSKIP(qPrintable(why));
        FirstStart app;
        // The two certificates are made separately, so their fingerprints differ: the server uses
        // the first, the impostor the second.
        TestCertificate first, second;
        QVERIFY(first.make() && second.make());
        QTemporaryDir root, otherRoot;
        TlsFtpServer server, impostor;
        QVERIFY(server.start(TlsFtpServer::Vsftpd, root.path(), {"cgi-bin", "shop"}, first));
        QVERIFY(impostor.start(TlsFtpServer::Vsftpd, otherRoot.path(), {"shop"}, second));
        // The browser connects only to the proxy, which records what the client sends. Switching
        // its target later changes the certificate while the host and port stay the same.
        RecordingProxy wire;
        wire.target = server.port();
        QString error;
        QVERIFY(orv::upload::writeKeyValueFile(catalogState().CartellaCatalogo + "/firewall.net",
                                               {{"MODE:", "1"}, {"FPRT:", QString::number(wire.port())}}, &error));
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        FirstStart::type(w.txtHost, "127.0.0.1");
        FirstStart::type(w.txtUsername, server.user);
        FirstStart::type(w.txtPassword, server.password);
        const auto browse = [&] {
            QStringList listed;
            whenBrowsing([&](frmFolderFTP& b) {
                listed = entries(b);
                QTest::mouseClick(b.cmdQuit, Qt::LeftButton);
            });
            QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
            return listed;
        };

        // yes() accepts the certificate when the question comes.
        app.messaggi.yes();
        QCOMPARE(browse(), (QStringList{"cgi-bin", "shop"}));
        QCOMPARE(app.messaggi.shown().size(), 1);
        const auto& asked = app.messaggi.shown().first();
        QCOMPARE(asked.kind, ScriptedMessaggi::Kind::YesNo);
        // The question's default button is No, so Enter alone does not accept a certificate.
        QCOMPARE(asked.defaultButton, orv::sys::Messaggi::Button::No);
        QVERIFY2(asked.text.startsWith("Il certificato del server 127.0.0.1 è firmato dal server stesso")
                     && asked.text.contains("Impronta SHA-256: " + first.fingerprint),
                 qPrintable(asked.text));
        // The accepted fingerprint is kept under the host and the port the browser connected to,
        // which is the proxy's port.
        QCOMPARE(orv::upload::acceptedCertificate("127.0.0.1", wire.port()),
                 orv::ftp::ParseFingerprint(first.fingerprint));
        QVERIFY(wire.sent.startsWith("AUTH TLS\r\n"));
        // The client asks for TLS first, so neither PASS nor the password appears in the recorded
        // bytes.
        QVERIFY(!wire.sent.contains("PASS") && !wire.sent.contains(server.password.toUtf8()));

        // The second browse asks nothing: the certificate is already accepted.
        app.messaggi.clear();
        QCOMPARE(browse(), (QStringList{"cgi-bin", "shop"}));
        QVERIFY(app.messaggi.shown().isEmpty());

        wire.target = impostor.port();
        wire.sent.clear();
        app.messaggi.clear();
        // The changed certificate stops the browse before the login, so nothing is listed.
        QCOMPARE(browse(), QStringList());
        QCOMPARE(app.messaggi.shown().size(), 1);
        const QString told = app.messaggi.last().text;
        QCOMPARE(app.messaggi.last().kind, ScriptedMessaggi::Kind::Message);
        QVERIFY2(told.contains("Il certificato del server 127.0.0.1 è cambiato")
                     && told.contains("accettata: " + first.fingerprint)
                     && told.contains("ricevuta: " + second.fingerprint),
                 qPrintable(told));
        QVERIFY(told.contains("\"Dimentica il certificato accettato\" nelle impostazioni FTP avanzate"));
        // The TLS negotiation and nothing of the account.
        QVERIFY(wire.sent.startsWith("AUTH TLS\r\n"));
        // After AUTH TLS the client sends neither USER nor the password to the impostor.
        QVERIFY(!wire.sent.contains("USER") && !wire.sent.contains(server.password.toUtf8()));

        // The provider confirms the change: the owner forgets the certificate in the advanced
        // settings, and the new one is shown to be accepted.
        {
            frmFirewall settings(catalogState().CartellaCatalogo);
            QVERIFY(settings.cmdCertificato->isEnabled());
            app.messaggi.clear();
            app.messaggi.yes();
            // yes() answers the question asked before the certificate is forgotten; the button is
            // disabled afterwards because nothing is left to forget.
            QTest::mouseClick(settings.cmdCertificato, Qt::LeftButton);
            QVERIFY(!settings.cmdCertificato->isEnabled());
        }
        app.messaggi.clear();
        app.messaggi.yes();
        // The impostor's root holds only shop, so this listing shows that the browser reached it.
        QCOMPARE(browse(), QStringList{"shop"});
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY(app.messaggi.last().text.contains("Impronta SHA-256: " + second.fingerprint));
        QCOMPARE(orv::upload::acceptedCertificate("127.0.0.1", wire.port()),
                 orv::ftp::ParseFingerprint(second.fingerprint));
    }

    // A server that offers no TLS is browsed as before, and the advanced settings say the
    // connection with it is not encrypted.
    void plainServerShownAsNotEncrypted()
    {
        ServerAndCatalogue s;
        QVERIFY(s.start());
        s.account();
        frmMain& w = *s.app.window;
        QStringList listed;
        whenBrowsing([&](frmFolderFTP& b) {
            listed = entries(b);
            QTest::mouseClick(b.cmdQuit, Qt::LeftButton);
        });
        QTest::mouseClick(w.cmdCart[0], Qt::LeftButton);
        QCOMPARE(listed, (QStringList{"altro", "cgi-bin", "shop"}));
        QVERIFY(s.app.messaggi.texts().isEmpty());
        frmFirewall settings(catalogState().CartellaCatalogo);
        // The advanced settings report the state of the last connection with this host, here not
        // encrypted.
        QVERIFY2(settings.lblCifratura->text().startsWith("Ultima connessione con 127.0.0.1: NON cifrata"),
                 qPrintable(settings.lblCifratura->text()));
        // Requiring TLS stays unticked: a plain server does not set it.
        QVERIFY(!settings.chkTLS->isChecked());
    }
};

QTEST_MAIN(FrmFolderFTPTest)
#include "frmFolderFTP_test.moc"
