// Drawing into images in the device's own format, the memory bitmap and tile bitmaps among them:
// QPainter cannot paint palette images, so copies and nearest-neighbour stretches between images
// of one format move pixels directly, and fills and the hatch of a palette image use the palette
// entry nearest to their colour.
#include "paint_state.h"

#include <QPainter>

#include <cstring>

namespace {

// Draws into QImage canvases by clipping to the destination first, giving up when nothing is left,
// and then taking one of two routes. Equal formats are copied row by row, while stretches, fills
// and hatches write bytes directly only for Indexed8 images and leave the rest to QPainter.
// Palette fills and hatches turn a colour into an index once, before their pixel loops, through
// the search below.
int nearest_index(const QVector<QRgb> &colours, QColor c) {
    int best = 0;
    // A negative distance means no entry has been examined yet, so an empty table yields index 0.
    long best_d = -1;
    for (int i = 0; i < colours.size(); ++i) {
        long dr = qRed(colours[i]) - c.red(), dg = qGreen(colours[i]) - c.green(),
             db = qBlue(colours[i]) - c.blue();
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index on a tie. For (100,100,100) against black,
        // (128,128,128) and white, the distances are 30000, 2352 and 72075, so index 1 wins.
        if (best_d < 0 || d < best_d)
            best_d = d, best = i;
    }
    return best;
}

int bytes_per_pixel(const QImage &image) {
    return image.depth() / 8;
}

} // namespace

void ksmde_copy_rect(QImage &dst, QPoint at, const QImage &src, QRect from) {
    const QRect f = from.intersected(src.rect());
    // Whatever the source clip cuts off at the left or top moves the target by the same amount, so
    // the remaining pixels keep their places.
    const QPoint a = at + (f.topLeft() - from.topLeft());
    const QRect t = QRect(a, f.size()).intersected(dst.rect());
    if (t.isEmpty())
        return;
    // The destination clip is carried back to the source: copying (0,0,10,10) to x = -3 leaves
    // seven columns, starting at source column 3.
    const QPoint s0 = f.topLeft() + (t.topLeft() - a);
    if (dst.format() != src.format()) {
        QPainter p(&dst);
        p.drawImage(t.topLeft(), src, QRect(s0, t.size()));
        return;
    }
    const int bpp = bytes_per_pixel(dst);
    for (int y = 0; y < t.height(); ++y) {
        uchar *d = dst.scanLine(t.top() + y) + t.left() * bpp;
        const uchar *from_row = src.constScanLine(s0.y() + y) + s0.x() * bpp;
        if (dst.format() == QImage::Format_RGB32) {
            // The fourth byte of a device pixel is left as it was; an image of this format
            // holds 0xFF there.
            auto *dp = reinterpret_cast<QRgb *>(d);
            const auto *sp = reinterpret_cast<const QRgb *>(from_row);
            for (int x = 0; x < t.width(); ++x)
                dp[x] = sp[x] | 0xFF000000u;
        } else {
            // For palette images this moves indices, not colours, so both images need matching
            // colour tables.
            memcpy(d, from_row, static_cast<size_t>(t.width() * bpp));
        }
    }
}

void ksmde_stretch_rect(QImage &dst, QRect to, const QImage &src, QRect from) {
    if (to.isEmpty() || from.isEmpty())
        return;
    if (dst.format() != src.format() || dst.format() != QImage::Format_Indexed8) {
        QPainter p(&dst);
        p.drawImage(to, src, from);
        return;
    }
    // Each destination pixel takes the source pixel under its centre.
    const QRect inside = to.intersected(dst.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        // The ratio uses the unclipped rectangles, so clipping does not shift the picture.
        // Stretching two rows to four gives 0.25, 0.75, 1.25 and 1.75, hence source rows 0, 0, 1,
        // 1.
        const int sy =
            from.top() + static_cast<int>((y - to.top() + 0.5) * from.height() / to.height());
        // Destination pixels whose source lies outside the image keep their old value.
        if (sy < 0 || sy >= src.height())
            continue;
        const uchar *srow = src.constScanLine(sy);
        uchar *drow = dst.scanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int sx =
                from.left() + static_cast<int>((x - to.left() + 0.5) * from.width() / to.width());
            if (sx >= 0 && sx < src.width())
                drow[x] = srow[sx];
        }
    }
}

void ksmde_fill_rect(QImage &dst, QRect r, QColor c) {
    r = r.intersected(dst.rect());
    if (r.isEmpty())
        return;
    if (dst.format() != QImage::Format_Indexed8) {
        QPainter p(&dst);
        p.fillRect(r, c);
        return;
    }
    const auto index = static_cast<uchar>(nearest_index(dst.colorTable(), c));
    for (int y = r.top(); y <= r.bottom(); ++y)
        memset(dst.scanLine(y) + r.left(), index, static_cast<size_t>(r.width()));
}

void ksmde_hatch_rect(QImage &dst, QRect r, QPoint brush_origin) {
    r = r.intersected(dst.rect());
    if (r.isEmpty())
        return;
    QImage pattern(r.size(), QImage::Format_RGB32);
    {
        // The inner scope ends this painter before the pattern's pixels are read.
        QPainter p(&pattern);
        p.fillRect(pattern.rect(), Qt::black);
        // The origin is re-expressed relative to the pattern's corner, so hatches of neighbouring
        // rectangles sharing one brush origin line up.
        p.setBrushOrigin(brush_origin - r.topLeft());
        p.fillRect(pattern.rect(), QBrush(QColor(128, 128, 128), Qt::DiagCrossPattern));
    }
    if (dst.format() != QImage::Format_Indexed8) {
        QPainter p(&dst);
        p.drawImage(r.topLeft(), pattern);
        return;
    }
    const QVector<QRgb> table = dst.colorTable();
    const auto black = static_cast<uchar>(nearest_index(table, QColor(0, 0, 0)));
    const auto grey = static_cast<uchar>(nearest_index(table, QColor(128, 128, 128)));
    for (int y = 0; y < r.height(); ++y) {
        const auto *prow = reinterpret_cast<const QRgb *>(pattern.constScanLine(y));
        uchar *drow = dst.scanLine(r.top() + y) + r.left();
        for (int x = 0; x < r.width(); ++x)
            drow[x] = qRed(prow[x]) != 0 ? grey : black;
    }
}
