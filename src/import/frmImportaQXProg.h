#pragma once
// The progress window of an import (frmImportaQXProg), and its multi-company twin
// (frmImportaQXMAProg), which first serves as the company chooser. It cannot be closed by the
// person while it exists.
#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

class frmImportaQXProg : public QDialog {
    Q_OBJECT
public:
    explicit frmImportaQXProg(bool multiCompany, QWidget* parent = nullptr);

    std::array<QLabel*, 2> lblProg{};
    QProgressBar* barProg;
    // Chooser mode (multi-company only).
    QWidget* picSelect = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboSelect = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;

    // The chosen company's item data once OK was pressed with an entry selected.
    bool answered() const { return answered_; }
    int answer() const { return answer_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool answered_ = false;
    int answer_ = 0;
};
