#pragma once
// The browser drivers of the end-to-end tests as child processes: tests/e2e/browser.py (headless
// Chromium) and tests/e2e/firefox.py (Firefox ESR). Each serves a site on loopback and runs the
// steps it is given, one "ok" line a step passed; it ends with 77 when its browser is missing.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtTest>

namespace browser_driver {

inline const QString kChromiumDriver = QStringLiteral(ORV_TEST_DATA_DIR "/../e2e/browser.py");
inline const QString kFirefoxDriver = QStringLiteral(ORV_TEST_DATA_DIR "/../e2e/firefox.py");
// Bounds for a machine loaded by other work, never a pace: a browser run of many steps, and the
// start or end of a helper program.
inline constexpr int kDriverSeconds = 900;
inline constexpr int kProcessWait = 120000;

// The test library cuts long messages: the end of a report says what failed.
inline QString reportEnd(const QString& report)
{
    return report.size() > 900 ? "..." + report.right(900) : report;
}

// Runs the Chromium driver with args on the steps (given in a file) to its end; *report gets what
// it wrote. Skips the test where Chromium is missing, fails it unless the driver ended with exit
// 0; answers whether it did.
inline bool runSteps(const QStringList& args, const QJsonArray& steps, QString* report)
{
    QTemporaryFile file;
    if (!file.open()) {
        QTest::qFail("the steps' file cannot be made", __FILE__, __LINE__);
        return false;
    }
    file.write(QJsonDocument(steps).toJson());
    file.close();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::MergedChannels);
    driver.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{kChromiumDriver} + args
                     + QStringList{"--steps", file.fileName(), "--timeout", QString::number(kDriverSeconds)});
    if (!driver.waitForStarted(kProcessWait)) {
        QTest::qFail("python3 does not start", __FILE__, __LINE__);
        return false;
    }
    if (!driver.waitForFinished((kDriverSeconds + 60) * 1000)) {
        driver.kill();
        driver.waitForFinished(kProcessWait);
        QTest::qFail(qPrintable("the browser run did not end:\n" + driver.readAll()), __FILE__, __LINE__);
        return false;
    }
    *report = QString::fromUtf8(driver.readAll());
    if (driver.exitCode() == 77) {
        QTest::qSkip(qPrintable(*report), __FILE__, __LINE__);
        return false;
    }
    if (driver.exitStatus() != QProcess::NormalExit || driver.exitCode() != 0) {
        QTest::qFail(qPrintable(reportEnd(*report)), __FILE__, __LINE__);
        return false;
    }
    return true;
}

// A driver that serves first and reads its steps on its input later, so that the site can be
// built for the address it serves; ended when it goes.
struct ServingDriver {
    QProcess process;
    QByteArray first;  // its output up to its first line ("serving ADDRESS ..."), or why not

    ~ServingDriver()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kProcessWait);
        }
    }
    // Starts script (one of the drivers) with args and its steps to come on its input: 0 when it
    // serves, 77 when its browser is missing, 1 otherwise (the reason in first).
    int start(const QString& script, const QStringList& args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList{script} + args
                          + QStringList{"--steps", "-", "--timeout", QString::number(kDriverSeconds)});
        if (!process.waitForStarted(kProcessWait)) {
            first = "python3 does not start";
            return 1;
        }
        const QDeadlineTimer deadline(kProcessWait);
        while (!first.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running)
            if (process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                first += process.readAll();
        if (process.state() != QProcess::Running) {
            process.waitForFinished(kProcessWait);
            first += process.readAll();
            return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 77 ? 77 : 1;
        }
        return first.startsWith("serving ") ? 0 : 1;
    }
    // Gives it the steps and waits for its end: its whole report, first line included.
    QString run(const QJsonArray& steps)
    {
        process.write(QJsonDocument(steps).toJson());
        process.closeWriteChannel();
        process.waitForFinished((kDriverSeconds + 60) * 1000);
        return QString::fromUtf8(first + process.readAll());
    }
    // Empty when the run ended with exit 0 and an "ok" line for each of its steps; what went
    // wrong otherwise.
    QString whatFailed(const QString& report, qsizetype steps) const
    {
        if (process.state() != QProcess::NotRunning)
            return "the browser run did not end:\n" + reportEnd(report);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return reportEnd(report);
        const qsizetype passed = report.count(QStringLiteral("\nok "));
        if (passed != steps)
            return QStringLiteral("%1 of %2 steps passed:\n").arg(passed).arg(steps) + reportEnd(report);
        return {};
    }
};

} // namespace browser_driver
