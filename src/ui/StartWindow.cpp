#include "ui/StartWindow.h"

#include <QLabel>

StartWindow::StartWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Brenvalo"));
    auto* label = new QLabel(QStringLiteral("Brenvalo"), this);
    label->setAlignment(Qt::AlignCenter);
    setCentralWidget(label);
    resize(640, 400);
}
