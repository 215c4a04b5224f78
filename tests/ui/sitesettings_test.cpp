/*
 * Checks the site and catalogue settings of the main window, and the pure rules in `settingsrules`
 * behind them: script addresses, the local folder worked out from the remote one, and the
 * order-address check. Window tests type into `frmMain` fields and move the focus, because several
 * fields act only when left. They then flush pending edits and read `generale`. One table of order
 * addresses feeds both the rule test and a test that runs the order script's own Perl sub on the
 * same addresses, so the window and the script must agree case by case. The FTP password is
 * checked to live in the system keyring and never in the settings row.
 */
#include <QtTest>

#include "platform/db/RecordCursor.h"
#include "platform/sys/Secrets.h"
#include "support/FirstStart.h"
#include "ui/SiteSettingsRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>

using orv::store::catalogState;

namespace {

// Shop order addresses and what the window says of them: a part of the reason, or empty when
// the order script takes the address.
struct OrderAddress {
    // `tag` names the data row and is printed when the Perl agreement check fails.
    const char* tag;
    QString address;
    // A part of the expected reason; empty means the address is accepted.
    QString fault;
};

// Each address sits on the edge of a rule and has a partner on the other side. A 64-character name
// passes and 65 fails; a 63-character domain part passes and 64 fails. The "over 254" address is 2
// + 4×63 + 3 + 3 = 260 characters long. Blanks, the no-break space included, are ignored only at
// the ends.
QList<OrderAddress> orderAddresses()
{
    // 63 is the longest domain part that still passes; "parts of 63" builds a 194-character
    // address from three such parts.
    const QString x63(63, 'x');
    return {
        {"plain", "ordini@negozio.it", ""},
        {"empty", "", "manca l'indirizzo"},
        {"blanks around", "  ordini@negozio.it\t", ""},
        {"signs in the name", "o'brien+ordini@negozio.it", ""},
        {"digits only domain", "ordini@123.45", ""},
        {"name of 64", QString(64, 'n') + "@negozio.it", ""},
        {"parts of 63", "a@" + x63 + "." + x63 + "." + x63 + ".it", ""},
        {"no dot in the domain", "ordini@localhost", "non contiene un punto"},
        {"no at sign", "ordini.negozio.it", "manca il simbolo @"},
        {"two at signs", "a@b@negozio.it", "più di un simbolo @"},
        {"no name", "@negozio.it", "manca il nome prima del simbolo @"},
        {"no domain", "ordini@", "manca il dominio"},
        {"blank in the name", "mario rossi@negozio.it", "caratteri non ammessi (spazi)"},
        {"accent in the name", "mariò@negozio.it", "caratteri non ammessi (\"ò\")"},
        {"no-break space after", "ordini@negozio.it" + QString(QChar(0xA0)), ""},
        {"no-break space inside", "ordini@negozio" + QString(QChar(0xA0)) + ".it", "caratteri non ammessi"},
        {"underscore in the domain", "ordini@negozio_uno.it", "caratteri non ammessi (\"_\")"},
        {"name of 65", QString(65, 'n') + "@negozio.it", "supera i 64 caratteri"},
        {"part of 64", "ordini@" + QString(64, 'x') + ".it", "più di 63 caratteri"},
        {"over 254", "a@" + x63 + "." + x63 + "." + x63 + "." + x63 + ".it", "supera i 254 caratteri"},
        {"hyphen first", "ordini@-negozio.it", "trattino"},
        {"hyphen last", "ordini@negozio-.it", "trattino"},
        {"two dots in the domain", "ordini@negozio..it", "due di seguito"},
        {"dot ending the domain", "ordini@negozio.it.", "finisce con un punto"},
        {"two dots in the name", "mario..rossi@example.org", "due punti di seguito"},
        {"dot first in the name", ".mario@example.org", "inizia o finisce con un punto"},
        {"dot last in the name", "mario.@example.org", "inizia o finisce con un punto"},
    };
}

} // namespace

class SiteSettingsTest : public QObject {
    Q_OBJECT
private slots:
    // On a Unix server both scripts are `.pl` files named with the site code, whatever Usa CGI
    // says. On Windows, order is always `bvorder.asp`, and search is the `.pl` script only with
    // Usa CGI.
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
    // `DefinisciSearch` takes the site address, the shop folder and the script folder, plus the
    // two flags, and returns both addresses.
    void scriptAddresses()
    {
        QFETCH(QString, cartella);
        QFETCH(bool, nt);
        QFETCH(bool, cgi);
        const auto a = settingsrules::DefinisciSearch({"www.a.it", cartella, "cgi-bin"}, nt, cgi);
        QTEST(a.search, "search");
        QTEST(a.order, "order");
    }

    // Over FTP to a Unix server, a known web-root prefix is cut only when it starts the text,
    // case-sensitively, and ends at a slash or at the text's end. Script folders lose their outer
    // slashes before the same cut, which there does not include `httpdocs`. For a Windows server,
    // plain folders stay as typed and script folders only lose their outer slashes.
    void localFolder_data()
    {
        QTest::addColumn<bool>("cgi");
        QTest::addColumn<bool>("nt");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("local");
        QTest::newRow("ftp public_html") << false << false << "public_html/shop" << "shop";
        // In FTP mode the leading slash is not stripped, so no prefix matches.
        QTest::newRow("ftp leading slash kept") << false << false << "/public_html/shop" << "/public_html/shop";
        QTest::newRow("ftp case counts") << false << false << "Public_html/shop" << "Public_html/shop";
        QTest::newRow("ftp the root itself") << false << false << "www" << "";
        // `wwwroot` starts with `www` but not at a slash, so nothing is cut.
        QTest::newRow("ftp not at a slash") << false << false << "wwwroot/x" << "wwwroot/x";
        // The whole path up to and including `htdocs/` is cut, not a shorter root within it.
        QTest::newRow("ftp longest httpd first") << false << false << "usr/local/etc/httpd/htdocs/x" << "x";
        // Only the first root goes; the `public_html` after it stays.
        QTest::newRow("ftp first match only") << false << false << "www/public_html/x" << "public_html/x";
        // Blanks around the typed text are trimmed before the prefix is cut.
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

    // On the site tab, typing a remote FTP folder and leaving the field fills an empty local
    // folder with `localFolderFromRemote`'s result. The derived script address follows, and a
    // flush stores all three columns.
    void typedRemoteFolderFillsTheEmptyLocalOne()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        w.chkNT->setChecked(false);
        w.txtCartella->setFocus();
        w.txtCartella->clear();
        // `clear()` emits no `textEdited`, so the signal is sent by hand to make the window treat
        // the local folder as emptied by the user.
        emit w.txtCartella->textEdited("");
        FirstStart::type(w.txtFolderFTP, "public_html/shop");
        // The local folder is filled only once the remote field loses focus.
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
        // `setText` emits no `textEdited`, so the window does not treat this as typed and leaves
        // the emptied local folder empty.
        w.txtFolderFTP->setText("public_html/x");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCartella->text(), "");
        // The script folder: slashes and the root prefix go.
        w.txtCGI->clear();
        FirstStart::type(w.txtFolderCGI, "/public_html/cgi-bin/");
        w.txtHost->setFocus();
        QCOMPARE(w.txtCGI->text(), "cgi-bin");
    }

    // The script addresses and the shop address are recomputed from the address, folder, script
    // folder and server flags as they change, and the flush stores them. Emptying the address
    // empties all three. An over-long address is cut to 50 characters when the field is left.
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
        // A Windows server with search scripts off gives the two `.asp` pages, as in
        // `scriptAddresses`.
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

    // The scheme typed with the address stays, once, in the shop's address and in the script
    // addresses derived from it; the site code in the scripts' names is computed as always.
    void typedSchemeStaysInTheDerivedAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("code");
        QTest::newRow("no scheme") << "www.example.com" << "http://www.example.com" << "2E7D";
        QTest::newRow("plain scheme")
            << "http://www.example.com" << "http://www.example.com" << "2E7D";
        QTest::newRow("secure scheme in capitals, trailing slash")
            << "HTTPS://www.example.com/" << "https://www.example.com" << "66C5";
        QTest::newRow("secure scheme with a path")
            << "https://www.example.com/negozio" << "https://www.example.com/negozio" << "C09F";
    }
    void typedSchemeStaysInTheDerivedAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, shop);
        QFETCH(QString, code);
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(3);
        w.chkNT->setChecked(false);
        FirstStart::type(w.txtCartella, "");
        FirstStart::type(w.txtCGI, "cgi-bin");
        FirstStart::type(w.txtURL, url);
        w.txtHost->setFocus();
        QCOMPARE(w.txtURLNegozio->text(), shop + "/index.htm");
        QCOMPARE(w.txtCGIsearch->text(), shop + "/cgi-bin/bvsearch" + code + ".pl");
        QCOMPARE(w.txtCGIOrdine->text(), shop + "/cgi-bin/bvorder" + code + ".pl");
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT CGIsearch FROM generale").toString(), w.txtCGIsearch->text());
        QCOMPARE(app.stored("SELECT CGIordine FROM generale").toString(), w.txtCGIOrdine->text());
    }

    // A pasted discount is shown negative as pasted, cut to 100 above 100, 0 when it is not a
    // number, and left empty when empty. On leaving, empty becomes 0.
    void discountCurrencyNotationAndSearch_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("left");
        QTest::newRow("negative") << "-5" << "-5" << "-5";
        QTest::newRow("negative over 100") << "-150" << "-150" << "-150";
        QTest::newRow("over 100") << "150" << "100" << "100";
        QTest::newRow("no number") << "abc" << "0" << "0";
        QTest::newRow("empty") << "" << "" << "0";
    }
    void discountCurrencyNotationAndSearch()
    {
        QFETCH(QString, pasted);
        FirstStart app;
        frmMain& w = *app.window;
        // The first top-level category is made current before its discount field is edited.
        w.tvwCategorie->setCurrentItem(w.tvwCategorie->topLevelItem(0));
        QLineEdit* d = w.txtScontoNegozio;
        d->setFocus();
        d->selectAll();
        // `insert` puts the whole text in at once, as a paste would, rather than key by key.
        d->insert(pasted);
        QTEST(d->text(), "shown");
        w.txtEmail->setFocus();
        QTEST(d->text(), "left");
        // A negative value is refused only after the focus moves. The message names the field and
        // speaks of negatives, and the focus returns to the field. Any other value shows no
        // message.
        if (pasted.startsWith('-')) {  // refused by name once the focus has moved, and back there
            // The refusal is counted only after pending events have run.
            QCoreApplication::processEvents();
            QCOMPARE(app.messaggi.shown().size(), 1);
            QVERIFY2(app.messaggi.last().text.contains("\"Sconto catalogo\"")
                         && app.messaggi.last().text.contains("negativi"),
                     qPrintable(app.messaggi.last().text));
            QVERIFY(d->hasFocus());
        } else {
            QVERIFY(app.messaggi.shown().isEmpty());
        }
        // Keys: "." types the separator, once; letters and the minus sign are refused.
        d->setFocus();
        d->selectAll();
        QTest::keyClicks(d, "1.5.-a");
        // Under the default notation `.` types the comma separator; the second `.`, the minus sign
        // and the letter are refused, leaving "1,5".
        QCOMPARE(d->text(), "1,5");
    }

    // Leading blanks of the currency symbol are dropped and trailing ones kept. A `€` typed in
    // stays in the field but gives one information message. A 60-character symbol is cut to 50
    // when left.
    void currencyNotationAndSearchOperator()
    {
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        FirstStart::type(w.txtValuta[0], "  EUR ");
        QCOMPARE(catalogState().SimboloValuta1, "EUR ");
        QVERIFY(app.messaggi.shown().isEmpty());
        FirstStart::type(w.txtValuta[0], "");
        // The euro sign has no dedicated Qt key code, so it is sent as the text of an unknown key.
        QTest::sendKeyEvent(QTest::Click, w.txtValuta[0], Qt::Key_unknown, QString("€"), Qt::NoModifier);
        QCOMPARE(w.txtValuta[0]->text(), "€");
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY(app.messaggi.last().text.startsWith("Attenzione: il carattere \"€\" non è supportato"));
        QCOMPARE(app.messaggi.last().icon, orv::sys::Messaggi::Icon::Information);
        FirstStart::type(w.txtValuta[0], QString(60, 'E'));
        w.txtKeywords[0]->setFocus();
        QCOMPARE(w.txtValuta[0]->text(), QString(50, 'E'));

        // Notation index 1 is dot decimal with comma thousands; index 0 goes back to a comma
        // decimal.
        w.cboNotazione->setCurrentIndex(1);
        QCOMPARE(catalogState().SeparatoreDecimali, ".");
        QCOMPARE(catalogState().SeparatoreMigliaia, ",");
        w.cboNotazione->setCurrentIndex(0);
        QCOMPARE(catalogState().SeparatoreDecimali, ",");

        // Search radio 1 writes "1" to the hidden field and, after the flush, to
        // `operatorericerca`; reopening checks the same radio again.
        w.optRicerca[1]->click();
        QVERIFY(w.optRicerca[1]->isChecked());
        QCOMPARE(w.txtRicerca->text(), "1");
        QVERIFY(w.flushPendingEdits());
        QCOMPARE(app.stored("SELECT operatorericerca FROM generale").toString(), "1");
        app.reopen();
        QVERIFY(app.window->optRicerca[1]->isChecked());
    }

    // The FTP password is written to the keyring, keyed by the catalogue folder, once the field is
    // left. The `password` column stays empty, and reopening reads the field back from the
    // keyring.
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
        // The keyring was emptied just above, so the value seen after reopening can only come from
        // this row. Reopening moves it to the keyring and empties the column.
        catalogState().dbCatalogo->exec("UPDATE generale SET password='vecchia'");
        app.reopen();
        QCOMPARE(app.window->txtPassword->text(), "vecchia");
        QCOMPARE(orv::sys::readFtpPassword(catalogState().CartellaCatalogo), "vecchia");
        QCOMPARE(app.stored("SELECT coalesce(password, '') FROM generale").toString(), "");
    }

    // The shop's order address against the order script's rule: what the script refuses is
    // flagged with its reason, what it takes passes.
    void orderAddress_data()
    {
        // "blanks only" is added here, outside `orderAddresses`, so the Perl agreement test does
        // not run it.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("fault");
        for (const OrderAddress& a : orderAddresses())
            QTest::newRow(a.tag) << a.address << a.fault;
        // Not set: the script refuses every order.
        QTest::newRow("blanks only") << "   " << "manca l'indirizzo";
    }

    void orderAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, fault);
        // An accepted address gives an empty reason; a refused one gives a reason that must
        // contain the expected part.
        const QString found = settingsrules::orderAddressFault(address);
        if (fault.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.contains(fault), qPrintable(found));
    }

    // The same addresses through the script's own rule, run by Perl: the window flags exactly
    // the addresses the script refuses.
    void orderAddressAgreesWithTheScript()
    {
        // The order script is read from the source data folder.
        QFile script(QStringLiteral(ORV_SOURCE_DATA_DIR "/code/bvorder.pl"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        // The lazy match runs from `sub email_valida {` to the first line that starts with `}`,
        // which is taken as the sub's own closing brace.
        static const QRegularExpression sub(QStringLiteral("\\nsub email_valida \\{.*?\\n\\}"),
                                            QRegularExpression::DotMatchesEverythingOption);
        const QString rule = sub.match(QString::fromUtf8(script.readAll())).captured(0);
        // An empty match means the sub was not found, and the test stops here.
        QVERIFY(!rule.isEmpty());
        const QList<OrderAddress> cases = orderAddresses();
        QStringList lines;
        for (const OrderAddress& a : cases)
            lines << a.address;
        QProcess perl;
        // The Perl program reads UTF-8 lines and trims blanks at both ends, as the window does. It
        // prints one `1` or `0` per address with no separator, so the output length must equal the
        // number of cases.
        perl.start(QStringLiteral("perl"),
                   {QStringLiteral("-E"),  // the features of a current Perl, as the script has
                    rule + QStringLiteral("\nbinmode STDIN, ':encoding(UTF-8)';\n"
                                          "while (my $l = <STDIN>) { chomp $l; "
                                          "$l =~ s/\\A\\s+|\\s+\\z//g; print email_valida($l) ? 1 : 0 }\n")});
        QVERIFY(perl.waitForStarted(-1));
        perl.write((lines.join('\n') + '\n').toUtf8());
        // Closing the write channel ends Perl's input, which lets its read loop finish.
        perl.closeWriteChannel();
        QVERIFY(perl.waitForFinished(-1));
        // The output holds only `0` and `1`, so Latin-1 reads it exactly.
        const QString verdicts = QString::fromLatin1(perl.readAllStandardOutput());
        // On a failed run or a wrong verdict count, the verdicts and Perl's error output go into
        // the failure message.
        QVERIFY2(perl.exitCode() == 0 && verdicts.size() == cases.size(),
                 qPrintable(verdicts + QString::fromUtf8(perl.readAllStandardError())));
        for (qsizetype i = 0; i < cases.size(); ++i) {
            // The i-th verdict belongs to the i-th address, in the order they were written.
            const bool scriptTakes = verdicts.at(i) == '1';
            const bool windowTakes = settingsrules::orderAddressFault(cases[i].address).isEmpty();
            QVERIFY2(scriptTakes == windowTakes, cases[i].tag);
        }
    }

    // An order address the script would refuse is said when the field is left, kept as typed,
    // and marked beside the field until it is mended, also at the next opening.
    void anOrderAddressTheScriptRefusesIsTold()
    {
        // The order address is checked only when its field is left. The warning names the address,
        // the field and the reason, and the address is still stored as typed. A label beside the
        // field stays visible until the address passes, and it reappears after reopening without a
        // new message.
        FirstStart app;
        frmMain& w = *app.window;
        w.tabGestione->setCurrentIndex(2);
        QVERIFY(w.txtEmailOrdini->isVisible());
        QVERIFY(!w.orderAddressWarning->isVisible());
        FirstStart::type(w.txtEmailOrdini, "ordini@localhost");
        // Typing alone shows no message.
        QVERIFY(app.messaggi.shown().isEmpty());  // nothing while typing
        w.txtKeywords[0]->setFocus();
        QCOMPARE(app.messaggi.shown().size(), 1);
        const ScriptedMessaggi::Shown& told = app.messaggi.last();
        QCOMPARE(told.icon, orv::sys::Messaggi::Icon::Warning);
        for (const char* part : {"\"ordini@localhost\"", "\"E-mail modulo di contatto\"", "non contiene un punto",
                                 "a ogni ordine"})
            QVERIFY2(told.text.contains(QString::fromUtf8(part)), qPrintable(told.text));
        QCOMPARE(w.txtEmailOrdini->text(), "ordini@localhost");
        // A refused address is stored at once on leaving, with no flush.
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "ordini@localhost");
        QVERIFY(w.orderAddressWarning->isVisible());
        QVERIFY(w.orderAddressWarning->text().contains("non contiene un punto"));
        w.grab().save(QDir::temp().filePath("frmMain-indirizzo-ordini.png"));
        // Left again without a change: said once.
        w.txtEmailOrdini->setFocus();
        w.txtKeywords[0]->setFocus();
        // Leaving the field again with the same text adds no second message.
        QCOMPARE(app.messaggi.shown().size(), 1);

        // Messages are cleared so the counts after reopening start from zero; the label comes back
        // from the stored address alone.
        app.messaggi.clear();
        app.reopen();
        frmMain& again = *app.window;
        again.tabGestione->setCurrentIndex(2);
        QVERIFY(again.orderAddressWarning->isVisible());
        QVERIFY(app.messaggi.shown().isEmpty());

        // A valid address hides the label, shows no message and replaces the stored value.
        FirstStart::type(again.txtEmailOrdini, "ordini@negozio.it");
        again.txtKeywords[0]->setFocus();
        QVERIFY(app.messaggi.shown().isEmpty());
        QVERIFY(!again.orderAddressWarning->isVisible());
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "ordini@negozio.it");

        // Emptied: told when left, and marked.
        again.txtEmailOrdini->setFocus();
        again.txtEmailOrdini->selectAll();
        QTest::keyClick(again.txtEmailOrdini, Qt::Key_Delete);
        again.txtKeywords[0]->setFocus();
        QCOMPARE(app.messaggi.shown().size(), 1);
        QVERIFY2(app.messaggi.last().text.contains("\"E-mail modulo di contatto\" è vuoto"),
                 qPrintable(app.messaggi.last().text));
        QVERIFY(again.orderAddressWarning->isVisible());
        QCOMPARE(app.stored("SELECT email_ordini FROM generale").toString(), "");
    }
};

QTEST_MAIN(SiteSettingsTest)
#include "sitesettings_test.moc"
