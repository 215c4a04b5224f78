#pragma once
// What a picture window's "?" and an F1 typed in one of its widgets open, with the shipped help
// pages in the program folder.
#include "platform/sys/ProgramFolder.h"
#include "platform/sys/SystemServices.h"

#include <QDialog>
#include <QPushButton>
#include <QtTest>

inline QList<QUrl> helpOpened(QDialog& window, QPushButton* help, QWidget* f1Target)
{
    QString error;
    if (!orv::sys::prepareProgramFolder(QStringLiteral(ORV_SOURCE_DATA_DIR), &error, {"new", "demo"}))
        qFatal("%s", qPrintable(error));
    QList<QUrl> opened;
    orv::sys::setDocumentOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    window.show();
    window.activateWindow();
    if (QTest::qWaitForWindowActive(&window)) {
        QTest::mouseClick(help, Qt::LeftButton);
        f1Target->setFocus();
        QTest::keyClick(f1Target, Qt::Key_F1);
    }
    window.close();
    orv::sys::setDocumentOpener({});
    return opened;
}

inline QUrl helpPage(const QString& page)
{
    return QUrl::fromLocalFile(orv::sys::programFolder() + "/help/" + page);
}
