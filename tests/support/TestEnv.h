#pragma once
// Points the program folder, the settings store and the data folder of a test at a fresh
// temporary folder, so no test ever touches the user's own files.
#include <QTemporaryDir>
#include <QString>
#include <QtGlobal>

class TestEnv {
public:
    TestEnv()
    {
        const QString root = dir_.path();
        qputenv("ORVANTA_HOME", (root + "/home").toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
        qputenv("ORVANTA_SECRETS", "memory");  // no test reaches the user's keyring
    }
    QString root() const { return dir_.path(); }
    QString home() const { return dir_.path() + "/home"; }

private:
    QTemporaryDir dir_;
};
