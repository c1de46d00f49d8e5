#pragma once
// Makes a configuration (or none) the loaded one for a scope and restores the one before.

#include "kestrum/platform/threads.h"
#include "kestrum/records/config.h"

namespace records_test {

class LoadedConfig {
  public:
    explicit LoadedConfig(KSMConfig *config) {
        kestrum::MutexGuard guard(csect);
        old_ = p_current_config;
        p_current_config = config;
    }
    ~LoadedConfig() {
        kestrum::MutexGuard guard(csect);
        p_current_config = old_;
    }
    LoadedConfig(const LoadedConfig &) = delete;
    LoadedConfig &operator=(const LoadedConfig &) = delete;

  private:
    KSMConfig *old_;
};

} // namespace records_test
