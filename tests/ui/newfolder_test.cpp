// The folder chooser of a new catalogue: a new folder's name typed and confirmed with Enter is
// made and chosen; the new catalogue goes into it.
#include "store/CatalogState.h"
#include "store/NewCatalog.h"
#include "ui/MessaggiQt.h"

#include "support/StoreFixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {

// Types text into the open folder chooser's name field and presses Enter. A box the chooser
// shows about it is read into left and closed, and a chooser still open is closed as cancelled:
// set off before Enter, as the box's own loop holds the key press until it closes.
void typeIntoTheChooser(const QString& text, QString* left)
{
    QTimer::singleShot(0, [text, left] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        if (!name)
            return;
        name->setFocus();
        QTest::keyClicks(name, text);
        QPointer<QFileDialog> chooser(dialog);
        QTimer::singleShot(0, [chooser, left] {
            if (QWidget* other = QApplication::activeModalWidget(); other && other != chooser) {
                if (left) {
                    auto* label = other->findChild<QLabel*>("qt_msgbox_label");
                    *left = label ? label->text() : other->windowTitle();
                }
                other->close();
            }
            QTimer::singleShot(0, [chooser] {
                if (chooser && chooser->isVisible())
                    chooser->reject();
            });
        });
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// The scripted boxes, but the real folder chooser.
class RealChooser : public ScriptedMessaggi {
public:
    QString chooseFolder(const QString& prompt, const QString& initialFolder) override
    {
        return MessaggiQt().chooseFolder(prompt, initialFolder);
    }
};

}  // namespace

class NewFolderTest : public QObject {
    Q_OBJECT

private slots:
    void typedNewFolderIsMadeAndChosen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");  // relative to the start folder; empty: nothing chosen
        QTest::newRow("new name") << "negozio nuovo" << "negozio nuovo";
        // Only the last name is made: a typing mistake higher up makes nothing.
        QTest::newRow("two new names") << "manca/figlia" << "";
    }
    void typedNewFolderIsMadeAndChosen()
    {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        TestEnv env;
        const QString start = env.root() + "/inizio";
        QVERIFY(QDir().mkpath(start + "/esistente"));
        QString left;
        typeIntoTheChooser(typed, &left);
        const QString answer = MessaggiQt().chooseFolder("Selezionare la cartella del nuovo catalogo", start);
        if (chosen.isEmpty()) {
            QCOMPARE(answer, QString());
            QVERIFY(!QFileInfo::exists(start + "/manca"));
            QVERIFY(!left.isEmpty());  // the chooser said why
        } else {
            QCOMPARE(QDir::cleanPath(answer), QDir::cleanPath(start + "/" + chosen));
            QVERIFY(QFileInfo(answer).isDir());
            QVERIFY2(left.isEmpty(), qPrintable(left));
        }
    }

    // The menu's new catalogue with a folder named in the chooser that is not there yet.
    void newCatalogueInATypedNewFolder()
    {
        StoreFixture f;
        RealChooser ui;
        orv::store::setMessaggi(&ui);
        QVERIFY(catalogue_folder::ensureEmpty(f.home()));
        QDir().mkpath(f.home() + "/template/T1");
        QFile page(f.home() + "/template/T1/modello1.htm");
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html></html>");
        page.close();
        f.window.answerTemplate("T1");
        // The chooser opens in the person's home folder: the test's own.
        const QByteArray realHome = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", realHome); });
        const QString home = f.env.root() + "/casa";
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", home.toUtf8());
        const QString folder = home + "/Negozio di prova";
        QVERIFY(!QFileInfo::exists(folder));
        typeIntoTheChooser("Negozio di prova", nullptr);
        orv::store::NuovoCatalogo();
        QVERIFY(QFileInfo(folder + "/catalog.mdb").isFile());
        QCOMPARE(orv::store::catalogState().CartellaCatalogo, folder);
        // Prices are shown to customers VAT included.
        QCOMPARE(orv::store::catalogState().dbCatalogo->scalar("SELECT ivacompresa FROM generale").toInt(), 1);
        orv::store::setMessaggi(&f.ui);
    }
};

QTEST_MAIN(NewFolderTest)
#include "newfolder_test.moc"
