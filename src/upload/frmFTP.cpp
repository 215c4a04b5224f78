/*
 * Shows an UploadRun in a modal window: the run's signals drive the title, the step label, the
 * progress bar, the log path and the protocol log. One second after the first show a single-shot
 * timer calls start, which runs the upload and then accepts, so the window closes by itself. While
 * running_ is set, Annulla, Esc and the close box only ask the run to cancel; otherwise they close
 * the dialog.
 */
#include "upload/frmFTP.h"

#include "upload/UpdateFTP.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Characters of earlier log text kept each time a line is added.
constexpr int kLogKept = 32000;
}

frmFTP::frmFTP(orv::upload::UploadRun& run, QWidget* parent) : QDialog(parent), run_(run)
{
    setObjectName(QStringLiteral("frmFTP"));
    setWindowTitle(QStringLiteral("Brenvalo - FTP"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setModal(true);
    auto* v = new QVBoxLayout(this);

    auto* ops = new QGroupBox(QStringLiteral("Operazioni in corso"), this);
    auto* ov = new QVBoxLayout(ops);
    lblFile = new QLabel(ops);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblFile->setMinimumWidth(420);
    barAggiornamento = new QProgressBar(ops);
    barAggiornamento->setObjectName(QStringLiteral("barAggiornamento"));
    barAggiornamento->setTextVisible(false);
    ov->addWidget(lblFile);
    ov->addWidget(barAggiornamento);
    v->addWidget(ops);

    auto* logBox = new QGroupBox(QStringLiteral("Log"), this);
    auto* lv = new QVBoxLayout(logBox);
    txtLog = new QPlainTextEdit(logBox);
    txtLog->setObjectName(QStringLiteral("txtLog"));
    txtLog->setReadOnly(true);
    txtLog->setMinimumHeight(160);
    lv->addWidget(txtLog);
    lv->addWidget(new QLabel(QStringLiteral("Percorso del file di log:"), logBox));
    txtLogFile = new QLineEdit(logBox);
    txtLogFile->setObjectName(QStringLiteral("txtLogFile"));
    txtLogFile->setReadOnly(true);
    lv->addWidget(txtLogFile);
    v->addWidget(logBox, 1);

    cmdAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    cmdAnnulla->setObjectName(QStringLiteral("cmdAnnulla"));
    v->addWidget(cmdAnnulla, 0, Qt::AlignHCenter);
    connect(cmdAnnulla, &QPushButton::clicked, this, [this] {
        // Disabled so that the cancel request is sent only once; the wait cursor lasts as long as
        // the cancel call.
        cmdAnnulla->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cancel();
        QApplication::restoreOverrideCursor();
    });

    connect(&run_, &orv::upload::UploadRun::captionChanged, this, &QWidget::setWindowTitle);
    connect(&run_, &orv::upload::UploadRun::stepChanged, lblFile, &QLabel::setText);
    connect(&run_, &orv::upload::UploadRun::progressChanged, this, [this](int value, int maximum) {
        barAggiornamento->setMaximum(maximum);
        barAggiornamento->setValue(value);
    });
    connect(&run_, &orv::upload::UploadRun::logFileChanged, txtLogFile, &QLineEdit::setText);
    connect(&run_, &orv::upload::UploadRun::logLine, this, &frmFTP::appendLog);
}

void frmFTP::appendLog(const QString& line)
{
    // Keeps the last 32000 characters plus the new line and replaces the whole text, then moves
    // the cursor to the end to keep the newest line in view.
    log_ = log_.right(kLogKept) + line;
    txtLog->setPlainText(log_);
    txtLog->moveCursor(QTextCursor::End);
}

void frmFTP::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // avviato_ keeps a second show, for example after the window is restored, from starting the
    // run again.
    if (!avviato_) {
        avviato_ = true;
        QTimer::singleShot(1000, this, &frmFTP::start);
    }
}

void frmFTP::start()
{
    // running_ is set for exactly the duration of run(), and it routes cancel and closeEvent to
    // run_.cancel instead of closing.
    running_ = true;
    run_.run();
    running_ = false;
    accept();
}

void frmFTP::cancel()
{
    // Before the run starts or after it has returned, the base reject closes the dialog, bypassing
    // the override below.
    if (running_)
        run_.cancel();
    else
        QDialog::reject();
}

void frmFTP::closeEvent(QCloseEvent* event)
{
    if (running_) {
        // The close is ignored while running; the window closes through the accept in start once
        // the run returns.
        event->ignore();
        run_.cancel();
        return;
    }
    QDialog::closeEvent(event);
}

void frmFTP::reject()
{
    // Esc and the close box cancel the run; the window closes when the run has returned.
    cancel();
}
