#pragma once
// The upload window: shows the run of UploadRun (step, progress, the protocol exchange and the
// log's path), starts it a second after it is first shown and closes when it is over. Annulla and
// the close box cancel the run.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace orv::upload {
class UploadRun;
}

class frmFTP : public QDialog {
    Q_OBJECT
public:
    frmFTP(orv::upload::UploadRun& run, QWidget* parent = nullptr);

    QLabel* lblFile;
    QProgressBar* barAggiornamento;
    QPlainTextEdit* txtLog;
    QLineEdit* txtLogFile;
    QPushButton* cmdAnnulla;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void start();
    void cancel();
    void appendLog(const QString& line);

    orv::upload::UploadRun& run_;
    bool avviato_ = false, running_ = false;
    QString log_;
};
