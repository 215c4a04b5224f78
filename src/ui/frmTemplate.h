#pragma once
// The template chooser: the program's templates that hold a department model, the preview picture
// and the note of the selected one. Answers the chosen name, or "" when cancelled or closed; a
// name longer than the catalogue keeps (50 characters) is refused with a message.
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

class frmTemplate : public QDialog {
    Q_OBJECT
public:
    explicit frmTemplate(QWidget* parent = nullptr);

    // The current template's name: its entry is selected when the list holds it exactly.
    void setCurrent(const QString& name);
    // The answer after exec().
    QString answer() const { return answer_; }

    QListWidget* lstTemplate = nullptr;
    QScrollArea* picTemplate = nullptr;
    QLabel* imgTemplate = nullptr;
    QPlainTextEdit* txtNote = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;

private:
    void showSelected();
    void accept() override;
    void reject() override;

    QString answer_;
};
