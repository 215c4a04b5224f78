#pragma once
// The build window: shown modally by the build command, it starts the build run once, about a
// second after it is first painted, shows its progress and lets the person cancel it.
#include "generator/MakePages.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv::generator {

class frmElabora : public QDialog, public BuildPort {
    Q_OBJECT
public:
    // steps must outlive the window.
    frmElabora(store::CatalogState& state, sys::Messaggi& messaggi, LanguageSteps& steps,
               BuildOptions options = {}, QWidget* parent = nullptr);
    ~frmElabora() override;

    QLabel* Label1;
    QLabel* lblProg;
    QProgressBar* barElaborazione;
    QPushButton* cmdAnnulla;
    QTimer* Timer1;

    bool Avviato = false;    // the run was started (once per window)
    bool Annullato = false;  // the person cancelled
    BuildExit exit() const { return exit_; }

    void MakePages();

    // BuildPort
    bool cancelRequested() override;
    void setProgressRange(float minimum, float maximum) override;
    void setProgressValue(float value) override;
    void AggiornaProg(int nLingua, qint32 artNow, qint32 catNow, float valore, qint32 totaleArt,
                      qint32 totaleCat) override;
    void hide() override;

public slots:
    void reject() override;  // Esc: as the cancel button

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1_Timer();
    void cmdAnnulla_Click();
    void setBar(float value);

    store::CatalogState& state_;
    sys::Messaggi& messaggi_;
    LanguageSteps& steps_;
    BuildOptions options_;
    float min_ = 0, max_ = 1, value_ = 0;
    BuildExit exit_ = BuildExit::Cancelled;
    QElapsedTimer sinceEvents_;
};

}  // namespace orv::generator
