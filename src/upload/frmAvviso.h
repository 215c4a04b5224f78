#pragma once
// The two notices before an upload: the rebuild reminder (frmAvviso) and the offline-template
// warning (frmAvvisoCD). Each can be switched off for good by its check box, saved with either
// answer; the close box counts as "No" and saves nothing.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

class frmAvviso : public QDialog {
    Q_OBJECT
public:
    explicit frmAvviso(QWidget* parent = nullptr);

    // Shows the notice modally: true for "Sì".
    bool ask();

    QCheckBox* chkNoShow;
    QPushButton* cmdSi;
    QPushButton* cmdNo;

protected:
    frmAvviso(const QString& caption, const QStringList& texts, const QString& key,
              QWidget* parent);

private:
    void answer(bool yes);
    QString key_;
};

class frmAvvisoCD : public frmAvviso {
    Q_OBJECT
public:
    explicit frmAvvisoCD(QWidget* parent = nullptr);
};

// The update-site command's windows for AggiornaSito, and the reminder of command 51.
namespace orv::upload {
bool confermaAggiornamento(QWidget* parent);
void AggiornaSitoFinestre(QWidget* parent);
} // namespace orv::upload
