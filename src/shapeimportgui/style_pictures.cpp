// Line styles are the pens' dash patterns (pen 0 solid, pens past the last pattern take the
// last); fills are none (0), solid (1), white (2) and from 3 on the six hatchings in turn, as the
// vector PostScript draws them.

#include "style_pictures.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <vector>

namespace shapeimportgui {

namespace {

const std::vector<std::vector<qreal>> kDashes = {
    {}, {6, 3}, {1, 3}, {6, 3, 1, 3}, {6, 3, 1, 3, 1, 3}, {12, 4}, {3, 3}, {12, 3, 3, 3}};

QPixmap clear_pixmap(int height) {
    QPixmap p(kPictureWidth, height);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

QPixmap blank_picture(int height) {
    return clear_pixmap(height);
}

QPixmap line_style_picture(int pen, const QColor &ink) {
    QPixmap p = clear_pixmap(kLinePictureHeight);
    QPainter g(&p);
    QPen line(ink, 2);
    const auto &dashes = kDashes[size_t(std::clamp(pen, 0, int(kDashes.size()) - 1))];
    if (!dashes.empty()) {
        // Qt counts dashes in line widths; the patterns are in units of a width-1 line.
        std::vector<qreal> half;
        for (qreal d : dashes)
            half.push_back(d / 2);
        line.setDashPattern(QList<qreal>(half.begin(), half.end()));
    }
    line.setCapStyle(Qt::FlatCap);
    g.setPen(line);
    g.drawLine(QPointF(2, kLinePictureHeight / 2.0),
               QPointF(kPictureWidth - 2, kLinePictureHeight / 2.0));
    return p;
}

QPixmap fill_style_picture(int fill, const QColor &ink) {
    QPixmap p = clear_pixmap(kFillPictureHeight);
    QPainter g(&p);
    const QRect box(1, 1, kPictureWidth - 3, kFillPictureHeight - 3);
    if (fill == 1)
        g.fillRect(box, ink);
    else if (fill == 2)
        g.fillRect(box, Qt::white);
    else if (fill != 0) {
        const int letter = (fill % 26 + 26) % 26;
        const int k = ((letter - 3) % 6 + 6) % 6;
        g.setClipRect(box);
        g.setPen(QPen(ink, 1));
        const int h = box.height(), step = 4;
        for (int v = 0; v <= box.width() + h; v += step) {
            const int x = box.left() + v;
            if (k == 1 || k == 4)
                g.drawLine(x, box.top(), x, box.bottom());
            if (k == 2 || k == 5)
                g.drawLine(x - h, box.bottom(), x, box.top());
            if (k == 3 || k == 5)
                g.drawLine(x - h, box.top(), x, box.bottom());
        }
        if (k == 0 || k == 4)
            for (int y = box.top(); y <= box.bottom(); y += step)
                g.drawLine(box.left(), y, box.right(), y);
        g.setClipping(false);
    }
    g.setPen(QPen(ink, 1));
    g.drawRect(box);
    return p;
}

} // namespace shapeimportgui
