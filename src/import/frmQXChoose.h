#pragma once
// The edition chooser of the import: every edition of the invoicing program with the database
// file it reads; the person picks the file of an edition here (remembered per edition in the
// settings store) and chooses the edition to import from.
#include <QDialog>

#include <optional>

class QListWidget;
class QPushButton;
class QLabel;

class frmQXChoose : public QDialog {
    Q_OBJECT
public:
    explicit frmQXChoose(QWidget* parent = nullptr);

    // The chosen edition's code once OK was pressed with an entry selected.
    std::optional<int> answer() const { return answer_; }

    QLabel* Label1;
    QListWidget* lstQX;
    QPushButton* cmdDatabase;
    QPushButton* cmdOK;
    QPushButton* cmdAnnulla;

private:
    void fill();
    void chooseDatabase();
    std::optional<int> answer_;
};
