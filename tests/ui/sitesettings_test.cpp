#include <QtTest>

#include "platform/db/RecordCursor.h"
#include "platform/sys/Secrets.h"
#include "support/FirstStart.h"
#include "ui/SiteSettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTabBar>

using orv::store::catalogState;

class SiteSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void scriptAddresses_data()
    {
        QTest::addColumn<QString>("cartella");
        QTest::addColumn<bool>("nt");
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("order");
        // Site code of "www.a.it": 1*'w'+2*'w'+3*'w'+4*'.'+5*'a'+6*'.'+7*'i'+8*'t' = 3322 = CFA.
        const QString u = "http://www.a.it/cgi-bin";
        QTest::newRow("unix") << "" << false << false << u + "/bvsearchCFA.pl" << u + "/bvorderCFA.pl";
        QTest::newRow("unix, Usa CGI") << "" << false << true << u + "/bvsearchCFA.pl" << u + "/bvorderCFA.pl";
        QTest::newRow("windows, Usa CGI") << "" << true << true << u + "/bvsearchCFA.pl" << "bvorder.asp";
        QTest::newRow("windows") << "" << true << false << "bvsearch.asp" << "bvorder.asp";
        // The shop folder is part of the code: "/shop" adds 423+1150+1144+1332+1456.
        QTest::newRow("shop folder") << "shop" << false << false << u + "/bvsearch227B.pl"
                                     << u + "/bvorder227B.pl";
    }
    void scriptAddresses()
    {
        QFETCH(QString, cartella);
        QFETCH(bool, nt);
        QFETCH(bool, cgi);
        const auto a = settingsrules::DefinisciSearch({"www.a.it", cartella, "cgi-bin"}, nt, cgi);
        QTEST(a.search, "search");
        QTEST(a.order, "order");
    }

    void localFolder_data()
    {
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<bool>("nt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("local");
        QTest::newRow("ftp public_html") << false << false << "public_html/shop" << "shop";
        QTest::newRow("ftp leading slash kept") << false << false << "/public_html/shop" << "/public_html/shop";
        QTest::newRow("ftp case counts") << false << false << "Public_html/shop" << "Public_html/shop";
        QTest::newRow("ftp the root itself") << false << false << "www" << "";
        QTest::newRow("ftp not at a slash") << false << false << "wwwroot/x" << "wwwroot/x";
        QTest::newRow("ftp longest httpd first") << false << false << "usr/local/etc/httpd/htdocs/x" << "x";
        QTest::newRow("ftp first match only") << false << false << "www/public_html/x" << "public_html/x";
        QTest::newRow("ftp httpdocs") << false << false << " httpdocs/shop " << "shop";
        QTest::newRow("cgi slashes") << true << false << "/public_html/cgi-bin/" << "cgi-bin";
        QTest::newRow("cgi no httpdocs") << true << false << "httpdocs/cgi-bin" << "httpdocs/cgi-bin";
        QTest::newRow("cgi htdocs") << true << false << "htdocs/cgi-bin" << "cgi-bin";
        QTest::newRow("windows server") << false << true << "public_html/shop" << "public_html/shop";
        QTest::newRow("windows server cgi") << true << true << "/www/cgi-bin/" << "www/cgi-bin";
    }
    void localFolder()
    {
        QFETCH(bool, cgi);
        QFETCH(bool, nt);
        QFETCH(QString, typed);
        QTEST(settingsrules::localFolderFromRemote(typed, cgi, nt), "local");
    }

    void typedRemoteFolderFillsTheEmptyLocalOne()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        w.chkNT->setChecked(false);
        w.txtCartella->setFocus();
        w.txtCartella->clear();
        emit w.txtCartella->textEdited("");
        FirstStart::type(w.txtFolderFTP, "public_html/shop");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCartella->text(), "shop");
        QCOMPARE(w.txtFolderFTP->text(), "public_html/shop");
        QVERIFY(w.txtCGIsearch->text().startsWith("http://"));
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT cartella FROM generale").toString(), "shop");
        QCOMPARE(app.stored("SELECT folderFTP FROM generale").toString(), "public_html/shop");
        QCOMPARE(app.stored("SELECT CGIsearch FROM generale").toString(), w.txtCGIsearch->text());

        // A target that is not empty, or a text set by code, leaves the target as it is.
        FirstStart::type(w.txtFolderFTP, "www/altro");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCartella->text(), "shop");
        w.txtCartella->clear();
        w.txtFolderFTP->setFocus();
        w.txtFolderFTP->setText("public_html/x");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCartella->text(), "");
        // The script folder: slashes and the root prefix go.
        w.txtCGI->clear();
        FirstStart::type(w.txtFolderCGI, "/public_html/cgi-bin/");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCGI->text(), "cgi-bin");
    }

    void scriptAddressesFollowTheFieldsAndAreSaved()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        FirstStart::type(w.txtURL, "www.a.it");
        FirstStart::type(w.txtCartella, "");
        FirstStart::type(w.txtCGI, "cgi-bin");
        w.chkNT->setChecked(false);
        QCOMPARE(w.txtCGIsearch->text(), "http://www.a.it/cgi-bin/bvsearchCFA.pl");
        QCOMPARE(w.txtCGIOrdine->text(), "http://www.a.it/cgi-bin/bvorderCFA.pl");
        QCOMPARE(w.txtURLNegozio->text(), "http://www.a.it/index.htm");
        w.chkNT->setChecked(true);
        w.chkSearchCGI->setChecked(false);
        QCOMPARE(w.txtCGIsearch->text(), "bvsearch.asp");
        QCOMPARE(w.txtCGIOrdine->text(), "bvorder.asp");
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT CGIsearch FROM generale").toString(), "bvsearch.asp");

        // Emptying the address empties the derived fields, and they are saved.
        FirstStart::type(w.txtURL, "");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCGIsearch->text(), "");
        QCOMPARE(w.txtCGIOrdine->text(), "");
        QCOMPARE(w.txtURLNegozio->text(), "");
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT coalesce(CGIordine, '') FROM generale").toString(), "");

        // An address of 60 characters is cut to 50 when left.
        FirstStart::type(w.txtURL, QString(60, 'x'));
        w.txtHost->setFocus();
        QCOMPARE(w.txtURL->text(), QString(50, 'x'));
    }

    void discountCurrencyNotationAndSearch_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("left");
        QTest::newRow("negative") << "-5" << "5" << "5";
        QTest::newRow("negative over 100") << "-150" << "100" << "100";
        QTest::newRow("over 100") << "150" << "100" << "100";
        QTest::newRow("no number") << "abc" << "0" << "0";
        QTest::newRow("empty") << "" << "" << "0";
    }
    void discountCurrencyNotationAndSearch()
    {
        QFETCH(QString, pasted);
        FirstStart app;
        frmMain& w = *app.window;
        w.tvwCategorie->setCurrentItem(w.tvwCategorie->topLevelItem(0));
        QLineEdit* d = w.txtScontoNegozio;
        d->setFocus();
        d->selectAll();
        d->insert(pasted);
        QTEST(d->text(), "shown");
        w.txtEmail->setFocus();
        QTEST(d->text(), "left");
        // Keys: "." types the separator, once; letters and the minus sign are refused.
        d->setFocus();
        d->selectAll();
        QTest::keyClicks(d, "1.5.-a");
        QCOMPARE(d->text(), "1,5");
    }

    void currencyNotationAndSearchOperator()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        FirstStart::type(w.txtValuta[0], "  EUR ");
        QCOMPARE(catalogState().SimboloValuta1, "EUR ");
        QVERIFY(app.messaggi.shown().isEmpty());
        FirstStart::type(w.txtValuta[0], "");
        QTest::sendKeyEvent(QTest::Click, w.txtValuta[0], Qt::Key_unknown, QString("€"), Qt::NoModifier);
        QCOMPARE(w.txtValuta[0]->text(), "€");
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY(app.messaggi.last().text.startsWith("Attenzione: il carattere \"€\" non è supportato"));
        QCOMPARE(app.messaggi.last().icon, orv::sys::Messaggi::Icon::Information);
        FirstStart::type(w.txtValuta[0], QString(60, 'E'));
        w.txtKeywords[0]->setFocus();
        QCOMPARE(w.txtValuta[0]->text(), QString(50, 'E'));

        w.cboNotazione->setCurrentIndex(1);
        QCOMPARE(catalogState().SeparatoreDecimali, ".");
        QCOMPARE(catalogState().SeparatoreMigliaia, ",");
        w.cboNotazione->setCurrentIndex(0);
        QCOMPARE(catalogState().SeparatoreDecimali, ",");

        w.optRicerca[1]->click();
        QVERIFY(w.optRicerca[1]->isChecked());
        QCOMPARE(w.txtRicerca->text(), "1");
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT operatorericerca FROM generale").toString(), "1");
        app.reopen();
        QVERIFY(app.window->optRicerca[1]->isChecked());
    }

    void passwordGoesToTheKeyringOnly()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        QVERIFY(w.txtPassword->isEnabled());
        QCOMPARE(w.txtPassword->echoMode(), QLineEdit::Password);
        FirstStart::type(w.txtHost, "ftp.a.it");
        FirstStart::type(w.txtUsername, "mario");
        FirstStart::type(w.txtPassword, "s3greta");
        w.txtHost->setFocus();
        QCOMPARE(orv::sys::readFtpPassword(catalogState().CartellaCatalogo), "s3greta");
        QCOMPARE(app.stored("SELECT coalesce(password, '') FROM generale").toString(), "");
        app.reopen();
        QCOMPARE(app.window->txtPassword->text(), "s3greta");
        QCOMPARE(app.stored("SELECT coalesce(password, '') FROM generale").toString(), "");

        // A password that an older catalogue kept in its settings row moves to the keyring.
        QVERIFY(orv::sys::saveFtpPassword(catalogState().CartellaCatalogo, ""));
        catalogState().dbCatalogo->exec("UPDATE generale SET password='vecchia'");
        app.reopen();
        QCOMPARE(app.window->txtPassword->text(), "vecchia");
        QCOMPARE(orv::sys::readFtpPassword(catalogState().CartellaCatalogo), "vecchia");
        QCOMPARE(app.stored("SELECT coalesce(password, '') FROM generale").toString(), "");
    }
};

QTEST_MAIN(SiteSettingsTest)
#include "sitesettings_test.moc"
