#pragma once
// Makes a position inside a title the beginning of a conversion. A source placed at a start
// position streams from the key frame before it, with the title's own times; this pass-through
// drops what plays before the start and counts the times from it, so the output begins at 0 with
// the picture and the sound at the start. Decoded pictures are dropped exactly; a block of sound
// that straddles the start is kept and begins the output.
//
// Pins: "In" takes any type, "Out" offers the input's type. The start is set through
// IStartTrimmer before the graph runs; 0 (the default) passes everything unchanged.

#include "platform/graph/CTransformFilter.h"

#include <atomic>

namespace vidlume {

constexpr CLSID CLSID_StartTrimmer = MakeGuid("6E1B7C52-0F0D-4C1B-9D4E-2A9B3B8C5E11");

struct IStartTrimmer : IUnknown {
    static constexpr IID kIid = MakeGuid("6E1B7C53-0F0D-4C1B-9D4E-2A9B3B8C5E11");
    // Where the output begins, in the input's times.
    virtual HRESULT SetStart(REFERENCE_TIME start) = 0;
};

class CStartTrimmer final : public CTransformFilter, public IStartTrimmer {
public:
    CStartTrimmer();

    VIDLUME_UNKNOWN_VIA(CTransformFilter)

    HRESULT SetStart(REFERENCE_TIME start) override
    {
        m_start.store(start);
        return S_OK;
    }

protected:
    HRESULT QueryOtherInterface(REFIID iid, void** ppv) override;
    HRESULT CheckInputType(const CMediaType& type) override { return S_OK; }
    HRESULT GetOutputType(int index, CMediaType* type) override;
    FlowStatus Transform(const CMediaSample& sample) override;

private:
    std::atomic<REFERENCE_TIME> m_start { 0 };
};

} // namespace vidlume
