// Saves what an X display shows, for looking at the Windows program under wine.
//   DISPLAY=:n zumbel_screen_shot <out.png> [x y width height [zoom]]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc != 2 && argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: zumbel_screen_shot <out.png> [x y width height [zoom]]\n");
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    QPixmap shot;
    if (screen && argc == 2)
        shot = screen->grabWindow(0);
    else if (screen)
        shot = screen->grabWindow(0, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    // Small parts such as the caption's icon are easier to see enlarged.
    if (argc == 7 && !shot.isNull())
        shot = shot.scaled(shot.size() * std::atoi(argv[6]));
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "zumbel_screen_shot: cannot grab the screen\n");
        return 1;
    }
    return 0;
}
