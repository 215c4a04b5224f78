#pragma once
// Finds the pictures of the catalogue's work folder that no record names (at its first showing),
// lists them with a preview and deletes those the person selects.
#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QFrame;

class frmPulisciImmagini : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFrame = 161;

    explicit frmPulisciImmagini(QWidget* parent = nullptr);

    // The search of the first showing; later calls do nothing.
    void cerca();
    // Fills lstFiles with the unused pictures; false after an error, which it reports.
    bool ControllaFiles();

    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblProg = nullptr;
    QListWidget* lstFiles = nullptr;
    QFrame* picImmagine = nullptr;
    QLabel* imgImmagine = nullptr;
    QPushButton* cmdTutti = nullptr;
    QPushButton* cmdNessuno = nullptr;
    QPushButton* cmdElimina = nullptr;
    QPushButton* cmdAnnulla = nullptr;
    QPushButton* cmdHelp = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showPreview();
    void selectAll(bool selected);
    void elimina();
    void setListEnabled(bool enabled);

    QString work_;
    QStringList candidates_;
    bool searched_ = false;
};
