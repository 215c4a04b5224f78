// A shop's home page at its first look, in headless Chromium: the "In evidenza" box shows only
// when an article is in it (a new shop's articles are not, until the owner ticks them).
// tests/e2e/browser.py serves the site on loopback; the test skips only when Chromium is missing.
#include "e2e/BrowserDriver.h"
#include "e2e/DemoSite.h"

#include <QJsonArray>
#include <QJsonObject>

class FirstLookTest : public QObject {
    Q_OBJECT

    // Runs the steps in Chromium on the built site; fails with the driver's report.
    void drive(const DemoSite& s, const QJsonArray& steps)
    {
        QCOMPARE(int(s.exit), int(orv::generator::BuildExit::Finished));
        QString report;
        browser_driver::runSteps({"--site", s.site}, steps, &report);
    }

private slots:
    void featuredBoxOnlyWithArticles_data()
    {
        QTest::addColumn<QString>("templateName");
        QTest::addColumn<bool>("listed");  // the demo's listed articles kept
        for (const char* t : {"Brezza", "Bottega", "CatalogoCD"}) {
            QTest::newRow(qPrintable(QString(t) + " without listed articles")) << t << false;
            QTest::newRow(qPrintable(QString(t) + " with listed articles")) << t << true;
        }
    }
    void featuredBoxOnlyWithArticles()
    {
        QFETCH(QString, templateName);
        QFETCH(bool, listed);
        DemoSite s(templateName);
        QVERIFY(s.ready());
        if (!listed)
            s.sql("UPDATE articoli SET inelenco = 0");
        QVERIFY(s.build());
        const QString shown = "getComputedStyle(document.querySelector('.elenco-articoli')).display "
                              + QString(listed ? "!==" : "===") + " 'none'";
        QJsonArray steps;
        for (const char* page : {"index.htm", "index_l2.htm"}) {
            steps.append(QJsonObject{{"open", page}});
            steps.append(QJsonObject{{"eval", shown}, {"expect", true}});
        }
        drive(s, steps);
    }
};

QTEST_MAIN(FirstLookTest)
#include "first_look_test.moc"
