#pragma once
// Copies the texts of one catalogue language onto another (settings and payment rows,
// departments, articles, variant sets), every field or only the destination's empty ones. The
// copy runs in one transaction, a few rows at a time; closing the dialog while it runs rolls
// everything back.
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
class LanguageReplication;

class frmReplica : public QDialog {
    Q_OBJECT
public:
    explicit frmReplica(QWidget* parent = nullptr);
    ~frmReplica() override;

    QComboBox* cboOrigine = nullptr;
    QComboBox* cboDestinazione = nullptr;
    std::array<QLabel*, 2> lblLingua{};
    std::array<QCheckBox*, 4> chkCopy{};
    std::array<QRadioButton*, 2> optCopy{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;
    QLabel* lblProg = nullptr;
    QProgressBar* barProg = nullptr;

    bool running() const;

    // Every way the dialog goes (its own end, Annulla, the close box, Esc) first undoes a copy
    // that has not been committed.
    void done(int result) override;

private:
    void sourceChosen(int index);
    void replicate();
    void copySome();
    void setChoicesEnabled(bool enabled);

    std::unique_ptr<LanguageReplication> copy_;
    QTimer* timer_ = nullptr;
    int destination_ = 0;
};
