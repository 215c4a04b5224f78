/*
 * Builds the two notices shown before an upload and hands them, with the build, options and upload
 * windows, to AggiornaSito. Both notices go through one protected constructor, and the settings
 * key decides both the check box and the button set: an empty key gives "Costruisci e aggiorna",
 * "Aggiorna senza costruire" and "Annulla"; a key gives a "don't show again" box with Sì and No.
 * Every button goes through answer, which records the choice and saves the key when the box is
 * ticked. choose runs the dialog modally and returns that choice.
 */
#include "upload/frmAvviso.h"

#include "generator/SiteSteps.h"
#include "generator/frmElabora.h"
#include "platform/sys/Settings.h"
#include "store/CatalogState.h"
#include "store/Ports.h"
#include "upload/AggiornaSito.h"
#include "upload/frmFTP.h"
#include "upload/LastBuildList.h"
#include "upload/frmImpostaFTP.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// An empty key means no check box and the build button as default; the first text is taken from
// changedSinceBuildText each time the notice is built.
frmAvviso::frmAvviso(QWidget* parent)
    : frmAvviso(QStringLiteral("Aggiornamento del sito"),
                {orv::upload::changedSinceBuildText(),
                 QStringLiteral("Costruire il catalogo e poi aggiornare il sito?")},
                QString(), parent)
{
    setObjectName(QStringLiteral("frmAvviso"));
}

// The non-empty key "NoShowCD" brings the check box and the Sì/No buttons; ticking the box writes
// "1" under that key in AppIni.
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
    // The check box exists only with a key, so chkNoShow stays null for the plain notice and
    // answer skips the save.
    if (!key.isEmpty()) {
        chkNoShow = new QCheckBox(QStringLiteral("Non mostrare più questo avviso in futuro"), this);
        chkNoShow->setObjectName(QStringLiteral("chkNoShow"));
        v->addWidget(chkNoShow);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The build button exists only without a key, so cmdCostruisci stays null in frmAvvisoCD.
    if (key.isEmpty()) {
        cmdCostruisci = new QPushButton(QStringLiteral("Costruisci e aggiorna"), this);
        cmdCostruisci->setObjectName(QStringLiteral("cmdCostruisci"));
        cmdCostruisci->setDefault(true);
        buttons->addWidget(cmdCostruisci);
        connect(cmdCostruisci, &QPushButton::clicked, this, [this] { answer(Answer::Build); });
    }
    cmdSi = new QPushButton(key.isEmpty() ? QStringLiteral("Aggiorna senza costruire") : QStringLiteral("Sì"),
                            this);
    cmdSi->setObjectName(QStringLiteral("cmdSi"));
    cmdNo = new QPushButton(key.isEmpty() ? QStringLiteral("Annulla") : QStringLiteral("No"), this);
    cmdNo->setObjectName(QStringLiteral("cmdNo"));
    buttons->addWidget(cmdSi);
    buttons->addWidget(cmdNo);
    v->addLayout(buttons);
    connect(cmdSi, &QPushButton::clicked, this, [this] { answer(Answer::Yes); });
    connect(cmdNo, &QPushButton::clicked, this, [this] { answer(Answer::No); });
}

// Reached only from the buttons: the key is saved for Yes and No alike, before the dialog closes,
// while the close box bypasses this and saves nothing.
void frmAvviso::answer(Answer a)
{
    if (chkNoShow && chkNoShow->isChecked())
        orv::sys::saveSetting(QString::fromLatin1(orv::sys::kApplication),
                              QStringLiteral("AppIni"), key_, QStringLiteral("1"));
    answer_ = a;
    // Only No rejects; Build and Yes both accept, so the caller must read the Answer and not
    // exec's result.
    a == Answer::No ? reject() : accept();
}

frmAvviso::Answer frmAvviso::choose()
{
    // Reset first, so that closing with the close box, which calls no button handler, returns
    // None.
    answer_ = Answer::None;
    exec();
    return answer_;
}

namespace orv::upload {

namespace {

// Adapts the Qt dialogs to the UpdateWindows calls made by AggiornaSito; each call builds a fresh
// modal window on the stack, parented to parent_.
class QtUpdateWindows : public UpdateWindows {
public:
    explicit QtUpdateWindows(QWidget* parent) : parent_(parent) {}
    bool confirmOfflineTemplate() override { return frmAvvisoCD(parent_).ask(); }
    Changed catalogueChanged() override
    {
        // None from the close box falls to default together with No, so both mean Cancel.
        switch (frmAvviso(parent_).choose()) {
        case frmAvviso::Answer::Build:
            return Changed::BuildAndUpload;
        case frmAvviso::Answer::Yes:
            return Changed::UploadAsBuilt;
        default:
            return Changed::Cancel;
        }
    }
    void build() override
    {
        orv::generator::SiteSteps steps;
        // The build window is given the open catalogue's state and message sink and runs modally
        // until the build ends.
        orv::generator::frmElabora window(orv::store::catalogState(), orv::store::messaggi(), steps, {},
                                          parent_);
        window.exec();
    }
    bool chooseOptions() override
    {
        frmImpostaFTP dialog(orv::store::catalogState().CartellaCatalogo, parent_);
        // Only OK in the options dialog lets the update go on.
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

void AggiornaSitoFinestre(QWidget* parent)
{
    // The adapter lives only for the call, which returns when AggiornaSito has finished with its
    // windows.
    QtUpdateWindows windows(parent);
    AggiornaSito(windows);
}

} // namespace orv::upload
