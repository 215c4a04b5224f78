#pragma once
// The splash, the program's first window, and later the About box. As the splash its one-second
// timer opens the catalogue window once; clicks and keys do nothing until the start-up has
// finished. As the About box it closes on a click, on any key or after ten seconds.
#include <QDialog>

#include <functional>

class QLabel;
class QTimer;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The splash's step: shows the catalogue window; false when no catalogue was opened.
    using StartUp = std::function<bool()>;
    void setStartUp(StartUp showMain) { showMain_ = std::move(showMain); }

    // "Versione 2.0.2" for the version 2.00.0002.
    static QString versionText();

    // Closes the About box; does nothing while the program is starting.
    void EsciDaAbout();

    QLabel* lblVersione = nullptr;
    QLabel* Picture1 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startUpStep();

    StartUp showMain_;
    bool starting_ = false;
};
