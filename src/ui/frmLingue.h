#pragma once
// How many content languages the catalogue has (1 to 4) and which language module serves each.
// OK stores the names in the catalogue first and only then changes the open catalogue's state;
// a name that cannot be stored keeps the dialog open.
#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

class frmLingue : public QDialog {
    Q_OBJECT
public:
    explicit frmLingue(QWidget* parent = nullptr);

    QComboBox* cboNumLingue = nullptr;
    std::array<QLabel*, 4> lblLingua{};
    std::array<QComboBox*, 4> cboLingua{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    void countChosen(int index);
    bool save();

    int count_ = 1;
};
