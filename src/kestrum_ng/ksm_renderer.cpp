// The renderer: a worker thread reads the requested view line by line; Draw converts the last
// image into a bitmap section of the device's depth and copies or stretches it onto the device.

#include "kestrum_ng/ksm_renderer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

const char kEmptyView[] = "Width and height must be greater than zero.";

// The 4 x 4 ordered-dither matrix, scaled by 256.
const uint16_t kBayer[4][4] = {{0 << 8, 8 << 8, 2 << 8, 10 << 8},
                               {12 << 8, 4 << 8, 14 << 8, 6 << 8},
                               {3 << 8, 11 << 8, 1 << 8, 9 << 8},
                               {15 << 8, 7 << 8, 13 << 8, 5 << 8}};

int round_away(double v) {
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

} // namespace

// ---- The view timer ----

CKSMRendererTimer::CKSMRendererTimer() : CKSMTimer(200, false, nullptr, 100) {}

CKSMRendererTimer::~CKSMRendererTimer() {
    CKSMThread::Stop();
}

void CKSMRendererTimer::OnTimer(void *) {
    if (m_renderer == nullptr)
        return;
    Lock();
    const int w = m_width, h = m_height;
    const double x0 = m_x0, y0 = m_y0, x1 = m_x1, y1 = m_y1;
    UnLock();
    m_renderer->Queue(w, h, x0, y0, x1, y1);
    Stop();
}

// ---- The renderer ----

CKSMRenderer::CKSMRenderer() {
    Start(nullptr, PriorityNormal, false);
    m_timer = new CKSMRendererTimer();
}

CKSMRenderer::~CKSMRenderer() {
    m_stop.store(true);
    m_shuttingDown.store(true);
    m_pending.store(false);
    m_timer->Stop();
    // A worker that read the flags just before may still suspend itself; Stop resumes it
    // whenever it finds it suspended, the worker leaves its loop, and Stop waits for its end.
    CKSMThread::Stop();
    delete m_timer;
    m_timer = nullptr;
    DestroyDibAndPalette();
    m_listener = nullptr;
    if (m_file != nullptr)
        m_file->downcount();
    m_file = nullptr;
    delete[] m_image;
    m_image = nullptr;
}

void CKSMRenderer::SetFile(IKSMFile *file) {
    if (file != nullptr)
        file->upcount();
    Lock();
    IKSMFile *old = m_file;
    m_file = file;
    UnLock();
    // A read of the old file in progress holds a reference of its own (see Work).
    if (old != nullptr)
        old->downcount();
}

void CKSMRenderer::SetProgressiveUpdateListener(IKSMImageCallback *listener) {
    m_listener = listener;
}

void CKSMRenderer::SetBackgroundColor(CKSMColor &colour) {
    Lock(); // the worker fills its lines with it
    m_background = colour;
    UnLock();
    NotifyListener();
}

CKSMColor CKSMRenderer::GetBackgroundColor() const {
    return m_background;
}

void CKSMRenderer::SetTransparency(float transparency) {
    m_transparency = transparency;
    NotifyListener();
}

float CKSMRenderer::GetTransparency() const {
    return m_transparency;
}

CKSMError CKSMRenderer::SetView(unsigned int width, unsigned int height, double x0, double y0,
                                double x1, double y1) {
    if (width == 0 || height == 0)
        return CKSMError(12, kEmptyView, nullptr, 0);
    m_viewWidth = width;
    m_viewHeight = height;
    m_viewX0 = x0, m_viewY0 = y0, m_viewX1 = x1, m_viewY1 = y1;
    int w = static_cast<int>(width), h = static_cast<int>(height);
    if (m_file != nullptr) {
        double ex0 = 0, ey0 = 0, ex1 = 0, ey1 = 0;
        m_file->GetMaxExtents(&ex0, &ey0, &ex1, &ey1, false);
        double low = 0, high = 0;
        if (y1 < y0)
            low = std::max(y1, ey1), high = std::min(y0, ey0);
        else
            low = std::min(y1, ey1), high = std::max(y0, ey0);
        h = static_cast<int>((low - high) * height / (y1 - y0) + 0.5);
        y0 = high, y1 = low;
        const double right = std::min(x1, ex1), left = std::max(x0, ex0);
        w = static_cast<int>((right - left) * width / (x1 - x0) + 0.5);
        x0 = left, x1 = right;
    }
    if (!(w >= 1) || !(h >= 1))
        return CKSMError(12, kEmptyView, nullptr, 0);
    if (m_file != nullptr && m_file->IsProgressive()) {
        CKSMDSCoord topLeft(x0, y0), bottomRight(x1, y1);
        return m_file->SetView(static_cast<unsigned>(w), static_cast<unsigned>(h), topLeft,
                               bottomRight);
    }
    StopProcessing();
    m_timer->Stop();
    m_timer->Lock();
    m_timer->m_x0 = x0, m_timer->m_y0 = y0, m_timer->m_x1 = x1, m_timer->m_y1 = y1;
    m_timer->m_width = w, m_timer->m_height = h;
    m_timer->m_renderer = this;
    m_timer->UnLock();
    m_timer->Start();
    return CKSMError(0);
}

void CKSMRenderer::Queue(int width, int height, double x0, double y0, double x1, double y1) {
    Lock();
    m_pendingRequest = Request{x0, y0, x1, y1, width, height};
    m_stop.store(false);
    m_pending.store(true);
    UnLock();
    if (!m_shuttingDown.load())
        Resume();
}

void CKSMRenderer::StopProcessing() {
    m_stop.store(true);
    m_pending.store(false);
    // A worker that has ended (it had no file) is never suspended again.
    while (IsRunning() && !IsSuspended())
        Sleep(100);
}

int CKSMRenderer::GetPercentComplete() const {
    return m_percent.load();
}

bool CKSMRenderer::Run() {
    return CKSMThread::Run() && !m_shuttingDown.load();
}

void CKSMRenderer::GetNextRequest() {
    if (!m_shuttingDown.load() && !m_pending.load())
        Suspend();
    Lock();
    if (m_pending.load()) {
        m_currentRequest = m_pendingRequest;
        m_pending.store(false);
    }
    UnLock();
}

void CKSMRenderer::Work(void *) {
    GetNextRequest();
    Lock();
    const bool noFile = m_file == nullptr;
    UnLock();
    if (noFile || !Run())
        return;
    while (Run()) {
        Lock();
        const Request r = m_currentRequest;
        IKSMFile *file = m_file;
        const CKSMColor background = m_background;
        // The request's own reference: a file replaced during the read lives until it ends.
        if (file != nullptr)
            file->upcount();
        UnLock();
        m_percent.store(0);
        if (file == nullptr || r.width < 1 || r.height < 1) {
            if (file != nullptr)
                file->downcount();
            GetNextRequest();
            continue;
        }
        const auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
        CKSMDSCoord topLeft(r.x0, r.y0), bottomRight(r.x1, r.y1);
        file->SetView(w, h, topLeft, bottomRight);
        const size_t row = size_t{w} * 3;
        auto *buffer = new unsigned char[row * h];
        for (size_t i = 0; i < size_t{w} * h; ++i) {
            buffer[i * 3] = background.GetBlue();
            buffer[i * 3 + 1] = background.GetGreen();
            buffer[i * 3 + 2] = background.GetRed();
        }
        CKSMError begun =
            file->BeginRead(w, h, topLeft, bottomRight, CellType_Unsigned8BitInteger, true);
        bool broken = false;
        if (!m_shuttingDown.load() && begun.Success()) {
            for (unsigned y = 0; y < h; ++y) {
                bool read = false;
                if (!m_shuttingDown.load()) {
                    if (m_stop.load())
                        break;
                    read = file->ReadLineRGB(buffer + row * y).Success();
                }
                if (!read) {
                    if (m_stop.load() || m_pending.load())
                        break;
                    continue;
                }
                m_percent.store(y == 0 ? 0 : static_cast<int>(y * 100.0 / h + 0.5));
                if (y > 0 && y % 75 == 0) {
                    UpdateImage(buffer, w, y, r.x0, r.y0, r.x1, r.y0 + (r.y1 - r.y0) / h * y);
                    ThreadYield();
                    if (m_pending.load() || m_stop.load()) {
                        broken = true;
                        break;
                    }
                }
                if (m_shuttingDown.load()) {
                    broken = true;
                    break;
                }
            }
        }
        if (!broken)
            UpdateImage(buffer, w, h, r.x0, r.y0, r.x1, r.y1);
        else {
            Lock();
            if (buffer != m_image)
                delete[] buffer;
            UnLock();
        }
        file->EndRead();
        file->downcount();
        GetNextRequest();
    }
}

void CKSMRenderer::UpdateImage(unsigned char *image, unsigned width, unsigned height, double x0,
                               double y0, double x1, double y1) {
    Lock();
    if (m_image != image)
        delete[] m_image;
    m_image = image;
    m_imageWidth = width, m_imageHeight = height;
    m_imageX0 = x0, m_imageY0 = y0, m_imageX1 = x1, m_imageY1 = y1;
    UnLock();
    NotifyListener();
}

void CKSMRenderer::NotifyListener() {
    if (m_listener == nullptr)
        return;
    // The size and rectangle as UpdateImage left them; the listener is called without the lock.
    Lock();
    const int width = static_cast<int>(m_imageWidth), height = static_cast<int>(m_imageHeight);
    const double x0 = m_imageX0, y0 = m_imageY0, x1 = m_imageX1, y1 = m_imageY1;
    UnLock();
    m_listener->OnImageReady(width, height, x0, y0, x1, y1);
}

bool CKSMRenderer::ConvertWorldToScreen(double x, double y, int *sx, int *sy) {
    *sx = static_cast<int>(m_viewWidth / (m_viewX1 - m_viewX0) * (x - m_viewX0) + 0.5);
    *sy = static_cast<int>(m_viewHeight / (m_viewY1 - m_viewY0) * (y - m_viewY0) + 0.5);
    return true;
}

bool CKSMRenderer::ConvertScreenToWorld(int sx, double sy, double *x, double *y) {
    *x = (m_viewX1 - m_viewX0) / m_viewWidth * sx + m_viewX0;
    *y = (m_viewY1 - m_viewY0) / m_viewHeight * sy + m_viewY0;
    return true;
}

bool CKSMRenderer::CalculateImageCoords(double left, double top, double right, double bottom,
                                        double width, double height, double clipLeft,
                                        double clipTop, double clipRight, double clipBottom,
                                        double *out) {
    const double w = (clipRight - clipLeft) * width / (right - left);
    const double h = (clipBottom - clipTop) * height / (bottom - top);
    out[0] = (clipLeft - left) * w / (clipRight - clipLeft);
    out[1] = (clipTop - top) * h / (clipBottom - clipTop);
    out[2] = out[0] + w;
    out[3] = out[1] + h;
    return true;
}

bool CKSMRenderer::CalculateDeviceCoords(int left, int top, int right, int bottom, double x0,
                                         double y0, double x1, double y1, int *out) {
    out[0] = round_away((m_imageX0 - x0) / (x1 - x0) * (right - left));
    out[1] = round_away((m_imageY0 - y0) / (y1 - y0) * (bottom - top));
    out[2] = round_away((m_imageX1 - x0) / (x1 - x0) * (right - left));
    out[3] = round_away((m_imageY1 - y0) / (y1 - y0) * (bottom - top));
    return true;
}

KSMRect CKSMRenderer::KSMRectfromLPRECT(KSMRect *rect) {
    return *rect;
}

KSMRect CKSMRenderer::RECTFromKSMRect(KSMRect *rect) {
    return *rect;
}

bool CKSMRenderer::GetHistogram(int, unsigned int *) {
    return false;
}
bool CKSMRenderer::SetLUT(int, unsigned char *) {
    return false;
}
bool CKSMRenderer::ApplyLUTs(bool) {
    return false;
}
bool CKSMRenderer::CalcHistograms(bool) {
    return false;
}

void CKSMRenderer::CleanUp() {}

CKSMError CKSMRenderer::Draw(CKSMDeviceContext *dc, KSMRect *rect, double x0, double y0, double x1,
                             double y1) {
    if (dc == nullptr || rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return CKSMError(0);
    Lock(); // the worker replaces the image and its size under the same lock
    if (m_imageWidth == static_cast<unsigned>(-1) || m_imageHeight == static_cast<unsigned>(-1)) {
        UnLock();
        return CKSMError(0);
    }
    if (!CreateDIBAndPallete(dc)) {
        UnLock();
        return CKSMError(0);
    }
    int d[4];
    CalculateDeviceCoords(rect->left, rect->top, rect->right, rect->bottom, x0, y0, x1, y1, d);
    const int iw = static_cast<int>(m_imageWidth), ih = static_cast<int>(m_imageHeight);
    bool ok = true;
    if (iw == d[2] - d[0] && ih == d[3] - d[1]) {
        if (x0 == m_imageX0 && y0 == m_imageY0 && x1 == m_imageX1 && y1 == m_imageY1)
            ok = dc->BitBlt(0, 0, iw, ih, *m_section, 0, 0);
        else
            ok = dc->BitBlt(d[0], d[1], iw, ih, *m_section, 0,
                            m_section->height < 0 ? 0 : m_section->height - ih);
    } else {
        const int l = std::max(d[0], rect->left), t = std::max(d[1], rect->top);
        const int rr = std::min(d[2], rect->right), b = std::min(d[3], rect->bottom);
        if (rr > l && b > t && d[2] != d[0] && d[3] != d[1]) {
            double s[4];
            CalculateImageCoords(d[0], d[1], d[2], d[3], iw, ih, l, t, rr, b, s);
            const double sx0 = std::floor(s[0]), sy0 = std::floor(s[1]);
            const double sx1 = std::ceil(s[2]), sy1 = std::ceil(s[3]);
            const double dx0 = sx0 * (d[2] - d[0]) / iw + d[0];
            const double dy0 = sy0 * (d[3] - d[1]) / ih + d[1];
            const double dx1 = sx1 * (d[2] - d[0]) / iw + d[0];
            const double dy1 = sy1 * (d[3] - d[1]) / ih + d[1];
            ok =
                dc->StretchBlt(static_cast<int>(dx0 + 0.5), static_cast<int>(dy0 + 0.5),
                               static_cast<int>(dx1 - dx0 + 0.5), static_cast<int>(dy1 - dy0 + 0.5),
                               *m_section, static_cast<int>(sx0), static_cast<int>(sy0),
                               static_cast<int>(sx1 - sx0), static_cast<int>(sy1 - sy0));
        }
    }
    UnLock();
    if (!ok)
        return CKSMError(12, std::strerror(errno != 0 ? errno : EINVAL), nullptr, 0);
    return CKSMError(0);
}

bool CKSMRenderer::CreateDIBAndPallete(CKSMDeviceContext *dc) {
    if (m_image == nullptr || m_imageWidth == static_cast<unsigned>(-1))
        return true;
    int depth = 24;
    if (dc->Technology() != CKSMDeviceContext::RasterPrinter) {
        depth = dc->Planes() * dc->BitsPerPixel();
        if (depth <= 8)
            depth = 8;
    }
    if (depth == 16) {
        int bits = 0;
        if (!dc->DescribePixelFormat(1, bits)) {
            const KSMRect clip = dc->ClipBox();
            const uint32_t old = dc->GetPixel(clip.left, clip.top);
            dc->SetPixel(clip.left, clip.top, 0x000400);
            if (dc->GetPixel(clip.left, clip.top) != 0x000400)
                depth = 15;
            dc->SetPixel(clip.left, clip.top, old);
        } else {
            for (int i = 1; dc->DescribePixelFormat(i, bits); ++i) {
                if (bits == 15) {
                    depth = 15;
                    break;
                }
                if (bits == 16)
                    break;
            }
        }
    }
    const int w = static_cast<int>(m_imageWidth), h = static_cast<int>(m_imageHeight);
    if (w != m_bitmapWidth || h != m_bitmapHeight || !m_section || depth != m_displayBits) {
        m_section = std::make_unique<CKSMBitmapSection>(w, -h, depth);
        m_bitmapWidth = w, m_bitmapHeight = h, m_displayBits = depth;
        if (depth == 16) {
            m_section->masks[0] = 0xF800;
            m_section->masks[1] = 0x07E0;
            m_section->masks[2] = 0x001F;
        }
    }
    if (depth == 8) {
        KSMPaletteEntry current[256];
        if (!dc->GetCurrentPalette(current))
            return false;
        for (int i = 0; i < 256; ++i) {
            m_section->colours[i][0] = current[i].blue;
            m_section->colours[i][1] = current[i].green;
            m_section->colours[i][2] = current[i].red;
            m_section->colours[i][3] = 0;
        }
        if (m_saved && std::memcmp(m_saved.get(), current, sizeof current) != 0)
            m_inverse.reset();
        if (!m_inverse) {
            m_inverse = std::make_unique<uint8_t[]>(32 * 32 * 32);
            for (int r = 0; r < 32; ++r)
                for (int g = 0; g < 32; ++g)
                    for (int b = 0; b < 32; ++b) {
                        const int cr = r * 255 / 31, cg = g * 255 / 31, cb = b * 255 / 31;
                        int best = 0;
                        long bestD = -1;
                        for (int i = 0; i < 256; ++i) {
                            const long dr = current[i].red - cr, dg = current[i].green - cg,
                                       db = current[i].blue - cb;
                            const long dd = dr * dr + dg * dg + db * db;
                            if (bestD < 0 || dd < bestD)
                                best = i, bestD = dd;
                        }
                        m_inverse[static_cast<size_t>(r * 1024 + g * 32 + b)] =
                            static_cast<uint8_t>(best);
                    }
            m_saved = std::make_unique<KSMPaletteEntry[]>(256);
            std::memcpy(m_saved.get(), current, sizeof current);
        }
    }
    convert_image();
    return true;
}

void CKSMRenderer::convert_image() {
    const int w = m_bitmapWidth, h = m_bitmapHeight, depth = m_displayBits;
    for (int y = 0; y < h; ++y) {
        const unsigned char *in = m_image + static_cast<size_t>(y) * w * 3;
        uint8_t *out = m_section->Row(y);
        for (int x = 0; x < w; ++x) {
            const unsigned c0 = in[x * 3], c1 = in[x * 3 + 1], c2 = in[x * 3 + 2];
            switch (depth) {
            case 8: {
                const unsigned m = kBayer[y & 3][x & 3];
                auto level = [m](unsigned c) { return (c * 497 + m) >> 12; };
                out[x] = m_inverse[level(c2) * 1024 + level(c1) * 32 + level(c0)];
                break;
            }
            case 15: {
                const unsigned v = (c2 >> 3) << 10 | (c1 >> 3) << 5 | c0 >> 3;
                out[x * 2] = static_cast<uint8_t>(v), out[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 16: {
                const unsigned v = (c2 >> 3) << 11 | (c1 >> 3) << 6 | c0 >> 3;
                out[x * 2] = static_cast<uint8_t>(v), out[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
                break;
            }
            case 32: {
                const uint32_t v = c2 << 16 | c1 << 8 | c0;
                std::memcpy(out + x * 4, &v, 4);
                break;
            }
            default:
                out[x * 3] = static_cast<uint8_t>(c0);
                out[x * 3 + 1] = static_cast<uint8_t>(c1);
                out[x * 3 + 2] = static_cast<uint8_t>(c2);
                break;
            }
        }
    }
}

bool CKSMRenderer::DestroyDibAndPalette() {
    m_section.reset();
    m_inverse.reset();
    m_saved.reset();
    m_bitmapWidth = m_bitmapHeight = -1;
    return true;
}
