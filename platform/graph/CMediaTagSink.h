#pragma once
// IMediaTagSink for component authors: derive from it beside the filter base (its IUnknown
// methods come from there, with VIDLUME_UNKNOWN_VIA), hand it out for IMediaTagSink::kIid in
// QueryOtherInterface, and take TagsToWrite() when the graph starts.

#include "platform/graph/CBaseFilter.h"
#include "platform/graph/MediaTags.h"

#include <mutex>

namespace vidlume {

class CMediaTagSink : public IMediaTagSink {
public:
    HRESULT SetTags(const CMediaTags& tags) override
    {
        if (!m_filter.IsStopped())
            return VFW_E_NOT_STOPPED;
        std::lock_guard lock(m_tagsLock);
        m_tags = tags;
        return S_OK;
    }

protected:
    explicit CMediaTagSink(const CBaseFilter& filter) : m_filter(filter) { }
    ~CMediaTagSink() = default;

    // A copy of the tags set, for the start; any thread.
    CMediaTags TagsToWrite() const
    {
        std::lock_guard lock(m_tagsLock);
        return m_tags;
    }

private:
    const CBaseFilter& m_filter;
    mutable std::mutex m_tagsLock;
    CMediaTags m_tags;
};

} // namespace vidlume
