// Draws the program icon at 16, 24, 32 and 48 px (32-bit with alpha) and
// writes app/resources/wexlor-N.png plus wexlor.ico (PNG-compressed
// entries) for Windows builds. Run once from the source tree; its output
// is committed:  make_icon app/resources
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

// Draws one square icon: a rounded tile with a top-to-bottom blue gradient, inset by half of m
// (size/16) on each side, and a bold white character on it. At 48 px, m is 3, so the tile spans
// 1.5 to 46.5 with a corner radius of 9.6.
static QImage Draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal m = size / 16.0;
    QPainterPath tile;
    tile.addRoundedRect(QRectF(m * 0.5, m * 0.5, size - m, size - m), size * 0.2, size * 0.2);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, QColor(0x4a, 0x8b, 0xd4));
    fill.setColorAt(1, QColor(0x23, 0x5d, 0x9f));
    p.fillPath(tile, fill);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // The glyph is 62% of the icon's height; at 16 px this is int(9.92), so 9 px.
    font.setPixelSize(int(size * 0.62));
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    // The text box is raised by 4% of the size, which moves the character up from the exact
    // centre.
    p.drawText(QRectF(0, -size * 0.04, size, size), Qt::AlignCenter, QStringLiteral("字"));
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Largest first; the ICO directory below reads each entry's width and height from this array
    // by index, in the same order as pngs.
    const int sizes[] = {48, 32, 24, 16};
    QList<QByteArray> pngs;
    for (int size : sizes) {
        const QImage image = Draw(size);
        image.save(folder + QStringLiteral("/wexlor-%1.png").arg(size), "PNG");
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs << png;
    }
    // ICONDIR, then one ICONDIRENTRY per image, then the PNG data.
    QByteArray ico;
    // ICO fields are little-endian; put32 writes the low 16 bits, then the high 16 bits.
    auto put16 = [&ico](int v) { ico.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](int v) {
        put16(v & 0xFFFF);
        put16((v >> 16) & 0xFFFF);
    };
    // The header holds a reserved 0, then type 1 for an icon, then the number of images.
    put16(0);
    put16(1);
    put16(int(pngs.size()));
    // The first image starts after the 6-byte header and one 16-byte entry per image: 6 + 16 × 4 =
    // 70 for four sizes.
    int offset = 6 + 16 * int(pngs.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        // The entry holds width and height, a colour count of 0 and a reserved byte, then 1 plane,
        // 32 bits per pixel, the PNG's byte size and its offset.
        ico.append(char(sizes[i])).append(char(sizes[i])).append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(int(pngs[i].size()));
        put32(offset);
        offset += int(pngs[i].size());
    }
    for (const QByteArray& png : pngs)
        ico += png;
    QFile out(folder + QStringLiteral("/wexlor.ico"));
    // A failed open or a short write exits with 1.
    if (!out.open(QIODevice::WriteOnly) || out.write(ico) != ico.size()) {
        std::fprintf(stderr, "make_icon: cannot write wexlor.ico\n");
        return 1;
    }
    return 0;
}
