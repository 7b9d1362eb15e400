// Writes a PNG of the screen of the current display, cut to what is shown
// on it (the black background of a bare virtual display is left out):
//   grab_screen out.png
// Used to take screenshots of the window on a virtual display (Xvfb).
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: grab_screen out.png\n");
        return 2;
    }
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QRect shown;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) != 0)
                shown |= QRect(x, y, 1, 1);
    const QImage cut = shown.isEmpty() ? shot : shot.copy(shown);
    if (cut.isNull() || !cut.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab_screen: cannot grab or save the screen\n");
        return 1;
    }
    return 0;
}
