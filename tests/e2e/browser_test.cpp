// The built demo shop in headless Chromium: the department drop-down navigates, the cart adds
// articles with their variants and shows the total with VAT (included in the prices or added
// to them), an offer's struck price follows the chosen variants, one cart serves every language,
// an empty cart shows no order form, the offline catalogue's search finds an article, and the
// pages run without script errors. Orders are sent through the built order script: a cart filled
// in both languages and an article without a code reach the shop at the cart's total, unmarked.
// tests/e2e/browser.py drives the browser over a loopback HTTP server; the test skips only when
// Chromium is not installed. The moves of a cart between addresses are also checked in Firefox ESR
// (tests/e2e/firefox.py), skipped where it is not installed.
#include "e2e/BrowserDriver.h"
#include "e2e/DemoAccount.h"

#include "store/SiteAddress.h"
#include "support/FtpServers.h"
#include "upload/KeyValueFile.h"
#include "upload/UpdateFTP.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <map>

namespace {

using namespace browser_driver;

const QString kChromium = QStringLiteral("/usr/bin/chromium");
const QString kOpenssl = QStringLiteral("/usr/bin/openssl");

QJsonObject open(const QString& page) { return {{"open", page}}; }
QJsonObject run(const QString& js) { return {{"do", js}}; }
QJsonObject waitFor(const QString& js, const QString& name = {})
{
    return {{"wait", js}, {"name", name.isEmpty() ? js : name}};
}
QJsonObject expect(const QString& js, const QJsonValue& value)
{
    return {{"eval", js}, {"expect", value}};
}
QJsonObject noErrors() { return {{"noerrors", true}}; }
QJsonObject viewport(int width, int height) { return {{"viewport", QJsonArray{width, height}}}; }

// Makes a certificate of the subject for the names (subjectAltName) and its key, cert.pem and
// key.pem in folder, as a host has its own; empty, or what openssl said.
QString makeCertificate(const QString& folder, const QString& subject, const QString& names)
{
    QProcess req;
    req.setProcessChannelMode(QProcess::MergedChannels);
    req.start(kOpenssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                         "-addext", "subjectAltName=" + names, "-keyout", folder + "/key.pem", "-out",
                         folder + "/cert.pem"});
    if (req.waitForFinished(kProcessWait) && req.exitStatus() == QProcess::NormalExit && req.exitCode() == 0)
        return {};
    return "openssl: " + QString::fromUtf8(req.readAll()) + req.errorString();
}

// The cart page's order form filled in as a customer does, with the privacy box ticked.
QJsonObject fillOrderForm(const QString& note = {})
{
    return run("(() => { const f = document.getElementById('bv-ordine');"
               " const v = {nome: 'Mario', cognome: 'Rossi', indirizzo: 'Via Roma 1',"
               " cap: '00100', citta: 'Roma', email: 'mario.rossi@example.com'"
               + (note.isEmpty() ? QString() : ", note: '" + note + "'")
               + "};"
                 " for (const k in v) f.elements[k].value = v[k];"
                 " f.elements.privacy.checked = true; })()");
}

// The mail as the shop reads it: the body travels quoted-printable (soft breaks, =XX bytes).
QString readMail(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray raw = f.readAll();
    QByteArray text;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '=' && raw.mid(i + 1, 1) == "\n") {
            ++i;
        } else if (raw[i] == '=' && i + 2 < raw.size()) {
            bool ok = false;
            const int byte = raw.mid(i + 1, 2).toInt(&ok, 16);
            text += ok ? char(byte) : raw[i];
            i += ok ? 2 : 0;
        } else {
            text += raw[i];
        }
    }
    return QString::fromUtf8(text);
}

// The page's article whose code is given, as a script expression.
QString articleWithCode(const QString& code)
{
    return QStringLiteral("[...document.querySelectorAll('.bv-articolo')].find(x => "
                          "x.querySelector('.bv-codice').textContent.trim() === '%1')")
        .arg(code);
}

// Picks the entry of the idx-th variant list of the article whose code is given (0: first).
QString chooseVariant(const QString& code, int list, int entry)
{
    return QStringLiteral(
               "(() => { const a = %1;"
               " const s = a.querySelectorAll('select.bv-scelta')[%2]; s.selectedIndex = %3;"
               " s.dispatchEvent(new Event('change', {bubbles: true})); })()")
        .arg(articleWithCode(code))
        .arg(list)
        .arg(entry);
}

QString addToCart(const QString& code, int quantity)
{
    return QStringLiteral(
               "(() => { const a = %1;"
               " a.querySelector('.bv-qta').value = '%2'; a.querySelector('.bv-aggiungi').click(); "
               "})()")
        .arg(articleWithCode(code))
        .arg(quantity);
}

// The text of the cart's footer row whose label starts with label.
QString footer(const QString& label)
{
    return QStringLiteral(
               "(() => { const r = [...document.querySelectorAll('.bv-tabella-carrello tfoot tr')]"
               ".find(x => x.querySelector('th').textContent.startsWith('%1'));"
               " return r ? r.querySelector('td').textContent : null; })()")
        .arg(label);
}

// Rows of the cart kept in the browser.
const QString kCartCount = QStringLiteral(
    "(() => { const k = Object.keys(localStorage).find(x => x.startsWith('bvcarrello:'));"
    " return JSON.parse((k && localStorage.getItem(k)) || '[]').length; })()");

}  // namespace

class BrowserTest : public QObject {
    Q_OBJECT

private:
    // The sites, each built once when first asked for.
    DemoSite& site(const QString& key)
    {
        auto found = sites_.find(key);
        if (found != sites_.end())
            return *found->second;
        // key: the template name, and "-net" for prices shown without VAT.
        auto s = std::make_unique<DemoSite>(key.section('-', 0, 0));
        const QStringList flags = key.split('-').mid(1);
        if (flags.contains("net"))
            s->sql("UPDATE generale SET ivacompresa = 0");
        if (flags.contains("sconto"))  // 20% off the tablecloths
            s->sql("UPDATE categorie SET sconto = 20 WHERE ID = 'cat016'");
        // "sconto1575": 15,75% off the tablecloths; "negozio1250": 12,5% off the whole shop.
        for (const QString& flag : flags) {
            static const QRegularExpression percent(QStringLiteral("^(sconto|negozio)(\\d{3,4})$"));
            const QRegularExpressionMatch m = percent.match(flag);
            if (!m.hasMatch())
                continue;
            const QString value = QString::number(m.captured(2).toInt() / 100.0);
            s->sql(m.captured(1) == "sconto"
                       ? "UPDATE categorie SET sconto = " + value + " WHERE ID = 'cat016'"
                       : "UPDATE generale SET sconto = '" + value + "', vis_sconto = 1");
        }
        if (flags.contains("titoli")) {
            // Titles a browser reads otherwise than as written, control characters in a title
            // and an entry, an entry with a line break that ends like a price difference.
            s->sql("UPDATE articoli SET titolo = 'A<h3>B</h3>C' WHERE codice = 'CU-PAD-01'");
            s->sql("UPDATE articoli SET titolo = 'A</h2>B' WHERE codice = 'CU-PAD-02'");
            s->sql("UPDATE articoli SET titolo = 'A<template>T</template>B' WHERE codice = 'CU-PAD-03'");
            s->sql("UPDATE articoli SET titolo = 'A&#xFEFF;B' WHERE codice = 'CT-CAF-01'");
            s->sql("UPDATE articoli SET titolo = 'Moka&#x1; a induzione' WHERE codice = 'CT-CAF-02'");
            s->sql("UPDATE opzioni SET opzione2 = '3&#127; tazze' WHERE ID = 6");
            s->sql("UPDATE opzioni SET opzione3 = '28 cm' || char(13, 10) || 'con coperchio (+ 4 pezzi)' "
                   "WHERE ID = 2");
        }
        if (flags.contains("markup")) {
            // An entry with markup that runs a handler of its own, titles as a shop may write them.
            s->sql("UPDATE opzioni SET opzione2 = 'Rosso <img src=\"data:,\" alt=\"\" "
                   "onerror=\"window.bvVolte = (window.bvVolte || 0) + 1\">' WHERE ID = 3");
            s->sql("UPDATE articoli SET titolo = 'Padella &copy 2024 &notit; &ampx &#0;|&#x9D;|&#65"
                   "|&#128;' WHERE codice = 'CU-PAD-01'");
            s->sql("UPDATE articoli SET titolo = 'Ferro <!-- nota > x --> <b title=\"a>b\">grande"
                   "</b> &NotEqualTilde; &Amp;' WHERE codice = 'CU-PAD-02'");
            s->sql("UPDATE articoli SET titolo = 'Ghisa&nbsp;&nbsp;&emsp;piccola &lt;b&gt; "
                   "<i>26</i>cm&trade;' WHERE codice = 'CU-PAD-03'");
        }
        if (flags.contains("calice"))  // a new article: no code yet, a title with a reference
            s->sql("UPDATE articoli SET codice = NULL, titolo = 'Calice&trade; rosso' "
                   "WHERE codice = 'CU-PAD-02'");
        if (flags.contains("senzatitolo"))  // not translated yet: no English title
            s->sql("UPDATE articoli SET titolo_l2 = NULL WHERE titolo = 'Calice&trade; rosso'");
        if (flags.contains("path"))  // department titles with their path and sub-departments
            s->sql("UPDATE generale SET vis_percrep = 1");
        if (flags.contains("mail")) {
            // A mail program that keeps the message and its arguments beside itself.
            const QString fake = s->env.root() + "/sendmail";
            QFile f(fake);
            if (f.open(QIODevice::WriteOnly)) {
                f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.mail\"\n");
                f.close();
                f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
            s->sql("UPDATE generale SET sendmail = '" + fake + "'");
        }
        for (int count = 1; count <= 4; ++count)  // "lingue3": three languages
            if (flags.contains(QStringLiteral("lingue%1").arg(count)) && !s->chooseLanguages(count))
                qWarning("the languages of the demo with %s were not stored", qPrintable(key));
        if (!s->build() || s->exit != orv::generator::BuildExit::Finished)
            qWarning("the demo with %s was not built", qPrintable(key));
        return *sites_.emplace(key, std::move(s)).first->second;
    }

    // The request the order page sent, as browser.py wrote it.
    static QJsonObject sentRequest(const QString& path)
    {
        QFile f(path);
        return QJsonDocument::fromJson(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray())
            .object();
    }

    // Runs the built order script that the request was sent to, as the web server runs it, with
    // the request's body; its answer, with what it wrote on its error output.
    static QString runOrderScript(DemoSite& s, const QJsonObject& sent)
    {
        const QByteArray body = sent["body"].toString().toUtf8();
        QProcess perl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GATEWAY_INTERFACE", "CGI/1.1");
        env.insert("REQUEST_METHOD", "POST");
        env.insert("CONTENT_TYPE", "application/x-www-form-urlencoded");
        env.insert("CONTENT_LENGTH", QString::number(body.size()));
        perl.setProcessEnvironment(env);
        perl.start("perl", {s.scripts + "/" + QUrl(sent["url"].toString()).fileName()});
        if (!perl.waitForStarted(kProcessWait))
            return QStringLiteral("perl does not start");
        perl.write(body);
        perl.closeWriteChannel();
        if (!perl.waitForFinished(kProcessWait))
            return QStringLiteral("perl does not end");
        return QString::fromUtf8(perl.readAllStandardOutput() + perl.readAllStandardError());
    }

    // The host of a test that uploads as the owner does: an FTP server on root, whose folders www
    // (the pages) and cgi-bin (the scripts) browser.py serves as the web server (driver).
    struct FtpHost {
        QTemporaryDir root;
        PyFtpServer ftp;
        orv::upload::AccountFTP account;
        ServingDriver web;

        // Starts the server and points the program of s at it; false when it does not start.
        bool start(DemoSite& s)
        {
            if (!root.isValid() || !QDir(root.path()).mkpath("www") || !QDir(root.path()).mkpath("cgi-bin")
                || !ftp.start(root.path()))
                return false;
            account = accountOn(s, ftp);
            return !account.host.isEmpty();
        }
        // Uploads the site of s as the window does; prepare sees the run before it starts.
        bool upload(DemoSite& s, const std::function<void(orv::upload::UploadRun&)>& prepare = {})
        {
            s.ui.clear();
            s.ui.no(); // no look at the shop
            orv::upload::UploadRun run(s.ui, s.program, s.site, s.scripts, account);
            if (prepare)
                prepare(run);
            return run.run();
        }
        // Starts the web server (with extra arguments to browser.py), its steps to be written to
        // its input later; as ServingDriver::start.
        int serve(const QStringList& extra)
        {
            return web.start(kChromiumDriver, QStringList{"--site", root.filePath("www"), "--cgi",
                                                    "/cgi-bin/=" + root.filePath("cgi-bin")}
                                            + extra);
        }
    };

    // Runs the steps in Chromium on the site; fails the test with the driver's report.
    void drive(DemoSite& s, const QJsonArray& steps)
    {
        QVERIFY2(s.exit == orv::generator::BuildExit::Finished, "the site was not built");
        QString report;
        if (runSteps({"--site", s.site}, steps, &report))
            QCOMPARE(report.count(QStringLiteral("\nok ")) + report.startsWith("ok "), steps.size());
    }

    // The addresses of a secure run: the shop's over HTTPS (its folder encoded, as the pages are
    // built for it), and the same root's origins over plain HTTP and by the name "localhost".
    struct Served {
        QString shop, plain, named;
    };

    // Serves the site of s at folder below the root (the root itself when empty) and its scripts
    // below /cgi-bin/ over HTTPS with a certificate for 127.0.0.1 and localhost made here, and
    // the same root over plain HTTP on a second port, as a web server serves one root on both
    // schemes; builds s for the HTTPS address (its scripts derived from it as the main window
    // derives them) and runs the steps made for the served addresses in Chromium, which accepts
    // that certificate alone. The build's exit is in s.exit.
    void driveSecure(DemoSite& s, const std::function<QJsonArray(const Served&)>& makeSteps,
                     bool* ran, const QString& folder = {})
    {
        *ran = false;
        if (!QFileInfo(kOpenssl).isExecutable())
            QSKIP("openssl is not installed (/usr/bin/openssl)");
        QTemporaryDir tls;
        QVERIFY(tls.isValid());
        const QString made = makeCertificate(tls.path(), "/CN=127.0.0.1", "IP:127.0.0.1,DNS:localhost");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // The web server's root, with the site at its folder.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        if (!folder.isEmpty())
            QVERIFY(QFile::link(s.site, root.filePath(folder)));

        ServingDriver driver;
        if (driver.start(kChromiumDriver, {"--site", folder.isEmpty() ? s.site : root.path(), "--cgi",
                                     "/cgi-bin/=" + s.scripts, "--cert", tls.filePath("cert.pem"), "--key",
                                     tls.filePath("key.pem"), "--plain"})
            == 77)
            QSKIP(driver.first.constData());
        const QRegularExpressionMatch serving =
            QRegularExpression("^serving https://127\\.0\\.0\\.1:(\\d+)/ (http://127\\.0\\.0\\.1:\\d+)/\n")
                .match(QString::fromUtf8(driver.first));
        QVERIFY2(serving.hasMatch(), driver.first.constData());
        const QString origin = "https://127.0.0.1:" + serving.captured(1);

        s.setAddress(origin, folder, "cgi-bin");
        QVERIFY(s.build());
        QVERIFY2(s.exit == orv::generator::BuildExit::Finished, qPrintable(s.messages.join('\n')));

        const QJsonArray steps = makeSteps({orv::store::URLSito({origin, folder, "cgi-bin"}), serving.captured(2),
                                            "https://localhost:" + serving.captured(1)});
        const QString failed = driver.whatFailed(driver.run(steps), steps.size());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        *ran = true;
    }

    // A mail program that keeps each message it is given as a file of its own in the folder it
    // returns; with failFirst it refuses the first message, as one that cannot deliver.
    static QString mailFolder(DemoSite& s, bool failFirst = false)
    {
        const QString mails = s.env.root() + "/posta";
        QDir().mkpath(mails);
        const QString sendmail = s.env.root() + "/sendmail";
        QFile f(sendmail);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n");
        if (failFirst)
            f.write("[ -e \"$0.rifiutato\" ] || { : > \"$0.rifiutato\"; exit 75; }\n");
        f.write(QStringLiteral("cat > \"$(mktemp '%1/mail.XXXXXX')\"\n").arg(mails).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
        return mails;
    }

    // A mail that the price check found right (no line marked, no flag in the subject) and that
    // holds each part.
    static void expectCheckedMail(const QString& mail, const QStringList& parts)
    {
        for (const char* mark : {"ATTENZIONE", "PREZZI DA VERIFICARE", "WARNING", "PRICES TO BE CHECKED"})
            QVERIFY2(!mail.contains(mark), qPrintable(mail));
        for (const QString& part : parts)
            QVERIFY2(mail.contains(part), qPrintable(part + " not in:\n" + mail));
    }

    // Runs the steps that fill a cart, then sends its order form, runs the order script the form
    // posted to and reads the mail it sent.
    void orderAndReadMail(DemoSite& s, QJsonArray steps, QString* mail)
    {
        QTemporaryDir folder;
        const QString request = folder.filePath("request.json");
        QFile::remove(s.env.root() + "/sendmail.mail");
        steps.append(QJsonObject{{"intercept", "*bvorder*"}});
        steps.append(run("document.getElementById('bv-ordine').requestSubmit()"));
        steps.append(QJsonObject{{"request", request}});
        drive(s, steps);
        if (QTest::currentTestFailed())
            return;
        const QString answer = runOrderScript(s, sentRequest(request));
        QVERIFY2(answer.startsWith("Status: 303"), qPrintable(answer));
        *mail = readMail(s.env.root() + "/sendmail.mail");
    }

    // Builds s for the address (its scripts below it, in cgi-bin) and runs the steps in Chromium,
    // which reaches the host names example.com and www.example.com on their schemes' own ports:
    // plain HTTP, and with secure HTTPS too (a certificate made here for those names), both
    // serving the site and its scripts; the server answers as hostArgs ask (--redirect,
    // --force-https), as a host that sends the shop's address elsewhere does.
    void driveNamed(DemoSite& s, const QString& address, bool secure, const QStringList& hostArgs,
                    const QJsonArray& steps, bool* ran)
    {
        *ran = false;
        QTemporaryDir tls;
        QVERIFY(tls.isValid());
        QStringList args{"--site", s.site, "--cgi", "/cgi-bin/=" + s.scripts, "--names",
                         "example.com,www.example.com"};
        if (secure) {
            if (!QFileInfo(kOpenssl).isExecutable())
                QSKIP("openssl is not installed (/usr/bin/openssl)");
            const QString made = makeCertificate(tls.path(), "/CN=example.com", "DNS:example.com,DNS:www.example.com");
            QVERIFY2(made.isEmpty(), qPrintable(made));
            args << "--cert" << tls.filePath("cert.pem") << "--key" << tls.filePath("key.pem") << "--plain";
        }
        s.setAddress(address, QString(), "cgi-bin");
        QVERIFY(s.build());
        QVERIFY2(s.exit == orv::generator::BuildExit::Finished, qPrintable(s.messages.join('\n')));
        QString report;
        if (!runSteps(args + hostArgs, steps, &report))
            return;
        QCOMPARE(report.count(QStringLiteral("\nok ")) + report.startsWith("ok "), steps.size());
        *ran = true;
    }

    // The site code of a text as every earlier version computed it, letters as typed (ASCII).
    static QString codeAsTyped(const QString& text)
    {
        qint64 sum = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            sum += (i + 1) * text.at(i).unicode();
        return QString::number(sum, 16).toUpper();
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(kChromium).isExecutable())
            QSKIP("Chromium is not installed (/usr/bin/chromium)");
        QVERIFY2(QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable(),
                 "/usr/bin/python3 is missing");
        QVERIFY(QFileInfo(kChromiumDriver).isFile());
    }
    void cleanupTestCase() { sites_.clear(); }

    void departmentDropDownNavigates_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("title");
        QTest::newRow("Brezza home") << "Brezza" << "index.htm" << "cat014.htm" << "Caffettiere";
        QTest::newRow("Brezza English") << "Brezza" << "cat021_l2.htm" << "cat014_l2.htm"
                                        << "Coffee makers";
        QTest::newRow("Bottega department") << "Bottega" << "cat021.htm" << "cat023.htm"
                                            << "Libri di cucina";
        QTest::newRow("CatalogoCD home") << "CatalogoCD" << "index.htm" << "cat019.htm"
                                         << "Candele";
    }
    void departmentDropDownNavigates()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(QString, target);
        QFETCH(QString, title);
        const QString pick = QStringLiteral(
                                 "(() => { const s = document.forms.bvReparti.bvRepartiMenu;"
                                 " s.selectedIndex = [...s.options].findIndex(o => "
                                 "o.getAttribute('value') === '%1');"
                                 " s.dispatchEvent(new Event('change')); })()")
                                 .arg(target);
        drive(this->site(site),
              {open(page), noErrors(),
               expect(QStringLiteral("[...document.forms.bvReparti.bvRepartiMenu.options]"
                                     ".some(o => o.getAttribute('value') === '%1')")
                          .arg(target),
                      true),
               run(pick),
               waitFor(QStringLiteral("location.pathname.endsWith('/%1')").arg(target)),
               waitFor("document.readyState === 'complete'"),
               expect("document.querySelector('h1').textContent.trim()", title), noErrors()});
    }

    void cartAddsArticlesWithVariants_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("cart");
        QTest::addColumn<QJsonObject>("totals");
        // Pan 29,90 with 24 cm (+ 4,00), two casseroles 79,00 in sage green (+ 1,50).
        QTest::newRow("VAT included")
            << "Brezza" << "carrello.htm"
            << QJsonObject{{"Totale", "EUR 194,90 (USD 211,85)"}};
        // The same without VAT: 24,51 + 3,28 and 2 x (64,75 + 1,23), VAT 22% added: 35,145 is
        // 35,15 in whole cents, and the total's dollars are those of the total shown.
        QTest::newRow("VAT added") << "Bottega-net" << "carrello.htm"
                                   << QJsonObject{{"Imponibile", "EUR 159,75"},
                                                  {"IVA", "EUR 35,15"},
                                                  {"Totale", "EUR 194,90 (USD 211,85)"}};
        QTest::newRow("offline catalogue")
            << "CatalogoCD" << "carrello.htm"
            << QJsonObject{{"Totale", "EUR 194,90 (USD 211,85)"}};
    }
    void cartAddsArticlesWithVariants()
    {
        QFETCH(QString, site);
        QFETCH(QString, cart);
        QFETCH(QJsonObject, totals);
        QJsonArray steps = {
            open("cat021.htm"),
            run("localStorage.clear()"),
            waitFor("document.querySelectorAll('select.bv-scelta').length >= 2",
                    "variant lists made"),
            run(chooseVariant("CU-PAD-01", 0, 1)),
            run(addToCart("CU-PAD-01", 1)),
            expect(kCartCount, 1),
            open("cat022.htm"),
            run(chooseVariant("CU-PEN-03", 0, 3)),
            run(addToCart("CU-PEN-03", 2)),
            expect(kCartCount, 2),
            expect("document.querySelector('.bv-conta').textContent", "3"),
            noErrors(),
            open(cart),
            waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
            expect("document.querySelectorAll('.bv-tabella-carrello tbody tr').length", 2),
            expect("document.querySelector('.bv-tabella-carrello tbody').textContent"
                   ".includes('Diametro: 24 cm')",
                   true),
            expect("document.querySelector('.bv-tabella-carrello tbody').textContent"
                   ".includes('Colore: Verde salvia')",
                   true),
        };
        for (auto it = totals.begin(); it != totals.end(); ++it)
            steps.append(expect(footer(it.key()), it.value()));
        steps.append(noErrors());
        drive(this->site(site), steps);
    }

    // The demo shop as the first start makes and opens it: its prices in the shop's notation and
    // currencies, the shown price following the chosen variants, and the cart's total.
    void firstStartShopPricesTheCart()
    {
        DemoSite& s = site("");
        const QString page = DemoSite::read(s.site + "/cat016.htm");
        QVERIFY(page.contains("<span class=\"bv-prezzo\">EUR 49,00</span>"));
        QVERIFY(page.contains("<span class=\"cambio\">USD 53,26</span>"));
        QVERIFY(page.contains("140 x 240 cm ( + EUR 9,00 )"));
        QVERIFY(page.contains("Verde salvia ( + EUR 1,50 )"));
        QVERIFY(page.contains(" - 16,72% "));
        QVERIFY(page.contains("<title>Tovaglie - Casa Lucenti</title>"));
        const QString price = "document.querySelector('.bv-articolo:first-of-type .bv-prezzo')"
                              ".textContent";
        const QString second = "document.querySelector('.bv-articolo:first-of-type .cambio')"
                               ".textContent";
        // 49,00 + 9,00 + 1,50, and in dollars at 0,92.
        drive(s, {open("cat016.htm"), run("localStorage.clear()"),
                  waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                          "variant lists made"),
                  expect(price, "EUR 49,00"), run(chooseVariant("TE-TOV-01", 0, 1)),
                  expect(price, "EUR 58,00"), run(chooseVariant("TE-TOV-01", 1, 3)),
                  expect(price, "EUR 59,50"), expect(second, "USD 64,67"),
                  run(addToCart("TE-TOV-01", 1)), open("carrello.htm"),
                  waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                  expect("document.querySelector('.bv-c-prezzo').textContent", "EUR 59,50"),
                  expect(footer("Totale"), "EUR 59,50 (USD 64,67)"), noErrors()});
    }

    // An offer article with a larger size chosen: the struck regular price and the offer price
    // both carry the size's surcharge, the offer's percentage follows them, and the cart takes
    // the offer price.
    void offerPriceFollowsVariants_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("regular");
        QTest::addColumn<QString>("offer");
        QTest::addColumn<QString>("saving");
        // 29,90 and 24,90 for 140 x 180 cm; + 9,00 for 140 x 240 cm, + 18,00 for 160 x 300 cm.
        QTest::newRow("Brezza, largest size") << "Brezza" << "cat016.htm" << 2 << "EUR 47,90"
                                              << "EUR 42,90" << " - 10,44% ";
        QTest::newRow("Bottega, middle size") << "Bottega" << "cat016.htm" << 1 << "EUR 38,90"
                                              << "EUR 33,90" << " - 12,85% ";
        QTest::newRow("CatalogoCD, English") << "CatalogoCD" << "cat016_l2.htm" << 2
                                             << "EUR 47,90" << "EUR 42,90" << " - 10,44% ";
        QTest::newRow("back to the first size") << "Brezza" << "cat016.htm" << 0 << "EUR 29,90"
                                                << "EUR 24,90" << " - 16,72% ";
    }
    void offerPriceFollowsVariants()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(int, entry);
        QFETCH(QString, regular);
        QFETCH(QString, offer);
        QFETCH(QString, saving);
        const QString article = articleWithCode("TE-TOV-02");
        const QString struck = article + ".querySelector('.listino strike').textContent";
        const QString price = article + ".querySelector('.bv-prezzo').textContent";
        const QString percent = article + ".querySelector('.badge').lastChild.nodeValue";
        const QString cart = page.endsWith("_l2.htm") ? "carrello_l2.htm" : "carrello.htm";
        drive(this->site(site),
              {open(page), run("localStorage.clear()"),
               waitFor(article + ".querySelector('select.bv-scelta') !== null",
                       "variant list made"),
               expect(struck, "EUR 29,90"), expect(price, "EUR 24,90"),
               expect(percent, " - 16,72% "),
               run(chooseVariant("TE-TOV-02", 0, 2)), run(chooseVariant("TE-TOV-02", 0, entry)),
               expect(struck, regular), expect(price, offer), expect(percent, saving),
               run(addToCart("TE-TOV-02", 1)),
               open(cart),
               waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
               expect("document.querySelector('.bv-c-prezzo').textContent", offer), noErrors()});
    }

    // Under a department's discount the struck price after a variant choice is the full price of
    // that choice, the one the discount turns into the price shown, and the discount's badge
    // agrees with both. Prices without VAT, 20% off the tablecloths: 160 x 300 cm in sage green
    // is 56,14 in full, 44,91 discounted; 140 x 240 cm in sage green 48,77 in full (40,16 + 7,38
    // + 1,23), 39,01 discounted.
    void discountStruckPriceFollowsVariants()
    {
        const QString article = articleWithCode("TE-TOV-01");
        const QString struck = article + ".querySelector('.listino strike').textContent";
        const QString price = article + ".querySelector('.bv-prezzo').textContent";
        const QString badge = article + ".querySelector('.badge').textContent.trim()";
        const QString agrees =
            "(() => { const n = t => parseFloat(t.replace(/[^0-9,]/g, '').replace(',', '.'));"
            " return Math.round((1 - n(" + price + ") / n(" + struck + ")) * 100); })()";
        drive(site("Bottega-net-sconto"),
              {open("cat016.htm"), run("localStorage.clear()"),
               waitFor(article + ".querySelectorAll('select.bv-scelta').length === 2",
                       "variant lists made"),
               expect(struck, "EUR 40,16"), expect(price, "EUR 32,13"), expect(badge, "- 20%"),
               run(chooseVariant("TE-TOV-01", 0, 2)), run(chooseVariant("TE-TOV-01", 1, 3)),
               expect(price, "EUR 44,91"), expect(struck, "EUR 56,14"), expect(badge, "- 20%"),
               expect(agrees, 20),
               run(chooseVariant("TE-TOV-01", 0, 1)),
               expect(price, "EUR 39,01"), expect(struck, "EUR 48,77"), expect(agrees, 20),
               run(chooseVariant("TE-TOV-01", 0, 0)), run(chooseVariant("TE-TOV-01", 1, 0)),
               expect(price, "EUR 32,13"), expect(struck, "EUR 40,16"), noErrors()});
    }

    // Whatever the discount (whole, tenths, hundredths; a department's and the shop's together),
    // with VAT included or not, the struck price after a variant choice is the full price of the
    // choice to the cent, and the price shown is the struck one less the discount, within the
    // cent each amount of the page is rounded to. Tovaglia in lino in sage green, each size:
    // 41,39, 48,77 and 56,14 without VAT, 50,50, 59,50 and 68,50 with it.
    void struckPriceIsTheFullPriceOfTheChoice_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<double>("discount");  // in percent, as the page applies it
        QTest::addColumn<QStringList>("struck");
        const QStringList net{"EUR 41,39", "EUR 48,77", "EUR 56,14"};
        const QStringList gross{"EUR 50,50", "EUR 59,50", "EUR 68,50"};
        QTest::newRow("10%, VAT included") << "Brezza-sconto1000" << 10.0 << gross;
        QTest::newRow("shop 12,5%, VAT included") << "CatalogoCD-negozio1250" << 12.5 << gross;
        QTest::newRow("15,75%, without VAT") << "Bottega-net-sconto1575" << 15.75 << net;
        QTest::newRow("10% and shop 12,5%, without VAT") << "Bottega-net-sconto1000-negozio1250" << 21.25 << net;
        QTest::newRow("33%, VAT included") << "Brezza-sconto3300" << 33.0 << gross;
        QTest::newRow("33%, without VAT") << "Brezza-net-sconto3300" << 33.0 << net;
    }
    void struckPriceIsTheFullPriceOfTheChoice()
    {
        QFETCH(QString, site);
        QFETCH(double, discount);
        QFETCH(QStringList, struck);
        const QString article = articleWithCode("TE-TOV-01");
        const QString shown = article + ".querySelector('.bv-prezzo').textContent";
        const QString full = article + ".querySelector('.listino strike').textContent";
        // Cents between the price shown and the struck price less the discount.
        const QString apart = QStringLiteral(
            "(() => { const n = t => Math.round(parseFloat(t.replace(/[^0-9,]/g, '').replace(',', '.')) * 100);"
            " return Math.abs(n(%1) - Math.round(n(%2) * (100 - %3) / 100)) <= 1; })()")
                                  .arg(shown, full).arg(discount);
        QJsonArray steps{open("cat016.htm"), run("localStorage.clear()"),
                         waitFor(article + ".querySelectorAll('select.bv-scelta').length === 2",
                                 "variant lists made"),
                         run(chooseVariant("TE-TOV-01", 1, 3))};
        for (int size = 0; size < 3; ++size) {
            steps.append(run(chooseVariant("TE-TOV-01", 0, size)));
            steps.append(expect(full, struck[size]));
            steps.append(expect(apart, true));
        }
        steps.append(noErrors());
        drive(this->site(site), steps);
    }

    // A title or an entry a browser would read otherwise than the build, or holding a control
    // character, is ordered as written: the cart posts the strings the build wrote beside the
    // article, the list holds the same, and the order reaches the shop unmarked.
    void awkwardTitlesAreOrderedAsWritten()
    {
        DemoSite& s = site("Brezza-mail-titoli");
        const QString entries = "[..." + articleWithCode("CU-PAD-01")
                                + ".querySelector('select.bv-scelta').options].map(o => "
                                "o.getAttribute('data-voce') + '=' + o.getAttribute('data-diff')).join('|')";
        QString mail;
        orderAndReadMail(s, {open("cat021.htm"), run("localStorage.clear()"),
                             waitFor("document.querySelectorAll('select.bv-scelta').length >= 2",
                                     "variant lists made"),
                             expect(entries, "20 cm=0|24 cm=4|28 cm con coperchio (+ 4 pezzi)=8"),
                             run(chooseVariant("CU-PAD-01", 0, 2)), run(addToCart("CU-PAD-01", 1)),
                             run(addToCart("CU-PAD-02", 1)), run(addToCart("CU-PAD-03", 1)),
                             open("cat014.htm"),
                             waitFor("document.querySelectorAll('select.bv-scelta').length >= 2",
                                     "variant lists made"),
                             run(chooseVariant("CT-CAF-01", 0, 1)), run(addToCart("CT-CAF-01", 1)),
                             run(addToCart("CT-CAF-02", 1)), open("carrello.htm"),
                             waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                             expect("[...document.querySelectorAll('.bv-c-articolo strong')]"
                                    ".map(x => x.textContent).join('|')",
                                    "ABC|AB|ATB|A B|Moka a induzione"),
                             expect("document.querySelector('.bv-totale td').textContent.split(' (')[0]",
                                    "EUR 173,60"),
                             fillOrderForm()},
                         &mail);
        if (QTest::currentTestFailed())
            return;
        expectCheckedMail(mail, {"1 x [CU-PAD-01] ABC (Diametro: 28 cm con coperchio (+ 4 pezzi)) - EUR 37,90",
                                 "1 x [CU-PAD-02] AB (Diametro: 20 cm) - EUR 27,90",
                                 "1 x [CU-PAD-03] ATB - EUR 45,00", "1 x [CT-CAF-01] A B (Tazze: 3 tazze) - EUR 27,90",
                                 "1 x [CT-CAF-02] Moka a induzione (Tazze: 1 tazza) - EUR 34,90",
                                 "Totale: EUR 173,60"});
    }

    // A removed language leaves no price list that the order script could read: a third
    // language added and built, then removed and built again, takes its list with it, and a
    // line posted as the removed language's (at its old price) is priced from the shop's lists.
    void removedLanguageLeavesNoPriceList()
    {
        DemoSite& s = site("Brezza-mail-lingue3");
        const QString third = s.scripts + "/prezzi" + DemoSite::kSiteCode + "_l3.csv";
        QVERIFY2(QFileInfo::exists(third), qPrintable(third));
        QVERIFY(s.chooseLanguages(2));
        QVERIFY(s.build());
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));
        QVERIFY2(!QFileInfo::exists(third), qPrintable(third));
        QFile::remove(s.env.root() + "/sendmail.mail");
        const QByteArray body =
            "nome=Mario&cognome=Rossi&indirizzo=Via+Roma+1&cap=00100&citta=Roma&email=mario%40example.com"
            "&privacy=1&righe=1&art_codice_1=CU-PAD-01&art_titolo_1=Antihaftpfanne&art_varianti_1="
            "&art_qta_1=1&art_prezzo_1=1.00&art_iva_1=22&art_lingua_1=3";
        const QString answer = runOrderScript(
            s, {{"body", QString::fromLatin1(body)},
                {"url", QStringLiteral("http://www.example.com/cgi-bin/bvorder%1.pl").arg(DemoSite::kSiteCode)}});
        QVERIFY2(answer.startsWith("Status: 303"), qPrintable(answer));
        const QString mail = readMail(s.env.root() + "/sendmail.mail");
        for (const QString& part : {QStringLiteral("1 x [CU-PAD-01] Padella antiaderente - EUR 29,90 = EUR 29,90"),
                                    QStringLiteral("Totale: EUR 29,90"),
                                    QStringLiteral("ATTENZIONE: lingua \"3\" inviata con la riga"),
                                    QStringLiteral("PREZZI DA VERIFICARE")})
            QVERIFY2(mail.contains(part), qPrintable(part + " not in:\n" + mail));
    }

    // The variant lists are made from the nodes the page has: an entry's markup is never parsed
    // again (its handler would run once more), and each option's label is the entry's text.
    void variantEntriesReadAsText()
    {
        const QString list = articleWithCode("TE-TOV-01")
                             + ".querySelectorAll('select.bv-scelta')[1]";
        drive(site("Brezza-markup"),
              {QJsonObject{{"init",
                            "(() => { const d = Object.getOwnPropertyDescriptor(Element.prototype,"
                            " 'innerHTML'); Object.defineProperty(Element.prototype, 'innerHTML',"
                            " {configurable: true, get: d.get, set(v) {"
                            " if (String(v).includes('bvVolte'))"
                            " window.bvRiletture = (window.bvRiletture || 0) + 1;"
                            " d.set.call(this, v); }}); })()"}},
               open("cat016.htm"),
               waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                       "variant lists made"),
               expect("window.bvRiletture || 0", 0),
               expect("[..." + list + ".options].map(o => o.textContent + '=' + "
                      "o.getAttribute('data-voce')).join('|')",
                      "Bianco=Bianco|Rosso=Rosso|Blu=Blu|Verde salvia ( + EUR 1,50 )=Verde salvia")});
    }

    // An article without a code, its title written with a character reference, is ordered as
    // any other: the cart posts the title the page shows and the article's key, and the order
    // reaches the shop at the catalogue's price, unmarked. Without a title in English it is
    // ordered from its English page all the same, and the mail names it by its Italian title.
    void articleWithoutCodeIsOrdered_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("title");  // as its page shows it
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("total");
        QTest::newRow("title with a reference") << "Brezza-mail-calice" << QString::fromUtf8("Calice\u2122 rosso")
                                                << "" << "(Diametro: 20 cm)" << "Totale";
        // Its English title is empty: the Italian one stands in on the English page.
        QTest::newRow("no title in English") << "Brezza-mail-calice-senzatitolo"
                                             << QString::fromUtf8("Calice\u2122 rosso") << "_l2"
                                             << "(Diameter: 20 cm)" << "Total";
    }
    void articleWithoutCodeIsOrdered()
    {
        QFETCH(QString, site);
        QFETCH(QString, title);
        QFETCH(QString, suffix);
        QFETCH(QString, line);
        QFETCH(QString, total);
        DemoSite& s = this->site(site);
        const QString article = "[...document.querySelectorAll('.bv-articolo')].find(x => "
                                "x.querySelector('.bv-titolo').textContent.trim() === '"
                                + title + "')";
        QString mail;
        orderAndReadMail(s, {open("cat021" + suffix + ".htm"), run("localStorage.clear()"),
                             waitFor(article + ".querySelector('select.bv-scelta') !== null",
                                     "variant list made"),
                             expect(article + ".querySelector('.bv-codice').textContent", ""),
                             run(article + ".querySelector('.bv-aggiungi').click()"),
                             open("carrello" + suffix + ".htm"),
                             waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                             fillOrderForm()},
                         &mail);
        if (QTest::currentTestFailed())
            return;
        expectCheckedMail(mail, {QString::fromUtf8("1 x Calice\u2122 rosso ") + line
                                     + " - EUR 27,90 = EUR 27,90",
                                 total + ": EUR 27,90"});
    }

    // Every article of the Italian pages with every entry of its variant lists, one cart line
    // each: the order goes through, every line priced as the cart priced it.
    void everyArticleAndVariantInOneCart()
    {
        DemoSite& s = site("Brezza-mail");
        static const QRegularExpression page(QStringLiteral("^cat\\d+(_p\\d+)?\\.htm$"));
        QJsonArray steps{open("index.htm"), run("localStorage.clear()")};
        const QString addAll = QStringLiteral(
            "(() => { for (const a of document.querySelectorAll('.bv-articolo')) {"
            " const b = a.querySelector('.bv-aggiungi'); if (!b) continue; b.click();"
            " for (const s of a.querySelectorAll('select.bv-scelta')) { const d = s.selectedIndex;"
            "  for (let i = 0; i < s.options.length; i++) { if (i === d) continue; s.selectedIndex = i;"
            "   s.dispatchEvent(new Event('change', {bubbles: true})); b.click(); }"
            "  s.selectedIndex = d; s.dispatchEvent(new Event('change', {bubbles: true})); } } })()");
        for (const QString& f : DemoSite::files(s.site))
            if (page.match(f).hasMatch())
                steps << open(f) << waitFor("document.readyState === 'complete'") << run(addAll);
        steps << expect(kCartCount + " > 100", true) << open("carrello.htm")
              << waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown")
              << fillOrderForm();
        QString mail;
        orderAndReadMail(s, steps, &mail);
        if (QTest::currentTestFailed())
            return;
        static const QRegularExpression line(QStringLiteral("^\\d+ x "), QRegularExpression::MultilineOption);
        QVERIFY2(mail.count(line) > 100, qPrintable(mail));
        expectCheckedMail(mail, {"Totale: EUR "});
    }

    // A cart at the order script's limit takes no other line and says so.
    void fullCartSaysSo()
    {
        DemoSite& s = site("Brezza");
        const QString fill = QStringLiteral(
            "localStorage.setItem('bvcarrello:' + bvNegozio.replace(/_l[2-4]$/, ''), JSON.stringify("
            "Array.from({length: 500}, (_, i) => ({id: 'x' + i, chiave: '', codice: 'X' + i, titolo: 'T',"
            " varianti: '', prezzo: 1, iva: 22, qta: 1, lingua: 1}))))");
        drive(s, {open("cat021.htm"), run("localStorage.clear()"), run(fill),
                  run(articleWithCode("CU-PAD-01") + ".querySelector('.bv-aggiungi').click()"),
                  expect(kCartCount, 500),
                  expect("document.getElementById('bv-avviso').textContent",
                         QString::fromUtf8("Il carrello \u00e8 pieno: inviare questo ordine e aggiungere "
                                           "l'articolo in un altro ordine.")),
                  run("localStorage.clear()"),
                  run(articleWithCode("CU-PAD-01") + ".querySelector('.bv-aggiungi').click()"),
                  expect(kCartCount, 1)});
    }

    // What the cart page shows is what its form posts: each line's title, quantity, price and
    // amount and the total are those of the fields the send adds, whatever a cart kept in the
    // browser holds (fractions of a cent, numbers as texts, a title that is a number).
    void cartShowsWhatItPosts()
    {
        DemoSite& s = site("Brezza");
        const QString fill = QStringLiteral(
            "localStorage.setItem('bvcarrello:' + bvNegozio.replace(/_l[2-4]$/, ''), JSON.stringify(["
            "{id: 'a', chiave: '', codice: 'W1', titolo: 'Frusta', varianti: '', prezzo: 0.004, iva: 22, qta: 99,"
            " lingua: 1},"
            " {id: 'b', codice: 'CU-PAD-02', titolo: 'Padella', varianti: 'Misura: 28 cm', prezzo: '12.345',"
            " iva: '22', qta: '3'},"
            " {id: 'c', codice: 7, titolo: 42, prezzo: 9.995, iva: 21.999, qta: 2.5, lingua: 9},"
            " {codice: 'X', titolo: 'Y', prezzo: 1.1, qta: 1}]))");
        // Every difference between the page and the fields the send added, or "" when none.
        const QString compare = QStringLiteral(
            "(() => { const f = document.getElementById('bv-ordine');"
            " if (!BvInviaOrdine(f)) return 'not sent';"
            " const v = n => f.elements[n] ? f.elements[n].value : null;"
            " const eur = c => 'EUR ' + (c / 100).toFixed(2).replace('.', ',');"
            " const out = [], rows = [...document.querySelectorAll('.bv-tabella-carrello tbody tr')];"
            " if (String(rows.length) !== v('righe')) out.push('rows ' + rows.length + ' ' + v('righe'));"
            " let sum = 0;"
            " rows.forEach((r, i) => { const n = i + 1, cents = Math.round(Number(v('art_prezzo_' + n)) * 100),"
            " q = Number(v('art_qta_' + n)); sum += cents * q;"
            " const shown = [r.querySelector('.bv-c-articolo strong').textContent,"
            " r.querySelector('.bv-c-qta input').value, r.querySelector('.bv-c-prezzo').textContent,"
            " r.querySelector('.bv-c-totale').textContent].join(' | ');"
            " const sent = [v('art_titolo_' + n), v('art_qta_' + n), eur(cents), eur(cents * q)].join(' | ');"
            " if (shown !== sent) out.push(shown + ' <> ' + sent); });"
            " const t = document.querySelector('.bv-totale td').textContent.split(' (')[0];"
            " if (t !== eur(sum)) out.push(t + ' <> ' + eur(sum));"
            " return out.join('\\n'); })()");
        drive(s, {open("cat021.htm"), run("localStorage.clear()"), run(fill), open("carrello.htm"),
                  waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                  fillOrderForm(), expect(compare, ""),
                  expect("document.getElementById('bv-ordine').elements.art_prezzo_1.value", "0.00"),
                  expect("document.getElementById('bv-ordine').elements.art_lingua_3.value", ""),
                  noErrors()});
    }

    // The price list names the articles with the very texts the cart reads from their page,
    // whatever references and markup their titles hold.
    void priceListTextsAreThePageTexts()
    {
        DemoSite& s = site("Brezza-markup");
        QVERIFY2(s.exit == orv::generator::BuildExit::Finished, "the site was not built");
        QStringList listed;
        for (const QString& line :
             DemoSite::read(s.scripts + "/prezzi" + DemoSite::kSiteCode + ".csv").split("\r\n")) {
            const QStringList f = line.split('\t');
            if (f.size() == 6 && f[0] == "A" && f[2].startsWith("CU-PAD-"))
                listed << f[2] + "=" + f[3];
        }
        QCOMPARE(listed.size(), 3);
        drive(s, {open("cat021.htm"),
                  expect("[...document.querySelectorAll('.bv-articolo')].map(a => "
                         "['.bv-codice', '.bv-titolo'].map(c => a.querySelector(c).textContent"
                         ".replace(/\\s+/g, ' ').trim()).join('=')).join('\\n')",
                         listed.join('\n'))});
    }

    // A cart filled in both languages, ordered from either language's cart page: each line is
    // priced from the list of the language it was added in, so the mail's total is the cart's
    // and nothing is marked.
    void cartInBothLanguagesOrdersAtItsTotal_data()
    {
        QTest::addColumn<QString>("cart");
        QTest::addColumn<QString>("total");  // the mail's total, in the cart page's language
        QTest::addColumn<QString>("checked");  // and its note that the prices were checked
        QTest::newRow("from the Italian cart") << "carrello.htm" << "Totale: EUR 125,30"
                                               << "Importi calcolati con i prezzi del catalogo pubblicato.";
        QTest::newRow("from the English cart") << "carrello_l2.htm" << "Total: EUR 125,30"
                                               << "Amounts worked out with the prices of the published catalogue.";
    }
    void cartInBothLanguagesOrdersAtItsTotal()
    {
        QFETCH(QString, cart);
        QFETCH(QString, total);
        QFETCH(QString, checked);
        DemoSite& s = site("Brezza-mail");
        QString mail;
        orderAndReadMail(s, {open("cat016.htm"), run("localStorage.clear()"),
                             waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                                     "variant lists made"),
                             run(chooseVariant("TE-TOV-01", 0, 1)), run(chooseVariant("TE-TOV-01", 1, 3)),
                             run(addToCart("TE-TOV-01", 1)), open("cat014_l2.htm"),
                             waitFor("document.querySelectorAll('select.bv-scelta').length >= 1",
                                     "variant lists made"),
                             run(chooseVariant("CT-CAF-01", 0, 2)), run(addToCart("CT-CAF-01", 2)),
                             open(cart),
                             waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                             expect("[...document.querySelectorAll('.bv-c-articolo strong')]"
                                    ".map(x => x.textContent).join('|')",
                                    "Tovaglia in lino|Aluminium stovetop coffee maker"),
                             expect("document.querySelector('.bv-totale td').textContent.split(' (')[0]",
                                    "EUR 125,30"),
                             fillOrderForm()},
                         &mail);
        if (QTest::currentTestFailed())
            return;
        expectCheckedMail(mail, {"1 x [TE-TOV-01] Tovaglia in lino (Misura: 140 x 240 cm, Colore: "
                                 "Verde salvia) - EUR 59,50 = EUR 59,50",
                                 "2 x [CT-CAF-01] Aluminium stovetop coffee maker (Cups: 6 cups) - "
                                 "EUR 32,90 = EUR 65,80",
                                 total, checked});
    }

    // One cart for the shop in every language: a line added in one language is in the cart
    // reached through the other language's flag, with the texts it was added with.
    void cartKeptAcrossLanguages_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("line");
        QTest::newRow("Brezza, Italian to English") << "Brezza" << "cat021.htm" << "cat021_l2.htm"
                                                    << "Padella antiaderente";
        QTest::newRow("Bottega, English to Italian") << "Bottega" << "cat021_l2.htm"
                                                     << "cat021.htm" << "Non-stick frying pan";
        QTest::newRow("CatalogoCD, Italian to English")
            << "CatalogoCD" << "cat021.htm" << "cat021_l2.htm" << "Padella antiaderente";
    }
    void cartKeptAcrossLanguages()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(QString, other);
        QFETCH(QString, line);
        const QString cart = other.endsWith("_l2.htm") ? "carrello_l2.htm" : "carrello.htm";
        drive(this->site(site),
              {open(page), run("localStorage.clear()"),
               waitFor("document.querySelectorAll('select.bv-scelta').length >= 1",
                       "variant lists made"),
               run(chooseVariant("CU-PAD-01", 0, 1)), run(addToCart("CU-PAD-01", 2)),
               run(QStringLiteral("document.querySelector('.lingue a[href=\"%1\"]').click()")
                       .arg(other)),
               waitFor(QStringLiteral("location.pathname.endsWith('/%1')").arg(other)),
               waitFor("document.readyState === 'complete'"),
               expect("document.querySelector('.bv-conta').textContent", "2"),
               run("document.querySelector('a.link-carrello').click()"),
               waitFor(QStringLiteral("location.pathname.endsWith('/%1')").arg(cart)),
               waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
               expect("[...document.querySelectorAll('.bv-c-articolo strong')]"
                      ".map(x => x.textContent).join('|')",
                      line),
               expect("document.querySelector('.bv-c-qta input').value", "2"),
               expect("document.querySelector('.bv-totale td').textContent.split(' (')[0]",
                      "EUR 67,80"),
               noErrors()});
    }

    // A cart kept by earlier pages under the language's own shop code is not lost: its lines
    // join the shop's cart, in whichever language the customer comes back.
    void cartSavedPerLanguageIsKept()
    {
        // The old cart kept its quantity as text: it is added, not joined.
        const QString line = QStringLiteral(
            "{codice: '%1', titolo: '%2', varianti: '', prezzo: %3, iva: 22, qta: %4, "
            "id: '%1|%2|'}");
        drive(site("Brezza"),
              {open("carrello_l2.htm"), run("localStorage.clear()"),
               run(QStringLiteral("localStorage.setItem('bvcarrello:' + bvNegozio, "
                                  "JSON.stringify([%1]))")
                       .arg(line.arg("TE-ASC-01", "Cotton terry towel", "8.9", "'2'"))),
               run(QStringLiteral("localStorage.setItem('bvcarrello:' + bvNegozio.replace("
                                  "'_l2', ''), JSON.stringify([%1, %2]))")
                       .arg(line.arg("CU-PAD-01", "Padella antiaderente", "29.9", "1"),
                            line.arg("TE-ASC-01", "Cotton terry towel", "8.9", "1"))),
               open("carrello.htm"),
               waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
               expect("[...document.querySelectorAll('.bv-c-articolo strong')]"
                      ".map(x => x.textContent).join('|')",
                      "Padella antiaderente|Cotton terry towel"),
               expect("[...document.querySelectorAll('.bv-c-qta input')].map(x => x.value).join('|')", "1|3"),
               expect(footer("Totale"), "EUR 56,60 (USD 61,52)"),
               expect("Object.keys(localStorage).filter(k => k.startsWith('bvcarrello:'))"
                      ".join('|')",
                      "bvcarrello:" + QString(DemoSite::kSiteCode)),
               noErrors()});
    }

    // The order form appears with the first line of the cart and goes with the last.
    void emptyCartHasNoOrderForm_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("language");  // the pages' suffix
        QTest::addColumn<QString>("empty");
        for (const QString& name : QStringList{"Brezza", "Bottega", "CatalogoCD"}) {
            QTest::newRow(qPrintable(name + " Italian")) << name << "" << "Il carrello è vuoto.";
            QTest::newRow(qPrintable(name + " English")) << name << "_l2" << "Your cart is empty.";
        }
    }
    void emptyCartHasNoOrderForm()
    {
        QFETCH(QString, site);
        QFETCH(QString, language);
        QFETCH(QString, empty);
        const QString cart = "carrello" + language + ".htm";
        const QString formShown =
            "document.getElementById('bv-ordine').getClientRects().length > 0";
        drive(this->site(site),
              {open(cart), run("localStorage.clear()"), open(cart),
               expect("document.querySelector('.bv-vuoto').textContent", empty),
               expect(formShown, false), open("cat021" + language + ".htm"),
               waitFor("document.querySelectorAll('select.bv-scelta').length >= 1",
                       "variant lists made"),
               run(addToCart("CU-PAD-01", 1)), open(cart),
               waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
               expect(formShown, true),
               run("document.querySelector('.bv-c-rimuovi button').click()"),
               expect("document.querySelector('.bv-vuoto').textContent", empty),
               expect(formShown, false), noErrors()});
    }

    // A department with sub-departments lists them in the page itself.
    void subDepartmentsListedInThePage_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("listed");
        QTest::newRow("Brezza") << "Brezza" << "cat001.htm"
                                << "Pentole e padelle|Utensili|Coltelli";
        QTest::newRow("Bottega English") << "Bottega" << "cat004_l2.htm"
                                         << "Tablecloths|Towels|Aprons and oven gloves";
        QTest::newRow("CatalogoCD, second level") << "CatalogoCD" << "cat009.htm"
                                                  << "Padelle|Pentole e casseruole";
        QTest::newRow("without sub-departments") << "Brezza" << "cat016.htm" << "";
    }
    void subDepartmentsListedInThePage()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(QString, listed);
        const QString box = "document.querySelector('[data-bv-sottoreparti]')";
        drive(this->site(site),
              {open(page), expect(box + ".hidden", listed.isEmpty()),
               expect("[..." + box + ".querySelectorAll('a')].map(a => a.textContent).join('|')",
                      listed),
               noErrors()});
    }

    // Each department page has its own window title, also when its title carries markup.
    void departmentPageTitles_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("Brezza") << "Brezza" << "cat016.htm" << "Tovaglie - Casa Lucenti";
        QTest::newRow("Bottega English") << "Bottega" << "cat021_l2.htm"
                                         << "Frying pans - Casa Lucenti";
        QTest::newRow("with path") << "Brezza-path" << "cat021.htm"
                                   << "Cucina > Pentole e padelle > Padelle - Casa Lucenti";
    }
    void departmentPageTitles()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(QString, title);
        drive(this->site(site), {open(page), expect("document.title", title), noErrors()});
    }

    void offlineSearchFindsAnArticle_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("target");
        QTest::newRow("title word") << "index.htm" << "moka" << "Caffettiera moka in alluminio"
                                    << "cat014.htm";
        QTest::newRow("description, two words")
            << "cat005.htm" << "Soia  ORE" << "Candela profumata in barattolo" << "cat019.htm";
        QTest::newRow("English") << "index_l2.htm" << "teapot" << "Cast iron teapot 0.8 litre"
                                 << "cat015_l2.htm";
    }
    void offlineSearchFindsAnArticle()
    {
        QFETCH(QString, page);
        QFETCH(QString, words);
        QFETCH(QString, found);
        QFETCH(QString, target);
        const QString results = "document.querySelectorAll('div.risultato')";
        drive(site("CatalogoCD"),
              {open(page),
               run(QStringLiteral("(() => { const f = document.querySelector('form.bv-cerca');"
                                  " f.elements.q.value = '%1'; f.requestSubmit(); })()")
                       .arg(words)),
               waitFor(results + ".length > 0", "results shown"),
               expect(QStringLiteral("[...%1].some(r => r.textContent.includes('%2'))")
                          .arg(results, found),
                      true),
               run(QStringLiteral("[...%1].find(r => r.textContent.includes('%2'))"
                                  ".querySelector('a.titolo').click()")
                       .arg(results, found)),
               waitFor(QStringLiteral("location.pathname.endsWith('/%1')").arg(target)),
               waitFor("document.readyState === 'complete'"),
               expect(QStringLiteral("document.body.textContent.includes('%1')").arg(found),
                      true),
               noErrors()});
    }

    void offlineSearchWithoutMatch()
    {
        drive(site("CatalogoCD"),
              {open("cerca.htm?q=zzzinesistente"),
               waitFor("document.querySelector('div.risultati') !== null", "results page"),
               expect("document.querySelectorAll('div.risultato').length", 0), noErrors()});
    }

    // The order page's form, filled and sent as a customer would, reaches the built order
    // script (run here as the web server runs it), which mails the order to the shop and sends
    // the customer to the thank-you page, where the cart empties.
    void orderReachesTheShop()
    {
        DemoSite& s = site("Brezza-mail");
        QTemporaryDir folder;
        const QString request = folder.filePath("request.json");
        drive(s, {open("cat021.htm"), run("localStorage.clear()"),
                  waitFor("document.querySelectorAll('select.bv-scelta').length >= 2",
                          "variant lists made"),
                  run(chooseVariant("CU-PAD-01", 0, 1)), run(addToCart("CU-PAD-01", 2)),
                  open("carrello.htm"),
                  fillOrderForm("Consegna al mattino"),
                  QJsonObject{{"intercept", "*bvorder*"}},
                  run("document.getElementById('bv-ordine').requestSubmit()"),
                  QJsonObject{{"request", request}}, open("thankyou.htm"),
                  expect(kCartCount, 0), noErrors()});

        const QJsonObject sent = QJsonDocument::fromJson([&] {
                                     QFile f(request);
                                     return f.open(QIODevice::ReadOnly) ? f.readAll()
                                                                        : QByteArray();
                                 }()).object();
        QCOMPARE(sent["url"].toString(),
                 QStringLiteral("http://www.example.com/cgi-bin/bvorder%1.pl")
                     .arg(DemoSite::kSiteCode));
        QCOMPARE(sent["method"].toString(), QStringLiteral("POST"));
        const QString answer = runOrderScript(s, sent);
        QVERIFY2(answer.startsWith("Status: 303")
                     && answer.contains("Location: http://www.example.com/thankyou.htm\r\n"),
                 qPrintable(answer));

        const QString mail = readMail(s.env.root() + "/sendmail.mail");
        // The signature keeps its lines; amounts in the mail are written in the shop's notation,
        // priced from the build's price list, which agrees with what the page put in the cart.
        QVERIFY2(!mail.contains("ATTENZIONE"), qPrintable(mail));
        for (const QString& part :
             QStringList{"2 x [CU-PAD-01] Padella antiaderente (Diametro: 24 cm) - EUR 33,90 = EUR 67,80",
                         "Totale: EUR 67,80", "Importi calcolati con i prezzi del catalogo pubblicato.",
                         "Nome: Mario", "Cognome: Rossi", "mario.rossi@example.com",
                         "Consegna al mattino", "Grazie per il vostro ordine!",
                         "\nCasa Lucenti - casalinghi dal 1968\nVia dei Mille 12, 00100 Roma\n"})
            QVERIFY2(mail.contains(part), qPrintable(part + " not in:\n" + mail));
        QVERIFY(DemoSite::read(s.env.root() + "/sendmail.args").contains("ordini@example.com"));
    }

    void pagesRunWithoutScriptErrors_data()
    {
        QTest::addColumn<QString>("site");
        for (const QString& name : QStringList{"Brezza", "Bottega", "CatalogoCD"})
            QTest::newRow(qPrintable(name)) << name;
    }
    void pagesRunWithoutScriptErrors()
    {
        QFETCH(QString, site);
        QJsonArray steps;
        for (const QString& page :
             QStringList{"index.htm", "index_l2.htm", "cat010.htm", "cat010_p2.htm", "cat016_l2.htm",
              "carrello.htm", "carrello_l2.htm", "condizioni.htm", "thankyou.htm"}) {
            steps.append(open(page));
            steps.append(noErrors());
        }
        // The first picture of an article with a pop-up opens its large picture.
        steps.append(open("cat021.htm"));
        steps.append(run("document.querySelector('a[onclick*=\"PopupImage\"]').click()"));
        steps.append(expect("document.querySelector('.bv-popup img').getAttribute('src')",
                            "cu-pad-01-g.jpg"));
        steps.append(noErrors());
        drive(this->site(site), steps);
    }

    // On a phone every page of the shop reads out and starts with what it sells: each picture
    // has a text alternative and each link a name once the page has run, a skip link leads to
    // the content, the page's icon is there, and the header stays one short row (the search
    // opens from its button) so the first article shows without scrolling.
    void pagesServeAPhone_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("ready");  // true once the page has shown what it shows
        QTest::addColumn<QString>("first");  // what must show in the first screen, if anything
        const QString shown = "true";
        QTest::newRow("Brezza home") << "Brezza" << "index.htm" << shown << ".vetrina-contenuto td";
        QTest::newRow("Brezza department") << "Brezza" << "cat021.htm" << shown << ".bv-articolo";
        QTest::newRow("Brezza cart") << "Brezza" << "carrello.htm" << shown << "";
        QTest::newRow("Bottega English home") << "Bottega" << "index_l2.htm" << shown
                                              << ".vetrina-contenuto td";
        QTest::newRow("Bottega department") << "Bottega" << "cat016.htm" << shown << ".bv-articolo";
        QTest::newRow("CatalogoCD department") << "CatalogoCD" << "cat022_l2.htm" << shown
                                               << ".bv-articolo";
        QTest::newRow("CatalogoCD search results")
            << "CatalogoCD" << "cerca.htm?q=moka"
            << "document.querySelectorAll('div.risultato').length > 0" << "div.risultato";
    }
    void pagesServeAPhone()
    {
        QFETCH(QString, site);
        QFETCH(QString, page);
        QFETCH(QString, ready);
        QFETCH(QString, first);
        QJsonArray steps = {
            viewport(390, 844), open(page), waitFor(ready, "page shown"), noErrors(),
            expect("[...document.images].filter(i => !i.hasAttribute('alt'))"
                   ".map(i => i.getAttribute('src'))",
                   QJsonArray{}),
            expect("[...document.querySelectorAll('a[href]')].filter(a => !a.textContent.trim()"
                   " && ![...a.querySelectorAll('img')].some(i => i.alt.trim()))"
                   ".map(a => a.getAttribute('href'))",
                   QJsonArray{}),
            expect("(() => { const a = document.querySelector('a[href], button, input, select');"
                   " return a.getAttribute('href') === '#contenuto' && a.textContent.trim() !== ''"
                   " && document.querySelector('main#contenuto') !== null; })()",
                   true),
            expect("(async () => { const l = document.querySelector('link[rel=icon]');"
                   " const r = l && await fetch(l.href);"
                   " return !!r && r.ok && r.headers.get('Content-Type').startsWith('image/'); })()",
                   true),
            // The shop's header, menu and cart, on the offline search's results as on every page.
            expect("!!document.querySelector('.testata .link-carrello[href]')"
                   " && !!document.querySelector('#reparti a[href]')",
                   true),
            expect("(h => h <= 120 ? 'ok' : h)(document.querySelector('.testata')"
                   ".getBoundingClientRect().height)",
                   "ok"),
        };
        if (!first.isEmpty())
            steps.append(expect(QStringLiteral("document.querySelector('%1').getBoundingClientRect()"
                                               ".top < innerHeight")
                                    .arg(first),
                                true));
        // The search, folded on a phone, opens from its button.
        steps.append(expect("getComputedStyle(document.getElementById('cerca')).display", "none"));
        steps.append(run("document.querySelector('.cerca-apri').click()"));
        steps.append(expect("getComputedStyle(document.getElementById('cerca')).display !== 'none'"
                            " && document.querySelector('.cerca-apri')"
                            ".getAttribute('aria-expanded') === 'true'",
                            true));
        steps.append(noErrors());
        drive(this->site(site), steps);
    }

    // On the narrow phones too (320 to 412 pixels), with one to four languages, the header is one
    // row of at most 64 pixels with a two-figure count in the cart: its buttons, logo, cart and
    // flags side by side, none over another, and the page no wider than the screen. Each flag
    // of the other languages is shown whole and is a target a finger can hit, and the logo stays
    // wide enough to read.
    void headerFitsNarrowPhones_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<int>("languages");
        for (const char* name : {"Brezza", "Bottega", "CatalogoCD"})
            for (const int languages : {1, 2, 3, 4})
                QTest::addRow("%s %d", name, languages)
                    << (languages == 2 ? QString::fromLatin1(name)  // the demo's own two
                                       : QStringLiteral("%1-lingue%2").arg(name).arg(languages))
                    << languages;
    }
    void headerFitsNarrowPhones()
    {
        QFETCH(QString, site);
        QFETCH(int, languages);
        const QString cart = languages == 1 ? QStringLiteral("carrello.htm")
                                            : QStringLiteral("carrello_l%1.htm").arg(languages);
        QJsonArray steps = {open("cat016.htm"), run("localStorage.clear()"),
                            run("(a => { a.querySelector('.bv-qta').value = '12';"
                                " a.querySelector('.bv-aggiungi').click(); })"
                                "(document.querySelector('.bv-articolo'))"),
                            expect("document.querySelector('.bv-conta').textContent", "12")};
        QString at;  // the width and page of the steps' names
        const auto named = [&at](QJsonObject step, const QString& what) {
            step["name"] = at + what;
            return step;
        };
        for (const int width : {320, 360, 390, 412}) {
            steps.append(viewport(width, 700));
            for (const QString& page : {QStringLiteral("index.htm"), QStringLiteral("cat016.htm"), cart}) {
                at = QStringLiteral("%1 px, %2: ").arg(width).arg(page);
                steps.append(open(page));
                steps.append(named(expect("(h => h <= 64 ? 'ok' : h)(document.querySelector("
                                          "'.testata').getBoundingClientRect().height)",
                                          "ok"),
                                   "header height"));
                steps.append(named(
                    expect("(() => { const r = [...document.querySelector('.testata-riga').children]"
                           ".map(e => e.getBoundingClientRect()).filter(b => b.width > 0)"
                           ".sort((a, b) => a.left - b.left);"
                           " return r.every((b, i) => i === 0 || r[i - 1].right <= b.left + 0.5)"
                           " && r.every(b => b.top < r[0].bottom && r[0].top < b.bottom)"
                           " && r[r.length - 1].right <= innerWidth; })()",
                           true),
                    "one row, nothing overlapping"));
                steps.append(named(expect("document.documentElement.scrollWidth <= innerWidth", true),
                                   "no sideways scroll"));
                // Each flag at its own size, on top where a finger touches it, apart from the
                // others; the logo's width in pixels when it is too narrow to read.
                steps.append(named(
                    expect(QStringLiteral(
                               "(() => { const f = [...document.querySelectorAll('.testata .lingue a')];"
                               " const r = f.map(a => a.getBoundingClientRect());"
                               " return f.length === %1 && f.every((a, i) => {"
                               " const b = r[i], img = a.querySelector('img').getBoundingClientRect();"
                               " const hit = document.elementFromPoint(b.left + b.width / 2,"
                               " b.top + b.height / 2);"
                               " return b.width >= 24 && b.height >= 20 && img.width >= 24"
                               " && img.height >= 16 && !!hit && hit.closest('a') === a"
                               " && r.every((c, j) => j === i || c.right <= b.left"
                               " || b.right <= c.left || c.bottom <= b.top || b.bottom <= c.top); });"
                               " })()")
                               .arg(languages - 1),
                           true),
                    "flags"));
                steps.append(named(expect("(w => w >= 90 ? 'ok' : w)(document.querySelector("
                                          "'.testata .logo img').getBoundingClientRect().width)",
                                          "ok"),
                                   "logo width"));
            }
            // The search, opened from its button, takes a row of its own within the screen.
            steps.append(run("document.querySelector('.cerca-apri').click()"));
            steps.append(named(
                expect("(f => f.top >= document.querySelector('.link-carrello')"
                       ".getBoundingClientRect().bottom && f.right <= innerWidth)"
                       "(document.getElementById('cerca').getBoundingClientRect())"
                       " && document.documentElement.scrollWidth <= innerWidth",
                       true),
                "search opened"));
        }
        steps.append(noErrors());
        drive(this->site(site), steps);
    }

    // The shop served over HTTPS at its own address, at the root or in a folder whose name an
    // address holds only encoded: the order sent from the cart reaches the shop's mail once and
    // the thank-you page, which empties the cart; a result of the search opens its article's
    // page. Nothing in the way is an address with another scheme.
    void secureShopTakesOrdersAndFindsArticles_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("at the root") << "";
        QTest::newRow("folder with a blank") << "negozio online";
    }
    void secureShopTakesOrdersAndFindsArticles()
    {
        QFETCH(QString, folder);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString mails = mailFolder(s);

        const QString secure = "location.protocol === 'https:'";
        const QString firstResult = "document.querySelector('li.risultato a.titolo')";
        bool ran = false;
        driveSecure(
            s, [&](const Served& at) -> QJsonArray {
                return {open(at.shop + "/cat016.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                        "variant lists made"),
                run(addToCart("TE-TOV-01", 1)), open(at.shop + "/carrello.htm"),
                waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                fillOrderForm(), noErrors(),
                run("document.getElementById('bv-ordine').requestSubmit()"),
                waitFor("location.href === '" + at.shop + "/thankyou.htm' && document.readyState === "
                        "'complete'",
                        "thank-you page shown"),
                expect(secure, true), expect(kCartCount, 0), noErrors(),
                open(at.shop + "/index.htm"),
                run("(() => { const f = document.getElementById('cerca'); f.elements.q.value = "
                    "'moka'; f.requestSubmit(); })()"),
                waitFor("location.pathname.startsWith('/cgi-bin/bvsearch') && "
                        "document.readyState === 'complete' && " + firstResult + " !== null",
                        "results shown"),
                expect(secure, true), noErrors(),
                expect(firstResult + ".href.startsWith('" + at.shop + "/cat')", true),
                run("sessionStorage.setItem('atteso', document.querySelector('li.risultato "
                    ".codice').textContent.trim()); sessionStorage.setItem('pagina', "
                    + firstResult + ".href); " + firstResult + ".click()"),
                waitFor("location.href === sessionStorage.getItem('pagina') && "
                        "document.readyState === 'complete'",
                        "article page shown"),
                expect("[...document.querySelectorAll('.bv-codice')].some(x => "
                       "x.textContent.trim() === sessionStorage.getItem('atteso'))",
                       true),
                noErrors()};
            },
            &ran, folder);
        if (!ran)
            return;
        const QStringList sent = QDir(mails).entryList(QDir::Files);
        QCOMPARE(sent.size(), 1);
        const QString mail = readMail(mails + "/" + sent.first());
        expectCheckedMail(mail, {"TE-TOV-01", "Mario", "Rossi"});
    }

    // A customer who comes by the other scheme (an http link to the https shop, whose root the
    // server also serves over http) or by another name of the host is at the shop's own address
    // before filling a cart: the order posts from https to https, the thank-you page empties the
    // one cart, and the customer coming back by the other address finds it empty: one order.
    void otherOriginComesToTheShop()
    {
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString mails = mailFolder(s);
        bool ran = false;
        driveSecure(
            s, [&](const Served& at) -> QJsonArray {
                const auto arrive = [&](const QString& from, const QString& page) {
                    QJsonObject o = open(from + "/" + page);
                    o["at"] = at.shop + "/" + page;
                    return o;
                };
                return {arrive(at.plain, "cat016.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                        arrive(at.named, "cat016.htm"),
                        waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                                "variant lists made"),
                        run(addToCart("TE-TOV-01", 1)), expect(kCartCount, 1),
                        arrive(at.plain, "carrello.htm"),
                        waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                        expect("document.getElementById('bv-ordine').action.startsWith('https://')", true),
                        fillOrderForm(),
                        run("document.getElementById('bv-ordine').requestSubmit()"),
                        waitFor("location.href === '" + at.shop + "/thankyou.htm' && "
                                "document.readyState === 'complete'",
                                "thank-you page shown"),
                        expect(kCartCount, 0), noErrors(),
                        arrive(at.plain, "carrello.htm"),
                        expect("document.querySelector('.bv-vuoto') !== null", true),
                        arrive(at.named, "carrello.htm"),
                        expect("document.querySelector('.bv-vuoto') !== null", true), noErrors()};
            },
            &ran);
        if (!ran)
            return;
        QCOMPARE(QDir(mails).entryList(QDir::Files).size(), 1);
    }

    // The order script's error page sends the customer back to the cart, which the browser
    // brings back as it was left: its send button works again, and one send posts one order.
    void sendButtonWorksAfterBack_data()
    {
        QTest::addColumn<QString>("email");  // what the customer types first
        QTest::addColumn<bool>("mailFails");
        QTest::addColumn<QString>("error");
        QTest::newRow("address the script refuses")
            << "mario@example" << false << QString::fromUtf8("L'indirizzo e-mail non è valido.");
        QTest::newRow("mail program fails") << "mario.rossi@example.com" << true
                                            << QString::fromUtf8("Riprova più tardi");
    }
    void sendButtonWorksAfterBack()
    {
        QFETCH(QString, email);
        QFETCH(bool, mailFails);
        QFETCH(QString, error);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString mails = mailFolder(s, mailFails);
        const QString button = "document.querySelector('#bv-ordine [type=submit]')";
        bool ran = false;
        driveSecure(
            s, [&](const Served& at) -> QJsonArray {
                return {QJsonObject{{"init", "addEventListener('pageshow', e => { window.bvRipresa = e.persisted; })"}},
                        open(at.shop + "/cat016.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                        waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                                "variant lists made"),
                        run(addToCart("TE-TOV-01", 1)), open(at.shop + "/carrello.htm"),
                        waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                        fillOrderForm(),
                        run("document.getElementById('bv-ordine').elements.email.value = '" + email + "'"),
                        noErrors(), run(button + ".click()"),
                        waitFor("document.body !== null && document.body.textContent.includes(\"" + error + "\")",
                                "error page shown"),
                        run("[...document.links].find(a => a.textContent === 'Torna indietro').click()"),
                        waitFor("location.href === '" + at.shop + "/carrello.htm' && "
                                "document.readyState === 'complete'",
                                "cart page shown again"),
                        expect("window.bvRipresa", true),
                        expect(button + ".disabled", false),
                        expect(button + ".textContent", "Invia l'ordine"),
                        expect(kCartCount, 1),
                        run("document.getElementById('bv-ordine').elements.email.value = "
                            "'mario.rossi@example.com'"),
                        run(button + ".click()"),
                        waitFor("location.href === '" + at.shop + "/thankyou.htm' && "
                                "document.readyState === 'complete'",
                                "thank-you page shown"),
                        expect(kCartCount, 0)};
            },
            &ran);
        if (!ran)
            return;
        const QStringList sent = QDir(mails).entryList(QDir::Files);
        QCOMPARE(sent.size(), 1);
        expectCheckedMail(readMail(mails + "/" + sent.first()), {"TE-TOV-01", "mario.rossi@example.com"});
    }

    // A host that sends the shop's address to another name or scheme (www to the bare name, http
    // forced to https) never makes the pages reload for ever: one move at most, then the page
    // works where the host serves it and says in one line that the address in the settings
    // differs; a cart is filled there and its order reaches the shop once.
    void hostSendingElsewhereLeavesThePageWorking_data()
    {
        QTest::addColumn<QString>("address");  // the shop's address in the settings
        QTest::addColumn<bool>("secure");      // the host serves HTTPS too
        QTest::addColumn<QStringList>("host");  // what the host does
        QTest::addColumn<QString>("served");   // where the host serves the shop
        QTest::newRow("www sent to the bare name")
            << "http://www.example.com" << false << QStringList{"--redirect", "www.example.com=example.com"}
            << "http://example.com";
        QTest::newRow("secure www sent to the bare name")
            << "https://www.example.com" << true << QStringList{"--redirect", "www.example.com=example.com"}
            << "https://example.com";
        QTest::newRow("http forced to https") << "http://example.com" << true << QStringList{"--force-https"}
                                              << "https://example.com";
    }
    void hostSendingElsewhereLeavesThePageWorking()
    {
        QFETCH(QString, address);
        QFETCH(bool, secure);
        QFETCH(QStringList, host);
        QFETCH(QString, served);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString mails = mailFolder(s);
        const auto at = [&](const QString& page) {
            QJsonObject o = open(served + "/" + page);
            o["at"] = served + "/" + page;
            return o;
        };
        const QString notice = QString::fromUtf8(
            "Attenzione: l'indirizzo del negozio nelle impostazioni (%1) è diverso da quello da cui il "
            "server lo pubblica (%2).").arg(address, served);
        const QString shown = "(document.querySelector('.bv-indirizzo-diverso') || {}).textContent";
        bool ran = false;
        driveNamed(s, address, secure, host,
                   {at("index.htm"), QJsonObject{{"navigations", 3}, {"seconds", 8}},
                    expect("location.href", served + "/index.htm"), expect(shown, notice),
                    at("cat016.htm"), QJsonObject{{"navigations", 1}, {"seconds", 3}},
                    waitFor("document.querySelectorAll('select.bv-scelta').length >= 3", "variant lists made"),
                    run(addToCart("TE-TOV-01", 1)), expect(kCartCount, 1), expect(shown, notice),
                    at("carrello.htm"),
                    waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                    expect("document.getElementById('bv-ordine').action.startsWith('" + served + "/cgi-bin/')",
                           true),
                    fillOrderForm(), noErrors(),
                    run("document.getElementById('bv-ordine').requestSubmit()"),
                    waitFor("location.href === '" + served + "/thankyou.htm' && document.readyState === 'complete'",
                            "thank-you page shown"),
                    expect(kCartCount, 0), noErrors()},
                   &ran);
        if (!ran)
            return;
        const QStringList sent = QDir(mails).entryList(QDir::Files);
        QCOMPARE(sent.size(), 1);
        expectCheckedMail(readMail(mails + "/" + sent.first()), {"TE-TOV-01", "Mario", "Rossi"});
    }

    // A cart kept before the shop moved from http to https, or while its host was typed in other
    // letters, or on a page the host served by the name with or without "www.", is the shop's cart at its address now: the page the customer comes back to brings
    // it along (from the http page to the https one) and keeps it under the one site code, which
    // is that of the address in lower case.
    void cartOfTheSameShopComesAlong_data()
    {
        QTest::addColumn<QString>("address");  // the shop's address now
        QTest::addColumn<QString>("kept");     // where the customer filled the cart
        QTest::addColumn<QString>("before");   // the address the cart's page was built for then
        QTest::newRow("filled on http") << "https://example.com" << "http://example.com" << "example.com";
        QTest::newRow("host typed in capitals") << "https://Example.COM" << "https://example.com"
                                                << "https://Example.COM";
        QTest::newRow("filled on http, host typed in capitals")
            << "https://Example.COM" << "http://example.com" << "Example.COM";
        // Kept under today's code by a page the host served by another name.
        QTest::newRow("filled at www") << "https://example.com" << "https://www.example.com" << "";
        QTest::newRow("filled at www on http") << "https://example.com" << "http://www.example.com" << "";
        QTest::newRow("filled at the bare name for www")
            << "https://www.example.com" << "http://example.com" << "";
    }
    void cartOfTheSameShopComesAlong()
    {
        QFETCH(QString, address);
        QFETCH(QString, kept);
        QFETCH(QString, before);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString shop = address.toLower();
        const QString code = orv::store::CodiceSito({shop, {}, "cgi-bin"}, QString());
        QCOMPARE(orv::store::CodiceSito({address, {}, "cgi-bin"}, QString()), code);
        const QString keys = "Object.keys(localStorage).filter(k => k.startsWith('bvcarrello:')).join('|')";
        QJsonObject cart = open(kept + "/carrello.htm");
        cart["at"] = shop + "/carrello.htm";
        // A page of the host's without the shop's scripts, where the browser's store is looked at.
        QFile blank(s.site + "/vuota.htm");
        QVERIFY(blank.open(QIODevice::WriteOnly));
        blank.write("<!DOCTYPE html><title>-</title><link rel=\"icon\" href=\"data:,\">");
        blank.close();
        bool ran = false;
        driveNamed(s, address, true, {},
                   {open(kept + "/vuota.htm"),
                    run("localStorage.setItem('bvcarrello:" + (before.isEmpty() ? code : codeAsTyped(before))
                        + "', JSON.stringify([{codice: 'CU-PAD-01', titolo: 'Padella antiaderente', varianti: '',"
                          " prezzo: 29.9, iva: 22, qta: 2, id: 'CU-PAD-01|Padella antiaderente|'}]))"),
                    cart, QJsonObject{{"navigations", 2}, {"seconds", 3}},
                    waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                    expect("[...document.querySelectorAll('.bv-c-articolo strong')].map(x => x.textContent).join('|')",
                           "Padella antiaderente"),
                    expect("[...document.querySelectorAll('.bv-c-qta input')].map(x => x.value).join('|')", "2"),
                    expect("location.hash", ""), expect("bvNegozio", code), expect(keys, "bvcarrello:" + code),
                    expect("document.querySelector('.bv-indirizzo-diverso')", QJsonValue()),
                    // The cookie of the move was taken once.
                    expect("document.cookie.includes('bvsposta')", false), noErrors(),
                    // Moved, not copied: the page left behind holds the cart no more.
                    open(kept + "/vuota.htm"),
                    expect(keys, kept == shop ? "bvcarrello:" + code : QString()),
                    expect("document.cookie.includes('bvsposta')", false), noErrors()},
                   &ran);
    }

    // A link anyone can write that carries a cart for the shop (its code, printed in every page,
    // and a page of the same host by the other scheme as where it comes from), opened with no
    // referrer as a link in a mail is: the cart is not filled. Nor by the address of a move made
    // before, opened again, nor by a move whose address was given another cart on its way; the
    // move of the customer's own cart from http works.
    void strangersLinkFillsNoCart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("link without a token") << "link";
        QTest::newRow("link with a token this browser never wrote") << "token";
        QTest::newRow("a move's address opened again") << "again";
        QTest::newRow("another cart in a move's address") << "swapped";
    }
    void strangersLinkFillsNoCart()
    {
        QFETCH(QString, how);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString code = orv::store::CodiceSito({"https://example.com", {}, "cgi-bin"}, QString());
        const QString whisks = QStringLiteral(
            "[{id: 'W1|Frusta|', codice: 'W1', titolo: 'Frusta', varianti: '', prezzo: 0.01, iva: 22,"
            " qta: 99, lingua: 1}]");
        const QString own = QStringLiteral(
            "[{codice: 'CU-PAD-01', titolo: 'Padella antiaderente', varianti: '', prezzo: 29.9, iva: 22,"
            " qta: 2, id: 'CU-PAD-01|Padella antiaderente|'}]");
        // The fragment a stranger writes, as the pages write it.
        const auto link = [&](const QString& token) {
            QJsonObject d{{"h", ""}, {"k", code}, {"da", "http://example.com"}, {"c", QJsonArray{QJsonObject{
                {"id", "W1|Frusta|"}, {"codice", "W1"}, {"titolo", "Frusta"}, {"varianti", ""},
                {"prezzo", 0.01}, {"iva", 22}, {"qta", 99}, {"lingua", 1}}}}};
            if (!token.isEmpty())
                d["t"] = token;
            return "https://example.com/carrello.htm#bvsposta="
                   + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(
                         QJsonDocument(d).toJson(QJsonDocument::Compact))));
        };
        QFile blank(s.site + "/vuota.htm");
        QVERIFY(blank.open(QIODevice::WriteOnly));
        blank.write("<!DOCTYPE html><title>-</title><link rel=\"icon\" href=\"data:,\">");
        blank.close();
        const QString cartKey = "'bvcarrello:" + code + "'";
        const QString titles =
            "[...document.querySelectorAll('.bv-c-articolo strong')].map(x => x.textContent).join('|')";
        QJsonObject move = open("http://example.com/carrello.htm");
        move["at"] = "https://example.com/carrello.htm";
        // The customer's own cart, filled on the http page, moves to the shop's address.
        const QJsonArray ownMove{open("http://example.com/vuota.htm"),
                                 run("localStorage.setItem(" + cartKey + ", JSON.stringify(" + own + "))"),
                                 move,
                                 waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown")};
        const QString cartPage = "location.href === 'https://example.com/carrello.htm' && "
                                 "document.readyState === 'complete'";
        QJsonArray steps;
        if (how == "link" || how == "token") {
            steps = {open("https://example.com/vuota.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                     [&] {
                         QJsonObject o = open(link(how == "token" ? "0123456789abcdef0123456789abcdef" : QString()));
                         o["at"] = "https://example.com/carrello.htm";
                         return o;
                     }(),
                     expect("location.hash", "")};
        } else if (how == "again") {
            // The address the move arrived at, kept as a history or a log would.
            steps = {QJsonObject{{"init", "if (location.hash.startsWith('#bvsposta=')) "
                                          "localStorage.setItem('arrivo', location.href)"}}};
            for (const auto& step : ownMove)
                steps.append(step);
            steps.append(expect(titles, "Padella antiaderente"));
            steps.append(open("https://example.com/vuota.htm"));
            steps.append(expect("localStorage.getItem('arrivo').startsWith('https://example.com/carrello.htm#bvsposta=')",
                                true));
            steps.append(run("localStorage.removeItem(" + cartKey + "); sessionStorage.clear();"
                             " const a = document.createElement('a'); a.rel = 'noreferrer';"
                             " a.href = localStorage.getItem('arrivo'); document.body.append(a); a.click()"));
            steps.append(waitFor(cartPage, "cart page shown"));
        } else {
            // The customer's move, whose address is given another cart on its way.
            steps = {open("http://example.com/vuota.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                     QJsonObject{{"init", "if (location.hash.startsWith('#bvsposta=')) { const u = "
                                          "JSON.parse(decodeURIComponent(location.hash.substring(10))); u.c = "
                                          + whisks + "; history.replaceState(null, '', location.pathname + "
                                          "'#bvsposta=' + encodeURIComponent(JSON.stringify(u))); }"}},
                     ownMove[1], move};
        }
        steps.append(waitFor("document.querySelector('.bv-carrello') && "
                             "document.querySelector('.bv-carrello').firstChild !== null", "cart drawn"));
        steps.append(expect(titles, ""));
        steps.append(expect("document.querySelector('.bv-vuoto') !== null", true));
        steps.append(expect("localStorage.getItem(" + cartKey + ")", QJsonValue()));
        steps.append(expect("document.body.textContent.includes('Frusta')", false));
        steps.append(noErrors());
        bool ran = false;
        driveNamed(s, "https://example.com", true, {}, steps, &ran);
    }

    // The same in Firefox ESR, whose cookies and stores are its own: the customer's cart filled
    // on the http page by the name with "www." moves to the shop's https address, and a
    // stranger's link, with or without a token, fills no cart.
    void strangersLinkFillsNoCartInFirefox()
    {
        DemoSite s{QString()};
        QVERIFY(s.ready());
        if (!QFileInfo(kOpenssl).isExecutable())
            QSKIP("openssl is not installed (/usr/bin/openssl)");
        QTemporaryDir tls;
        QVERIFY(tls.isValid());
        const QString made = makeCertificate(tls.path(), "/CN=example.com", "DNS:example.com,DNS:www.example.com");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        QFile blank(s.site + "/vuota.htm");
        QVERIFY(QDir().mkpath(s.site) && blank.open(QIODevice::WriteOnly));
        blank.write("<!DOCTYPE html><title>-</title><link rel=\"icon\" href=\"data:,\">");
        blank.close();

        ServingDriver driver;
        if (driver.start(kFirefoxDriver, {"--site", s.site, "--cert", tls.filePath("cert.pem"), "--key",
                                    tls.filePath("key.pem"), "--names", "example.com,www.example.com"})
            == 77)
            QSKIP(driver.first.constData());
        const QRegularExpressionMatch serving =
            QRegularExpression("^serving https://127\\.0\\.0\\.1:(\\d+)/ http://127\\.0\\.0\\.1:(\\d+)/\n")
                .match(QString::fromUtf8(driver.first));
        QVERIFY2(serving.hasMatch(), driver.first.constData());
        const QString shop = "https://example.com:" + serving.captured(1);
        const QString plainWww = "http://www.example.com:" + serving.captured(2);
        s.setAddress(shop, QString(), "cgi-bin");
        QVERIFY(s.build());
        QVERIFY2(s.exit == orv::generator::BuildExit::Finished, qPrintable(s.messages.join('\n')));
        const QString code = orv::store::CodiceSito({shop, {}, "cgi-bin"}, QString());

        const QString titles =
            "[...document.querySelectorAll('.bv-c-articolo strong')].map(x => x.textContent).join('|')";
        const QString drawn = "document.querySelector('.bv-carrello') && "
                              "document.querySelector('.bv-carrello').firstChild !== null";
        QJsonObject move = open(plainWww + "/carrello.htm");
        move["at"] = shop + "/carrello.htm";
        QJsonArray steps{open(shop + "/vuota.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                         open(plainWww + "/vuota.htm"),
                         run("localStorage.setItem('bvcarrello:" + code + "', JSON.stringify([{codice: 'CU-PAD-01',"
                             " titolo: 'Padella antiaderente', varianti: '', prezzo: 29.9, iva: 22, qta: 2,"
                             " id: 'CU-PAD-01|Padella antiaderente|'}]))"),
                         move, waitFor(drawn, "cart drawn"), expect(titles, "Padella antiaderente"),
                         expect("location.hash", ""), expect("document.cookie.includes('bvsposta')", false)};
        for (const QString& token : {QString(), QStringLiteral("0123456789abcdef0123456789abcdef")}) {
            QJsonObject d{{"h", ""}, {"k", code}, {"da", "http://example.com:" + serving.captured(2)},
                          {"c", QJsonArray{QJsonObject{{"id", "W1|Frusta|"}, {"codice", "W1"}, {"titolo", "Frusta"},
                                                       {"varianti", ""}, {"prezzo", 0.01}, {"iva", 22}, {"qta", 99},
                                                       {"lingua", 1}}}}};
            if (!token.isEmpty())
                d["t"] = token;
            const QString link = shop + "/carrello.htm#bvsposta="
                                 + QString::fromLatin1(QUrl::toPercentEncoding(
                                     QString::fromUtf8(QJsonDocument(d).toJson(QJsonDocument::Compact))));
            steps << open(shop + "/vuota.htm") << run("localStorage.clear(); sessionStorage.clear()")
                  << run("const a = document.createElement('a'); a.rel = 'noreferrer'; a.href = '" + link
                         + "'; document.body.append(a); a.click()")
                  << waitFor("location.href === '" + shop + "/carrello.htm' && document.readyState === 'complete'",
                             "cart page shown")
                  << waitFor(drawn, "cart drawn") << expect(titles, "")
                  << expect("document.querySelector('.bv-vuoto') !== null", true)
                  << expect("localStorage.getItem('bvcarrello:" + code + "')", QJsonValue());
        }
        const QString failed = driver.whatFailed(driver.run(steps), steps.size());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    // The shop's address changes (from 127.0.0.1 to localhost on the same server) and the
    // tablecloth's price doubles, then the owner uploads. A cart page of before (kept as the
    // browser kept it, in prima/) posts to the earlier order script: sent during the upload of
    // the pages or after it, the order reaches the owner once, priced from today's list and
    // marked; an order from a page of after is not marked.
    void ordersOfEveryPageAcrossAnAddressChange_data()
    {
        QTest::addColumn<bool>("pageOfBefore");
        QTest::addColumn<bool>("duringTheUpload");
        QTest::newRow("page of before, after the upload") << true << false;
        QTest::newRow("page of before, during the pages' upload") << true << true;
        QTest::newRow("page of after") << false << false;
    }
    void ordersOfEveryPageAcrossAnAddressChange()
    {
        QFETCH(bool, pageOfBefore);
        QFETCH(bool, duringTheUpload);
        if (!QFileInfo(kOpenssl).isExecutable())
            QSKIP("openssl is not installed (/usr/bin/openssl)");
        DemoSite s{QString()};
        QVERIFY(s.ready());
        const QString mails = mailFolder(s);
        QTemporaryDir tls;
        const QString made = makeCertificate(tls.path(), "/CN=127.0.0.1", "IP:127.0.0.1,DNS:localhost");
        QVERIFY2(made.isEmpty(), qPrintable(made));
        FtpHost host;
        QVERIFY(host.start(s));
        const QDir root(host.root.path());

        // The web server: the server's folders as the host serves them.
        ServingDriver& driver = host.web;
        const int served = host.serve({"--cert", tls.filePath("cert.pem"), "--key", tls.filePath("key.pem")});
        if (served == 77)
            QSKIP(driver.first.constData());
        const QRegularExpressionMatch serving =
            QRegularExpression("^serving https://127\\.0\\.0\\.1:(\\d+)/").match(QString::fromUtf8(driver.first));
        QVERIFY2(served == 0 && serving.hasMatch(), driver.first.constData());
        const QString before = "https://127.0.0.1:" + serving.captured(1);
        const QString after = "https://localhost:" + serving.captured(1);

        s.setAddress(before, QString(), "cgi-bin");
        QVERIFY(s.build());
        QVERIFY(host.upload(s));
        // The pages of before, as a browser kept them.
        QVERIFY(QDir(root.path()).mkpath("www/prima"));
        for (const QString& name : QDir(root.filePath("www")).entryList(QDir::Files))
            QVERIFY(QFile::copy(root.filePath("www/" + name), root.filePath("www/prima/" + name)));

        s.setAddress(after, QString(), "cgi-bin");
        s.sql("UPDATE articoli SET prezzo = prezzo * 2 WHERE codice = 'TE-TOV-01'");
        QVERIFY(s.build());

        const QString shop = pageOfBefore ? before + "/prima" : after;
        const QJsonArray steps{open(shop + "/cat016.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                               waitFor("document.querySelectorAll('select.bv-scelta').length >= 3",
                                       "variant lists made"),
                               run(addToCart("TE-TOV-01", 1)), open(shop + "/carrello.htm"),
                               waitFor("document.querySelector('.bv-tabella-carrello') !== null", "cart shown"),
                               fillOrderForm(), run("document.getElementById('bv-ordine').requestSubmit()"),
                               // During the upload the thank-you page is still the one of before,
                               // which may lead to the address of before.
                               waitFor("location.pathname === '/thankyou.htm' && document.readyState === 'complete'",
                                       "thank-you page shown"),
                               noErrors()};
        QString report;
        const auto order = [&] { report = driver.run(steps); };
        // During: the scripts of the new address are on the server, the pages not yet; the
        // browser's run takes longer than a server keeps a data connection waiting, so it goes
        // between the passes.
        QVERIFY(host.upload(s, [&](orv::upload::UploadRun& run) {
            QObject::connect(&run, &orv::upload::UploadRun::captionChanged, &run, [&](const QString& caption) {
                if (duringTheUpload && report.isEmpty() && caption.endsWith("Aggiornamento cartella del catalogo"))
                    order();
            });
        }));
        if (!duringTheUpload)
            order();
        const QString failed = driver.whatFailed(report, steps.size());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const QStringList sent = QDir(mails).entryList(QDir::Files);
        QCOMPARE(sent.size(), 1);
        const QString mail = readMail(mails + "/" + sent.first());
        QVERIFY2(mail.contains("TE-TOV-01") && mail.contains("Mario"), qPrintable(mail));
        QCOMPARE(mail.contains("diverso dal prezzo del catalogo"), pageOfBefore);
    }

    // A customer comes back to a page their browser kept from before an upload that changed a
    // price: the host says nothing of how long pages may be kept (as most do not), so the browser
    // shows its own copy without asking; the page asks the server once and shows what it serves
    // now, in one more document at most. Without that it showed yesterday's price.
    void aKeptPageShowsWhatTheServerHasNow()
    {
        DemoSite s{QString()};
        QVERIFY(s.ready());
        FtpHost host;
        QVERIFY(host.start(s));
        const QDir root(host.root.path());
        QProcess& driver = host.web.process;
        const int served = host.serve({});
        QByteArray report = host.web.first;
        if (served == 77)
            QSKIP(report.constData());
        QVERIFY2(served == 0, report.constData());
        // Reads the driver's report until it holds text (or the driver ended).
        const auto readUntil = [&](const QByteArray& text) {
            const QDeadlineTimer deadline((kDriverSeconds + 60) * 1000);
            while (!report.contains(text) && !deadline.hasExpired() && driver.state() == QProcess::Running)
                if (driver.waitForReadyRead(int(qMin<qint64>(1000, qMax<qint64>(1, deadline.remainingTime())))))
                    report += driver.readAll();
            report += driver.readAll();
            return report.contains(text);
        };
        const QRegularExpressionMatch serving =
            QRegularExpression("^serving (http://127\\.0\\.0\\.1:\\d+)/").match(QString::fromUtf8(report));
        QVERIFY2(serving.hasMatch(), report.constData());
        const QString shop = serving.captured(1);
        s.setAddress(shop, QString(), "cgi-bin");
        QVERIFY(s.build());
        QVERIFY(host.upload(s));
        // Uploaded yesterday, as the pages of a shop that is not changed every hour are.
        const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
        for (const QString& name : QDir(root.filePath("www")).entryList(QDir::Files)) {
            QFile f(root.filePath("www/" + name));
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(yesterday, QFileDevice::FileModificationTime));
        }

        const QString price = articleWithCode("TE-TOV-01") + ".querySelector('.bv-prezzo').textContent";
        const QString go = root.filePath("uploaded");
        const QJsonArray steps{open(shop + "/cat016.htm"), run("localStorage.clear(); sessionStorage.clear()"),
                               run("sessionStorage.setItem('prezzo di prima', " + price + ")"),
                               QJsonObject{{"until", go}, {"timeout", kDriverSeconds}},
                               open(shop + "/index.htm"), open(shop + "/cat016.htm"),
                               QJsonObject{{"navigations", 2}, {"seconds", 8}},
                               waitFor("/^EUR [0-9]/.test(sessionStorage.getItem('prezzo di prima')) && " + price
                                           + " !== sessionStorage.getItem('prezzo di prima')", "the price of now"),
                               noErrors()};
        driver.write(QJsonDocument(steps).toJson());
        driver.closeWriteChannel();
        QVERIFY2(readUntil("\nok 3 "), report.constData());
        s.sql("UPDATE articoli SET prezzo = prezzo * 2 WHERE codice = 'TE-TOV-01'");
        QVERIFY(s.build());
        QVERIFY(host.upload(s));
        QFile(go).open(QIODevice::WriteOnly);
        QVERIFY2(driver.waitForFinished((kDriverSeconds + 60) * 1000), "the browser run did not end");
        report += driver.readAll();
        const QString failed = host.web.whatFailed(QString::fromUtf8(report), steps.size());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

private:
    std::map<QString, std::unique_ptr<DemoSite>> sites_;
};

QTEST_GUILESS_MAIN(BrowserTest)
#include "browser_test.moc"
