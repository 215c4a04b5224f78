#pragma once
// The two notices before an upload. frmAvviso: the catalogue was changed after its last build,
// with the build offered first (the default), the upload of the last build's site, or nothing;
// shown only then. frmAvvisoCD: the offline-template warning, which its check box can switch off
// for good, saved with either answer. The close box counts as the cautious answer and saves
// nothing.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

class frmAvviso : public QDialog {
    Q_OBJECT
public:
    explicit frmAvviso(QWidget* parent = nullptr);

    enum class Answer { None, Build, Yes, No };
    // Shows the notice modally and answers what was chosen (None for the close box).
    Answer choose();
    // The same: true for "Sì" (frmAvvisoCD) or "Aggiorna senza costruire" (frmAvviso).
    bool ask() { return choose() == Answer::Yes; }

    QCheckBox* chkNoShow = nullptr;      // frmAvvisoCD only
    QPushButton* cmdCostruisci = nullptr; // frmAvviso only: "Costruisci e aggiorna"
    QPushButton* cmdSi;
    QPushButton* cmdNo;

protected:
    // key: the setting the check box writes; empty for no check box.
    frmAvviso(const QString& caption, const QStringList& texts, const QString& key,
              QWidget* parent);

private:
    void answer(Answer a);
    QString key_;
    Answer answer_ = Answer::None;
};

class frmAvvisoCD : public frmAvviso {
    Q_OBJECT
public:
    explicit frmAvvisoCD(QWidget* parent = nullptr);
};

// The update-site command's windows for AggiornaSito.
namespace orv::upload {
void AggiornaSitoFinestre(QWidget* parent);
} // namespace orv::upload
