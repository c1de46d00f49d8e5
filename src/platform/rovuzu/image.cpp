// Images and cursors.
#include "rovuzu/vimage.h"

#include "kit_private.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include <cstdint>
#include <cstring>

// Wraps QImage in image records and QCursor in cursor records, and moves pixels between them,
// resource data, PNG files and raw buffers. The depth stored beside each QImage decides how its
// pixels are read and written, so the two have to agree. Resource loading goes through from_data,
// and storing goes through to_data and vpixmapGetBits, which reverse each other's byte order.
// Pixel access and hot spots count y from the bottom row, while whole-buffer transfers run from
// the top row down. Images own their masks and cursors own their images, and the standard cursors
// and the application cursor are kept in process-wide variables.
struct vimage {
    QImage img;
    int depth = 32;
    vimage *mask = nullptr; // owned
    ~vimage() { delete mask; }
};

// The hot spot is kept as the caller gave it, with y counted from the bottom; only the QCursor
// holds the flipped value.
struct vcursor {
    QCursor cursor;
    vimage *image = nullptr; // owned
    int hotX = 0, hotY = 0;
    ~vcursor() { delete image; }
};

namespace {

// Depth 32 maps to a format whose pixels are whole QRgb words, which is what lets other functions
// cast its scan lines to QRgb. A depth outside the four cases raises BadArgument.
QImage::Format format_of(int depth) {
    switch (depth) {
    case 1:
        return QImage::Format_Mono;
    case 8:
        return QImage::Format_Indexed8;
    case 24:
        return QImage::Format_RGB888;
    case 32:
        return QImage::Format_ARGB32;
    default:
        vexRaise(vexKind::BadArgument, "images are 1, 8, 24 or 32 bits deep");
    }
}

// Valid coordinates run from 0 to width - 1 and height - 1. The null test comes first because the
// later ones read the image.
void check_xy(const vimage *img, int x, int y) {
    if (!img || x < 0 || y < 0 || x >= img->img.width() || y >= img->img.height())
        vexRaise(vexKind::BadArgument, "pixel outside the image");
}

// Builds a new image, owned by the caller, from packed rows stored top row first.
vimage *from_data(const vresourceImageData &d) {
    // Tested here so that an empty resource raises NullResult; vimageCreateSpecific would report
    // the same size as BadArgument.
    if (d.width <= 0 || d.height <= 0)
        vexRaise(vexKind::NullResult, "empty image");
    vimage *img = vimageCreateSpecific(d.width, d.height, d.depth);
    std::size_t rb = rovuzu::image_row_bytes(d.width, d.depth);
    // The length is checked before any row is read, and the new image is released before raising
    // because nobody else holds it yet.
    if (d.pixels.size() < rb * std::size_t(d.height)) {
        vimageDestroy(img);
        vexRaise(vexKind::NullResult, "image data too short");
    }
    // Palette bytes come in r, g, b triples: k = 6 sets entry 2 from bytes 6, 7 and 8. An
    // incomplete last triple and anything past entry 255 are ignored, and entries the data does
    // not give keep their default colour.
    for (std::size_t k = 0; k + 2 < d.palette.size() && k / 3 < 256; k += 3)
        img->img.setColor(int(k / 3), qRgb(static_cast<unsigned char>(d.palette[k]),
                                           static_cast<unsigned char>(d.palette[k + 1]),
                                           static_cast<unsigned char>(d.palette[k + 2])));
    // Rows are copied one at a time because QImage pads its scan lines to four bytes, so its
    // stride can differ from rb.
    for (int y = 0; y < d.height; ++y) {
        const auto *src = reinterpret_cast<const unsigned char *>(d.pixels.data()) + rb * y;
        uchar *dst = img->img.scanLine(y);
        // The data holds alpha first: bytes 128, 255, 0, 0 become a half-transparent red. Building
        // a QRgb from them keeps this independent of the machine's byte order.
        if (d.depth == 32) {
            for (int x = 0; x < d.width; ++x)
                reinterpret_cast<QRgb *>(dst)[x] =
                    qRgba(src[4 * x + 1], src[4 * x + 2], src[4 * x + 3], src[4 * x]);
        } else {
            std::memcpy(dst, src, rb);
        }
    }
    return img;
}

vresourceImageData to_data(const vimage *img) {
    vresourceImageData d;
    d.width = img->img.width();
    d.height = img->img.height();
    d.depth = img->depth;
    // Only indexed images carry a palette; it is written as the triples that from_data reads.
    if (d.depth <= 8)
        for (QRgb c : img->img.colorTable()) {
            d.palette.push_back(char(qRed(c)));
            d.palette.push_back(char(qGreen(c)));
            d.palette.push_back(char(qBlue(c)));
        }
    d.pixels.resize(vpixmapGetBitsSize(img));
    vpixmapGetBits(img, d.pixels.data(), d.pixels.size());
    return d;
}

} // namespace

// The new image belongs to the caller and starts with every pixel at zero: transparent at depth
// 32, black at 24, index 0 below that.
vimage *vimageCreateSpecific(int width, int height, int depth) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        vexRaise(vexKind::BadArgument, "image size out of range");
    auto *img = new vimage;
    img->depth = depth;
    img->img = QImage(width, height, format_of(depth));
    if (img->img.isNull()) {
        delete img;
        vexRaise(vexKind::NullResult, "cannot allocate the image");
    }
    // An indexed QImage needs a colour table before its indices mean a colour. At depth 1 index 0
    // is white and 1 is black, so a new image looks white; at depth 8 the table is a grey ramp, so
    // index 0 is black.
    if (depth == 1) {
        img->img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        img->img.fill(0);
    } else if (depth == 8) {
        QVector<QRgb> grey(256);
        for (int k = 0; k < 256; ++k)
            grey[k] = qRgb(k, k, k);
        img->img.setColorTable(grey);
        img->img.fill(0);
    } else {
        img->img.fill(depth == 32 ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0));
    }
    return img;
}

QImage *vimageGetQImage(vimage *img) {
    return img ? &img->img : nullptr;
}

vimage *vimageCreate(int width, int height) {
    return vimageCreateSpecific(width, height, 32);
}

// Depth is 32 as for vimageCreate, but the format has no alpha channel, so the pixels read back
// with alpha 255.
vimage *vimageCreateOpaque(int width, int height) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        vexRaise(vexKind::BadArgument, "image size out of range");
    // Made at once in its own format: a second buffer of a large image, made and dropped, costs
    // more than the drawing into it.
    auto *img = new vimage;
    img->depth = 32;
    img->img = QImage(width, height, QImage::Format_RGB32);
    if (img->img.isNull()) {
        delete img;
        vexRaise(vexKind::NullResult, "cannot allocate the image");
    }
    img->img.fill(Qt::black);
    return img;
}
void vimageDestroy(vimage *img) {
    delete img;
}

// Copies the pixels deeply and clones the mask too, so either image can be destroyed alone. The
// null test also ends the recursion at an image without a mask.
vimage *vimageClone(const vimage *img) {
    if (!img)
        return nullptr;
    auto *c = new vimage;
    c->img = img->img.copy();
    c->depth = img->depth;
    c->mask = vimageClone(img->mask);
    return c;
}

int vimageGetWidth(const vimage *img) {
    return img ? img->img.width() : 0;
}
int vimageGetHeight(const vimage *img) {
    return img ? img->img.height() : 0;
}
int vimageGetDepth(const vimage *img) {
    return img ? img->depth : 0;
}
int vimageGetPaletteSize(const vimage *img) {
    return img ? int(img->img.colorCount()) : 0;
}

// Components are 16 bits wide and only the high byte is kept: 0x1234 is stored as 0x12.
void vimageSetPaletteEntry(vimage *img, int index, unsigned short r, unsigned short g,
                           unsigned short b) {
    if (!img || index < 0 || index >= img->img.colorCount())
        vexRaise(vexKind::BadArgument, "no such palette entry");
    img->img.setColor(index, qRgb(r >> 8, g >> 8, b >> 8));
}

// Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0x12 becomes
// 0x1212. A value set through vimageSetPaletteEntry may therefore come back slightly changed.
void vimageGetPaletteEntry(const vimage *img, int index, unsigned short *r, unsigned short *g,
                           unsigned short *b) {
    if (!img || index < 0 || index >= img->img.colorCount())
        vexRaise(vexKind::BadArgument, "no such palette entry");
    QRgb c = img->img.color(index);
    *r = static_cast<unsigned short>(qRed(c) * 257);
    *g = static_cast<unsigned short>(qGreen(c) * 257);
    *b = static_cast<unsigned short>(qBlue(c) * 257);
}

// The palette lives inside the image, so the image itself is returned; the result is no separate
// object to destroy.
vimage *vimageGetPalette(vimage *img) {
    return img;
}

// For depths 1 and 8, r is the palette index and g, b and a are ignored. At depth 24 the alpha
// given is replaced by 255.
void vimageSetPixel(vimage *img, int x, int y, unsigned char r, unsigned char g, unsigned char b,
                    unsigned char a) {
    check_xy(img, x, y);
    // QImage counts rows from the top: in an image 10 high, y = 0 is row 9.
    int qy = img->img.height() - 1 - y;
    if (img->depth <= 8)
        img->img.setPixel(x, qy, r);
    else
        img->img.setPixel(x, qy, qRgba(r, g, b, img->depth == 32 ? a : 255));
}

// Mirrors vimageSetPixel: an indexed image returns its index in r, with g and b zero and alpha
// 255. The pointer a may be null; the other three are written unconditionally.
void vimageGetPixel(const vimage *img, int x, int y, unsigned char *r, unsigned char *g,
                    unsigned char *b, unsigned char *a) {
    check_xy(img, x, y);
    int qy = img->img.height() - 1 - y;
    if (img->depth <= 8) {
        *r = static_cast<unsigned char>(img->img.pixelIndex(x, qy));
        *g = *b = 0;
        if (a)
            *a = 255;
        return;
    }
    QRgb c = img->img.pixel(x, qy);
    *r = static_cast<unsigned char>(qRed(c));
    *g = static_cast<unsigned char>(qGreen(c));
    *b = static_cast<unsigned char>(qBlue(c));
    if (a)
        *a = static_cast<unsigned char>(qAlpha(c));
}

// Takes r as a palette index at depths 1 and 8, like vimageSetPixel. The mask is left as it is.
void vimageFill(vimage *img, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    if (img->depth <= 8)
        img->img.fill(r);
    else
        img->img.fill(qRgba(r, g, b, img->depth == 32 ? a : 255));
}

std::size_t vpixmapGetBitsSize(const vimage *img) {
    return rovuzu::image_row_bytes(img->img.width(), img->depth) * std::size_t(img->img.height());
}

// Writes packed rows, top row first, without the padding of QImage's scan lines. The buffer needs
// at least vpixmapGetBitsSize bytes; a larger one is accepted and its tail stays untouched.
void vpixmapGetBits(const vimage *img, void *out, std::size_t size) {
    std::size_t rb = rovuzu::image_row_bytes(img->img.width(), img->depth);
    if (size < rb * std::size_t(img->img.height()))
        vexRaise(vexKind::BadArgument, "buffer too small for the image");
    auto *dst = static_cast<unsigned char *>(out);
    for (int y = 0; y < img->img.height(); ++y, dst += rb) {
        const uchar *src = img->img.constScanLine(y);
        // Stores alpha, red, green, blue in that order, the layout from_data expects.
        if (img->depth == 32) {
            for (int x = 0; x < img->img.width(); ++x) {
                QRgb c = reinterpret_cast<const QRgb *>(src)[x];
                dst[4 * x] = static_cast<unsigned char>(qAlpha(c));
                dst[4 * x + 1] = static_cast<unsigned char>(qRed(c));
                dst[4 * x + 2] = static_cast<unsigned char>(qGreen(c));
                dst[4 * x + 3] = static_cast<unsigned char>(qBlue(c));
            }
        } else {
            std::memcpy(dst, src, rb);
        }
    }
}

// The image takes ownership of the mask, and null removes the current one. If the sizes differ it
// raises before changing anything, so the mask still belongs to the caller.
void vimageSetMask(vimage *img, vimage *mask) {
    if (mask && (mask->img.size() != img->img.size()))
        vexRaise(vexKind::BadArgument, "a mask has the image's size");
    // Setting the mask already in place must not delete it, or the image would keep a dangling
    // pointer.
    if (img->mask != mask)
        delete img->mask;
    img->mask = mask;
}

vimage *vimageGetMask(const vimage *img) {
    return img ? img->mask : nullptr;
}

vimage *vimageCreateComplement(const vimage *img) {
    vimage *c = vimageClone(img);
    // The complement carries no mask. The pointer has to be cleared after the delete because the
    // destructor deletes it again.
    delete c->mask;
    c->mask = nullptr;
    if (img->depth == 1) {
        c->img.invertPixels();
    } else if (img->depth == 8) {
        // Inverts the indices, not the palette: 10 becomes 245. With the default grey ramp that
        // inverts the brightness; with another palette the result depends on the colours at those
        // indices.
        for (int y = 0; y < c->img.height(); ++y) {
            uchar *row = c->img.scanLine(y);
            for (int x = 0; x < c->img.width(); ++x)
                row[x] = uchar(255 - row[x]);
        }
    } else {
        // InvertRgb leaves alpha alone, so transparent parts stay transparent.
        c->img.invertPixels(QImage::InvertRgb);
    }
    return c;
}

vimage *vimageLoad(vresource *r) {
    if (!r)
        vexRaise(vexKind::NullResult, "no image resource");
    if (r->type != vresourceType::Image && r->type != vresourceType::Cursor)
        vexRaise(vexKind::BadArgument, "the resource is not an image");
    return from_data(*r->image);
}

// Reads width * height packed pixels, top row first. The top byte of each is forced to 255, so
// 0x00123456 becomes 0xFF123456 and the image is opaque.
vimage *vimageCreateFromPixels(int width, int height, const std::uint32_t *pixels) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        vexRaise(vexKind::BadArgument, "image size out of range");
    // Every pixel is written below: no fill first.
    auto *img = new vimage;
    img->depth = vimageDEPTH_32;
    img->img = QImage(width, height, format_of(vimageDEPTH_32));
    if (img->img.isNull()) {
        delete img;
        vexRaise(vexKind::NullResult, "cannot allocate the image");
    }
    for (int y = 0; y < height; ++y) {
        auto *dst = reinterpret_cast<QRgb *>(img->img.scanLine(y));
        const std::uint32_t *src = pixels + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            dst[x] = 0xFF000000u | src[x];
    }
    return img;
}

void vimageStore(const vimage *img, vresource *r) {
    vresourceSetImage(r, to_data(img));
}

// Returns zero for a null argument or a failed save. Only the image's own pixels are written, not
// its mask.
vbool vimageWritePNG(const vimage *img, const char *path) {
    return img && path && img->img.save(QString::fromUtf8(path), "PNG");
}

// Failure gives null and does not raise. Whatever the file's own format, the pixels are converted
// to match the depth of 32 recorded here.
vimage *vimageReadPNG(const char *path) {
    QImage q;
    if (!path || !q.load(QString::fromUtf8(path)))
        return nullptr;
    auto *img = new vimage;
    img->img = q.convertToFormat(QImage::Format_ARGB32);
    img->depth = 32;
    return img;
}

// --- cursors ----------------------------------------------------------------------------------

vcursor *vcursorCreate(vimage *img, int hotX, int hotY) {
    if (!img)
        vexRaise(vexKind::BadArgument, "a cursor needs an image");
    // Has to come before the QPixmap below, since Qt needs its application object for pixmaps.
    rovuzu::ensure_started();
    auto *c = new vcursor;
    c->image = img;
    c->hotX = hotX;
    c->hotY = hotY;
    // Works on a converted copy, so applying the mask does not alter the caller's image. Mask
    // index 0 makes a pixel fully transparent; both images are indexed in Qt's top-down rows here,
    // so no flip is needed.
    QImage q = img->img.convertToFormat(QImage::Format_ARGB32);
    if (img->mask)
        for (int y = 0; y < q.height(); ++y)
            for (int x = 0; x < q.width(); ++x)
                if (img->mask->img.pixelIndex(x, y) == 0)
                    q.setPixel(x, y, 0);
    // Qt measures the hot spot from the top: with a height of 16, hotY = 0 becomes 15.
    c->cursor = QCursor(QPixmap::fromImage(q), hotX, q.height() - 1 - hotY);
    return c;
}

vcursor *vcursorLoad(vresource *r) {
    if (!r || r->type != vresourceType::Cursor)
        vexRaise(vexKind::BadArgument, "the resource is not a cursor");
    vimage *img = from_data(*r->image);
    return vcursorCreate(img, r->image->hotX, r->image->hotY);
}

// Each standard cursor is made on first request and then shared by later callers. It has no image,
// and its recorded hot spot stays 0, 0.
vcursor *vcursorGetStandard(int which) {
    static vcursor *cursors[8] = {};
    if (which < 0 || which > 7)
        vexRaise(vexKind::BadArgument, "no such standard cursor");
    if (!cursors[which]) {
        static const Qt::CursorShape shapes[] = {
            Qt::ArrowCursor,   Qt::WaitCursor,    Qt::CrossCursor,   Qt::IBeamCursor,
            Qt::SizeAllCursor, Qt::SizeVerCursor, Qt::SizeHorCursor, Qt::PointingHandCursor};
        auto *c = new vcursor;
        c->cursor = QCursor(shapes[which]);
        cursors[which] = c;
    }
    return cursors[which];
}

// Standard cursors are shared and cached, so a request to destroy one is ignored. The comparison
// goes through vcursorGetStandard, which creates those not yet made.
void vcursorDestroy(vcursor *c) {
    for (int k = 0; k < 8; ++k)
        if (c == vcursorGetStandard(k))
            return;
    delete c;
}

void vcursorGetHotSpot(const vcursor *c, int *x, int *y) {
    *x = c->hotX;
    *y = c->hotY;
}

namespace {
// Not owned. Non-null means that one override cursor set here is on Qt's stack.
vcursor *g_appCursor = nullptr;
}

void vapplicationSetCursor(vcursor *c) {
    rovuzu::ensure_started();
    // Qt stacks override cursors, so the previous one is popped before another is pushed;
    // otherwise clearing with null would uncover an older cursor.
    if (g_appCursor)
        QApplication::restoreOverrideCursor();
    g_appCursor = c;
    if (c)
        QApplication::setOverrideCursor(c->cursor);
}

vcursor *vapplicationGetCursor() {
    return g_appCursor;
}

// With a null cursor the widget goes back to inheriting its parent's cursor.
void rovuzu_apply_cursor(QWidget *w, vcursor *cursor) {
    if (cursor)
        w->setCursor(cursor->cursor);
    else
        w->unsetCursor();
}

namespace rovuzu {
// The reference points into the record and ends with it. Assigning an image of another format
// through it does not update depth, which the pixel functions rely on.
QImage &qt_image(vimage *img) {
    return img->img;
}
const QImage &qt_image(const vimage *img) {
    return img->img;
}
// Converts to ARGB32 so that the pixels match the recorded depth; the caller owns the result.
vimage *wrap_image(const QImage &q) {
    auto *img = new vimage;
    img->img = q.convertToFormat(QImage::Format_ARGB32);
    img->depth = 32;
    return img;
}
} // namespace rovuzu
