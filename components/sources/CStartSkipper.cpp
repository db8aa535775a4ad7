#include "CStartSkipper.h"

#include "DemuxTime.h"

#include <algorithm>
#include <utility>

namespace vidlume {

namespace {
    // What may be held from the key frame on (a group of pictures is far smaller; a stream with no
    // key frames in sight must not fill the memory).
    constexpr size_t kMaxHeldBytes = 64u << 20;
} // namespace

CStartSkipper::CStartSkipper(REFERENCE_TIME start, int mainVideo, bool seeked, std::vector<int> subtitleStreams)
    : m_start(start)
    , m_mainVideo(mainVideo)
    , m_seeked(seeked)
    , m_subtitleStreams(std::move(subtitleStreams))
    , m_skipping(start > 0)
{
}

bool CStartSkipper::BeforeKey(const AVPacket* packet) const
{
    if (std::find(m_subtitleStreams.begin(), m_subtitleStreams.end(), packet->stream_index) != m_subtitleStreams.end())
        return false;
    const REFERENCE_TIME end = PacketEnd(packet);
    return m_keyTime != kNoTime && end != kNoTime && end <= m_keyTime;
}

CStartSkipper::Verdict CStartSkipper::Take(AVPacketPtr& packet)
{
    const int index = packet->stream_index;
    if (!m_skipping)
        return index != m_mainVideo && BeforeKey(packet.get()) ? Verdict::Drop : Verdict::Deliver;

    const REFERENCE_TIME t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    bool release = false;
    if (m_mainVideo < 0) {
        if (t == AV_NOPTS_VALUE || AddTimes(t, packet->duration) <= m_start)
            return Verdict::Drop;
        m_skipping = false;
        return Verdict::Deliver;
    }
    if (index == m_mainVideo) {
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        const bool before = t == AV_NOPTS_VALUE || t <= m_start;
        if (key && before) {
            // A later key frame before the start: begin from it instead.
            m_keyTime = t;
            m_heldKey = true;
            std::erase_if(m_held, [&](const AVPacketPtr& p) { return p->stream_index == m_mainVideo || BeforeKey(p.get()); });
        } else if (!before && !m_heldKey) {
            // Past the start without a key frame before it: a seek landed too late, or the data
            // begins past the start and the next key frame is where it starts.
            if (m_seeked)
                return Verdict::Overshot;
            if (!key)
                return Verdict::Drop;
            m_keyTime = t;
            m_heldKey = true;
            release = true;
        } else if (!before) {
            release = true;
        } else if (!m_heldKey) {
            return Verdict::Drop; // nothing to decode it from
        }
    }
    if (!release) {
        m_heldBytes += size_t(std::max(packet->size, 0));
        m_held.push_back(std::move(packet));
        if (m_heldBytes > kMaxHeldBytes) {
            m_held.clear();
            m_heldBytes = 0;
            m_heldKey = false;
        }
        return Verdict::Held;
    }
    m_skipping = false;
    for (AVPacketPtr& early : m_held)
        if (early->stream_index == m_mainVideo || !BeforeKey(early.get()))
            m_released.push_back(std::move(early));
    m_held.clear();
    return Verdict::Deliver;
}

std::vector<AVPacketPtr> CStartSkipper::TakeReleased()
{
    return std::exchange(m_released, {});
}

std::vector<AVPacketPtr> CStartSkipper::TakeLeftOver()
{
    std::vector<AVPacketPtr> late;
    for (AVPacketPtr& packet : m_held) {
        const REFERENCE_TIME end = PacketEnd(packet.get());
        if (packet->stream_index != m_mainVideo && end != kNoTime && end > m_start)
            late.push_back(std::move(packet));
    }
    m_held.clear();
    return late;
}

} // namespace vidlume
