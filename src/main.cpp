#include "ui/StartWindow.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Number text must never follow the system locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Brenvalo"));
    StartWindow w;
    w.show();
    return app.exec();
}
