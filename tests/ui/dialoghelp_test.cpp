// The settings dialogs open their help page from "?" and from F1.
#include "support/FirstStart.h"

#include "platform/sys/SystemServices.h"
#include "ui/frmLingue.h"
#include "ui/frmReplica.h"
#include "ui/frmTemplate.h"
#include "ui/frmVetrina.h"
#include "upload/frmBrowse.h"
#include "upload/frmFirewall.h"
#include "upload/frmImpostaFTP.h"

#include <QPushButton>

#include <functional>
#include <memory>

using Factory = std::function<std::unique_ptr<QDialog>(QWidget*)>;
Q_DECLARE_METATYPE(Factory)

namespace {

template <typename T>
Factory make()
{
    return [](QWidget* parent) { return std::unique_ptr<QDialog>(new T(parent)); };
}

// The upload's dialogs work on the open catalogue's folder.
template <typename T>
Factory makeForCatalogue()
{
    return [](QWidget* parent) {
        return std::unique_ptr<QDialog>(new T(orv::store::catalogState().CartellaCatalogo, parent));
    };
}

}  // namespace

class DialogHelpTest : public QObject {
    Q_OBJECT
private slots:
    void helpFromButtonAndF1_data()
    {
        QTest::addColumn<Factory>("dialog");
        QTest::addColumn<QString>("page");
        QTest::newRow("frmLingue") << make<frmLingue>() << "pagine/lingue1.htm";
        QTest::newRow("frmReplica") << make<frmReplica>() << "pagine/lingue1.htm";
        QTest::newRow("frmTemplate") << make<frmTemplate>() << "pagine/template.htm";
        QTest::newRow("frmVetrina") << make<frmVetrina>() << "pagine/vetrina.htm";
        QTest::newRow("frmBrowse") << make<frmBrowse>() << "pagine/cartelle.htm";
        QTest::newRow("frmFirewall") << makeForCatalogue<frmFirewall>() << "pagine/ftpadv.htm";
        QTest::newRow("frmImpostaFTP") << makeForCatalogue<frmImpostaFTP>() << "pagine/impostaftp.htm";
    }
    void helpFromButtonAndF1()
    {
        QFETCH(Factory, dialog);
        QFETCH(QString, page);
        FirstStart app;
        QList<QUrl> opened;
        orv::sys::setDocumentOpener([&](const QUrl& url) {
            opened << url;
            return true;
        });
        {
            const std::unique_ptr<QDialog> d = dialog(app.window);
            d->show();
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d.get()));
            QTest::mouseClick(d->findChild<QPushButton*>("cmdHelp"), Qt::LeftButton);
            QTest::keyClick(d.get(), Qt::Key_F1);
            d->close();
        }
        orv::sys::setDocumentOpener({});
        const QUrl expected = QUrl::fromLocalFile(orv::sys::programFolder() + "/help/" + page);
        QCOMPARE(opened, (QList<QUrl>{expected, expected}));
        QVERIFY(app.messaggi.shown().isEmpty());
    }
};

QTEST_MAIN(DialogHelpTest)
#include "dialoghelp_test.moc"
