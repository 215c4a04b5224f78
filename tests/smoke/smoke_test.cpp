/*
 * Checks that, while a TestEnv exists, both ORVANTA_HOME and XDG_CONFIG_HOME point somewhere under
 * that TestEnv's root folder.
 */
#include <QtTest>

#include "support/TestEnv.h"

class SmokeTest : public QObject {
    Q_OBJECT
private slots:
    void testEnvironmentIsIsolated()
    {
        TestEnv env;
        QVERIFY(qEnvironmentVariable("ORVANTA_HOME").startsWith(env.root()));
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(env.root()));
    }
};

QTEST_GUILESS_MAIN(SmokeTest)
#include "smoke_test.moc"
