#pragma once
// The build window: shown modally by the build command, it starts the build run once, about a
// second after it is first painted, shows its progress and lets the person cancel it.
#include "generator/MakePages.h"

#include <QDialog>
#include <QElapsedTimer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace orv::generator {

class frmElabora : public QDialog, public BuildPort {
    Q_OBJECT
public:
    // The build of the process's open catalogue with the program's language steps, talking to
    // the person through the process's message port (as the build command shows it).
    explicit frmElabora(QWidget* parent = nullptr);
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
    void setUp();
    void Timer1_Timer();
    void cmdAnnulla_Click();
    void setBar(float value);

    std::unique_ptr<LanguageSteps> ownSteps_;
    store::CatalogState& state_;
    sys::Messaggi& messaggi_;
    LanguageSteps& steps_;
    BuildOptions options_;
    float min_ = 0, max_ = 1, value_ = 0;
    BuildExit exit_ = BuildExit::Cancelled;
    QElapsedTimer sinceEvents_;
};

}  // namespace orv::generator
