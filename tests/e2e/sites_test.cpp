// The demo shop built with every shipped template, in both its languages, checked as a whole:
// every page and script is there and nothing else, no tag is left unmerged, every local link
// and picture resolves, the pages show the catalogue's texts and prices, and the build showed
// nothing but its closing question.
#include "e2e/DemoSite.h"

#include "generator/Make.h"

#include <QRegularExpression>
#include <QProcess>
#include <QSet>
#include <QUrl>

#include <map>
#include <optional>

namespace {

const QString kData = QStringLiteral(ORV_SOURCE_DATA_DIR);
const QStringList kTemplates = {"Brezza", "Bottega", "CatalogoCD"};
const QStringList kSuffixes = {"", "_l2"};
const QString kShop = QStringLiteral("http://www.example.com/");

bool isTextOutput(const QString& name)
{
    static const QRegularExpression text(QStringLiteral("\\.(html?|js|pl|asp|css|csv|ini)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return text.match(name).hasMatch();
}

// The names the template folder gives the site, per language (CanCopy's rule, plain files).
bool copiedFromTemplate(const QString& name)
{
    static const QRegularExpression refused(
        QStringLiteral("(\\.(epg|pl|asp)$)|(\\..*htm)|(^js\\d\\.js$)|(^bvxo_col_)|"
                       "(^bvxo_note\\.txt$)|(^bvxo_preview\\.jpg$)"));
    return !refused.match(name).hasMatch();
}

struct Department {
    QString id, pagina, title, titleL2;
    int pages = 1;
};

}  // namespace

class SitesTest : public QObject {
    Q_OBJECT

private:
    DemoSite& site(const QString& name) { return *sites_.at(name); }

    QList<Department> departments(DemoSite& s)
    {
        orv::db::Database db;
        db.open(s.program + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        const auto r = db.query(
            "SELECT c.ID, c.pagina, c.titolo, c.titolo_l2, c.maxarticoli, (SELECT count(*) FROM "
            "articoli a WHERE a.catID = c.ID AND a.fuoricatalogo = 0) FROM categorie c");
        QList<Department> result;
        for (const QVariantList& row : r.rows) {
            Department d{row[0].toString(), row[1].toString(), row[2].toString(),
                         row[3].toString()};
            const int perPage = row[4].toInt() < 1 ? 200 : row[4].toInt();
            d.pages = qMax(1, (row[5].toInt() + perPage - 1) / perPage);
            result << d;
        }
        return result;
    }

    // Every local address a page names, relative to the folder the address points into.
    static QStringList localAddresses(const QString& html)
    {
        static const QRegularExpression attribute(
            QStringLiteral("\\b(?:href|src|action)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList result;
        for (auto it = attribute.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            result << m.captured(1) + m.captured(2) + m.captured(3);
        }
        return result;
    }

    // The names and ids a page's text gives its places.
    static QSet<QString> places(const QString& html)
    {
        static const QRegularExpression place(
            QStringLiteral("\\b(?:name|id)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
            QRegularExpression::CaseInsensitiveOption);
        QSet<QString> names;
        for (auto it = place.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            names << m.captured(1) + m.captured(2) + m.captured(3);
        }
        return names;
    }

    // The places of a page file, read once per page.
    const QSet<QString>& anchors(const QString& page)
    {
        auto found = anchors_.find(page);
        if (found != anchors_.end())
            return *found;
        return *anchors_.insert(page, places(DemoSite::read(page)));
    }

    // Checks every address of html (a file of folder) that points into the built site or its
    // scripts; the shop's own absolute addresses count as local. Returns how many were checked.
    int checkLinks(DemoSite& s, const QString& folder, const QString& file, const QString& html,
                   QStringList& broken)
    {
        int checked = 0;
        std::optional<QSet<QString>> own;  // the places of html itself, when first asked for
        for (QString address : localAddresses(html)) {
            address = address.trimmed().replace("&amp;", "&");
            if (address.size() > 1 && address.startsWith('#')) {  // a place in the page itself
                ++checked;
                if (!own)
                    own = places(html);
                if (!own->contains(address.mid(1)))
                    broken << file + " -> " + address + " (no such place in the page)";
                continue;
            }
            QString base = folder;
            if (address.startsWith(kShop + "cgi-bin/")) {
                base = s.scripts;
                address = address.mid(kShop.size() + 8);
            } else if (address.startsWith(kShop)) {
                base = s.site;
                address = address.mid(kShop.size());
            }
            // $arg1 is the search script's place for a result's page.
            if (address.isEmpty() || address.startsWith('#') || address.startsWith("$arg")
                || address.contains(QRegularExpression("^[a-zA-Z][a-zA-Z0-9+.-]*:")))
                continue;  // another site, mail, script or data
            const QString path = address.section('#', 0, 0).section('?', 0, 0);
            const QString anchor = address.section('#', 1);
            const QString target = QDir(base).filePath(path);
            ++checked;
            if (!QFileInfo(target).isFile())
                broken << file + " -> " + address;
            else if (!anchor.isEmpty() && !anchors(target).contains(anchor))
                broken << file + " -> " + address + " (no such anchor)";
        }
        return checked;
    }

    // Runs a built script of folder as a web server runs it: a GET with the query, or with a body
    // a POST of that form. Its whole answer, headers first, and its error output.
    static QString runScript(const QString& folder, const QString& name, const QString& query,
                             const QByteArray& body = {})
    {
        QProcess perl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("GATEWAY_INTERFACE", "CGI/1.1");
        env.insert("REQUEST_METHOD", body.isEmpty() ? "GET" : "POST");
        env.insert("QUERY_STRING", query);
        if (!body.isEmpty()) {
            env.insert("CONTENT_TYPE", "application/x-www-form-urlencoded");
            env.insert("CONTENT_LENGTH", QString::number(body.size()));
        }
        perl.setProcessEnvironment(env);
        perl.setWorkingDirectory(folder);
        perl.start("perl", {folder + "/" + name});
        if (!perl.waitForStarted(120000))
            return QStringLiteral("perl does not start");
        perl.write(body);
        perl.closeWriteChannel();
        if (!perl.waitForFinished(120000))
            return QStringLiteral("perl does not end");
        return QString::fromUtf8(perl.readAllStandardOutput() + perl.readAllStandardError());
    }

private slots:
    void initTestCase()
    {
        for (const QString& name : kTemplates) {
            auto s = std::make_unique<DemoSite>(name);
            QVERIFY2(s->ready(), qPrintable(name));
            QVERIFY2(s->build(), qPrintable(name + ": the demo did not open"));
            sites_.emplace(name, std::move(s));
        }
    }
    void cleanupTestCase() { sites_.clear(); }

    void perTemplate_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : kTemplates)
            QTest::newRow(qPrintable(name)) << name;
    }

    void buildEndsWithItsQuestionOnly_data() { perTemplate_data(); }
    void buildEndsWithItsQuestionOnly()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));
        QCOMPARE(s.messages.size(), 1);
        QVERIFY2(s.messages[0].startsWith("Creazione del catalogo terminata."),
                 qPrintable(s.messages.join("\n---\n")));
        const QString list = DemoSite::read(s.program + "/bvftp.dat");
        QVERIFY(list.endsWith('#') && !list.endsWith("##"));
        QVERIFY(!QFileInfo::exists(s.program + "/tmp"));
    }

    void everyFileIsThereAndNothingElse_data() { perTemplate_data(); }
    void everyFileIsThereAndNothingElse()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        const bool offline = QFileInfo::exists(kData + "/template/" + name + "/_cdrom.dat");
        const QString code = QString::fromLatin1(DemoSite::kSiteCode);
        const QDir templateDir(kData + "/template/" + name);
        QSet<QString> site, scripts;
        for (int n = 0; n < kSuffixes.size(); ++n) {
            const QString sfx = kSuffixes[n];
            for (const Department& d : departments(s)) {
                site << d.pagina + sfx + ".htm";
                for (int p = 2; p <= d.pages; ++p)
                    site << d.pagina + "_p" + QString::number(p) + sfx + ".htm";
            }
            for (const QString& f : templateDir.entryList(QDir::Files)) {
                if (f == "_cdrom.dat")
                    continue;  // the offline marker: whether it reaches the site is no matter
                if (f.contains(QRegularExpression("\\..*htm"))) {
                    if (!f.startsWith("modello") && f != "results.htm")
                        site << orv::generator::MettiSuffisso(f, sfx);
                } else if (copiedFromTemplate(f)) {
                    site << orv::generator::MettiSuffisso(f, sfx);
                }
            }
            for (const QString& f : QDir(kData + "/code").entryList({"*.js"}, QDir::Files))
                site << orv::generator::MettiSuffisso(f, sfx);
            if (offline) {
                site << "js6" + sfx + ".js";
            } else {
                for (const QString& f : QDir(kData + "/code").entryList({"*.asp"}, QDir::Files))
                    site << orv::generator::MettiSuffisso(f, sfx);
                scripts << "search" + code + sfx + ".csv" << "search" + code + sfx + ".idx"
                        << "results" + code + sfx + ".htm"
                        << "bvsearch" + code + sfx + ".pl" << "bvorder" + code + sfx + ".pl"
                        << "prezzi" + code + sfx + ".csv";
            }
        }
        for (const QString& f : QDir(kData + "/demo/work").entryList(QDir::Files))
            site << f;
        site << "bvxo_Italiano.gif" << "bvxo_Inglese.gif";

        auto compare = [](const QString& what, const QSet<QString>& expected,
                          const QStringList& actual) {
            const QSet<QString> have(actual.begin(), actual.end());
            QSet<QString> rest = have;
            rest.remove("_cdrom.dat");
            rest.remove("_cdrom_l2.dat");
            QStringList missing = (expected - have).values();
            QStringList extra = (rest - expected).values();
            missing.sort();
            extra.sort();
            QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                     qPrintable(what + " missing: " + missing.join(' ') + "\nunexpected: "
                                + extra.join(' ')));
        };
        compare("site", site, DemoSite::files(s.site));
        compare("scripts", scripts, DemoSite::files(s.scripts));
    }

    void noTagLeftUnmerged_data() { perTemplate_data(); }
    void noTagLeftUnmerged()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        // The results page and the search scripts keep the markers of the results block, which
        // the search script looks for; no other output may hold a block marker.
        const QRegularExpression tag(QStringLiteral("<<\\s*\\d\\s*-[^<>]*>>|<BV_START>|<BV_END>"),
                                     QRegularExpression::CaseInsensitiveOption);
        const QRegularExpression tagOnly(QStringLiteral("<<\\s*\\d\\s*-[^<>]*>>"));
        const QRegularExpression keepsMarkers(QStringLiteral("^(results|bvsearch)"));
        QStringList left;
        for (const QString& folder : {s.site, s.scripts}) {
            for (const QString& f : DemoSite::files(folder)) {
                if (!isTextOutput(f))
                    continue;
                const QString text = DemoSite::read(folder + "/" + f);
                const QRegularExpression& find =
                    keepsMarkers.match(f).hasMatch() ? tagOnly : tag;
                for (auto it = find.globalMatch(text); it.hasNext();)
                    left << f + ": " + it.next().captured();
            }
        }
        left.removeDuplicates();
        QVERIFY2(left.isEmpty(), qPrintable(left.mid(0, 40).join('\n')));
    }

    void everyLocalLinkResolves_data() { perTemplate_data(); }
    void everyLocalLinkResolves()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        QStringList broken;
        int checked = 0;
        for (const QString& folder : {s.site, s.scripts}) {
            for (const QString& f : DemoSite::files(folder)) {
                if (f.endsWith(".htm") || f.endsWith(".html"))
                    checked += checkLinks(s, folder, f, DemoSite::read(folder + "/" + f), broken);
            }
        }
        broken.removeDuplicates();
        QVERIFY2(broken.isEmpty(), qPrintable(broken.mid(0, 40).join('\n')));
        QVERIFY(checked > 500);
    }

    // Every page with a content area opens with a link that skips to it, in the page itself:
    // also the results page that the search serves from the scripts folder, whose addresses the
    // build makes absolute.
    void skipLinkLeadsToTheContent_data() { perTemplate_data(); }
    void skipLinkLeadsToTheContent()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        static const QRegularExpression skip(
            QStringLiteral("<body[^>]*>\\s*(?:<!--.*?-->\\s*)?<a class=\"salta\" href=[\"']#contenuto[\"']>[^<]+</a>"));
        QStringList wrong;
        int pages = 0;
        for (const QString& folder : {s.site, s.scripts}) {
            for (const QString& f : DemoSite::files(folder)) {
                if (!f.endsWith(".htm"))
                    continue;
                const QString html = DemoSite::read(folder + "/" + f);
                if (!html.contains("<main id=\"contenuto\""))
                    continue;
                ++pages;
                if (!skip.match(html).hasMatch())
                    wrong << f;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(' ')));
        QVERIFY(pages > 50);
    }

    // The built search script, run as the web server runs a CGI program, finds the articles and
    // links them to pages and pictures of the built site.
    void serverSearchFindsArticles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("codes");  // in the order of the departments' build
        QTest::newRow("Brezza") << "Brezza" << "" << "moka" << QStringList{"RE-COL-01", "CT-CAF-01",
                                                                           "CT-CAF-02"};
        QTest::newRow("Brezza English")
            << "Brezza" << "_l2" << "cast iron" << QStringList{"CT-TEI-01", "CU-PAD-03",
                                                               "CU-PEN-03"};
        QTest::newRow("Bottega, two words") << "Bottega" << "" << "vetro ermetico"
                                            << QStringList{"CO-BAR-01"};
        QTest::newRow("Bottega, no match") << "Bottega" << "" << "zzzinesistente"
                                           << QStringList{};
    }
    void serverSearchFindsArticles()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, words);
        QFETCH(QStringList, codes);
        DemoSite& s = site(name);
        const QString script = QStringLiteral("bvsearch%1%2.pl").arg(DemoSite::kSiteCode, suffix);
        const QString out = runScript(s.scripts, script, "q=" + QUrl::toPercentEncoding(words));
        QVERIFY2(out.startsWith("Status: 200"), qPrintable(out.left(300)));

        const QRegularExpression code(QStringLiteral("<span class=\"codice\">([^<]*)</span>"));
        QStringList found;
        for (auto it = code.globalMatch(out); it.hasNext();)
            found << it.next().captured(1);
        QCOMPARE(found, codes);
        QStringList broken;
        checkLinks(s, s.scripts, script, out.section("\r\n\r\n", 1), broken);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join('\n')));
    }

    // The shop's address with or without its scheme: every address the build writes (pages,
    // order script's thank-you page, search data, results page) starts with the scheme typed,
    // once. The script addresses stored as the window used to derive them for a secure address
    // ("http://" before "https://") are mended when the catalogue opens.
    void builtAddressesKeepTheTypedScheme_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("stored");  // the order script's address as stored before
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("code");
        QTest::newRow("no scheme") << "www.example.com"
                                   << "http://www.example.com/cgi-bin/bvorder2E7D.pl"
                                   << "http://www.example.com" << "2E7D";
        QTest::newRow("plain scheme") << "http://www.example.com"
                                      << "http://www.example.com/cgi-bin/bvorder2E7D.pl"
                                      << "http://www.example.com" << "2E7D";
        QTest::newRow("secure scheme in capitals, trailing slash")
            << "HTTPS://www.example.com/"
            << "http://HTTPS://www.example.com/cgi-bin/bvorder66C5.pl"
            << "https://www.example.com" << "66C5";
        QTest::newRow("secure scheme with a path")
            << "https://www.example.com/negozio"
            << "http://https://www.example.com/negozio/cgi-bin/bvorderC09F.pl"
            << "https://www.example.com/negozio" << "C09F";
    }
    void builtAddressesKeepTheTypedScheme()
    {
        QFETCH(QString, url);
        QFETCH(QString, stored);
        QFETCH(QString, shop);
        QFETCH(QString, code);
        DemoSite s{QString()};
        QVERIFY(s.ready());
        // The signature is the shop's own text, not an address the build makes.
        s.sql(QStringLiteral("UPDATE generale SET URL = '%1', CGIordine = '%2', CGIsearch = '%3', "
                             "firma_email = 'Casa Lucenti'")
                  .arg(url, stored, QString(stored).replace("bvorder", "bvsearch")));
        QVERIFY(s.build());
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));

        const QString order = shop + "/cgi-bin/bvorder" + code + ".pl";
        {
            orv::db::Database db;
            db.open(s.program + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
            const auto r = db.query("SELECT CGIordine, CGIsearch FROM generale");
            QCOMPARE(r.rows[0][0].toString(), order);
            QCOMPARE(r.rows[0][1].toString(), shop + "/cgi-bin/bvsearch" + code + ".pl");
        }
        // Every address of the shop in every file written, and none with two schemes.
        const QRegularExpression address(QStringLiteral("https?://(?:https?://)?www\\.example\\.com"),
                                         QRegularExpression::CaseInsensitiveOption);
        const QString scheme = shop.section("://", 0, 0) + "://www.example.com";
        QStringList wrong;
        int addresses = 0;
        for (const QString& folder : {s.site, s.scripts}) {
            for (const QString& f : DemoSite::files(folder)) {
                if (!isTextOutput(f))
                    continue;
                const QString text = DemoSite::read(folder + "/" + f);
                for (auto it = address.globalMatch(text); it.hasNext(); ++addresses) {
                    const QString found = it.next().captured();
                    if (found != scheme)
                        wrong << f + ": " + found;
                }
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join('\n')));
        QVERIFY(addresses > 100);
        const QString cart = DemoSite::read(s.site + "/carrello.htm");
        QVERIFY2(cart.contains("action=\"" + order + "\""), qPrintable(cart.left(3000)));
        QVERIFY(DemoSite::read(s.scripts + "/bvorder" + code + ".pl")
                    .contains("::grazie:: " + shop + "/thankyou.htm"));
        QVERIFY(DemoSite::read(s.scripts + "/bvorder" + code + "_l2.pl")
                    .contains("::grazie:: " + shop + "/thankyou_l2.htm"));
        QVERIFY(DemoSite::read(s.scripts + "/search" + code + ".csv")
                    .section("\r\n", 1, 1).startsWith(shop + "/cat"));
        QVERIFY(DemoSite::read(s.scripts + "/results" + code + ".htm")
                    .contains("href=\"" + shop + "/index.htm\""));
    }

    // A shop folder whose name an address holds only encoded: the pages' order form posts to
    // the order script, which mails the order and sends the customer on to the thank-you page
    // in that folder, and every result of the search links to its article's page there.
    void folderNamesInAddresses_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("blank") << "negozio online" << "negozio%20online";
        QTest::newRow("apostrophe") << "l'angolo" << "l%27angolo";
        QTest::newRow("accented letter") << QString::fromUtf8("caffè") << "caff%C3%A8";
        QTest::newRow("sharp") << "n#1" << "n%231";
        QTest::newRow("percent") << "sconti 100%" << "sconti%20100%25";
        QTest::newRow("sub-folder") << "vendite/a&b" << "vendite/a%26b";
    }
    void folderNamesInAddresses()
    {
        QFETCH(QString, folder);
        QFETCH(QString, encoded);
        DemoSite s{"Brezza"};
        QVERIFY(s.ready());
        const QString mail = s.env.root() + "/mail";
        const QString sendmail = s.env.root() + "/sendmail";
        QFile f(sendmail);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\ncat > '%1'\n").arg(mail).toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        s.sql("UPDATE generale SET sendmail = '" + sendmail + "'");
        s.setAddress("www.example.com", folder, "cgi-bin");
        QVERIFY(s.build());
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));
        const QString shop = kShop + encoded;
        const QString code = orv::store::CodiceSito({"www.example.com", folder, "cgi-bin"}, QString());

        const QString cart = DemoSite::read(s.site + "/carrello.htm");
        const QString order = "bvorder" + code + ".pl";
        QVERIFY2(cart.contains("action=\"" + kShop + "cgi-bin/" + order + "\""), qPrintable(cart.left(3000)));
        const QString answer = runScript(
            s.scripts, order, {},
            "nome=Mario&cognome=Rossi&indirizzo=Via+Roma+1&cap=00100&citta=Roma&email=mario%40example.com"
            "&privacy=1&righe=1&art_codice_1=CU-PAD-01&art_titolo_1=Padella+antiaderente&art_varianti_1="
            "&art_qta_1=1&art_prezzo_1=29.90&art_iva_1=22&art_lingua_1=1");
        QVERIFY2(answer.startsWith("Status: 303 See Other\r\nLocation: " + shop + "/thankyou.htm\r\n"),
                 qPrintable(answer.left(600)));
        QVERIFY(DemoSite::read(mail).contains("CU-PAD-01"));

        const QString results = runScript(s.scripts, "bvsearch" + code + ".pl", "q=moka");
        QVERIFY2(results.startsWith("Status: 200"), qPrintable(results.left(300)));
        static const QRegularExpression link(QStringLiteral("<a class=\"titolo\" href=\"([^\"]*)\""));
        QStringList pages;
        for (auto it = link.globalMatch(results); it.hasNext();)
            pages << it.next().captured(1);
        QCOMPARE(pages.size(), 3);
        for (const QString& page : pages) {
            QVERIFY2(page.startsWith(shop + "/cat"), qPrintable(page));
            const QString file = page.mid(shop.size() + 1).section('#', 0, 0);
            QVERIFY2(QFileInfo(s.site + "/" + file).isFile(), qPrintable(page));
        }
    }

    // Every script the build wrote compiles: the values it put in them are quoted right.
    void builtScriptsCompile_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString& name : QStringList{"Brezza", "Bottega"})
            QTest::newRow(qPrintable(name)) << name;
    }
    void builtScriptsCompile()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        int scripts = 0;
        for (const QString& f : DemoSite::files(s.scripts)) {
            if (!f.endsWith(".pl"))
                continue;
            QProcess perl;
            perl.setProcessChannelMode(QProcess::MergedChannels);
            perl.start("perl", {"-c", s.scripts + "/" + f});
            QVERIFY(perl.waitForFinished(60000));
            QVERIFY2(perl.exitCode() == 0, qPrintable(f + ": " + perl.readAll()));
            ++scripts;
        }
        QCOMPARE(scripts, 4);
    }

    void pagesShowTheCatalogue_data() { perTemplate_data(); }
    void pagesShowTheCatalogue()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        // Each department page carries its title in its language.
        for (const Department& d : departments(s)) {
            QVERIFY2(DemoSite::read(s.site + "/" + d.pagina + ".htm").contains(d.title),
                     qPrintable(d.pagina + " " + d.title));
            QVERIFY2(DemoSite::read(s.site + "/" + d.pagina + "_l2.htm").contains(d.titleL2),
                     qPrintable(d.pagina + " " + d.titleL2));
        }
        // Each article is on a page of its department, with its code, price and language.
        orv::db::Database db;
        db.open(s.program + "/catalog.mdb", orv::db::OpenMode::ReadOnly);
        const auto articles = db.query(
            "SELECT a.codice, a.titolo, a.titolo_l2, c.pagina FROM articoli a JOIN categorie c "
            "ON a.catID = c.ID");
        QCOMPARE(articles.rows.size(), 40);
        for (const QVariantList& a : articles.rows) {
            QString it, en;
            const QRegularExpression page("^" + QRegularExpression::escape(a[3].toString())
                                          + "(_p\\d+)?(_l2)?\\.htm$");
            for (const QString& f : DemoSite::files(s.site)) {
                if (const auto m = page.match(f); m.hasMatch())
                    (m.captured(2).isEmpty() ? it : en) += DemoSite::read(s.site + "/" + f);
            }
            QVERIFY2(it.contains(a[1].toString()) && it.contains(a[0].toString()),
                     qPrintable(a[0].toString()));
            QVERIFY2(en.contains(a[2].toString()) && !en.contains(a[1].toString() + "<"),
                     qPrintable(a[0].toString()));
        }
        // Prices with VAT in the shop's notation, the offer struck through, the second currency.
        const QString pan = DemoSite::read(s.site + "/cat021.htm");
        QVERIFY(pan.contains("EUR 29,90"));
        QVERIFY(pan.contains("USD 32,50"));
        QVERIFY(pan.contains(QRegularExpression("<strike>EUR 34,00</strike>")));
        QVERIFY(pan.contains("EUR 27,90"));
        QVERIFY(pan.contains("24 cm"));
        // The discounted gifts and the book at its own VAT.
        QVERIFY(DemoSite::read(s.site + "/cat008.htm").contains("EUR 35,91"));
        QVERIFY(DemoSite::read(s.site + "/cat023.htm").contains("EUR 18,00"));
        // The home pages: shop texts and the shop window in both languages.
        const QString home = DemoSite::read(s.site + "/index.htm");
        const QString homeEn = DemoSite::read(s.site + "/index_l2.htm");
        QVERIFY(home.contains("Benvenuti da Casa Lucenti"));
        QVERIFY(homeEn.contains("Welcome to Casa Lucenti"));
        QVERIFY(home.contains("Cocotte in ghisa smaltata"));
        QVERIFY(homeEn.contains("Enamelled cast iron casserole"));
        QVERIFY(home.contains("index_l2.htm"));
        QVERIFY(homeEn.contains("index.htm"));
    }

    // The order script's price list lies beside it in the scripts folder, one per language, never
    // among the published pages, and holds the prices the pages show: an offer with its variant
    // differences VAT included, a department's discount, a book at its own VAT rate.
    void orderPriceListBesideTheScripts_data() { perTemplate_data(); }
    void orderPriceListBesideTheScripts()
    {
        QFETCH(QString, name);
        DemoSite& s = site(name);
        const bool offline = QFileInfo::exists(kData + "/template/" + name + "/_cdrom.dat");
        const QString code = QString::fromLatin1(DemoSite::kSiteCode);
        for (const QString& f : DemoSite::files(s.site))
            QVERIFY2(!f.startsWith("prezzi"), qPrintable(f + " among the pages"));
        struct Expected {
            QString suffix;
            QStringList lines;  // each followed by the next in the file
        };
        const QList<Expected> languages{
            {"",
             {"A\tCU-PAD-02\tPadella in ferro\t27.90\t22\r\nV\tDiametro\t20 cm\t0.00\t24 cm\t4.00\t28 cm\t8.00\r\n",
              "A\tRE-COL-01\tConfezione regalo colazione\t35.91\t22\r\n",
              "A\tRE-LIB-01\tLa cucina di casa\t18.00\t4\r\n"}},
            {"_l2",
             {"A\tCU-PAD-02\tCarbon steel pan\t27.90\t22\r\nV\tDiameter\t20 cm\t0.00\t24 cm\t4.00\t28 cm\t8.00\r\n",
              "A\tRE-COL-01\tBreakfast gift box\t35.91\t22\r\n"}},
        };
        // Every article's key is its ID, the same in every language's list.
        const QRegularExpression key(QStringLiteral("^A\t(\\d+)\t([^\t]*)\t"), QRegularExpression::MultilineOption);
        QMap<QString, QString> keys;
        for (const Expected& l : languages) {
            const QString path = s.scripts + "/prezzi" + code + l.suffix + ".csv";
            if (offline) {
                QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
                continue;
            }
            QString list = DemoSite::read(path);
            // The head tells the order script how many languages the shop has, the last line
            // that the list is whole.
            QVERIFY2(list.startsWith("prezzi\t3\t2\r\n"), qPrintable(path));
            QVERIFY2(list.endsWith("\r\nfine\r\n"), qPrintable(path));
            QMap<QString, QString> theirs;
            for (auto m = key.globalMatch(list); m.hasNext();) {
                const auto k = m.next();
                theirs.insert(k.captured(2), k.captured(1));
            }
            if (keys.isEmpty())
                keys = theirs;
            QCOMPARE(theirs, keys);
            list.replace(key, QStringLiteral("A\t\\2\t"));
            for (const QString& line : l.lines)
                QVERIFY2(("\n" + list).contains("\n" + line), qPrintable(line + " not in " + path));
            QCOMPARE(list.count(QRegularExpression("^A\t", QRegularExpression::MultilineOption)), 40);
            QVERIFY(DemoSite::read(s.program + "/bvftp.dat").contains("#" + path + "#"));
        }
    }

private:
    std::map<QString, std::unique_ptr<DemoSite>> sites_;
    QHash<QString, QSet<QString>> anchors_;
};

QTEST_GUILESS_MAIN(SitesTest)
#include "sites_test.moc"
