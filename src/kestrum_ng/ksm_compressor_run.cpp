// A compression run: the compression thread, the run itself with the dataset header written
// beside the output, the end of a run, the percentage reports with the console spinner, and the
// removal of a partial output.

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/system_info.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Waits until a thread that cleared `running` has also left the process.
void wait_for_thread(const ksm_thread &thread, const std::atomic<bool> &running) {
    // The flag is cleared by the thread's last statement, but the thread still needs a moment to
    // end. The second wait therefore watches its entry under /proc/self/task, which the kernel
    // removes when the thread is gone.
    while (running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (thread.id == 0)
        return;
    const std::string task = "/proc/self/task/" + std::to_string(thread.id);
    struct stat st {};
    // Gives up after 5000 tries of a millisecond each, about five seconds, so a lingering thread
    // cannot block the caller for ever.
    for (int i = 0; i < 5000 && ::stat(task.c_str(), &st) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

// The stop flag is raised first, or the wait for the spinner might not end. When called on the
// compression thread itself, the wait for that thread is left out, since it would be waiting for
// its own end.
void CKSMImageCompressor::JoinThreads() {
    m_tickStop = true;
    const bool own = CompressThreadId.id != 0 && ksm_gettid().id == CompressThreadId.id;
    if (!own)
        wait_for_thread(CompressThreadId, m_compressRunning);
    wait_for_thread(TickThreadId, m_tickRunning);
}

bool CKSMImageCompressor::StartCompressionInASeparateThread() {
    if (m_compressRunning)
        return false;
    // Raised before the spawn, so a JoinThreads that follows at once cannot find it false while
    // the thread is still starting. It is lowered again if the spawn does not return 2, which is
    // the success value here.
    m_compressRunning = true;
    CompressThreadId = _null_thread_id; // the spawn fills only a null record
    if (ksm_thread_spawn(&CompressThreadId, nullptr, CompressThreadProc, this) == 2)
        return true;
    m_compressRunning = false;
    return false;
}

// CloseCompression runs after each successful open, even when the compression failed. The client
// hears OnFinished on every path, a failed open included.
void CKSMImageCompressor::CompressThreadProc(void *data) {
    auto *self = static_cast<CKSMImageCompressor *>(data);
    self->bStop = false;
    if (self->OpenCompression()) {
        const bool done = self->DoCompression();
        self->CloseCompression(done);
    }
    if (self->pStatusClient != nullptr)
        self->pStatusClient->OnFinished();
    // Must stay the last use of self: JoinThreads waits for this flag, and after that the object
    // may be gone.
    self->m_compressRunning = false;
}

bool CKSMImageCompressor::DoCompression() {
    bFinished = false;
    bStop = false;
    if (bShowOnly)
        return true;
    // Holds the start time for now; GetFinishedTime turns it into elapsed seconds.
    nCompressionSecs = static_cast<int32_t>(std::time(nullptr));
    LastError = DoTheCompression();
    if (!LastError.Success()) {
        CKSMString reason;
        // An error may come without a message, and the report then shows an empty reason.
        if (const CKSMString *own = LastError.GetErrorMessage(); own != nullptr)
            reason = *own;
        CKSMString text;
        text.Format("Compression stopped on %s:\r\n %s\r\n", GetInputFilename().GetCStr(),
                    reason.GetCStr());
        report(text);
        return false;
    }
    // Written after the data has succeeded, so a failed compression does not reach it. A header
    // that cannot be written makes the whole run return false.
    CKSMError written = WriteCompressedHeader(Get_RASTER_DATASET_EXT(), Get_WAVELET_DATASET_EXT());
    if (!written.Success()) {
        CKSMString text;
        text.Format("Warning - could not write dataset header file\n%s", KSS_error_text());
        report(text);
        return false;
    }
    return true;
}

// The bool is not used. A show-only run never started the compressor, so just the cleanup below
// applies to it.
bool CKSMImageCompressor::CloseCompression(bool) {
    if (!bShowOnly) {
        LastError = CloseTheCompressor();
        if (!LastError.Success()) {
            if (const CKSMString *own = LastError.GetErrorMessage(); own != nullptr)
                report(*own);
            // No spinner outlives a failed close.
            m_tickStop = true;
            wait_for_thread(TickThreadId, m_tickRunning);
            return false;
        }
    }
    CloseVDataset();
    // Setting the pointer to null makes a second close harmless, as free accepts null.
    std::free(pLineBuffer);
    pLineBuffer = nullptr;
    OnFinished();
    bFinished = true;
    // The spinner stops on either flag; waiting here keeps it from printing after the run has been
    // reported as closed.
    m_tickStop = true;
    wait_for_thread(TickThreadId, m_tickRunning);
    return true;
}

void CKSMImageCompressor::CloseVDataset() {
    if (InputVDataset.HasObj()) {
        InputVDataset.VdsClose();
        InputVDataset.Destroy();
    }
}

// Reports a percentage when it differs from the last one, so repeated calls with the same value
// print nothing. The console takes precedence over the client; with neither, the value is just
// recorded.
void CKSMImageCompressor::CompressStatus(bool console, IKSMStatusClient *client, CKSMString &text,
                                         std::atomic<uint8_t> &last, unsigned percent) {
    if (percent == last.load())
        return;
    static const char *const kCleaning = "Cleaning up temporary output files. Please wait.";
    // Starts at most one spinner. Both flags are set before the spawn, because the new thread
    // reads m_tickStop straight away and clears m_tickRunning when it ends.
    auto start_spinner = [&]() {
        if (m_tickRunning)
            return;
        m_tickStop = false;
        m_tickRunning = true;
        TickThreadId = _null_thread_id;
        if (ksm_thread_spawn(&TickThreadId, nullptr, TickThread, this) != 2)
            m_tickRunning = false;
    };
    if (console) {
        // The carriage return lets the next report overwrite this one, and the fixed width of
        // three covers old digits: 5 prints as "  5% complete".
        text.Format("%3d%% complete\r", static_cast<int>(percent));
        std::fputs(text.GetCStr(), stdout);
        std::fflush(stdout);
        if (percent == 100) {
            std::fputs(kCleaning, stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            start_spinner();
        }
    } else if (client != nullptr) {
        if (percent == 100) {
            CKSMString cleaning(kCleaning);
            client->OnStatus(100, cleaning);
            start_spinner();
        } else {
            client->OnStatus(static_cast<unsigned char>(percent), text);
        }
    }
    last = static_cast<uint8_t>(percent);
}

// Swaps the two characters every 100 ms, so a stop request is noticed after about that long. As in
// the compression thread, clearing the running flag is the last use of self.
void CKSMImageCompressor::TickThread(void *data) {
    auto *self = static_cast<CKSMImageCompressor *>(data);
    if (self != nullptr) {
        bool slash = true;
        while (!self->bFinished && !self->m_tickStop) {
            std::fputs(slash ? "/\r" : "\\\r", stdout);
            std::fflush(stdout);
            slash = !slash;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        self->m_tickRunning = false;
    }
}

CKSMError CKSMImageCompressor::WriteCompressedHeader(const char *rasterExtension,
                                                     const char *waveletExtension) {
    CKSMDatasetHeader header;
    // Starts from a header derived from the algorithm, and without an algorithm the error is 12.
    // Later lines can use pAlgorithm untested, because this error returns first.
    LastError = pAlgorithm != nullptr ? pAlgorithm->SetupDshFromAlg(header) : CKSMError(12);
    if (!LastError.Success())
        return LastError;
    double factor = 0.0;
    // 0 is passed on when the algorithm has no metre factor.
    if (!pAlgorithm->GetMeterFactor(factor))
        factor = 0.0;
    LastError = header.WriteCompressedHeader(
        GetOutputFilename(), GetCompressColorSpaceType(), GetNrOutputBands(), GetOutputCellType(),
        GetInOutSizeX(), GetInOutSizeY(), false, factor, false, GetCellIncrementX(false),
        GetCellIncrementY(false), rasterExtension, waveletExtension, GetGenNulls());
    return LastError;
}

// Call it once after a run: nCompressionSecs goes in as the start time and comes out as a
// duration, so a second call would subtract the wrong thing. A run within one second counts as 1,
// which keeps the division below from dividing by zero. For example, 157286400 bytes in 3 seconds
// give 50 MB per second.
void CKSMImageCompressor::GetFinishedTime() {
    const auto now = static_cast<int32_t>(std::time(nullptr));
    nCompressionSecs = now == nCompressionSecs ? 1 : now - nCompressionSecs;
    fCompressionMBSec = static_cast<double>(GetInputSize()) / (nCompressionSecs * 1048576.0);
}

// False also when there was no file to remove.
bool CKSMImageCompressor::RemoveOutputFile() {
    return ::unlink(GetOutputFilename().GetCStr()) == 0;
}
