#pragma once
// Kernels (block Kernel, files ".ker" in the installation's kernel directory and chains of them
// in algorithm layers and layer inputs): convolution and threshold matrices or a user-code
// function.

#include <cstdint>

extern "C" {

enum KernelType : int32_t {
    Kernel_Unknown = 1,
    Kernel_Convolution = 2,
    Kernel_Threshold = 3,
    Kernel_User = 4
};

enum KernelInterface : int32_t { KernelInterface_C = 0 };

struct Kernel {
    Kernel *next; // chain links, owned by the layer or input that holds the chain
    Kernel *prev;
    char *Name; // the kernel file's path
    char *Description;
    char *Comments;
    int32_t Type;    // KernelType
    int32_t Rows;    // odd
    int32_t Columns; // odd
    uint8_t OKOnSubsampledData;
    double *Array; // owned, Rows x Columns values row by row, or null
    double ScaleFactor;
    double Threshold;
    char *UserCodeFileName;
    char *UserFunctionName;
    int32_t InterfaceType; // KernelInterface
    char *UserCodeParameters;
};

int ea_kernel(Kernel **place);
int ef_kernel(Kernel *kernel);
int ef_kernel_contents(Kernel *kernel);
// A file without Name is named by its path relative to the kernel directory or its own one.
int eg_kernel(Kernel **place, const char *path);
int ep_kernel(Kernel *kernel, const char *path);
int df_kernel_noalloc(Kernel *kernel, int32_t size);
int df_kernel(Kernel **place, int32_t size);
int cp_kernel(Kernel **place, const Kernel *source);
int cp_kernel_noalloc(Kernel *destination, const Kernel *source);
// 1 for a null kernel or a 1 x 1 kernel holding exactly 1 with a scale factor of exactly 1.
int kernel_is_trivial(const Kernel *kernel);

} // extern "C"
