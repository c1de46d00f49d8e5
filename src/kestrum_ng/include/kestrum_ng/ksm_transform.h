#pragma once
// A look-up transform of a layer, and the transforms of one layer as a list. The list is where
// contrast and brightness work: it finds the layer's transform equal to a key, or appends a new
// linear one, and rewrites its curve as the line y = c x + b clipped to the unit square.

#include "kestrum_ng/ksm_error.h"
#include "kestrum_ng/ksm_wrappers.h"

#include "kestrum/records/transform.h"

class CKSMLayer;

class CKSMTransform {
  public:
    enum Type : int {
        Unknown = Transform_Unknown,
        Linear = Transform_Linear,
        Exponential = Transform_Exponential,
        Logarithmic = Transform_Logarithmic,
        HistogramOnly = Transform_HistogramOnly,
        Null = Transform_Null,
    };

    CKSMTransform();                           // no record, owner
    explicit CKSMTransform(Transform *record); // a view
    CKSMTransform(const CKSMTransform &other);
    CKSMTransform &operator=(const CKSMTransform &other);
    virtual ~CKSMTransform();

    void Destroy();
    void Release() { Destroy(); } // the owner's unlinking frees through it
    CKSMError Create(Transform *record);
    CKSMError Create(TransformType type, int min, int max);
    // Re-initialises the record as a default transform of the type with the input range
    // [min, max]; the output range and the chain links stay. Without a record: Create.
    CKSMError SetTransformProperties(TransformType type, int min, int max);
    CKSMError EgFromBuffer(char *buffer);
    CKSMError EpToBuffer(char **buffer);

    double MinX() const;
    double MaxX() const;
    double MinY() const;
    double MaxY() const;
    double RangeX() const;
    double RangeY() const;
    Type GetTransformType() const;
    bool IsHistogramOnly() const;
    bool Equal(const CKSMTransform &other) const;
    bool operator==(const CKSMTransform &other) const;
    bool IsEmpty() const;
    bool &OwnTheMem();
    bool OwnTheMem() const;
    Transform *GetPtr();
    const Transform *GetPtr() const;

    // The curve becomes y = contrast x + brightness clipped to the unit square; both ranges
    // become [min, max]. A contrast of 0 gives the flat line at the brightness.
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max);

  private:
    static bool transforms_differ(const Transform *a, const Transform *b);

    bool m_ownTheMem = true;
    Transform *m_record = nullptr;
};

class CKSMTransformList : public CKSMPtrList<CKSMTransform, CKSMLayer, Transform> {
  public:
    explicit CKSMTransformList(CKSMLayer *owner = nullptr);

    CKSMTransform *Search(const CKSMTransform &key);
    static CKSMTransform *CreateTransform(TransformType type, int min, int max);
    bool UpdateContrastBrightness(double contrast, double brightness, int min, int max,
                                  const CKSMTransform &key);
    bool GetLastTransformOutputLimits(double &min, double &max) const;
    double GetLastTransformOutputMinY() const;
    double GetLastTransformOutputMaxY() const;
    double GetLastTransformOutputRangeY() const;
    bool GetFirstTransformInputLimits(double &min, double &max) const;
};
