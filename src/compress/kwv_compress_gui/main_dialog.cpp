/*
 * Shows the compressor's settings in a dialog and passes on what the user picks. run builds the
 * dialog, fills it from the names the compressor holds and pumps events until done_ is set. Item
 * callbacks, the close box and probe_change come in through g_main and meet in changed, which
 * picks a branch by the item's tag and the event code. From there the setters correct a value,
 * write it back into its field, hand it to the compressor and have recompute_sizes refresh the
 * size texts. Only OK sets accepted_, which run returns.
 */
#include "main_dialog.h"

#include "app.h"
#include "dialog_rules.h"

#include "front_end_kit/dialog.h"
#include "kestrum/engine/translator.h"
#include "kestrum_ng/ksm_affine.h"
#include "kestrum_ng/ksm_file_name.h"
#include "ksmguig/help.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "wavelet/wvl_compress.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kwv_compress_gui {

namespace {

// The dialog that callbacks without a data pointer reach. run sets it and the destructor clears
// it, so it outlasts the call to run.
MainDialog *g_main = nullptr;
namespace fs = std::filesystem;

bool exists(const std::string &path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

std::string extension_of(const std::string &path) {
    return CKSMFileName::GetFileExt(CKSMString(path.c_str()), u'.', false).GetStdString();
}

std::string without_extension(const std::string &path) {
    return CKSMFileName::GetPathWithoutFileExt(CKSMString(path.c_str()), u'.', false)
        .GetStdString();
}

std::string replaced_extension(const std::string &path, const std::string &extension) {
    return CKSMFileName::Replace_Ext(CKSMString(path.c_str()), CKSMString(extension.c_str()), u'.',
                                     false)
        .GetStdString();
}

void item_notify(vdialogItem *item, vevent *, int code) {
    if (g_main)
        g_main->changed(item, code);
}

// The close box reaches changed as a null item, which ends the loop in run; run then closes the
// dialog.
vbool main_closed(vwindow *) {
    if (g_main)
        g_main->changed(nullptr, -1);
    return 0;
}

} // namespace

void probe_change(vdialogItem *item, int code) {
    if (g_main)
        g_main->changed(item, code);
}

MainDialog::MainDialog(CKSMJp2kCompressor &compressor, const Hooks *hooks)
    : compressor_(compressor), hooks_(hooks) {}

MainDialog::~MainDialog() {
    if (dialog_)
        vdialogDestroy(dialog_);
    if (g_main == this)
        g_main = nullptr;
}

vdialogItem *MainDialog::item(const char *name) const {
    return front_end_kit::item(dialog_, name);
}

std::string MainDialog::text(const char *name) const {
    if (auto *t = dynamic_cast<vtextitem *>(item(name)))
        return vtextitemGetText(t) ? vtextitemGetText(t) : "";
    return "";
}

void MainDialog::set_text(const char *name, const std::string &text) {
    if (auto *t = dynamic_cast<vtextitem *>(item(name)))
        vtextitemSetText(t, text.c_str());
}

void MainDialog::enable(const char *name, bool on) {
    if (vdialogItem *i = item(name)) {
        if (on)
            vdialogItemEnable(i);
        else
            vdialogItemDisable(i);
    }
}

bool MainDialog::toggled(const char *name) const {
    return front_end_kit::toggle_on(dialog_, name);
}

// Blocks until the user decides, by pumping events in its own loop. If the dialog can't be made it
// returns false and leaves kind_out unwritten; otherwise kind_out is written on Cancel too, so
// callers go by the return value.
bool MainDialog::run(int kind_in, int *kind_out) {
    dialog_ = g_dialog_plus("main_dialog", __FILE__, __LINE__);
    if (!dialog_)
        return false;
    g_main = this;
    kind_in_ = kind_in;
    kind_out_ = 2;
    done_ = accepted_ = false;
    for (const char *name : {"c1008", "c1009", "c1010", "c1011", "c1012", "c1013", "c1017", "c1020",
                             "c1023", "c1024", "c1025", "c1", "c2", "c9"})
        if (vdialogItem *i = item(name))
            vdialogItemSetNotify(i, &item_notify);
    vwindowSetCloseHook(dialog_, &main_closed);
    vwindowSetDropHook(dialog_, [](vwindow *, const std::vector<std::string> &paths) {
        if (g_main)
            g_main->dropped(paths);
    });

    // Initialisation: the first type and its colour space, the names the compressor holds.
    if (auto *o = dynamic_cast<voptionmenu *>(item("c1012")))
        voptionmenuSetSelection(o, 0);
    compressor_.SetCompressColorSpaceType(static_cast<WVLFileColorSpace>(colour_space_of_entry(0)));
    // Both spin controls rest at 50, the middle of their range, so that a step either way shows up
    // as a distance from 50.
    for (const char *spin : {"c1017", "c1025"})
        if (auto *c = dynamic_cast<vcontrol *>(item(spin))) {
            vcontrolSetRange(c, 0, 100);
            vcontrolSetValue(c, 50);
        }
    spin_ratio_ = spin_bits_ = 50;
    ratio_ = 20;
    bits_ = 8;
    set_text("c1013", std::to_string(ratio_));
    set_text("c1021", "8");
    set_text("c1023", std::to_string(bits_));
    const std::string input = compressor_.GetInputFilename().GetStdString();
    const std::string output = compressor_.GetOutputFilename().GetStdString();
    set_text("c1009", input);
    set_text("c1010", output);
    input_seen_ = input;
    // No output name is derived here, because the compressor may already hold one that has to be
    // kept.
    process_input(false);
    if (output.size() < 2 && input.size() > 1)
        name_output(input, false, ".jp2");
    update_kind_controls();
    enable("c1", false);

    vdialogOpen(dialog_);
    vtimer *probe = nullptr;
    // The hook is called from inside the event loop and not after done_ is set. The timer holds a
    // plain pointer to this object, so it is destroyed as soon as the loop ends.
    if (hooks_ && hooks_->main_open) {
        probe = vtimerCreate();
        vtimerSetRecurrent(probe, 0);
        vtimerSetPeriod(probe, 0, 1000000);
        vtimerSetData(probe, this);
        vtimerSetNotify(probe, [](vtimer *t) {
            auto *self = static_cast<MainDialog *>(vtimerGetData(t));
            if (!self->done_)
                self->hooks_->main_open(self->dialog_);
        });
        vtimerStart(probe);
    }
    while (!done_)
        veventProcessFor(50);
    if (probe)
        vtimerDestroy(probe);
    vdialogClose(dialog_);
    *kind_out = kind_out_;
    return accepted_;
}

// Goes by the name in the output field, not by the kind the dialog was opened with: a.jp2 enables
// the bit depth items, a.kwv disables them. It has to follow a change to c1010, since run hands
// back kind_out_.
void MainDialog::update_kind_controls() {
    kind_out_ = output_kind_of(text("c1010"));
    const bool jpeg2000 = kind_out_ == 2;
    for (const char *name : {"c1020", "c1023", "c1025", "c1024"})
        enable(name, jpeg2000);
}

// Prepares the compressor's algorithm for the present settings and then asks it for sizes. A
// failed preparation returns early and leaves the older texts standing; if just the size
// calculation fails, the input's bit depth is still refreshed.
void MainDialog::recompute_sizes() {
    if (compressor_.GetInputFilename().GetStdWString().size() < 2)
        return;
    // The colour space counted the output bands on the algorithm opened before, a band a
    // colour; the input opened again for multi-band output has a layer a band, counted anew.
    const bool ready = compressor_.CompressAsMultibandImagery()
                           ? compressor_.OpenInputFile() &&
                                 compressor_.SetCompressColorSpaceType(WVL_COLORSPACE_MULTIBAND)
                           : compressor_.CreateAlgFromDSH() && compressor_.SetupAlgorithm(false);
    if (!ready)
        return;
    if (compressor_.CalculateSizes()) {
        char size[64];
        set_text("c1018", WVLFormatSizeText(static_cast<uint64_t>(compressor_.GetInputSize()), size,
                                            sizeof size));
        set_text("c1019", WVLFormatSizeText(static_cast<uint64_t>(compressor_.GetOutputSize()),
                                            size, sizeof size));
    }
    int bits = 8;
    bool is_signed = false;
    double minimum = -1, maximum = DBL_MAX;
    if (compressor_.GetInputNumBitsAndSignage(bits, is_signed, minimum, maximum)) {
        set_text("c1021", std::to_string(bits));
        if (auto *t = dynamic_cast<vtoggle *>(item("c1022")))
            vtoggleSetValue(t, is_signed ? 1 : 0);
    }
}

void MainDialog::process_input(bool derive) {
    const std::string name = text("c1009");
    // OK is disabled for a name without a file, as the compressor still holds the input before it.
    if (!exists(name)) {
        enable("c1", false);
        update_kind_controls();
        return;
    }
    vwindowSetCursor(dialog_, vcursorGetStandard(vcursorBUSY));
    bool opened = true;
    // A name the compressor already holds is not opened again and SetupDefaults is not run. That
    // is the case at start, where the field was filled from the compressor.
    if (compressor_.GetInputFilename().GetStdString() != name) {
        compressor_.SetInputFilename(CKSMString(name.c_str()).GetStdWString().c_str());
        compressor_.SetupDefaults();
        opened = compressor_.OpenInputFile();
    }
    if (opened) {
        // The cast drops the fraction, so 20.7 shows as 20. A target of 0.5 becomes 0, lies
        // outside 1 to 100 and leaves the earlier ratio in place.
        ratio_ = accepted_ratio(static_cast<long>(compressor_.GetTargetRatio()), ratio_);
        set_text("c1013", std::to_string(ratio_));
        if (auto *o = dynamic_cast<voptionmenu *>(item("c1012")))
            voptionmenuSetSelection(o, entry_of_colour_space(static_cast<int>(
                                           compressor_.GetCompressColorSpaceType())));
        recompute_sizes();
        if (derive && name.size() > 1)
            name_output(name, true, kind_in_ == 1 ? ".kwv" : ".jp2");
        if (!text("c1010").empty())
            enable("c1", true);
    }
    vwindowSetCursor(dialog_, nullptr);
    update_kind_controls();
}

// Turns name into an output name with the given extension and returns whether it was taken. With
// rename set, a clash is first dodged by a suffix: for a.tif and kind 2, an existing a.jp2 or
// a.kss leads to a_jp2.jp2. That is tried once; if it exists too, the user is asked.
bool MainDialog::name_output(const std::string &name, bool rename, const std::string &extension) {
    // Cleared first, so a refusal below leaves the compressor without an output name instead of
    // with the previous one.
    compressor_.SetOutputFilename(u"");
    if (name.empty()) {
        enable("c1", false);
        return false;
    }
    std::string candidate = replaced_extension(name, extension);
    std::string header = replaced_extension(candidate, ".kss");
    std::error_code ec;
    const fs::path dir = fs::path(candidate).parent_path();
    // A parent that is a plain file can't hold the output. A directory that doesn't exist passes,
    // and a bare file name has no parent to test.
    if (!dir.empty() && fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        return false;
    if (rename && (exists(candidate) || exists(header))) {
        candidate = without_extension(name) + (kind_in_ == 1 ? "_kwv.kwv" : "_jp2.jp2");
        header = replaced_extension(candidate, ".kss");
    }
    if (exists(candidate) &&
        !ask_yes_no(dialog_, "Do you want to overwrite " + candidate + "?", "Overwrite file?"))
        return false;
    // Unlike the output itself, an existing KSS file can't be agreed away: it refuses the name.
    if (exists(header)) {
        message_box(dialog_, "The KSS file " + header + " already exists and clashes with the " +
                                 "output file " + candidate);
        return false;
    }
    set_text("c1010", candidate);
    compressor_.SetOutputFilename(CKSMString(candidate.c_str()).GetStdWString().c_str());
    if (exists(text("c1009"))) {
        set_text("c1027", CKSMAffineTransform::CreateWorldFileExtBasedOnImageFileExt(
                              CKSMString(extension_of(candidate).c_str()))
                              .GetStdString());
        enable("c1", true);
    }
    return true;
}

// The text is written back even when nothing changed, so a refused entry gives way to the ratio in
// force: typing 500 at ratio 20 shows 20 again. The sizes are worked out again only on a real
// change.
void MainDialog::set_ratio(unsigned ratio) {
    const bool changed = ratio != ratio_;
    ratio_ = ratio;
    set_text("c1013", std::to_string(ratio_));
    if (changed) {
        compressor_.SetTargetRatio(static_cast<float>(ratio_));
        recompute_sizes();
    }
}

// The limits depend on the signed toggle, so it is read at each call: 40 becomes 28, and 1 becomes
// 2 when signed. A change of the toggle therefore sends the present value through here again.
void MainDialog::set_bits(long bits) {
    bits_ = clamped_bits(bits, toggled("c1024"));
    set_text("c1023", std::to_string(bits_));
    compressor_.SetOutputBitDepth(bits_, toggled("c1024"), compressor_.GetCompressColorSpaceType());
    recompute_sizes();
}

void MainDialog::choose_input() {
    std::vector<std::pair<std::string, std::string>> readable;
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        if ((t->mode == 1 || t->mode == 3) && t->description && t->extensions && *t->description &&
            *t->extensions)
            readable.emplace_back(t->description, t->extensions);
    vfilechsr *c = vfilechsrCreate();
    vfilechsrSetMode(c, vfilechsrOPEN);
    for (const auto &[description, patterns] : input_filters(readable))
        vfilechsrAddFilter(c, description.c_str(), patterns.c_str());
    const std::string current = text("c1009");
    if (exists(current))
        vfilechsrSetFileName(c, current.c_str());
    // The handler captures nothing and finds the dialog through g_main. Setting input_seen_ first
    // keeps a later commit of the same text in c1009 from processing the input twice.
    vfilechsrSetApply(c, [](vfilechsr *, const char *path) -> vbool {
        if (g_main && path) {
            g_main->set_text("c1009", path);
            g_main->input_seen_ = path;
            g_main->process_input(true);
        }
        return 1;
    });
    vwindowSetLeader(c, dialog_);
    vfilechsrOpen(c);
}

void MainDialog::choose_output() {
    vfilechsr *c = vfilechsrCreate();
    vfilechsrSetMode(c, vfilechsrSAVE);
    // The order of the filters matters: the code below takes index 1 for the wavelet format and
    // index 0 for JPEG 2000.
    vfilechsrAddFilter(c, "JPEG 2000 File (*.jp2)", "*.jp2");
    vfilechsrAddFilter(c, "Kwv File (*.kwv)", "*.kwv");
    vfilechsrAddFilter(c, "All Files (*.*)", "*");
    const std::string current = text("c1010");
    if (output_kind_of(current) == 1)
        vfilechsrSetFilter(c, 1);
    if (!current.empty())
        vfilechsrSetFileName(c, current.c_str());
    // A change of file type swaps the typed name between the two formats.
    vfilechsrSetFilterNotify(c, [](vfilechsr *chooser, int index) {
        if (index == 0 || index == 1)
            vfilechsrSetTypedName(
                chooser, name_for_file_type(vfilechsrGetTypedName(chooser), index == 1).c_str());
    });
    vfilechsrSetApply(c, [](vfilechsr *chooser, const char *path) -> vbool {
        if (g_main && path) {
            std::string name = path;
            const int kind = output_kind_of(name);
            // A name of neither format gets its extension from the chosen filter: a.txt becomes
            // a.kwv under filter 1 and a.jp2 under the other two.
            if (kind != 1 && kind != 2)
                name = replaced_extension(name, chooser->filter == 1 ? ".kwv" : ".jp2");
            g_main->name_output(name, false, extension_of(name));
            g_main->update_kind_controls();
        }
        return 1;
    });
    vwindowSetLeader(c, dialog_);
    vfilechsrOpen(c);
}

void MainDialog::dropped(const std::vector<std::string> &paths) {
    std::vector<std::string> extensions;
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
        if (t->extensions && *t->extensions)
            extensions.emplace_back(t->extensions);
    // Only the first file counts.
    if (paths.empty() || !droppable_input(paths.front(), extensions))
        return;
    set_text("c1009", paths.front());
    input_seen_ = paths.front();
    process_input(true);
}

// The bit depth is read from the field once more, since typed digits that were not committed have
// not reached set_bits. Text without a number gives 0 and is raised to the minimum, 1 or 2 by the
// signed toggle.
void MainDialog::ok() {
    bits_ = clamped_bits(std::atol(text("c1023").c_str()), toggled("c1024"));
    compressor_.SetOutputBitDepth(bits_, toggled("c1024"), compressor_.GetCompressColorSpaceType());
    update_kind_controls();
    accepted_ = true;
    done_ = true;
}

// A null item ends run just as Cancel does, with accepted_ still false. An item without a tag gets
// an empty name and matches no branch.
void MainDialog::changed(vdialogItem *it, int code) {
    if (!it) { // the close box
        done_ = true;
        return;
    }
    const std::string name = it->tag ? it->tag : "";
    if (code == 7 || code == 4)
        return; // focus and typing: the commit decides
    if (name == "c1" && code == 0) {
        ok();
    } else if (name == "c2" && code == 0) {
        done_ = true;
    } else if (name == "c9" && code == 0) {
        if (g_ksm_help("KWV_COMPRESSOR.HLP", nullptr) != 0)
            message_box(dialog_, "The help file KWV_COMPRESSOR.HLP could not be opened");
    } else if (name == "c1008" && code == 0) {
        choose_input();
    } else if (name == "c1011" && code == 0) {
        choose_output();
    } else if (name == "c1009" && code == 3) {
        if (text("c1009") != input_seen_) {
            input_seen_ = text("c1009");
            process_input(true);
        }
    } else if (name == "c1010" && code == 3) {
        const std::string out = text("c1010");
        name_output(out, false, extension_of(out));
        update_kind_controls();
    } else if (name == "c1012") {
        // The colour space has to be set before the sizes, because recompute_sizes chooses its
        // preparation by it.
        if (auto *o = dynamic_cast<voptionmenu *>(it))
            compressor_.SetCompressColorSpaceType(
                static_cast<WVLFileColorSpace>(colour_space_of_entry(voptionmenuGetSelection(o))));
        recompute_sizes();
    } else if (name == "c1013" && code == 3) {
        // strtol gives 0 for text without a number; that lies below 1, so the ratio in force
        // stays.
        set_ratio(accepted_ratio(std::strtol(text("c1013").c_str(), nullptr, 10), ratio_));
    } else if (name == "c1017") {
        // At ratio 20, a control moved from 50 to 51 gives a step of 1 and ratio 21. It then goes
        // back to 50, so the next step is measured from the middle and the control doesn't run
        // into its own end.
        auto *c = dynamic_cast<vcontrol *>(it);
        const int value = c ? vcontrolGetValue(c) : spin_ratio_;
        set_ratio(stepped_ratio(ratio_, value - spin_ratio_));
        spin_ratio_ = 50;
        if (c)
            vcontrolSetValue(c, 50);
    } else if (name == "c1020") {
        // Lossless means a ratio of 1. Switching it off enables the fields again but keeps that 1
        // until another ratio is entered.
        const bool lossless = toggled("c1020");
        enable("c1013", !lossless);
        enable("c1017", !lossless);
        if (lossless)
            set_ratio(1);
    } else if (name == "c1023" && code == 3) {
        set_bits(std::strtol(text("c1023").c_str(), nullptr, 10));
    } else if (name == "c1025") {
        auto *c = dynamic_cast<vcontrol *>(it);
        const int value = c ? vcontrolGetValue(c) : spin_bits_;
        // At 8 bits, moving from 50 to 51 gives 8 - 1 = 7 and moving to 49 gives 9.
        set_bits(bits_ - (value - spin_bits_)); // its step subtracts
        spin_bits_ = 50;
        if (c)
            vcontrolSetValue(c, 50);
    } else if (name == "c1024") {
        set_bits(bits_);
    }
}

} // namespace kwv_compress_gui
