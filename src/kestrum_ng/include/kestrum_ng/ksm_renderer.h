#pragma once
// The renderer: reads a view of an image source on its own worker thread, debounces view changes
// by 200 ms, hands partial images to a listener every 75 lines and draws the last image into a
// device context of 8, 15, 16, 24 or 32 bits (ordered dithering to the current palette at 8
// bits). The destructor stops the worker at its next line; it never waits for a suspension.

#include "kestrum_ng/ksm_color.h"
#include "kestrum_ng/ksm_device.h"
#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_frame.h"
#include "kestrum_ng/ksm_threads.h"

#include <atomic>
#include <cstdint>
#include <memory>

class CKSMRenderer;

// The view timer: passes the request it holds to the renderer once, 200 ms after it was armed.
class CKSMRendererTimer : public CKSMTimer, public CKSMMutex {
  public:
    CKSMRendererTimer();
    ~CKSMRendererTimer() override;

    CKSMRenderer *m_renderer = nullptr;
    double m_x0 = 0, m_y0 = 0, m_x1 = 0, m_y1 = 0;
    int m_width = 0, m_height = 0;

  protected:
    void OnTimer(void *data) override;
};

class CKSMRenderer : public CKSMMutex, public CKSMThread {
  public:
    CKSMRenderer();
    CKSMRenderer(const CKSMRenderer &) = delete; // a second worker over one image has no meaning
    CKSMRenderer &operator=(const CKSMRenderer &) = delete;
    ~CKSMRenderer() override;

    void SetFile(IKSMFile *file);
    IKSMFile *GetFile() { return m_file; }
    const IKSMFile *GetFile() const { return m_file; }
    void SetProgressiveUpdateListener(IKSMImageCallback *listener);
    void SetBackgroundColor(CKSMColor &colour);
    CKSMColor GetBackgroundColor() const;
    void SetTransparency(float transparency);
    float GetTransparency() const;
    CKSMError SetView(unsigned int width, unsigned int height, double x0, double y0, double x1,
                      double y1);
    void Queue(int width, int height, double x0, double y0, double x1, double y1);
    void StopProcessing();
    int GetPercentComplete() const;
    CKSMError Draw(CKSMDeviceContext *dc, KSMRect *rect, double x0, double y0, double x1,
                   double y1);
    bool ConvertWorldToScreen(double x, double y, int *sx, int *sy);
    bool ConvertScreenToWorld(int sx, double sy, double *x, double *y);
    static bool CalculateImageCoords(double left, double top, double right, double bottom,
                                     double width, double height, double clipLeft, double clipTop,
                                     double clipRight, double clipBottom, double *out);
    bool CalculateDeviceCoords(int left, int top, int right, int bottom, double x0, double y0,
                               double x1, double y1, int *out);
    static KSMRect KSMRectfromLPRECT(KSMRect *rect);
    static KSMRect RECTFromKSMRect(KSMRect *rect);
    bool GetHistogram(int band, unsigned int *histogram);
    bool SetLUT(int band, unsigned char *lut);
    bool ApplyLUTs(bool apply);
    bool CalcHistograms(bool calculate);
    static void CleanUp();

    bool Run() override;

  protected:
    void Work(void *argument) override;

  private:
    virtual void NotifyListener();
    void UpdateImage(unsigned char *image, unsigned width, unsigned height, double x0, double y0,
                     double x1, double y1);
    void GetNextRequest();
    bool CreateDIBAndPallete(CKSMDeviceContext *dc);
    bool DestroyDibAndPalette();
    void convert_image();

    struct Request {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        int width = 0, height = 0;
    };

    unsigned int m_viewWidth = 0, m_viewHeight = 0;
    double m_viewX0 = 0, m_viewY0 = 0, m_viewX1 = 0, m_viewY1 = 0;
    IKSMImageCallback *m_listener = nullptr;
    IKSMFile *m_file = nullptr;
    CKSMColor m_background{255, 255, 255, 0};
    float m_transparency = 0;
    unsigned char *m_image = nullptr;
    int m_bitmapWidth = -1, m_bitmapHeight = -1;
    int m_displayBits = 0;
    std::unique_ptr<CKSMBitmapSection> m_section;
    std::unique_ptr<uint8_t[]> m_inverse;       // 32 x 32 x 32 palette indices
    std::unique_ptr<KSMPaletteEntry[]> m_saved; // the palette the table was built from
    CKSMMutex m_histogramLock;
    CKSMRendererTimer *m_timer = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_percent{-1};
    unsigned int m_imageWidth = static_cast<unsigned>(-1),
                 m_imageHeight = static_cast<unsigned>(-1);
    double m_imageX0 = 0, m_imageY0 = 0, m_imageX1 = 0, m_imageY1 = 0;
    std::atomic<bool> m_pending{false};
    std::atomic<bool> m_shuttingDown{false};
    Request m_pendingRequest, m_currentRequest;
};
