// Draws the program's icon - the logo mark of the about box: an accent tile with a white play
// mark - for the hicolor theme, at each size on its own pixel grid: the corner radius, the gloss
// and the shadow follow the size, and the small sizes drop what would only blur.
//   vidlume_drawicon OUTPUT-FOLDER      writes OUTPUT-FOLDER/<N>x<N>/apps/vidlume.png
// Deterministic: the same source gives the same bytes.

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>

namespace {

const QColor kAccentLight(0x74, 0xac, 0xff);
const QColor kAccentDark(0x2a, 0x6a, 0xd6);

QPainterPath RoundRect(const QRectF& r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QImage DrawIcon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A margin for the shadow from 32 pixels up; below that every pixel goes to the tile.
    const qreal margin = size >= 32 ? std::round(size / 16.0) : 0;
    const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin - (size >= 32 ? std::round(size / 32.0) : 0));
    const qreal radius = std::max<qreal>(2, std::round(tile.width() * 18.0 / 76.0));
    if (size >= 32) {
        // A soft shadow under the tile: a few widening, fading outlines.
        const int steps = std::max(2, size / 32);
        for (int i = steps; i >= 1; --i) {
            const qreal grow = i * size / 128.0;
            p.fillPath(RoundRect(tile.adjusted(-grow / 2, 0, grow / 2, grow * 1.5), radius + grow), QColor(0, 0, 0, 28 / steps + 6));
        }
    }
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0, kAccentLight);
    fill.setColorAt(1, kAccentDark);
    p.fillPath(RoundRect(tile, radius), fill);
    if (size >= 24) {
        // The gloss over the upper part, as on the about box's mark.
        QPainterPath upper;
        upper.addRect(QRectF(tile.left(), tile.top(), tile.width(), std::round(tile.height() * 0.45)));
        p.fillPath(RoundRect(tile, radius).intersected(upper), QColor(255, 255, 255, 26));
    }
    // The play mark, a little towards its point so that it looks centred; its corners on whole
    // pixels at the small sizes, where a half pixel is a grey smear.
    const qreal h = tile.height() * (size <= 16 ? 0.5 : 34.0 / 76.0);
    const qreal w = h * 0.9;
    QPointF c = tile.center() + QPointF(w * 0.12, 0);
    QPointF a = c + QPointF(-w / 2, -h / 2), b = c + QPointF(w / 2, 0), d = c + QPointF(-w / 2, h / 2);
    if (size <= 24) {
        auto snap = [](QPointF pt) { return QPointF(std::round(pt.x()), std::round(pt.y())); };
        a = snap(a);
        d = QPointF(a.x(), std::round(d.y()));
        b = QPointF(std::round(b.x()), (a.y() + d.y()) / 2);
    }
    QPainterPath play;
    play.moveTo(a);
    play.lineTo(b);
    play.lineTo(d);
    play.closeSubpath();
    p.fillPath(play, Qt::white);
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vidlume_drawicon OUTPUT-FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder)) {
            std::fprintf(stderr, "drawicon: cannot create %s\n", qPrintable(out.filePath(folder)));
            return 1;
        }
        const QString path = out.filePath(folder + QStringLiteral("/vidlume.png"));
        QImageWriter writer(path, "png");
        if (!writer.write(DrawIcon(size))) {
            std::fprintf(stderr, "drawicon: cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
