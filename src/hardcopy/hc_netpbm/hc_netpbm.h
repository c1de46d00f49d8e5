#pragma once
// hc_netpbm: a dataset into the netpbm format its output name chooses, its colours reduced to
// 255.

namespace kestrum::hc {

int hc_netpbm_main(int argc, char **argv);

} // namespace kestrum::hc
