#pragma once
// The output side the decoders and the swresample / swscale converters share: the raw formats
// the filter offers for its input become the output pin's types, a type proposed downstream is
// taken when it is one of them (same sample format, rate and channels; same pixel format and
// size), and at the start the agreed format is the connected output's, or the first offered
// when the output is not connected. Format is AudioFormat or VideoFormat.

#include "components/codecs/CSwrResampler.h"
#include "components/ffmpeg/CodecMediaTypes.h"
#include "platform/graph/CTransformFilter.h"

#include <vector>

namespace vidlume {

inline CMediaType MediaTypeOf(const AudioFormat& format) { return MediaTypeFromAudioFormat(format); }
inline CMediaType MediaTypeOf(const VideoFormat& format) { return MediaTypeFromVideoFormat(format); }
inline bool FormatOf(const CMediaType& type, AudioFormat* format) { return AudioFormatFromMediaType(type, format); }
inline bool FormatOf(const CMediaType& type, VideoFormat* format) { return VideoFormatFromMediaType(type, format); }
inline bool SameOutput(const AudioFormat& a, const AudioFormat& b)
{
    return a.sampleFormat == b.sampleFormat && a.sampleRate == b.sampleRate && a.channels == b.channels;
}
inline bool SameOutput(const VideoFormat& a, const VideoFormat& b)
{
    return a.pixelFormat == b.pixelFormat && a.width == b.width && a.height == b.height;
}

template <class Format>
class CRawOutputFilter : public CTransformFilter {
protected:
    using CTransformFilter::CTransformFilter;

    // What the filter offers for the connected input, best first; empty when it takes none.
    virtual std::vector<Format> OfferedOutputs() = 0;

    HRESULT GetOutputType(int index, CMediaType* type) override
    {
        if (index < 0)
            return S_FALSE;
        const std::vector<Format> offers = OfferedOutputs();
        if (size_t(index) >= offers.size())
            return S_FALSE;
        *type = MediaTypeOf(offers[size_t(index)]);
        return S_OK;
    }

    HRESULT CheckOutputType(const CMediaType& type) override
    {
        Format wanted;
        if (!FormatOf(type, &wanted))
            return VFW_E_TYPE_NOT_ACCEPTED;
        for (const Format& offer : OfferedOutputs())
            if (SameOutput(offer, wanted))
                return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    }

    // For OnStart: the format the output works in.
    HRESULT AgreedOutput(Format* format)
    {
        CMediaType output;
        if (OutputPin()->IsConnected())
            output = OutputPin()->CurrentMediaType();
        else if (GetOutputType(0, &output) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return FormatOf(output, format) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
};

// Delivers what a resampler gave out, in order, each a sync point; the first is marked as a
// discontinuity when *discontinuity is set, which is then cleared. Empties outputs when all went.
FlowStatus DeliverResampled(CBaseOutputPin* pin, std::vector<CSwrResampler::Output>& outputs, bool* discontinuity);

} // namespace vidlume
