#pragma once
// The upload options (bvftp.ini of the catalogue folder): only changed files, only files of the
// last build, and an optional filter by groups of extensions.
#include <QDialog>

class QCheckBox;
class QPushButton;

class frmImpostaFTP : public QDialog {
    Q_OBJECT
public:
    explicit frmImpostaFTP(const QString& catalogueFolder, QWidget* parent = nullptr);

    QCheckBox* chkImpo[3];
    QCheckBox* chkTipo[4];
    QPushButton *cmdOK, *cmdAnnulla, *cmdReset, *cmdHelp;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AvanzateTrasf();
    void reset();
    void setGroupsEnabled(bool enabled);
    void ok();

    QString catalogue_;
    bool activated_ = false;
};
