#pragma once
#include <QMainWindow>

// The program's first window until the main catalogue window exists.
class StartWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit StartWindow(QWidget* parent = nullptr);
};
