#pragma once
// The one open road of the main program: a name is read once and comes back as what it is, an
// algorithm file or the header of a dataset (a virtual dataset's holds its algorithm), for File >
// Open and for the batch engine's LOAD ALGORITHM alike. GUI thread only.

struct Algorithm;
struct DatasetHeader;
struct KssHeldHeader;

enum class OpenedKind {
    none,               // the read failed
    algorithm,          // an algorithm file
    dataset_header,     // a dataset's own header (a virtual dataset's holds an algorithm)
    vector_file,        // a vector file's header
    translator_dataset, // a dataset a raster translator reads
};

// How the name is read: by its extension (".alg" is an algorithm file, anything else a
// dataset), or as one or the other whatever its extension.
enum class OpenAs { by_name, algorithm_file, dataset };

// Whether a dataset's header is also held for the next steps of the same open (the batch script
// that shows it), so that they take it without reading the file again.
enum class HoldHeader { no, yes };

// What was read; owns the algorithm and the header it holds.
class OpenedFile {
  public:
    OpenedFile() = default;
    OpenedFile(OpenedFile &&other) noexcept;
    OpenedFile &operator=(OpenedFile &&other) noexcept;
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;
    ~OpenedFile();

    OpenedKind kind = OpenedKind::none;
    int error = 0; // 0, or the error code of the read (its text from KSS_error_text)
    Algorithm *algorithm = nullptr;  // an algorithm file's
    DatasetHeader *header = nullptr; // a dataset's
    KssHeldHeader *hold = nullptr;   // the header's hold, when asked for; released by reset()

    bool read() const { return kind != OpenedKind::none; }
    // An algorithm file, or a dataset whose header holds an algorithm.
    bool holds_algorithm() const;
    // Frees what was read and ends its hold; the record is as after a failed read with no error.
    void reset();
    // Hands the hold over to the caller, who releases it (KSS_release_held_dshdr) when the open
    // ends.
    KssHeldHeader *take_hold();
};

OpenedFile open_any(const char *path, OpenAs as = OpenAs::by_name,
                    HoldHeader hold = HoldHeader::no);

// Takes the algorithm out of what was read, in the form a window shows: a virtual dataset's
// algorithm is named after the dataset when it has no name and its layers are put into display
// order; the first layer becomes current, shaded layers give their sun to their kind, older
// colour modes become the mode their layers give. 0, or the error code (143 for a dataset
// without an algorithm; the read's own when it failed). The slot is set only on success.
int take_opened_algorithm(OpenedFile &opened, const char *path, Algorithm **slot);
