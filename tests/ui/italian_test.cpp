/*
 * Checks that, once installItalianTranslations has run, Qt's stock texts come out in Italian: the
 * buttons of the message boxes raised by MessaggiQt's ask methods, and those of its folder
 * chooser. Each check queues a zero-delay timer before the blocking call. The timer then fires
 * inside the dialog's own event loop, reads the buttons, saves a picture to the temporary folder
 * and rejects the dialog so the call returns.
 */
#include <QtTest>

#include "support/TestEnv.h"
#include "ui/ItalianTranslations.h"
#include "ui/MessaggiQt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

// Qt's own texts speak Italian like the rest of the program: the standard buttons of the message
// boxes and the file dialog.
class ItalianTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(installItalianTranslations(*qApp)); }

    void messageBoxButtonsAreItalian_data()
    {
        QTest::addColumn<bool>("yesNo");
        QTest::addColumn<QStringList>("texts");  // the buttons, mnemonics removed
        QTest::newRow("yes, no") << true << QStringList{"Sì", "No"};
        QTest::newRow("ok, cancel") << false << QStringList{"OK", "Annulla"};
    }

    void messageBoxButtonsAreItalian()
    {
        QFETCH(bool, yesNo);
        QFETCH(QStringList, texts);
        MessaggiQt messaggi;
        QStringList seen;
        // Must be queued before the call, since the ask methods do not return until the box
        // closes.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                seen << b->text().remove('&');
            box->grab().save(QDir::temp().filePath(yesNo ? "italian-yesno.png" : "italian-okcancel.png"));
            box->reject();
        });
        if (yesNo)
            messaggi.askYesNo("Si desidera continuare?", MessaggiQt::Button::No);
        else
            messaggi.askOkCancel("Saranno cancellati i file");
        // Both lists are sorted because the order of the buttons in the box is not what is being
        // checked.
        seen.sort();
        texts.sort();
        QCOMPARE(seen, texts);
    }

    void folderChooserIsItalian()
    {
        TestEnv env;
        MessaggiQt messaggi;
        QStringList buttons;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text().remove('&');
            dialog->grab().save(QDir::temp().filePath("italian-folder.png"));
            dialog->reject();
        });
        // The rejected chooser must return an empty string.
        QCOMPARE(messaggi.chooseFolder("Scegliere la cartella del catalogo", env.root()), QString());
        QVERIFY2(buttons.contains("Annulla"), qPrintable(buttons.join(", ")));
    }
};

QTEST_MAIN(ItalianTest)
#include "italian_test.moc"
