#pragma once
// The confirmation e-mail text of the editing language. It edits the catalogue window's field bound
// to testo_email: OK puts the text there, and it is stored with the settings row's next save.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class frmEmail : public QDialog {
    Q_OBJECT
public:
    // field: the catalogue window's txtTestoEmail.
    explicit frmEmail(QPlainTextEdit* field, QWidget* parent = nullptr);

    QPlainTextEdit* txtTestoEmail = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;

private:
    QPlainTextEdit* field_;
};
