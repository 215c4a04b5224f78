#include "upload/frmAvviso.h"

#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "upload/AggiornaSito.h"
#include "upload/frmFTP.h"
#include "upload/frmImpostaFTP.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmAvviso::frmAvviso(QWidget* parent)
    : frmAvviso(QStringLiteral("Aggiornamento del sito"),
                {QStringLiteral("Se sono state effettuate modifiche al negozio, prima di aggiornare "
                                "il sito (trasferire i file sul server) è necessario costruire il "
                                "negozio."),
                 QStringLiteral("Le modifiche apportate al negozio, infatti, non avranno effetto "
                                "finché il negozio non sarà ricostruito."),
                 QStringLiteral("Si desidera procedere con l'aggiornamento?")},
                QStringLiteral("NoShow"), parent)
{
    setObjectName(QStringLiteral("frmAvviso"));
}

frmAvvisoCD::frmAvvisoCD(QWidget* parent)
    : frmAvviso(QStringLiteral("Template ottimizzato per CD"),
                {QStringLiteral("Il template scelto è ottimizzato per l'uso su CD e utilizza un "
                                "sistema di ricerca offline. E' possibile trasferire online il "
                                "catalogo, ma se contiene molti prodotti la ricerca potrebbe essere "
                                "molto lenta e inefficiente. Per i siti che devono essere "
                                "consultati online è preferibile usare un template standard (cioè "
                                "non in versione per CD)."),
                 QStringLiteral("Si desidera procedere comunque con l'aggiornamento?")},
                QStringLiteral("NoShowCD"), parent)
{
    setObjectName(QStringLiteral("frmAvvisoCD"));
}

frmAvviso::frmAvviso(const QString& caption, const QStringList& texts, const QString& key,
                     QWidget* parent)
    : QDialog(parent), key_(key)
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    for (const QString& t : texts) {
        auto* l = new QLabel(t, this);
        l->setWordWrap(true);
        l->setMinimumWidth(420);
        v->addWidget(l);
    }
    chkNoShow = new QCheckBox(QStringLiteral("Non mostrare più questo avviso in futuro"), this);
    chkNoShow->setObjectName(QStringLiteral("chkNoShow"));
    v->addWidget(chkNoShow);
    auto* buttons = new QHBoxLayout;
    cmdSi = new QPushButton(QStringLiteral("Sì"), this);
    cmdSi->setObjectName(QStringLiteral("cmdSi"));
    cmdNo = new QPushButton(QStringLiteral("No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    buttons->addStretch();
    buttons->addWidget(cmdSi);
    buttons->addWidget(cmdNo);
    v->addLayout(buttons);
    connect(cmdSi, &QPushButton::clicked, this, [this] { answer(true); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { answer(false); });
}

void frmAvviso::answer(bool yes)
{
    if (chkNoShow->isChecked())
        orv::sys::saveSetting(QString::fromLatin1(orv::sys::kApplication),
                              QStringLiteral("AppIni"), key_, QStringLiteral("1"));
    yes ? accept() : reject();
}

bool frmAvviso::ask()
{
    return exec() == QDialog::Accepted;
}

namespace orv::upload {

namespace {

class QtUpdateWindows : public UpdateWindows {
public:
    explicit QtUpdateWindows(QWidget* parent) : parent_(parent) {}
    bool confirmOfflineTemplate() override { return frmAvvisoCD(parent_).ask(); }
    bool chooseOptions() override
    {
        frmImpostaFTP dialog(orv::store::catalogState().CartellaCatalogo, parent_);
        return dialog.exec() == QDialog::Accepted;
    }
    void showUpload(UploadRun& run) override
    {
        frmFTP window(run, parent_);
        window.exec();
    }

private:
    QWidget* parent_;
};

} // namespace

bool confermaAggiornamento(QWidget* parent)
{
    return frmAvviso(parent).ask();
}

void AggiornaSitoFinestre(QWidget* parent)
{
    QtUpdateWindows windows(parent);
    AggiornaSito(windows);
}

} // namespace orv::upload
