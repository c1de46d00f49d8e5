#pragma once
// The pictures of the line and fill styles, drawn as the vector objects' pens and fills draw.

#include <QPixmap>

class QColor;

namespace shapeimportgui {

constexpr int kLineStyles = 24;
constexpr int kFillStyles = 20;
constexpr int kPictureWidth = 167;
constexpr int kLinePictureHeight = 11;
constexpr int kFillPictureHeight = 16;

// On a transparent ground, in `ink`.
QPixmap line_style_picture(int pen, const QColor &ink);
QPixmap fill_style_picture(int fill, const QColor &ink);
QPixmap blank_picture(int height);

} // namespace shapeimportgui
