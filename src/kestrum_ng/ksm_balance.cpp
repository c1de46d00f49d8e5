// The balancing engine's records, its file list, its entry points and its command line.

#include "kestrum_ng/ksm_balance.h"

#include "kestrum_ng/ksm_dataset_header.h"
#include "kestrum_ng/ksm_file_name.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kTwoArguments[] = "At least 2 arguments required:  <command> <namelistfile.txt>";
const char kExactlyTwo[] = "Exactly 2 arguments required:  <command> <namelistfile.txt>";

std::string vformat(const char *format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, ap);
    return text;
}

// A narrow copy of the name cut before its first carriage return or line feed.
char *entry_name(const char *text) {
    const std::string s(text != nullptr ? text : "");
    return strsave(s.substr(0, s.find_first_of("\r\n")).c_str());
}

} // namespace

namespace KSM {

bool IsBalanceableLayer(const Stream *layer) {
    return layer != nullptr && layer->dshdr != nullptr &&
           layer->dshdr->DataType == DataType_Raster && layer->TurnedOff == 0 &&
           layer->Type != Stream_DynamicLink && layer->Type != Stream_Height &&
           layer->Type != Stream_ClassificationDisplay && layer->Type != Stream_Classification;
}

} // namespace KSM

// ---- Records ----

band_stats_struct::band_stats_struct() {
    for (int q = 0; q < 25; ++q) {
        counts[q] = 0;
        centre[q] = 0.0;
        minimum[q] = FLT_MAX;
        maximum[q] = -FLT_MAX;
    }
    std::memset(histograms, 0, sizeof histograms);
}

BalanceFileStruct::BalanceFileStruct() = default;

BalanceFileStruct::~BalanceFileStruct() {
    free_arrays();
    safe_free(name);
    if (header != nullptr)
        ef_dshdr(header);
}

void BalanceFileStruct::free_arrays() {
    for (band_stats_struct *s : band_stats)
        delete s;
    band_stats.clear();
    for (float *a : image_array)
        delete[] a;
    image_array.clear();
}

void BalanceFileList::push_front(BalanceFileStruct *entry) {
    m_entries.insert(m_entries.begin(), std::shared_ptr<BalanceFileStruct>(entry));
}

void BalanceFileList::UpdateLayerListDatasetHeader(BalanceFileStruct &entry) {
    if (m_layers == nullptr || entry.header == nullptr || entry.name == nullptr)
        return;
    for (CKSMLayer *layer : *m_layers) {
        if (layer == nullptr || !layer->HasDatasetFileName() ||
            layer->CompareDatasetFileName(entry.name) != 0)
            continue;
        DatasetHeader *copy = nullptr;
        if (cp_dshdr(&copy, entry.header) != 0 || copy == nullptr)
            continue;
        CKSMDatasetHeader header(copy, true);
        layer->SetDatasetHeader(header, true);
    }
}

// ---- The engine ----

CKSMBalanceUt::CKSMBalanceUt(IKSMStatusClient *client) : m_client(client) {}

CKSMBalanceUt::CKSMBalanceUt(const CKSMBalanceUt &other)
    : m_command(other.m_command), m_files(other.m_files), m_client(other.m_client),
      m_message(other.m_message) {}

CKSMBalanceUt &CKSMBalanceUt::operator=(const CKSMBalanceUt &other) {
    if (this != &other) {
        m_command = other.m_command;
        m_files = other.m_files;
        m_client = other.m_client;
        m_message = other.m_message;
    }
    return *this;
}

CKSMBalanceUt::~CKSMBalanceUt() {
    if (m_colours != nullptr)
        ef_lut(m_colours);
}

void CKSMBalanceUt::report_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    m_message = vformat(format, ap).c_str();
    va_end(ap);
    if (m_client != nullptr)
        m_client->OnError(m_message);
}

void CKSMBalanceUt::report_message(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    m_message = vformat(format, ap).c_str();
    va_end(ap);
    if (m_client != nullptr)
        m_client->OnMessage(m_message);
}

void CKSMBalanceUt::report_status(int percent, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    m_message = vformat(format, ap).c_str();
    va_end(ap);
    if (m_client != nullptr)
        m_client->OnStatus(static_cast<unsigned char>(percent), m_message);
}

void CKSMBalanceUt::add_entry(const char *name) {
    auto *entry = new BalanceFileStruct;
    entry->name = entry_name(name);
    m_files.push_back(entry);
}

int CKSMBalanceUt::PrepareData(const std::vector<CKSMString> &names) {
    for (const CKSMString &name : names) {
        CKSMString cut(name);
        CKSMFileName::StripAnyCR_LF_FromTheEndOfTheFileName(cut);
        add_entry(cut.GetCStr());
    }
    return static_cast<int>(m_files.size());
}

int CKSMBalanceUt::PrepareData(CKSMLayerList *layers) {
    if (layers == nullptr)
        return static_cast<int>(m_files.size());
    std::vector<std::u16string> seen;
    for (CKSMLayer *layer : *layers) {
        if (layer == nullptr || layer->IsEmpty() || !layer->IsRaster() || !layer->IsOn())
            continue;
        const int type = layer->GetLayerType();
        if (type == CKSMLayer::DynamicLink || type == CKSMLayer::Height ||
            type == CKSMLayer::Classification || type == CKSMLayer::ClassificationDisplay ||
            !layer->HasDatasetFileName())
            continue;
        const CKSMString name = layer->DatasetFileName();
        bool earlier = false;
        for (const std::u16string &s : seen)
            earlier = earlier || s == name.GetStdWString();
        if (earlier)
            continue;
        seen.push_back(name.GetStdWString());
        add_entry(name.GetCStr());
    }
    m_files.SetLayerListPtr(layers);
    return static_cast<int>(m_files.size());
}

int CKSMBalanceUt::CheckStats(const std::vector<CKSMString> &names) {
    return PrepareData(names) < 2 ? 0 : check_stats();
}
int CKSMBalanceUt::CheckStats(CKSMLayerList *layers) {
    return PrepareData(layers) < 2 ? 0 : check_stats();
}
int CKSMBalanceUt::CalculateStats(const std::vector<CKSMString> &names) {
    return PrepareData(names) < 2 ? 0 : calculate_stats();
}
int CKSMBalanceUt::CalculateStats(CKSMLayerList *layers) {
    return PrepareData(layers) < 2 ? 0 : calculate_stats();
}
int CKSMBalanceUt::CalculateClips(const std::vector<CKSMString> &names) {
    return PrepareData(names) < 2 ? 0 : calculate_clips();
}
int CKSMBalanceUt::CalculateClips(CKSMLayerList *layers) {
    return PrepareData(layers) < 2 ? 0 : calculate_clips();
}

namespace {
float water_weight(float factor) {
    return factor < 0 || factor > 1 ? 0.3f : factor;
}
} // namespace

int CKSMBalanceUt::WaterMatchAdjust(const CKSMString &algorithm, float factor) {
    auto *entry = new BalanceFileStruct;
    entry->name = strsave(algorithm.GetCStr());
    entry->water_factor = water_weight(factor);
    m_files.push_front(entry);
    return water_match_adjust();
}

int CKSMBalanceUt::WaterMatchAdjust(CKSMLayer *layer, float factor) {
    if (layer == nullptr || layer->IsEmpty() || !layer->HasDatasetFileName() ||
        layer->GetPtr()->dshdr == nullptr || !KSM::IsBalanceableLayer(layer->GetPtr()))
        return 0;
    auto *entry = new BalanceFileStruct;
    entry->name = strsave(layer->DatasetFileName().GetCStr());
    entry->water_factor = water_weight(factor);
    m_files.push_front(entry);
    return water_match_adjust();
}

int CKSMBalanceUt::CommandLine(int argc, char **argv) {
    if (argc > 0 && argv != nullptr && argv[0] != nullptr)
        progname = argv[0];
    if (!read_commandline(argc, argv))
        return -1;
    switch (m_command) {
    case 1:
        return check_stats();
    case 2:
        return calculate_stats();
    case 3:
        return calculate_clips();
    case 4:
        return water_match_adjust();
    default:
        report_error("%s", kTwoArguments);
        return -1;
    }
}

bool CKSMBalanceUt::read_commandline(int argc, char **argv) {
    m_command = 0;
    m_files.clear();
    if (argc < 3 || argv == nullptr) {
        report_error("%s", kTwoArguments);
        return false;
    }
    const char *word = argv[1] != nullptr ? argv[1] : "";
    static const struct {
        const char *word;
        int command;
    } words[] = {{"checkstats", 1}, {"calcstats", 2}, {"calcclip", 3}, {"water", 4}};
    for (const auto &w : words)
        if (KSS_strcasecmp(word, w.word) == 0)
            m_command = w.command;
    if (m_command == 0) {
        report_error("Unknown command: %s\n", word);
        return false;
    }
    if (m_command == 4) {
        auto *entry = new BalanceFileStruct;
        entry->name = strsave(argv[2]);
        entry->water_factor =
            water_weight(argc > 3 ? static_cast<float>(std::atof(argv[3])) : 0.3f);
        m_files.push_back(entry);
        return true;
    }
    if (argc != 3) {
        report_error("%s", kExactlyTwo);
        return false;
    }
    FILE *list = std::fopen(argv[2], "r");
    if (list == nullptr) {
        report_error("Could not open the File List contain the list of files to process.");
        return false;
    }
    char line[2000];
    while (std::fgets(line, sizeof line, list) != nullptr)
        add_entry(line);
    std::fclose(list);
    return true;
}
