/*
 * Supplies the Kernel-specific free, copy and allocate steps of a record wrapper, freeing a record
 * only while the wrapper owns it.
 */
#include "kestrum_ng/ksm_wrappers.h"

CKSMKernel::CKSMKernel(Kernel *record, bool take, bool copy) {
    SetKssRecord(record, take, copy);
}

CKSMKernel::~CKSMKernel() {
    Release();
}

void CKSMKernel::Free(Kernel *record) {
    if (m_ownTheMem)
        ef_kernel(record);
}

void CKSMKernel::Copy(Kernel **target, Kernel *source) {
    cp_kernel(target, source);
}

void CKSMKernel::AllocMem(Kernel **target) {
    ea_kernel(target);
}
