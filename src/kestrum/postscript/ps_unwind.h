#pragma once
// The way a failed write leaves a generation: the writer throws WriteAbort when the record's
// error_exit is set, and the generation that set it catches it. It never leaves the library.

#include "kestrum/postscript/ps_writer.h"

namespace kestrum::postscript {

struct WriteAbort {};

// Arms the record's error exit for one scope.
class ErrorExit {
  public:
    explicit ErrorExit(psinfo *ps) : ps_(ps), saved_(ps->error_exit) { ps->error_exit = 1; }
    ~ErrorExit() { ps_->error_exit = saved_; }
    ErrorExit(const ErrorExit &) = delete;
    ErrorExit &operator=(const ErrorExit &) = delete;

  private:
    psinfo *ps_;
    int32_t saved_;
};

} // namespace kestrum::postscript
