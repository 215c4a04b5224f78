#pragma once
// The text of the page that answers the contact form, in the editing language; stored in the
// settings row at once on OK.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class frmTestoRisposta : public QDialog {
    Q_OBJECT
public:
    explicit frmTestoRisposta(QWidget* parent = nullptr);

    QPlainTextEdit* txtInfo = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;

private:
    bool SalvaTesto();
};
