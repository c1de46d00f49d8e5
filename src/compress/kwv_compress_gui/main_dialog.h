#pragma once
// The compressor's main dialog: input and output names, compression type, ratio, world-file
// extension and bit depths, each change given to the compressor at once. GUI thread only.
#include "kestrum_ng/ksm_compressor.h"
#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

namespace kwv_compress_gui {

struct Hooks;

class MainDialog {
  public:
    MainDialog(CKSMJp2kCompressor &compressor, const Hooks *hooks);
    ~MainDialog();
    // Runs the dialog opened with an output kind; true on OK, with the chosen kind.
    bool run(int kind_in, int *kind_out);

    vdialog *dialog() const { return dialog_; }
    // An item's change as the user would make it (the probe's steps).
    void changed(vdialogItem *item, int code);
    // Files dropped on the dialog from another program.
    void dropped(const std::vector<std::string> &paths);

  private:
    vdialogItem *item(const char *name) const;
    std::string text(const char *name) const;
    void set_text(const char *name, const std::string &text);
    void enable(const char *name, bool on);
    bool toggled(const char *name) const;
    void process_input(bool derive);
    void recompute_sizes();
    bool name_output(const std::string &name, bool rename, const std::string &extension);
    void update_kind_controls();
    void set_ratio(unsigned ratio);
    void set_bits(long bits);
    void choose_input();
    void choose_output();
    void ok();

    CKSMJp2kCompressor &compressor_;
    const Hooks *hooks_;
    vdialog *dialog_ = nullptr;
    int kind_in_ = 2, kind_out_ = 2;
    std::string input_seen_;
    unsigned ratio_ = 20;
    int bits_ = 8;
    int spin_ratio_ = 50, spin_bits_ = 50;
    bool done_ = false, accepted_ = false;
};

} // namespace kwv_compress_gui
