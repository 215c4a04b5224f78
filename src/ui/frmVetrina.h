#pragma once
// The shop window's layout: articles per row, the alignment of each article's small picture, the
// font size and the article fields shown; stored in the settings row on OK.
#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

class frmVetrina : public QDialog {
    Q_OBJECT
public:
    explicit frmVetrina(QWidget* parent = nullptr);

    QComboBox* cboColonne = nullptr;
    QComboBox* cboSize = nullptr;
    std::array<QToolButton*, 5> optAllineamento{};
    QCheckBox* chkMiniatura = nullptr;
    std::array<QCheckBox*, 5> chkOpzioni{};
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    void load();
    bool save();
    QButtonGroup* alignment_ = nullptr;
};
