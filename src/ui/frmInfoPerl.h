#pragma once
// Notes on the paths of Perl and Sendmail on Unix servers; OK closes it.
#include <QDialog>

class QPushButton;

class frmInfoPerl : public QDialog {
    Q_OBJECT
public:
    explicit frmInfoPerl(QWidget* parent = nullptr);
    QPushButton* cmdOK = nullptr;
};
