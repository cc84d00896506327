// The program: opens the main window of Zumbel Staff.
#include "app/app_info.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(zumbel::appName());
    QMainWindow window;
    window.setWindowTitle(zumbel::appTitle());
    window.resize(1280, 820);
    window.show();
    return QApplication::exec();
}
