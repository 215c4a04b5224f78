#pragma once
// The option dialog of an import: frmImportaQX for the editions 2, frmImportaQX3 (six prices and
// the visibility classes) for the editions 3. It shows the options recorded in the catalogue
// folder and answers them as the option string.
#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

class frmImportaQX : public QDialog {
    Q_OBJECT
public:
    // recorded: the first line of the option file ("" for the initial values).
    frmImportaQX(bool edition3, const QString& recorded, QWidget* parent = nullptr);

    // The option string once OK was pressed, empty otherwise.
    QString answer() const { return answer_; }
    // The option string the controls give now.
    QString optionString() const;

    QLabel* Label1;
    QCheckBox* chkBackup;
    QCheckBox* chkContrassegna;
    QComboBox* cboPrezzo;
    QComboBox* cboOfferta;
    QCheckBox* chkIva;
    std::array<QRadioButton*, 2> optAggiornamento{};
    std::array<QCheckBox*, 4> chkVista{};

private:
    void showRecorded(const QString& line);
    bool edition3_;
    QString answer_;
};
